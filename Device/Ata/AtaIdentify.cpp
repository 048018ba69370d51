#include "Device/Ata/AtaIdentify.h"

#include "Device/Bytes.h"

#include "common/Utils/String.h"

#include <algorithm>
#include <numeric>

namespace Ata::Identify {

namespace {

// Word 81 minor version codes and the major version each belongs to (ACS-4 table 45).
struct MinorVersion {
    std::uint16_t code;
    int major;
};

constexpr MinorVersion kMinorVersions[] = {
    { 0x000D, 1 }, { 0x000E, 1 }, { 0x000F, 1 }, { 0x0010, 1 }, { 0x0011, 1 }, { 0x0012, 1 }, { 0x0014, 1 },
    { 0x0017, 1 }, { 0x0013, 2 }, { 0x0015, 2 }, { 0x0016, 2 }, { 0x0018, 3 }, { 0x0019, 3 }, { 0x001B, 3 },
    { 0x001C, 3 }, { 0x0022, 3 }, { 0x001A, 4 }, { 0x001D, 4 }, { 0x001E, 4 }, { 0x0021, 4 }, { 0x0027, 5 },
    { 0x0028, 5 }, { 0x0029, 5 }, { 0x0033, 5 }, { 0x0039, 5 }, { 0x0042, 5 }, { 0x0052, 5 }, { 0x0107, 5 },
    { 0x0031, 6 }, { 0x0082, 6 }, { 0x0110, 6 }, { 0x001F, 7 }, { 0x006D, 7 }, { 0x010A, 7 }, { 0x011B, 7 },
    { 0x005E, 8 }, { 0x009C, 8 },
};

// Page 00h: byte 8 holds the number of entries; the eraser looks at the first ten.
constexpr std::size_t kListCount = 8;
constexpr std::size_t kListFirst = 9;
constexpr std::size_t kListLast = 18;

} // namespace

std::uint16_t Word(const Block& data, int word)
{
    if (word < 0 || word > 255)
        return 0;
    return Bytes::Le16(data, 2 * static_cast<std::size_t>(word));
}

bool Bit(const Block& data, int word, int bit)
{
    return (Word(data, word) >> bit & 1) != 0;
}

std::uint64_t Qword(const Block& data, std::size_t offset)
{
    return Bytes::Le64(data, offset);
}

std::uint32_t Dword(const Block& data, std::size_t offset)
{
    return Bytes::Le32(data, offset);
}

bool ChecksumValid(const Block& data)
{
    if (data[510] != 0xA5)
        return true;
    const unsigned sum = std::accumulate(data.begin(), data.end(), 0u);
    return (sum & 0xFF) == 0;
}

int MajorVersion(const Block& data)
{
    const std::uint16_t major = Word(data, 80);
    if (major != 0x0000 && major != 0xFFFF) {
        for (int bit = 12; bit >= 4; --bit)
            if (major >> bit & 1)
                return bit - 3;
        return 0;
    }
    const std::uint16_t minor = Word(data, 81);
    for (const MinorVersion& entry : kMinorVersions)
        if (entry.code == minor)
            return entry.major;
    return 0;
}

std::string String(const Block& data, std::size_t firstByte, std::size_t length)
{
    if (firstByte >= data.size())
        return {};
    length = std::min(length, data.size() - firstByte) & ~std::size_t(1);
    std::string text;
    text.reserve(length);
    for (std::size_t i = firstByte; i < firstByte + length; i += 2) {
        text.push_back(static_cast<char>(data[i + 1]));
        text.push_back(static_cast<char>(data[i]));
    }
    Common::Utils::String::Strip(text, " ");
    Common::Utils::String::EraseNonPrintable(text);
    return text;
}

std::string Wwid(const Block& data)
{
    const std::uint64_t value = std::uint64_t(Word(data, 108)) << 48 | std::uint64_t(Word(data, 109)) << 32
        | std::uint64_t(Word(data, 110)) << 16 | Word(data, 111);
    // NAA 5 (registered) and its relatives 7, Dh and Fh: bits 62 and 60 both set.
    constexpr std::uint64_t kNaaBits = 0x5000000000000000ull;
    if (value == 0 || (value & kNaaBits) != kNaaBits)
        return {};
    return Common::Utils::String::NumberToHex(value).toStdString();
}

SectorSizes ReadSectorSizes(const Block& data)
{
    SectorSizes sizes;
    const std::uint16_t word106 = Word(data, 106);
    // Bits 15:14 = 01b mark the word as valid.
    if (word106 >= 0x4000) {
        std::uint32_t words = 256;
        if (word106 & 0x1000)
            words = std::uint32_t(Word(data, 117)) | std::uint32_t(Word(data, 118)) << 16;
        const std::uint32_t multiplier = (word106 & 0x2000) ? 1u << (word106 & 0x000F) : 1u;
        sizes.logical = 2 * words;
        sizes.physical = sizes.logical * multiplier;
    }
    const std::uint16_t word209 = Word(data, 209);
    if (word209 & 0x4000)
        sizes.offset = word209 & 0x3FFF;
    return sizes;
}

bool Uses48Bit(const Block& data)
{
    return Bit(data, 83, 10) && Bit(data, 86, 10);
}

std::uint64_t Sectors(const Block& data)
{
    if (Uses48Bit(data))
        return std::uint64_t(Word(data, 100)) | std::uint64_t(Word(data, 101)) << 16
            | std::uint64_t(Word(data, 102)) << 32 | std::uint64_t(Word(data, 103)) << 48;
    return std::uint64_t(Word(data, 60)) | std::uint64_t(Word(data, 61)) << 16;
}

std::optional<std::int32_t> MediaType(const Block& data, int majorVersion)
{
    if (majorVersion < 5)
        return std::nullopt;
    // Word 217: 0001h non-rotating, 0401h..FFFEh a rotation rate in rpm.
    const std::uint16_t rotation = Word(data, 217);
    if (rotation == 0x0001)
        return 1;
    if (Bit(data, 78, 9))
        return 2;
    if (rotation >= 0x0401 && rotation <= 0xFFFE)
        return 0;
    return std::nullopt;
}

bool SupportsSanitize(const Block& data)
{
    return Bit(data, 59, 12);
}
bool SupportsCryptoScramble(const Block& data)
{
    return SupportsSanitize(data) && Bit(data, 59, 13);
}
bool SupportsOverwrite(const Block& data)
{
    return SupportsSanitize(data) && Bit(data, 59, 14);
}
bool SupportsBlockErase(const Block& data)
{
    return SupportsSanitize(data) && Bit(data, 59, 15);
}

bool SelfEncrypting(const Block& data)
{
    return Bit(data, 48, 0) || SupportsCryptoScramble(data) || Bit(data, 69, 4);
}

bool PageValid(const Block& page, std::uint8_t number)
{
    return Word(page, 0) == 0x0001 && page[2] == number;
}

bool ListsPage(const Block& page00, std::uint8_t number)
{
    if (page00[kListCount] == 0)
        return false;
    for (std::size_t i = kListFirst; i <= kListLast; ++i)
        if (page00[i] == number)
            return true;
    return false;
}

bool SenseDataReporting(const Block& page03, const Block& page04)
{
    return PageValid(page03, PageCapabilities) && PageValid(page04, PageCurrentSettings) && (Qword(page03, 8) >> 5 & 1)
        && (Qword(page04, 8) >> 10 & 1);
}

std::int32_t ZoneTypeFromZonedPage(const Block& page09)
{
    if (page09[56] & 0x02)
        return 4;
    if (page09[56] & 0x01)
        return 3;
    return 1;
}

std::int32_t ZoneTypeFromCapabilities(const Block& page03)
{
    switch (Dword(page03, 104) & 0x3) {
    case 1:
        return 1;
    case 2:
        return 5;
    default:
        return 0;
    }
}

bool SupportsDepopulation(const Block& page03)
{
    return PageValid(page03, PageCapabilities) && (Qword(page03, 152) & 0x3) == 0x3;
}

std::optional<std::int32_t> SsdPercentageUsed(const Block& page07)
{
    // Byte 15 of the statistic: bit 7 supported, bit 6 valid.
    if (Word(page07, 0) == 0 || page07[2] != SolidStatePage || page07[15] < 0xC0)
        return std::nullopt;
    return page07[8];
}

bool HostManagedSignature(std::uint16_t count, std::uint64_t lba)
{
    return count == 0x0001 && (lba & 0xFFFFFF) == 0xABCD01;
}

} // namespace Ata::Identify
