#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace winapi::storage {

// The partition table of a drive as IOCTL_DISK_GET_DRIVE_LAYOUT_EX tells it, decoded from
// the drive's own sectors: an MBR, or a GPT as the UEFI specification lays it out (the
// primary header, else the backup in the last sector; both checked by their CRC32s). An
// MBR's extended partition adds the four slots of each extended boot record in its chain.
class DriveLayout {
public:
    // PARTITION_STYLE values.
    enum class Style : std::uint32_t { Mbr = 0, Gpt = 1, Raw = 2 };

    struct Entry {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        std::uint32_t number = 0; // 0 for an empty MBR slot and an extended partition
        std::uint8_t mbrType = 0;
        std::uint32_t hiddenSectors = 0; // MBR: sectors before the partition in its own record
        bool bootIndicator = false;
        std::array<std::uint8_t, 16> type {}; // GPT partition type, in its on-disk byte order
        std::array<std::uint8_t, 16> id {};   // unique partition GUID; made up for MBR entries
        std::uint64_t attributes = 0;
        std::u16string name;
    };

    // Reads length bytes at a byte offset of the drive; false when the drive does not answer.
    using Reader = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

    // False when the sectors a decision needs cannot be read.
    static bool Decode(const Reader& read, std::uint32_t sectorSize, std::uint64_t diskBytes, DriveLayout& layout);

    // The unique id that an MBR partition gets: the disk signature and the partition's offset.
    static std::array<std::uint8_t, 16> MbrPartitionId(std::uint32_t signature, std::uint64_t offset);

    // DRIVE_LAYOUT_INFORMATION_EX (x64); false when out cannot hold every entry.
    bool Encode(std::span<std::uint8_t> out, std::size_t& written) const;
    static constexpr std::size_t kHeaderSize = 48;
    static constexpr std::size_t kEntrySize = 144;
    // Far more logical drives than any tool makes; what a wild chain is cut at.
    static constexpr std::size_t kMaxExtendedRecords = 128;

    Style style = Style::Raw;
    std::uint32_t mbrSignature = 0;
    std::uint32_t mbrChecksum = 0;
    std::array<std::uint8_t, 16> diskId {};
    std::uint64_t usableOffset = 0;
    std::uint64_t usableLength = 0;
    std::uint32_t maxPartitionCount = 0;
    std::vector<Entry> entries;

private:
    static bool ReadLogicalDrives(const Reader& read, std::uint32_t sectorSize, std::uint64_t sectors,
                                  std::uint64_t extendedStart, std::uint64_t extendedSectors, DriveLayout& layout,
                                  std::uint32_t& number);
};

} // namespace winapi::storage
