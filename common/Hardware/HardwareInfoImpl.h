#pragma once

#include "common/Hardware/ComScope.h"
#include "datastructs/Hardware.h"
#include "winapi/wmi/WbemCli.h"

#include <cstdint>
#include <vector>

namespace Common::Hardware {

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
    std::vector<DataStructs::RamStick> GatherRamSticks();
    DataStructs::Motherboard GatherMotherboard();
    std::uint64_t GetFreePhysicalMemory();
    std::uint64_t GetTotalPhysicalMemory();

private:
    ComPtr<IWbemLocator> locator;
    ComPtr<IWbemServices> services;
};

} // namespace Common::Hardware
