#pragma once

#include "Device/Ata/AtaIdentify.h"

#include <cstdint>
#include <optional>
#include <span>

// GET PHYSICAL ELEMENT STATUS data (ACS-5 7.15: a 32-byte header, then 32-byte
// descriptors) and the depopulation capabilities of IDENTIFY DEVICE data log page 03h.
// Pure functions; only descriptors inside the buffer are read, whatever the header says.
namespace Ata::Elements {

inline constexpr std::uint32_t PageBytes = 512;
inline constexpr std::uint32_t DescriptorsPerPage = 16;
inline constexpr std::uint32_t DefaultTimeoutSeconds = 86400;

// Health above FAh: out of service. FCh: a restore at work; FDh: a removal that failed;
// FEh: a removal at work.
inline constexpr std::uint8_t HealthInServiceLimit = 0xFA;
inline constexpr std::uint8_t HealthRestoring = 0xFC;
inline constexpr std::uint8_t HealthRemovalFailed = 0xFD;
inline constexpr std::uint8_t HealthRemoving = 0xFE;
inline constexpr std::uint8_t TypeStorage = 0x01;

struct Descriptor {
    std::uint32_t id = 0;
    std::uint8_t type = 0;
    std::uint8_t health = 0;
};

// Header bytes 0-3 (descriptors that exist) and 4-7 (descriptors returned); 0 when the
// buffer is shorter than the header.
std::uint32_t DescriptorCount(std::span<const std::uint8_t> data);
std::uint32_t ReturnedCount(std::span<const std::uint8_t> data);
// How many descriptors the buffer holds and the header lists.
std::uint32_t Available(std::span<const std::uint8_t> data);
// Descriptor i, counted from 0; none outside Available.
std::optional<Descriptor> At(std::span<const std::uint8_t> data, std::uint32_t index);

struct Count {
    std::uint64_t depopulated = 0;
    std::optional<std::uint32_t> defaultElement; // the last storage element in service
};
Count CountDepopulated(std::span<const std::uint8_t> data);

// Page 03h qword 152: valid with remove, restore and element status (bits 0..2).
bool Supported(const Block& page03);
// Page 03h qword 160 bits 62:0 when valid and not 0, else 24 hours.
std::uint32_t TimeoutSeconds(const Block& page03);

} // namespace Ata::Elements
