#include "winapi/storage/DriveLayout.h"

#include "winapi/storage/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace winapi::storage {

namespace {

using namespace LittleEndian;

constexpr std::uint8_t kMbrProtective = 0xEE;
constexpr std::uint8_t kMbrExtendedChs = 0x05;
constexpr std::uint8_t kMbrExtendedLba = 0x0F;
constexpr std::size_t kMbrSignatureOffset = 440;
constexpr std::size_t kMbrTableOffset = 446;
constexpr std::size_t kGptHeaderMinSize = 92;
constexpr std::size_t kGptEntryMinSize = 128;
constexpr std::size_t kGptNameOffset = 56;
constexpr std::size_t kGptNameChars = 36;
// Far beyond any table a partitioning tool writes; keeps a corrupt count from asking for gigabytes.
constexpr std::uint64_t kGptMaxArrayBytes = 1u << 20;

std::uint32_t Crc32(std::span<const std::uint8_t> data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

bool IsZero(const std::array<std::uint8_t, 16>& guid)
{
    return std::all_of(guid.begin(), guid.end(), [](std::uint8_t b) {
        return b == 0;
    });
}

std::array<std::uint8_t, 16> GuidAt(const std::uint8_t* p)
{
    std::array<std::uint8_t, 16> guid {};
    std::memcpy(guid.data(), p, guid.size());
    return guid;
}

enum class GptRead { Valid, Invalid, Unreadable };

// One GPT header at lba and its entry array, each checked by its CRC32.
GptRead ReadGpt(const DriveLayout::Reader& read, std::uint32_t sector, std::uint64_t sectors, std::uint64_t lba,
                DriveLayout& layout)
{
    std::vector<std::uint8_t> header(sector);
    if (!read(lba * sector, header))
        return GptRead::Unreadable;
    if (std::memcmp(header.data(), "EFI PART", 8) != 0)
        return GptRead::Invalid;
    const std::uint32_t headerSize = Get32(header.data(), 12);
    if (headerSize < kGptHeaderMinSize || headerSize > sector)
        return GptRead::Invalid;
    const std::uint32_t headerCrc = Get32(header.data(), 16);
    Put32(header.data(), 16, 0);
    if (Crc32({ header.data(), headerSize }) != headerCrc || Get64(header.data(), 24) != lba)
        return GptRead::Invalid;
    const std::uint64_t firstUsable = Get64(header.data(), 40);
    const std::uint64_t lastUsable = Get64(header.data(), 48);
    const std::uint64_t arrayLba = Get64(header.data(), 72);
    const std::uint32_t count = Get32(header.data(), 80);
    const std::uint32_t entrySize = Get32(header.data(), 84);
    if (firstUsable > lastUsable || lastUsable >= sectors || entrySize < kGptEntryMinSize
        || (entrySize & (entrySize - 1)) != 0)
        return GptRead::Invalid;
    const std::uint64_t arrayBytes = std::uint64_t(count) * entrySize;
    if (arrayBytes > kGptMaxArrayBytes || arrayLba >= sectors
        || (arrayBytes + sector - 1) / sector > sectors - arrayLba)
        return GptRead::Invalid;
    std::vector<std::uint8_t> array((arrayBytes + sector - 1) / sector * sector);
    if (!array.empty() && !read(arrayLba * sector, array))
        return GptRead::Unreadable;
    if (Crc32({ array.data(), static_cast<std::size_t>(arrayBytes) }) != Get32(header.data(), 88))
        return GptRead::Invalid;

    layout.style = DriveLayout::Style::Gpt;
    layout.diskId = GuidAt(header.data() + 56);
    layout.usableOffset = firstUsable * sector;
    layout.usableLength = (lastUsable - firstUsable + 1) * sector;
    layout.maxPartitionCount = count;
    layout.entries.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* e = array.data() + std::size_t(i) * entrySize;
        DriveLayout::Entry entry;
        entry.type = GuidAt(e);
        if (IsZero(entry.type))
            continue;
        const std::uint64_t start = Get64(e, 32);
        const std::uint64_t end = Get64(e, 40);
        if (end < start || end >= sectors)
            continue;
        entry.id = GuidAt(e + 16);
        entry.offset = start * sector;
        entry.length = (end - start + 1) * sector;
        entry.attributes = Get64(e, 48);
        for (std::size_t c = 0; c < kGptNameChars; ++c) {
            const char16_t ch = static_cast<char16_t>(Get16(e, kGptNameOffset + 2 * c));
            if (ch == 0)
                break;
            entry.name.push_back(ch);
        }
        entry.number = static_cast<std::uint32_t>(layout.entries.size() + 1);
        layout.entries.push_back(std::move(entry));
    }
    return GptRead::Valid;
}

bool IsExtended(std::uint8_t type)
{
    return type == kMbrExtendedChs || type == kMbrExtendedLba;
}

// One 16-byte MBR or EBR slot. A logical drive's start counts from its own EBR (base),
// a link to the next EBR from the start of the extended partition (extendedBase).
DriveLayout::Entry MbrEntry(const std::uint8_t* p, std::uint64_t base, std::uint64_t extendedBase,
                            std::uint32_t sectorSize, std::uint32_t signature, std::uint32_t& number)
{
    DriveLayout::Entry entry;
    entry.mbrType = p[4];
    if (entry.mbrType == 0)
        return entry;
    const bool extended = IsExtended(entry.mbrType);
    entry.bootIndicator = p[0] == 0x80;
    entry.hiddenSectors = Get32(p, 8);
    entry.offset = ((extended ? extendedBase : base) + Get32(p, 8)) * sectorSize;
    entry.length = std::uint64_t(Get32(p, 12)) * sectorSize;
    if (!extended)
        entry.number = ++number;
    entry.id = DriveLayout::MbrPartitionId(signature, entry.offset);
    return entry;
}

} // namespace

