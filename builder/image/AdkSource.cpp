#include "builder/image/AdkSource.h"

#include "builder/image/HostFolders.h"
#include "builder/services/FileUtilities.h"

#include <QDir>
#include <QFileInfo>

#ifdef _WIN32
#include <QSettings>
#else
#include "winapi/registry/RegGetValue.h"
#endif

namespace {

const QString KitsRootsKey = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows Kits\\Installed Roots");
const QString KitsRootValue = QStringLiteral("KitsRoot10");
const QString WinPeFolderName = QStringLiteral("Windows Preinstallation Environment");

QString readKitsRoot()
{
#ifdef _WIN32
    return QSettings(KitsRootsKey, QSettings::NativeFormat).value(KitsRootValue).toString();
#else
    const std::wstring subKey = KitsRootsKey.section(QLatin1Char('\\'), 1).toStdWString();
    const std::wstring value = KitsRootValue.toStdWString();
    DWORD size = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, subKey.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size)
            != ERROR_SUCCESS
        || size < sizeof(wchar_t))
        return QString();
    std::u16string text(size / sizeof(char16_t), u'\0');
    if (RegGetValueW(HKEY_LOCAL_MACHINE, subKey.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr, text.data(), &size)
        != ERROR_SUCCESS)
        return QString();
    return QString::fromStdU16String(text).section(QChar(u'\0'), 0, 0);
#endif
}

bool exists(const QString& path)
{
    const QString native = nativeFilePath(path);
    return !native.isEmpty() && QFileInfo::exists(native);
}

} // namespace

QString adkArchitectureFolder(::Architecture architecture)
{
    switch (architecture) {
    case ::Architecture::Amd64:
        return QStringLiteral("amd64");
    case ::Architecture::Arm64:
        return QStringLiteral("arm64");
    case ::Architecture::None:
        break;
    }
    return QString();
}

QString findAdkFolder(AdkFolder kind, ::Architecture architecture)
{
    const QString programFilesX86 = hostFolder(HostFolder::ProgramFilesX86);
    QString kitsRoot = readKitsRoot();
    if (kitsRoot.isEmpty())
        kitsRoot = QStringLiteral("%1\\Windows Kits\\10").arg(programFilesX86);
    const QString adkRoot = kitsRoot + QStringLiteral("\\Assessment and Deployment Kit");
    QString candidate = kind == AdkFolder::WinPeRoot
        ? QStringLiteral("%1\\%2").arg(adkRoot, WinPeFolderName)
        : QStringLiteral("%1\\%2\\%3\\WinPE_OCs").arg(adkRoot, WinPeFolderName, adkArchitectureFolder(architecture));
    if (!exists(candidate)) {
        const QString programFiles = hostFolder(HostFolder::ProgramFiles);
        if (!candidate.contains(programFilesX86))
            candidate.replace(programFiles, programFilesX86);
        else
            candidate.replace(programFilesX86, programFiles);
    }
    return exists(candidate) ? candidate : QString();
}

bool AdkSource::isAvailable() const
{
    return !findAdkFolder(AdkFolder::WinPeRoot, ::Architecture::None).isEmpty();
}

QList<::Architecture> AdkSource::supportedArchitectures() const
{
    QList<::Architecture> architectures;
    const QString root = findAdkFolder(AdkFolder::WinPeRoot, ::Architecture::None);
    if (root.isEmpty())
        return architectures;
    const QStringList folders
        = QDir(nativeFilePath(root)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& folder : folders) {
        if (folder == QLatin1String("amd64") || folder == QLatin1String("x86_64"))
            architectures << ::Architecture::Amd64;
        else if (folder == QLatin1String("arm64"))
            architectures << ::Architecture::Arm64;
    }
    return architectures;
}

ErrorStatus AdkSource::prepare(::Architecture architecture, WorkingImage* image)
{
    const ErrorStatus begun = beginPrepare(architecture, image);
    if (begun.code != ErrorStatus::Success)
        return begun;
    const QString addOn = QStringLiteral("%1/%2").arg(findAdkFolder(AdkFolder::WinPeRoot, architecture),
                                                      adkArchitectureFolder(architecture));
    const QDir working(image->workingDirectory);
    const ErrorStatus media
        = directoryCopy(addOn + QStringLiteral("/Media"), working.filePath(QStringLiteral("media")), QStringList());
    if (media.code != ErrorStatus::Success)
        return ErrorStatus(ErrorStatus::AdkCopyFailed, media.detail);
    const QString bootWim = bootWimPath(*image);
    const ErrorStatus wim = fileCopy(addOn + QStringLiteral("/en-us/winpe.wim"), bootWim, true, true);
    if (wim.code != ErrorStatus::Success)
        return ErrorStatus(ErrorStatus::AdkCopyFailed, wim.detail);
    image->wimPath = bootWim;
    return ErrorStatus();
}

QStringList AdkSource::featurePackages(::Architecture architecture) const
{
    QStringList packages;
    const QString folder = findAdkFolder(AdkFolder::OptionalComponents, architecture);
    if (folder.isEmpty())
        return packages;
    const QDir native(nativeFilePath(folder));
    // The folder as the platform library gives it: absolute, with forward slashes.
    const QString shown = QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList files = native.entryList({ QStringLiteral("*.cab") }, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& file : files)
        packages << shown + QLatin1Char('\\') + file;
    return packages;
}
