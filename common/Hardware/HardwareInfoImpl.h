#pragma once

#include "common/Hardware/ComScope.h"
#include "datastructs/Hardware.h"
#include "winapi/wmi/WbemCli.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Common::Hardware {

// Battery chemistry codes of the battery driver and their names, compared without
// regard to case.
const std::vector<std::pair<std::string, std::string>>& BatteryChemistryCodes();

// One WMI connection to ROOT\CIMV2 and the inventory readers that use it. It lives for
// one gathering on the thread that made it (COM single-threaded apartment); without a
// connection every reader gives its empty result.
class HardwareInfoImpl {
public:
    HardwareInfoImpl();
    ~HardwareInfoImpl();
    HardwareInfoImpl(const HardwareInfoImpl&) = delete;
    HardwareInfoImpl& operator=(const HardwareInfoImpl&) = delete;

    IWbemServices* Services() const { return services.Get(); }

    // A new record from every reader, in the inventory's order; the storage devices
    // come from the cache's registry instead.
    DataStructs::Hardware GatherHardware();

    DataStructs::Computer GatherComputer();
    DataStructs::Bios GatherBios();
    std::vector<DataStructs::Processor> GatherProcessors();
    std::vector<DataStructs::DisplayAdapter> GatherDisplayAdapters();
    // One record per display source attached to the desktop, from the display calls and
    // the monitors' registry keys; uses no WMI.
    std::vector<DataStructs::Display> GatherDisplays() const;
    std::vector<DataStructs::RamStick> GatherRamSticks();
    DataStructs::Motherboard GatherMotherboard();
    std::vector<DataStructs::Peripheral> GatherKeyboards();
    std::vector<DataStructs::Peripheral> GatherPointingDevices();
    std::vector<DataStructs::Peripheral> GatherMicrophones();
    std::vector<DataStructs::Peripheral> GatherSpeakers();
    std::vector<DataStructs::MultimediaCard> GatherMultimediaCards();
    std::vector<DataStructs::Nic> GatherNics();
    std::vector<DataStructs::OpticalDrive> GatherOpticalDrives();
    std::vector<DataStructs::StorageController> GatherStorageControllers();
    // One record per battery WMI lists, completed from the battery driver's record of
    // the same name.
    std::vector<DataStructs::Battery> GatherBatteryInfo();
    // 0: dsregcmd failed or said nothing, 1: an enrolment address, 2: none.
    static std::int32_t GetMdmState();
    // The same with another time-out, so a test need not wait two minutes for a hung tool.
    static std::int32_t GetMdmState(int timeoutMs);
    // "1 gbps", "866 mbps", "999 kbps", "N/A" above 10^12 bits per second.
    static std::string FormatNicSpeed(std::uint64_t bitsPerSecond);

    std::uint64_t GetFreePhysicalMemory();
    std::uint64_t GetTotalPhysicalMemory();

private:
    ComPtr<IWbemLocator> locator;
    ComPtr<IWbemServices> services;
};

} // namespace Common::Hardware
