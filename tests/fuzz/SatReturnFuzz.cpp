// The sense data a SCSI/ATA bridge returns after ATA PASS-THROUGH with CK_COND: the ATA
// Status Return descriptor of descriptor-format sense, or the registers of fixed 70h
// sense. The first byte picks the command (28-bit or 48-bit, so both register layouts
// are read); the rest is the sense data, at most the 252 bytes a bridge may return.
#include "Device/SatDevice.h"

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Ata::Command command;
    command.command = (data[0] & 1) ? 0x25 : 0xC8; // READ DMA EXT / READ DMA
    command.flags
        = static_cast<std::uint16_t>(Ata::Command::FlagDataIn | ((data[0] & 1) ? Ata::Command::Flag48Bit : 0));
    // An exact-size copy, so reading past what the bridge returned is caught.
    const std::vector<std::uint8_t> sense(data + 1, data + 1 + std::min<std::size_t>(size - 1, 252));
    std::uint8_t logIndex = 0;
    (void)SatDevice::TakeRegisters(sense.empty() ? nullptr : sense.data(), sense.size(), command, logIndex);
    return 0;
}
