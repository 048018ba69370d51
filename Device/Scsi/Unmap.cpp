#include "Device/Scsi/Unmap.h"

#include "Device/Scsi/BigEndian.h"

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
    BigEndian::Put(cdb.bytes.data(), 7, 2, UnmapListLength);
    return cdb;
}

std::array<std::uint8_t, UnmapListLength> MakeUnmapList(std::uint64_t lba, std::uint32_t blocks)
{
    std::array<std::uint8_t, UnmapListLength> list {};
    BigEndian::Put(list.data(), 0, 2, UnmapDataLength);
    BigEndian::Put(list.data(), 2, 2, BlockDescriptorDataLength);
    BigEndian::Put(list.data(), 8, 8, lba);
    BigEndian::Put(list.data(), 16, 4, blocks);
    return list;
}

std::uint32_t UnmapStepBlocks(std::uint32_t maximumUnmapLbaCount)
{
    return maximumUnmapLbaCount != 0 ? maximumUnmapLbaCount : UnmapDescriptorMaxBlocks;
}

} // namespace Scsi
