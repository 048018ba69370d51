#include "builder/image/BootFiles.h"

#include "builder/image/AdkSource.h"
#include "builder/image/HostFolders.h"
#include "builder/image/ImageSources.h"
#include "builder/services/FileUtilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringList>

namespace {

Q_LOGGING_CATEGORY(lcBuilderBootFiles, "builder.bootfiles")

// One copy: a sub-folder of the host's Boot folder into one of the content folder, the
// file-name filters (none: every file) applying at every depth.
struct BootCopy {
    const char* hostFolder;
    const char* targetFolder; // "" for the content root
    QStringList filters;
};

const BootCopy efiCopies[] = {
    { "EFI", "", { QStringLiteral("bootmgr.efi") } },
    { "EFI", "EFI/Boot", { QStringLiteral("bootmgfw.efi") } },
    { "EFI", "EFI/Microsoft/Boot", {} },
    { "DVD/EFI", "Boot", { QStringLiteral("boot.sdi") } },
    { "DVD/EFI", "EFI/Microsoft/Boot", { QStringLiteral("BCD") } },
    { "Fonts", "EFI/Microsoft/Boot/Fonts", {} },
    { "Resources", "EFI/Microsoft/Boot/Resources", {} },
};

const BootCopy biosCopies[] = {
    { "PCAT", "", { QStringLiteral("bootmgr") } },
    { "PCAT", "Boot", { QStringLiteral("memtest.exe") } },
    { "DVD/PCAT", "Boot", { QStringLiteral("BCD"), QStringLiteral("boot.sdi") } },
    { "Fonts", "Boot/Fonts", {} },
    { "Resources", "Boot/Resources", {} },
};

QString joined(const QString& folder, const char* sub, QChar separator = QLatin1Char('/'))
{
    const QString tail = QString::fromLatin1(sub);
    return tail.isEmpty() ? folder : folder + separator + QString(tail).replace(QLatin1Char('/'), separator);
}

// The host's folders keep the Windows form they are named in, also in a failure's detail.
QString hostPath(const QString& hostBoot, const char* sub)
{
    return joined(hostBoot, sub, QLatin1Char('\\'));
}

template <std::size_t N>
ErrorStatus copyRows(const QString& hostBoot, const QString& contentFolder, const BootCopy (&rows)[N])
{
    for (const BootCopy& row : rows) {
        const ErrorStatus status = directoryCopy(hostPath(hostBoot, row.hostFolder),
                                                 joined(contentFolder, row.targetFolder), row.filters);
        if (status.code != ErrorStatus::Success)
            return status;
    }
    return ErrorStatus();
}

} // namespace

ErrorStatus copyBootFiles(const QString& contentFolder)
{
    const QString hostBoot = hostFolder(HostFolder::Windows) + QStringLiteral("\\Boot");

    ErrorStatus status = copyRows(hostBoot, contentFolder, efiCopies);
    if (status.code != ErrorStatus::Success)
        return status;

    const QString loader = hostArchitecture() == ::Architecture::Arm64 ? QStringLiteral("bootaa64.efi")
                                                                       : QStringLiteral("bootx64.efi");
    const QString efiBoot = nativeFilePath(contentFolder + QStringLiteral("/EFI/Boot/"));
    // A loader left by an earlier copy into the same folder gives way to this one.
    const QString manager = efiBoot + QStringLiteral("bootmgfw.efi");
    if (QFile::exists(manager))
        QFile::remove(efiBoot + loader);
    if (!QFile::rename(manager, efiBoot + loader))
        qCDebug(lcBuilderBootFiles) << "copyBootFiles - failed to rename bootmgfw.efi to" << loader;

    const auto hostHas = [&](const char* sub) { return QFileInfo(nativeFilePath(hostPath(hostBoot, sub))).isDir(); };
    if (hostHas("PCAT") && hostHas("DVD/PCAT")) {
        status = copyRows(hostBoot, contentFolder, biosCopies);
        if (status.code != ErrorStatus::Success)
            return status;
    }
    return ErrorStatus();
}

ErrorStatus checkBootFilesArchitecture(::Architecture imageArchitecture)
{
    const ::Architecture host = hostArchitecture();
    if (imageArchitecture == host)
        return ErrorStatus();
    return ErrorStatus(ErrorStatus::BootloadersUnavailable,
                       QStringLiteral("host boot files are %1, image is %2")
                           .arg(adkArchitectureFolder(host), adkArchitectureFolder(imageArchitecture)));
}
