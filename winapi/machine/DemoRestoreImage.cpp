#include "winapi/machine/DemoRestoreImage.h"

#include "winapi/machine/DemoWim.h"
#include "winapi/machine/DemoWinPe.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

namespace winapi {

namespace {

Q_LOGGING_CATEGORY(lcDemoRestoreImage, "winapi.machine.demorestoreimage")

constexpr const char* restoreImageDescription = "The demo machine's Windows, a small image made with wimlib";
constexpr const char* restoreImageEdition = "Professional";
constexpr const char* restoreImageBuild = "26100";

// The files of the image that nothing starts here, each a line naming itself.
constexpr const char* restoreImageStandIns[] = {
    "Windows/Boot/EFI/bootmgfw.efi", "Windows/Boot/PCAT/bootmgr",     "Windows/System32/winload.efi",
    "Windows/System32/winload.exe",  "Windows/System32/ntoskrnl.exe",
};

} // namespace

const char* const DemoRestoreImage::ImagesPath = "D:\\Images";
const char* const DemoRestoreImage::FileName = "win11-pro.wim";
const char* const DemoRestoreImage::DescriptorName = "win11-pro.xml";
const char* const DemoRestoreImage::Name = "Windows 11 Pro";

QString DemoRestoreImage::Folder(const QString& machineRoot)
{
    const QString path = QString::fromLatin1(ImagesPath);
    return QDir(machineRoot)
        .filePath(QStringLiteral("drives/") + path.at(0) + QLatin1Char('/')
                  + path.mid(3).replace(QLatin1Char('\\'), QLatin1Char('/')));
}

bool DemoRestoreImage::WriteImage(const QString& path)
{
    QTemporaryDir tree;
    if (!tree.isValid())
        return false;
    const QDir root(tree.path());
    bool written = true;
    for (const char* name : restoreImageStandIns)
        written = written
            && DemoWim::WriteFile(root.filePath(QString::fromLatin1(name)),
                                  QByteArray("demo Windows file ") + name + "\r\n");
    const QByteArray product = QByteArray(Name);
    written = written
        && DemoWim::WriteHive(root.filePath(QStringLiteral("Windows/System32/config/SOFTWARE")),
                              { { "Microsoft\\Windows NT\\CurrentVersion", "ProductName", product.constData() },
                                { "Microsoft\\Windows NT\\CurrentVersion", "EditionID", restoreImageEdition },
                                { "Microsoft\\Windows NT\\CurrentVersion", "CurrentBuild", restoreImageBuild } })
        && DemoWim::WriteHive(root.filePath(QStringLiteral("Windows/System32/config/SYSTEM")),
                              { { "ControlSet001\\Control\\ComputerName\\ComputerName", "ComputerName", "DEMO-PC" } })
        && DemoWinPe::WriteImage(root.filePath(QStringLiteral("Windows/System32/Recovery/Winre.wim")),
                                 QStringLiteral("9"))
        && root.mkpath(QStringLiteral("Windows/INF")) && root.mkpath(QStringLiteral("Windows/Fonts"))
        && root.mkpath(QStringLiteral("Program Files")) && root.mkpath(QStringLiteral("Users/Public"));
    if (!written)
        return false;
    return DemoWim::Capture(tree.path(), path, product,
                            { { "DESCRIPTION", restoreImageDescription },
                              { "FLAGS", restoreImageEdition },
                              { "WINDOWS/ARCH", "9" },
                              { "WINDOWS/EDITIONID", restoreImageEdition },
                              { "WINDOWS/VERSION/MAJOR", "10" },
                              { "WINDOWS/VERSION/MINOR", "0" },
                              { "WINDOWS/VERSION/BUILD", restoreImageBuild } },
                            false);
}

bool DemoRestoreImage::Install(const QString& machineRoot)
{
    const QDir folder(Folder(machineRoot));
    const QString image = folder.filePath(QLatin1String(FileName));
    if (QFileInfo::exists(image))
        return true;
    // The descriptor as the image catalogue writes one, so that listing it rewrites nothing.
    const QByteArray descriptor = QByteArray("<IMAGE>\r\n    <IMAGEFILE>") + FileName
        + "</IMAGEFILE>\r\n    <INDEX>1</INDEX>\r\n    <NAME>" + Name + "</NAME>\r\n    <ARCH>x64</ARCH>\r\n"
        + "    <DESCRIPTION>" + restoreImageDescription + "</DESCRIPTION>\r\n    <EDITIONID>11P</EDITIONID>\r\n"
        + "</IMAGE>\r\n";
    const bool ok = WriteImage(image) && DemoWim::WriteFile(folder.filePath(QLatin1String(DescriptorName)), descriptor);
    if (!ok)
        qCWarning(lcDemoRestoreImage) << "The demo machine's restore image could not be made in" << folder.path();
    return ok;
}

} // namespace winapi
