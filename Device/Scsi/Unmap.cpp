#include "Device/Scsi/Unmap.h"

#include "Device/Bytes.h"

namespace Scsi {

namespace {

constexpr std::uint16_t UnmapDataLength = UnmapListLength - 2;
constexpr std::uint16_t BlockDescriptorDataLength = 16;

} // namespace

Cdb MakeUnmap()
{
    Cdb cdb;
    cdb.bytes[0] = Op::Unmap;
    cdb.length = 10;
    Bytes::PutBe(cdb.bytes, 7, 2, UnmapListLength);
    return cdb;
}

std::array<std::uint8_t, UnmapListLength> MakeUnmapList(std::uint64_t lba, std::uint32_t blocks)
{
    std::array<std::uint8_t, UnmapListLength> list {};
    Bytes::PutBe(list, 0, 2, UnmapDataLength);
    Bytes::PutBe(list, 2, 2, BlockDescriptorDataLength);
    Bytes::PutBe(list, 8, 8, lba);
    Bytes::PutBe(list, 16, 4, blocks);
    return list;
}

std::uint32_t UnmapStepBlocks(std::uint32_t maximumUnmapLbaCount)
{
    return maximumUnmapLbaCount != 0 ? maximumUnmapLbaCount : UnmapDescriptorMaxBlocks;
}

} // namespace Scsi
