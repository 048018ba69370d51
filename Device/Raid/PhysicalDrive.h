#pragma once

#include <string>

namespace Raid {

// One drive as a controller's tool reports it; every field is the tool's text.
struct PhysicalDrive {
    std::string DeviceType;
    std::string Channel;
    std::string Device;
    std::string Port;
    std::string Enclosure;
    std::string Slot;
    std::string State;
    std::string Sectors;
    std::string SectorSize;
    std::string Size;
    std::string Vendor;
    std::string Firmware;
    std::string Model;
    std::string Serial;
    std::string Interface;
    std::string DriveType;
    std::string DeviceName;
    std::string Message;
    std::string MediaType;
    std::string MaskedInfo;
};

} // namespace Raid
