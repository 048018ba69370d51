#include "Device/Commands/ScsiCommand.h"

namespace Scsi {

void Command::SetDataIn(void* buffer, std::uint32_t length)
{
    if (!buffer || !length)
        return;
    flags |= FlagDataIn;
    data = buffer;
    dataLength = length;
}

void Command::SetDataOut(void* buffer, std::uint32_t length)
{
    if (!buffer || !length)
        return;
    flags |= FlagDataOut;
    data = buffer;
    dataLength = length;
}

} // namespace Scsi
