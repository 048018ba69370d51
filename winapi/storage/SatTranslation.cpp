#include "winapi/storage/SatTranslation.h"

namespace winapi::storage::Sat {

namespace {

constexpr std::uint8_t kAtaPassThrough16 = 0x85;
// PROTOCOL field values (SAT-4 table 110).
constexpr std::uint8_t kProtocolNonData = 3;
constexpr std::uint8_t kProtocolPioIn = 4;
constexpr std::uint8_t kProtocolPioOut = 5;
constexpr std::uint8_t kProtocolDma = 6;
constexpr std::uint8_t kCkCond = 0x20;
constexpr std::uint8_t kTDirFromDevice = 0x08;
constexpr std::uint8_t kBytBlok = 0x04;
constexpr std::uint8_t kTLengthInCount = 0x02;
constexpr std::uint8_t kAtaStatusReturnDescriptor = 0x09;

std::uint8_t Byte(std::uint64_t value, int index)
{
    return static_cast<std::uint8_t>(value >> (8 * index));
}

} // namespace

std::array<std::uint8_t, 16> BuildAtaPassThrough16(const emu::AtaTaskFile& taskFile, bool is48Bit, bool dma,
                                                   emu::DataDirection direction)
{
    std::uint8_t protocol = kProtocolNonData;
    if (direction != emu::DataDirection::None)
        protocol = dma ? kProtocolDma : direction == emu::DataDirection::In ? kProtocolPioIn : kProtocolPioOut;
    std::array<std::uint8_t, 16> cdb {};
    cdb[0] = kAtaPassThrough16;
    cdb[1] = static_cast<std::uint8_t>(protocol << 1 | (is48Bit ? 1 : 0));
    cdb[2] = kCkCond;
    if (direction != emu::DataDirection::None)
        cdb[2] |= kBytBlok | kTLengthInCount | (direction == emu::DataDirection::In ? kTDirFromDevice : 0);
    cdb[3] = is48Bit ? Byte(taskFile.feature, 1) : 0;
    cdb[4] = Byte(taskFile.feature, 0);
    cdb[5] = is48Bit ? Byte(taskFile.count, 1) : 0;
    cdb[6] = Byte(taskFile.count, 0);
    cdb[7] = is48Bit ? Byte(taskFile.lba, 3) : 0;
    cdb[8] = Byte(taskFile.lba, 0);
    cdb[9] = is48Bit ? Byte(taskFile.lba, 4) : 0;
    cdb[10] = Byte(taskFile.lba, 1);
    cdb[11] = is48Bit ? Byte(taskFile.lba, 5) : 0;
    cdb[12] = Byte(taskFile.lba, 2);
    cdb[13] = taskFile.device;
    if (!is48Bit)
        cdb[13] = static_cast<std::uint8_t>((taskFile.device & 0xF0) | (Byte(taskFile.lba, 3) & 0x0F));
    cdb[14] = taskFile.command;
    return cdb;
}

std::optional<emu::AtaRegisters> DecodeAtaStatusReturn(std::span<const std::uint8_t> sense)
{
    if (sense.empty())
        return std::nullopt;
    const std::uint8_t responseCode = sense[0] & 0x7F;
    emu::AtaRegisters registers;
    if (responseCode == 0x72 || responseCode == 0x73) {
        if (sense.size() < 8)
            return std::nullopt;
        const std::size_t end = std::min<std::size_t>(sense.size(), 8u + sense[7]);
        for (std::size_t at = 8; at + 2 <= end;) {
            const std::uint8_t code = sense[at];
            const std::size_t length = 2u + sense[at + 1];
            if (at + length > end)
                break;
            if (code == kAtaStatusReturnDescriptor && length >= 14) {
                const std::uint8_t* d = sense.data() + at;
                const bool extend = d[2] & 0x01;
                registers.error = d[3];
                registers.count = static_cast<std::uint16_t>((extend ? d[4] << 8 : 0) | d[5]);
                registers.lba = std::uint64_t(d[7]) | std::uint64_t(d[9]) << 8 | std::uint64_t(d[11]) << 16;
                if (extend)
                    registers.lba |= std::uint64_t(d[6]) << 24 | std::uint64_t(d[8]) << 32 | std::uint64_t(d[10]) << 40;
                registers.device = d[12];
                registers.status = d[13];
                return registers;
            }
            at += length;
        }
        return std::nullopt;
    }
    if (responseCode == 0x70 || responseCode == 0x71) {
        // Fixed format keeps only the low register bytes; ASC/ASCQ 00h/1Dh says they are there.
        if (sense.size() < 14 || sense[12] != 0x00 || sense[13] != 0x1D)
            return std::nullopt;
        registers.error = sense[3];
        registers.status = sense[4];
        registers.device = sense[5];
        registers.count = sense[6];
        registers.lba = std::uint64_t(sense[9]) | std::uint64_t(sense[10]) << 8 | std::uint64_t(sense[11]) << 16;
        return registers;
    }
    return std::nullopt;
}

} // namespace winapi::storage::Sat