// The chain of extended boot records, each a sector inside the extended partition with a
// logical drive and a link to the next. The chain ends at a record that is not inside the
// extended partition, lacks its signature or was seen already, and after
// kMaxExtendedRecords, so a looping or wild chain costs a bounded number of reads.
bool DriveLayout::ReadLogicalDrives(const Reader& read, std::uint32_t sectorSize, std::uint64_t sectors,
                                    std::uint64_t extendedStart, std::uint64_t extendedSectors, DriveLayout& layout,
                                    std::uint32_t& number)
{
    const std::uint64_t extendedEnd = std::min(sectors, extendedStart + extendedSectors);
    std::vector<std::uint64_t> seen;
    std::vector<std::uint8_t> record(sectorSize);
    std::uint64_t next = extendedStart;
    while (extendedSectors != 0 && seen.size() < kMaxExtendedRecords && next >= extendedStart && next < extendedEnd
           && std::find(seen.begin(), seen.end(), next) == seen.end()) {
        const std::uint64_t at = next;
        seen.push_back(at);
        if (!read(at * sectorSize, record))
            return false;
        if (record[510] != 0x55 || record[511] != 0xAA)
            break;
        bool linked = false;
        for (int slot = 0; slot < 4; ++slot) {
            const Entry entry = MbrEntry(record.data() + kMbrTableOffset + 16 * slot, at, extendedStart, sectorSize,
                                         layout.mbrSignature, number);
            if (IsExtended(entry.mbrType) && !linked) {
                linked = true;
                next = entry.offset / sectorSize;
            }
            layout.entries.push_back(entry);
        }
        if (!linked)
            break;
    }
    return true;
}

std::array<std::uint8_t, 16> DriveLayout::MbrPartitionId(std::uint32_t signature, std::uint64_t offset)
{
    std::array<std::uint8_t, 16> id {};
    Put32(id.data(), 0, signature);
    for (int i = 0; i < 8; ++i)
        id[8 + i] = static_cast<std::uint8_t>(offset >> (8 * (7 - i)));
    return id;
}

