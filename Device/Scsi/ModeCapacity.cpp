#include "Device/Scsi/ModeCapacity.h"

#include "Device/Bytes.h"

#include <algorithm>

namespace Scsi {

namespace {

constexpr std::uint8_t PageFormatSavePages = 0x11;
constexpr std::uint8_t LongLba = 0x01;
// PS and SPF are not ours to send back.
constexpr std::uint8_t PageCodeMask = 0x3F;

std::uint32_t ShortCount(std::uint64_t blocks)
{
    return blocks == LargestBlockCount ? 0xFFFFFFFFu : static_cast<std::uint32_t>(blocks);
}

} // namespace

ModeSense10Descriptor DecodeModeSense10Descriptor(std::span<const std::uint8_t> reply)
{
    ModeSense10Descriptor d;
    constexpr std::size_t needed = 8 + LongBlockDescriptorLength;
    if (reply.size() < needed)
        return d;
    d.modeDataLength = static_cast<std::uint16_t>(Bytes::GetBe(reply, 0, 2));
    d.longLba = (reply[4] & LongLba) != 0;
    d.blockDescriptorLength = static_cast<std::uint16_t>(Bytes::GetBe(reply, 6, 2));
    d.shortBlocks = static_cast<std::uint32_t>(Bytes::GetBe(reply, 8, 4));
    d.longBlocks = Bytes::GetBe(reply, 8, 8);
    return d;
}

std::vector<std::uint8_t> MakeModeSelect10List(std::span<const std::uint8_t, ModeSense10ReplyLength> reply,
                                               std::uint64_t blocks)
{
    if (blocks <= ShortDescriptorMaxBlocks || blocks == LargestBlockCount) {
        std::vector<std::uint8_t> list(reply.begin(), reply.end());
        std::fill_n(list.begin(), 4, 0);
        Bytes::PutBe(list, 4, 4, ShortBlockDescriptorLength);
        Bytes::PutBe(list, 8, 4, ShortCount(blocks));
        list[16] &= PageCodeMask;
        return list;
    }
    std::vector<std::uint8_t> list(ModeSelect10LongLength, 0);
    list[4] = LongLba;
    Bytes::PutBe(list, 6, 2, LongBlockDescriptorLength);
    Bytes::PutBe(list, 8, 8, blocks);
    std::copy(reply.begin() + 13, reply.begin() + 16, list.begin() + 21);
    list[24] = reply[16] & PageCodeMask;
    std::copy(reply.begin() + 17, reply.end(), list.begin() + 25);
    return list;
}

std::vector<std::uint8_t> MakeModeSelect6List(std::span<const std::uint8_t, ModeSense6ReplyLength> reply,
                                              std::uint64_t blocks)
{
    std::vector<std::uint8_t> list(reply.begin(), reply.end());
    Bytes::PutBe(list, 0, 4, ShortBlockDescriptorLength);
    Bytes::PutBe(list, 4, 4, ShortCount(blocks));
    list[12] &= PageCodeMask;
    return list;
}

Cdb MakeModeSelect10(std::uint16_t parameterListLength)
{
    Cdb cdb = StartCdb(Op::ModeSelect10, 10);
    cdb.bytes[1] = PageFormatSavePages;
    Bytes::PutBe(cdb.bytes, 7, 2, parameterListLength);
    return cdb;
}

Cdb MakeModeSelect6(std::uint8_t parameterListLength)
{
    Cdb cdb = StartCdb(Op::ModeSelect6, 6);
    cdb.bytes[1] = PageFormatSavePages;
    cdb.bytes[4] = parameterListLength;
    return cdb;
}

} // namespace Scsi
