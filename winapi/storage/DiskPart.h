#pragma once

#include <QString>

namespace winapi::storage {

// The diskpart tool, for the commands the bootable report sends: select disk, clean,
// convert mbr, create partition primary size=, format quick fs=fat32 label=, automount,
// assign letter=, select volume=, remove letter=. The partition table is built with
// sfdisk and the file system with mkfs.fat on a private sparse scratch image; the
// assigned letter shows a folder, which "remove letter" copies into the file system
// (mcopy) before the partition is written onto the drive. Every byte reaches the drive
// through its own write path. Each command is logged in events.log.
class DiskPart {
public:
    // Runs a script file (native path); the text diskpart prints goes to output. 0, or 1
    // at the first command that fails (unknown command or disk, drive too small, letter
    // in use), whose error text ends the output.
    static int RunScript(const QString& scriptPath, QString& output);
};

} // namespace winapi::storage
