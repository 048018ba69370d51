#pragma once

#include "winapi/base/Types.h"

#include <QChar>
#include <QString>

#include <string>

namespace winapi::storage {

// The diskpart tool, for the commands the bootable report, the restore and the start-up
// program and the builder's USB sticks send: select disk, clean, convert mbr|gpt, create
// partition primary|efi|msr [size=], select partition N, format [quick] fs=ntfs|fat32
// [label=], automount, assign [letter[=]X] (bare: the next free letter), set id=
// OVERRIDE, active, select volume=, remove letter=, exit.
// The partition table is built with sfdisk and each file system with mkfs.fat or mkntfs
// on a private sparse scratch image; an assigned letter shows a folder, which releasing
// the letter, or flushing the volume, copies into the file system. What the tools wrote
// reaches the drive through its own write path; as a quick format, nothing else of the
// partition is touched. Each partition but a reserved one is a volume of the machine,
// with its file system, label and letters, until clean or a new partition over it takes
// it away (with any volume the machine listed there). The volumes made, their scratch
// files and the letters still showing a folder are kept in state/diskpart.json, so a
// later process on the machine goes on where the last one stopped: a stick is cleaned and
// lettered again as often as a script asks. Each command is logged in events.log.
class DiskPart {
public:
    // machine.json: each script run takes this many milliseconds longer (at most 60000).
    static constexpr const char* DelayKey = "diskpartDelayMs";

    // Runs a script file (native path); the text diskpart prints goes to output. 0, or 1
    // at the first command that fails (unknown command or disk, drive too small, letter
    // in use), whose error text ends the output.
    static int RunScript(const QString& scriptPath, QString& output);

    // Releases a letter that a script assigned: the folder it showed is written into the
    // partition's file system (mcopy for FAT32, wimlib's NTFS mode for NTFS), the changed
    // chunks reach the drive, and the letter goes. ERROR_FILE_NOT_FOUND for a letter no
    // script assigned, ERROR_ACCESS_DENIED while the volume is in use.
    static DWORD ReleaseLetter(QChar letter);
    static bool HoldsLetter(QChar letter);
    // Writes the folder a letter shows into the partition's file system and onto the
    // drive, as a flush of the volume does; the letter stays. Errors as ReleaseLetter.
    static DWORD FlushLetter(QChar letter);
    // Whether the volume is one a script formatted whose files now live only in its file
    // system (every letter it showed was released).
    static bool KeepsFilesOnMedium(const std::string& guid);
    // Gives such a volume the letter, as mounting it anew: the partition is read from the
    // drive and the letter shows the files its sectors hold. Releasing the letter writes
    // nothing while they are unchanged; a changed file there cannot be written back
    // (ERROR_IO_DEVICE at the release). ERROR_IO_DEVICE when the sectors cannot be read,
    // ERROR_UNRECOGNIZED_VOLUME when they hold no readable file system.
    static DWORD MountFromMedium(QChar letter, const std::string& guid);
    // The disk number of the partition a script gave the letter; -1 when none did.
    static int DiskOfLetter(QChar letter);
    // The letter a script gave the EFI system partition on the disk of another letter it
    // gave; null when there is none.
    static QChar EfiLetterOnDiskOf(QChar letter);
};

} // namespace winapi::storage
