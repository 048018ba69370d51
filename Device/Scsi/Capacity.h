#pragma once

#include <cstdint>
#include <optional>
#include <span>

// READ CAPACITY answers (SBC-4 5.20, 5.21).
namespace Scsi {

struct Capacity10 {
    std::uint32_t lastLba = 0;
    std::uint32_t blockLength = 0;
};

struct Capacity16 {
    std::uint64_t lastLba = 0;
    std::uint32_t logicalBlockLength = 0;
    // The logical length times 2 to the LOGICAL BLOCKS PER PHYSICAL BLOCK EXPONENT.
    std::uint32_t physicalBlockLength = 0;
};

// Last LBA of READ CAPACITY (10) that tells the caller to ask READ CAPACITY (16).
constexpr std::uint32_t Capacity10Overflow = 0xFFFFFFFF;

// Nothing for an answer shorter than 8 bytes.
std::optional<Capacity10> DecodeReadCapacity10(std::span<const std::uint8_t> data);
// Nothing for an answer shorter than 14 bytes, or a physical length beyond 32 bits.
std::optional<Capacity16> DecodeReadCapacity16(std::span<const std::uint8_t> data);

} // namespace Scsi
