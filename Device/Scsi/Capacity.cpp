#include "Device/Scsi/Capacity.h"

#include "Device/Bytes.h"

namespace Scsi {

std::optional<Capacity10> DecodeReadCapacity10(std::span<const std::uint8_t> data)
{
    if (data.size() < 8)
        return std::nullopt;
    return Capacity10 { static_cast<std::uint32_t>(Bytes::GetBe(data, 0, 4)),
                        static_cast<std::uint32_t>(Bytes::GetBe(data, 4, 4)) };
}

std::optional<Capacity16> DecodeReadCapacity16(std::span<const std::uint8_t> data)
{
    if (data.size() < 14)
        return std::nullopt;
    Capacity16 capacity;
    capacity.lastLba = Bytes::GetBe(data, 0, 8);
    capacity.logicalBlockLength = static_cast<std::uint32_t>(Bytes::GetBe(data, 8, 4));
    const std::uint64_t physical = std::uint64_t(capacity.logicalBlockLength) << (data[13] & 0x0F);
    if (physical > 0xFFFFFFFFu)
        return std::nullopt;
    capacity.physicalBlockLength = static_cast<std::uint32_t>(physical);
    return capacity;
}

} // namespace Scsi
