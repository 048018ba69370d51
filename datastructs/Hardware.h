#pragma once

#include "datastructs/BasicPeripheral.h"
#include "datastructs/Battery.h"
#include "datastructs/Bios.h"
#include "datastructs/Computer.h"
#include "datastructs/Display.h"
#include "datastructs/DisplayAdapter.h"
#include "datastructs/Json.h"
#include "datastructs/Motherboard.h"
#include "datastructs/MultimediaCard.h"
#include "datastructs/Nic.h"
#include "datastructs/OpticalDrive.h"
#include "datastructs/Peripheral.h"
#include "datastructs/Processor.h"
#include "datastructs/RamStick.h"
#include "datastructs/StorageController.h"
#include "datastructs/StorageDevice.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Common::DataStructs {

// The hardware inventory of the computer the eraser runs on, as one value.
class Hardware {
public:
    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    // The report form as text, indented.
    std::string ToJson() const;
    // The message form as text.
    std::string ToCompactJson() const;

    // Total memory as "<n> MB", empty when nothing adds up.
    std::string GetMemorySizeText() const;
    // Type and form factor of the first module joined by a blank; empty without modules.
    std::string GetMemoryTypeText() const;

    // A copy of the first storage device whose UUID matches byte for byte, or a new record.
    StorageDevice FindStorageDevice(const std::string& uuid) const;
    // Its position from 0, or -1.
    std::int64_t FindStorageDeviceIndex(const std::string& uuid) const;

    DataStructs::Computer Computer;
    DataStructs::Motherboard Motherboard;
    Bios BIOS;
    std::vector<Processor> Processors;
    std::vector<RamStick> RamSticks;
    std::vector<Nic> NICS;
    std::vector<DisplayAdapter> DisplayAdapters;
    std::vector<MultimediaCard> MultimediaCards;
    std::vector<StorageController> StorageControllers;
    std::vector<OpticalDrive> OpticalDrives;
    std::vector<Battery> Batteries;
    std::vector<StorageDevice> StorageDevices;
    std::vector<Display> Displays;
    std::vector<Peripheral> PointingDevices;
    std::vector<Peripheral> Keyboards;
    std::vector<BasicPeripheral> Webcams;
    std::vector<Peripheral> Microphones;
    std::vector<Peripheral> Speakers;
    std::vector<BasicPeripheral> TouchBars;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
