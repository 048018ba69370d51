#include "Device/Scsi/Capacity.h"

namespace Scsi {

namespace {

std::uint64_t BigEndian(std::span<const std::uint8_t> data, std::size_t offset, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = value << 8 | data[offset + i];
    return value;
}

} // namespace

std::optional<Capacity10> DecodeReadCapacity10(std::span<const std::uint8_t> data)
{
    if (data.size() < 8)
        return std::nullopt;
    return Capacity10 { static_cast<std::uint32_t>(BigEndian(data, 0, 4)),
                        static_cast<std::uint32_t>(BigEndian(data, 4, 4)) };
}

std::optional<Capacity16> DecodeReadCapacity16(std::span<const std::uint8_t> data)
{
    if (data.size() < 14)
        return std::nullopt;
    Capacity16 capacity;
    capacity.lastLba = BigEndian(data, 0, 8);
    capacity.logicalBlockLength = static_cast<std::uint32_t>(BigEndian(data, 8, 4));
    const std::uint64_t physical = std::uint64_t(capacity.logicalBlockLength) << (data[13] & 0x0F);
    if (physical > 0xFFFFFFFFu)
        return std::nullopt;
    capacity.physicalBlockLength = static_cast<std::uint32_t>(physical);
    return capacity;
}

} // namespace Scsi
