#include "support/HostBootFolder.h"

#include "support/TestMachine.h"

#include <QDir>
#include <QDirIterator>

bool HostBootFolder::Write(const TestMachine& machine) const
{
    QStringList files {
        "EFI/bootmgr.efi",       "EFI/bootmgfw.efi",           "EFI/memtest.efi",
        "EFI/en-US/bootmgr.efi.mui", "EFI/en-US/bootmgfw.efi.mui", "DVD/EFI/BCD",
        "DVD/EFI/boot.sdi",      "DVD/EFI/en-US/efisys.bin",   "Resources/bootres.dll",
    };
    if (fonts)
        files << "Fonts/wgl4_boot.ttf";
    if (pcat)
        files << "PCAT/bootmgr" << "PCAT/memtest.exe" << "PCAT/en-US/bootmgr.exe.mui" << "DVD/PCAT/BCD"
              << "DVD/PCAT/boot.sdi" << "DVD/PCAT/etfsboot.com";
    for (const QString& file : files)
        if (!machine.WriteFile(QStringLiteral("drives/C/Windows/Boot/") + file, file.toUtf8()))
            return false;
    return true;
}

QStringList FilesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}
