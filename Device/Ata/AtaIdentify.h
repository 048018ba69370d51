#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Decoders of IDENTIFY DEVICE data (ACS-4 7.13.6) and of the IDENTIFY DEVICE data log
// (log 30h, ACS-4 9.10). Pure functions over 512-byte blocks; all offsets are fixed
// inside the block, so nothing reads past it.
namespace Ata {

// One 512-byte block: IDENTIFY data, a log page, a DCO or security data block.
using Block = std::array<std::uint8_t, 512>;

namespace Identify {

std::uint16_t Word(const Block& data, int word);
bool Bit(const Block& data, int word, int bit);
// Little-endian 64 bits at a byte offset (log pages); 0 when it would leave the block.
std::uint64_t Qword(const Block& data, std::size_t offset);
std::uint32_t Dword(const Block& data, std::size_t offset);

// A block whose byte 510 is the A5h signature must sum to 0 modulo 256 (ACS-4 7.13.6.66);
// one without the signature carries no checksum.
bool ChecksumValid(const Block& data);

// 0 to 9 from word 80 (highest of bits 12..4), else from the minor version in word 81.
int MajorVersion(const Block& data);

// An ATA string (first character in each word's high byte): bytes swapped, spaces
// stripped from both ends, then everything but printable 7-bit ASCII removed. The
// range is clipped to the block.
std::string String(const Block& data, std::size_t firstByte, std::size_t length);

// Words 108..111 as "0x" and 16 upper-case hex digits when the NAA is 5, 7, Dh or Fh.
std::string Wwid(const Block& data);

struct SectorSizes {
    std::uint32_t logical = 512;
    std::uint32_t physical = 512;
    std::optional<std::uint32_t> offset; // word 209 when valid
};
// Words 106, 117-118 and 209 (ACS-4 7.13.6.36, 7.13.6.49).
SectorSizes ReadSectorSizes(const Block& data);

// 48-bit feature set supported (word 83 bit 10) and enabled (word 86 bit 10).
bool Uses48Bit(const Block& data);
// Words 60-61, or 100-103 when 48-bit addressing is in use.
std::uint64_t Sectors(const Block& data);

// The media type the words give (1 SSD, 2 SSHD, 0 platter), or none; only read from
// major version 5 on.
std::optional<std::int32_t> MediaType(const Block& data, int majorVersion);

// Sanitize and security capabilities.
bool SupportsSanitize(const Block& data);
bool SupportsCryptoScramble(const Block& data);
bool SupportsOverwrite(const Block& data);
bool SupportsBlockErase(const Block& data);
bool SelfEncrypting(const Block& data);

// IDENTIFY DEVICE data log pages.
inline constexpr std::uint8_t LogAddress = 0x30;
inline constexpr std::uint8_t PageList = 0x00;
inline constexpr std::uint8_t PageCapabilities = 0x03;
inline constexpr std::uint8_t PageCurrentSettings = 0x04;
inline constexpr std::uint8_t PageZonedInformation = 0x09;

// Header word 0001h (revision 1) and byte 2 naming the page.
bool PageValid(const Block& page, std::uint8_t number);
// Page 00h lists the page among its entries (byte 8 holds their number, bytes 9..18 are read).
bool ListsPage(const Block& page00, std::uint8_t number);
// Sense data reporting supported (page 03h qword 8 bit 5) and enabled (page 04h qword 8 bit 10).
bool SenseDataReporting(const Block& page03, const Block& page04);
// Zone type from the zoned device information page: 4 realms, 3 domains, else 1.
std::int32_t ZoneTypeFromZonedPage(const Block& page09);
// Zone type from the capabilities page (dword 104 bits 1:0): 1 host aware, 5 device managed, else 0.
std::int32_t ZoneTypeFromCapabilities(const Block& page03);
// Storage element depopulation supported (page 03h qword 152 bits 0 and 1).
bool SupportsDepopulation(const Block& page03);

// Device statistics log (04h), solid state page (07h): the percentage used endurance
// indicator when the statistic is supported and valid.
inline constexpr std::uint8_t DeviceStatisticsLog = 0x04;
inline constexpr std::uint8_t SolidStatePage = 0x07;
std::optional<std::int32_t> SsdPercentageUsed(const Block& page07);

// The host-managed zoned signature that EXECUTE DEVICE DIAGNOSTIC leaves in COUNT and LBA.
bool HostManagedSignature(std::uint16_t count, std::uint64_t lba);

} // namespace Identify
} // namespace Ata
