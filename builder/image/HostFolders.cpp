#include "builder/image/HostFolders.h"

#include <QtGlobal>

namespace {

struct HostFolderEntry {
    HostFolder folder;
    const char* variable;
    const char* fallback;
};

constexpr HostFolderEntry hostFolders[] = {
    { HostFolder::Windows, "WINDIR", "C:\\Windows" },
    { HostFolder::SystemDrive, "SystemDrive", "C:" },
    { HostFolder::ProgramFiles, "ProgramFiles", "C:\\Program Files" },
    { HostFolder::ProgramFilesX86, "ProgramFiles(x86)", "C:\\Program Files (x86)" },
};

} // namespace

QString hostFolder(HostFolder folder)
{
    for (const HostFolderEntry& entry : hostFolders)
        if (entry.folder == folder) {
            const QString value = qEnvironmentVariable(entry.variable);
            return value.isEmpty() ? QString::fromLatin1(entry.fallback) : value;
        }
    return QString();
}
