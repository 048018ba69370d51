#pragma once

#include <QString>
#include <QStringList>

namespace winapi::storage {

// The bootsect tool, for "/nt60 X: /force /mbr" on a letter a diskpart script assigned:
// the disk's master boot code becomes Debian's syslinux mbr.bin (its 440-byte code area;
// the disk signature and the partition table stay). The volume keeps the boot code its
// mkfs.fat wrote. Logged in events.log.
class BootSect {
public:
    static constexpr const char* MbrCodeFile = "/usr/lib/syslinux/mbr/mbr.bin";
    // The part of the first sector that holds code: the disk signature follows.
    static constexpr int MbrCodeBytes = 440;

    // 0, or 1 with bootsect's error text in output.
    static int Run(const QStringList& arguments, QString& output);
};

} // namespace winapi::storage