bool DriveLayout::Decode(const Reader& read, std::uint32_t sectorSize, std::uint64_t diskBytes, DriveLayout& layout)
{
    layout = DriveLayout();
    if (sectorSize < 512 || diskBytes < sectorSize)
        return true;
    const std::uint64_t sectors = diskBytes / sectorSize;
    std::vector<std::uint8_t> mbr(sectorSize);
    if (!read(0, mbr))
        return false;
    if (mbr[510] != 0x55 || mbr[511] != 0xAA)
        return true;
    bool protective = false;
    for (int slot = 0; slot < 4; ++slot)
        protective = protective || mbr[kMbrTableOffset + 16 * slot + 4] == kMbrProtective;
    if (protective) {
        GptRead primary = ReadGpt(read, sectorSize, sectors, 1, layout);
        if (primary == GptRead::Invalid && sectors > 2)
            primary = ReadGpt(read, sectorSize, sectors, sectors - 1, layout);
        if (primary == GptRead::Unreadable)
            return false;
        if (primary == GptRead::Invalid)
            layout = DriveLayout();
        return true;
    }
    layout.style = Style::Mbr;
    layout.mbrSignature = Get32(mbr.data(), kMbrSignatureOffset);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 512; i += 4)
        sum += Get32(mbr.data(), i);
    layout.mbrChecksum = 0u - sum;
    // The four primary slots, empty ones included, as Windows lists them, then the four
    // slots of each extended boot record in the chain.
    std::uint32_t number = 0;
    std::uint64_t extendedStart = 0;
    std::uint64_t extendedSectors = 0;
    for (int slot = 0; slot < 4; ++slot) {
        const Entry entry
            = MbrEntry(mbr.data() + kMbrTableOffset + 16 * slot, 0, 0, sectorSize, layout.mbrSignature, number);
        // An MBR has one extended partition; a second one is not followed.
        if (IsExtended(entry.mbrType) && extendedSectors == 0) {
            extendedStart = entry.offset / sectorSize;
            extendedSectors = entry.length / sectorSize;
        }
        layout.entries.push_back(entry);
    }
    return ReadLogicalDrives(read, sectorSize, sectors, extendedStart, extendedSectors, layout, number);
}

bool DriveLayout::Encode(std::span<std::uint8_t> out, std::size_t& written) const
{
    written = 0;
    const std::size_t needed = kHeaderSize + entries.size() * kEntrySize;
    if (out.size() < needed)
        return false;
    std::uint8_t* p = out.data();
    std::memset(p, 0, needed);
    Put32(p, 0, static_cast<std::uint32_t>(style));
    Put32(p, 4, static_cast<std::uint32_t>(entries.size()));
    if (style == Style::Mbr) {
        Put32(p, 8, mbrSignature);
        Put32(p, 12, mbrChecksum);
    } else if (style == Style::Gpt) {
        std::memcpy(p + 8, diskId.data(), diskId.size());
        Put64(p, 24, usableOffset);
        Put64(p, 32, usableLength);
        Put32(p, 40, maxPartitionCount);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        std::uint8_t* e = p + kHeaderSize + i * kEntrySize;
        Put32(e, 0, static_cast<std::uint32_t>(style));
        Put64(e, 8, entry.offset);
        Put64(e, 16, entry.length);
        Put32(e, 24, entry.number);
        if (style == Style::Gpt) {
            std::memcpy(e + 32, entry.type.data(), 16);
            std::memcpy(e + 48, entry.id.data(), 16);
            Put64(e, 64, entry.attributes);
            for (std::size_t c = 0; c < entry.name.size() && c < kGptNameChars; ++c)
                Put16(e, 72 + 2 * c, entry.name[c]);
        } else {
            e[32] = entry.mbrType;
            e[33] = entry.bootIndicator ? 1 : 0;
            e[34] = entry.number != 0 ? 1 : 0;
            Put32(e, 36, entry.hiddenSectors);
            std::memcpy(e + 40, entry.id.data(), 16);
        }
    }
    written = needed;
    return true;
}

} // namespace winapi::storage
