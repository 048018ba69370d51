// Sense data, fixed and descriptor format, as a drive or bridge returns it.
#include "Device/Commands/ScsiUtils.h"

#include <QLoggingCategory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A debug line per input is stderr traffic that a loaded machine turned into a false time-out.
    static const bool quiet = (QLoggingCategory::setFilterRules(QStringLiteral("*=false")), true);
    (void)quiet;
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
