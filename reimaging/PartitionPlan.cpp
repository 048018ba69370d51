/*
 * Lays out the partitions of a disk for a UEFI or a BIOS start and turns such a plan into diskpart
 * commands. The plan functions only compute a list; build_diskpart_script walks it in order, and
 * that order becomes the order on the disk. Empty or zero fields in a plan carry meaning, as the
 * script leaves out the matching command or argument.
 */
#include "reimaging/PartitionPlan.h"

#include <cctype>

namespace tov::imaging {

namespace {

constexpr std::uint64_t SystemGptBytes = 260ull << 20;
constexpr std::uint64_t ReservedBytes = 16ull << 20;
constexpr std::uint64_t SystemMbrBytes = 100ull << 20;
constexpr const char* RecoveryGptType = "de94bba4-06d1-4d40-a16a-bfd50179d6ac";
constexpr const char* RecoveryMbrType = "27";

// A size of 0 makes the script omit the size, so diskpart gives the partition the space that is
// left. An empty mountPoint adds no entry, and the script then assigns no letter.
PartitionInfo planned(const char* label, std::uint64_t size, FileSystem fileSystem, PartitionType type,
                      const char* mountPoint, const char* id = "")
{
    PartitionInfo partition;
    partition.label = label;
    partition.size = size;
    partition.fileSystem = fileSystem;
    partition.type = type;
    if (*mountPoint) {
        partition.mountPoints.push_back(mountPoint);
    }
    partition.id = id;
    return partition;
}

// The comparison prevents unsigned wrap-around: a 1024 MiB disk with 1026 MiB fixed gives 0, not a
// huge size.
std::uint64_t windows_size(std::uint64_t diskSize, std::uint64_t fixed)
{
    return diskSize > fixed ? diskSize - fixed : 0;
}

const char* file_system_word(FileSystem fileSystem)
{
    switch (fileSystem) {
    case FileSystem::NTFS:
        return "ntfs";
    case FileSystem::FAT32:
        return "fat32";
    case FileSystem::exFAT:
        return "exfat";
    case FileSystem::Other:
        break;
    }
    // A null word tells the script to leave the partition unformatted, as for the reserved one.
    return nullptr;
}

} // namespace

std::vector<PartitionInfo> uefi_partition_plan(std::uint64_t diskSize)
{
    // On a 100 GiB disk Windows gets 102400 - 1026 = 101374 MiB. System and reserved take 276 MiB
    // of the 1026, which leaves about 750 MiB for recovery; it must come last, since without a
    // size it takes all remaining space.
    return {
        planned("System", SystemGptBytes, FileSystem::FAT32, PartitionType::System, "S:\\"),
        planned("", ReservedBytes, FileSystem::Other, PartitionType::Reserved, ""),
        planned("Windows", windows_size(diskSize, GptFixedBytes), FileSystem::NTFS, PartitionType::Basic, "W:\\"),
        planned("Recovery Tools", 0, FileSystem::NTFS, PartitionType::Recovery, "R:\\", RecoveryGptType),
    };
}

std::vector<PartitionInfo> bios_partition_plan(std::uint64_t diskSize)
{
    // Here 850 - 100 leaves about 750 MiB for the recovery partition, again the last one.
    return {
        planned("System", SystemMbrBytes, FileSystem::NTFS, PartitionType::System, "S:\\"),
        planned("Windows", windows_size(diskSize, MbrFixedBytes), FileSystem::NTFS, PartitionType::Basic, "W:\\"),
        planned("Recovery", 0, FileSystem::NTFS, PartitionType::Recovery, "R:\\", RecoveryMbrType),
    };
}

std::string build_diskpart_script(std::uint32_t diskNumber, PartitionStyle style,
                                  const std::vector<PartitionInfo>& plan)
{
    // Any style other than GPT, Raw included, produces an MBR script.
    const bool gpt = style == PartitionStyle::GPT;
    std::string script = "select disk " + std::to_string(diskNumber) + "\n";
    // The disk's existing partitions are dropped first, because diskpart converts only an empty
    // disk.
    script += "clean\n";
    script += gpt ? "convert gpt\n" : "convert mbr\n";
    for (const PartitionInfo& partition : plan) {
        // The efi and msr kinds exist only on GPT disks; an MBR system partition is a primary one
        // that is marked active below.
        const char* kind = "primary";
        if (gpt && partition.type == PartitionType::System) {
            kind = "efi";
        } else if (gpt && partition.type == PartitionType::Reserved) {
            kind = "msr";
        }
        script += std::string("create partition ") + kind;
        // diskpart counts in MiB, so 272629760 bytes become size=260; a fraction of a MiB is
        // dropped.
        if (partition.size != 0) {
            script += " size=" + std::to_string(partition.size >> 20);
        }
        script += "\n";
        // The commands from here on act on the partition diskpart has in focus, the one just
        // created, so they must stay behind its create line and before the next one.
        if (const char* word = file_system_word(partition.fileSystem)) {
            script += std::string("format quick fs=") + word;
            if (!partition.label.empty()) {
                script += " label=\"" + partition.label + "\"";
            }
            script += "\n";
        }
        if (!partition.mountPoints.empty() && !partition.mountPoints.front().empty()) {
            // Only the first mount point counts, and of it the first character: "W:\" gives W. The
            // cast matters because toupper is undefined for negative char values.
            const char letter
                = static_cast<char>(std::toupper(static_cast<unsigned char>(partition.mountPoints.front().front())));
            if (letter >= 'A' && letter <= 'Z') {
                script += std::string("assign letter ") + letter + "\n";
            }
        }
        if (!partition.id.empty()) {
            script += "set id=" + partition.id + " OVERRIDE\n";
        }
        // A BIOS start looks for the active partition on an MBR disk.
        if (!gpt && partition.type == PartitionType::System) {
            script += "active\n";
        }
    }
    script += "exit\n";
    return script;
}

} // namespace tov::imaging
