// NVMe SMART / health, self-test, sanitize status, command effects and boot partition
// logs, and the namespace identification descriptors, as a controller returns them.
#include "Device/Nvme/NvmeIdentify.h"
#include "Device/Nvme/NvmeLogs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    (void)Nvme::DecodeSmartAttributes(bytes);
    (void)Nvme::DecodeSelfTestLog(bytes);
    (void)Nvme::DecodeSanitizeStatus(bytes);
    (void)Nvme::CommandEffectsText(bytes);
    (void)Nvme::BootPartitionSize(bytes);
    (void)Nvme::DecodeDescriptors(bytes);
    (void)Nvme::IdentifierText(bytes.first(std::min<std::size_t>(size, 16)));
    return 0;
}
