#pragma once

#include <QString>
#include <QStringList>

namespace winapi::firmware {

// The bcdboot tool, for "bcdboot <Windows folder> [/s <letter>:] [/f UEFI|BIOS]": copies
// the boot manager from the Windows folder onto the system partition and writes a new
// boot configuration store there (BcdStore). Without /s the system partition is the EFI
// system partition on the Windows folder's disk, as diskpart lettered it.
class BcdBoot {
public:
    // 0, or 1 with the reason in output.
    static int Run(const QStringList& arguments, QString& output);
};

} // namespace winapi::firmware
