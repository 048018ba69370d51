#pragma once

#include "Device/Ata/AtaIdentify.h"

#include <cstdint>

// The DEVICE CONFIGURATION IDENTIFY / SET data block (ATA8-ACS 7.20): maximum LBA in
// bytes 6..11, signature A5h in byte 510 and a checksum in byte 511. Pure functions.
namespace Ata::Dco {

inline constexpr std::uint8_t Signature = 0xA5;

// The block's checksum holds, or the block carries no signature.
bool ChecksumValid(const Block& block);
// Maximum LBA + 1; a maximum LBA of 0 gives 0.
std::uint64_t MaxSectors(const Block& block);
// Writes count - 1 as the maximum LBA, the signature and the checksum that makes the
// 512 bytes sum to 0 modulo 256. Every other byte stays.
void SetMaxSectors(Block& block, std::uint64_t count);

} // namespace Ata::Dco
