// Sense data, fixed and descriptor format, as a drive or bridge returns it.
#include "Device/Commands/ScsiUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::uint8_t key = 0;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
    Scsi::GetSenseCodes(data, size, key, asc, ascq);
    for (std::uint8_t type : { 0x00, 0x01, 0x02, 0x09, 0x0A })
        (void)Scsi::FindSenseDescriptor(data, size, type);
    (void)Scsi::GetSenseError(data, size);
    (void)Scsi::GetCommandError(0x02, data, size);
    return 0;
}
