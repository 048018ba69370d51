#include "winapi/firmware/BcdBoot.h"

#include "winapi/firmware/BcdStore.h"
#include "winapi/machine/Machine.h"
#include "winapi/machine/PathMap.h"
#include "winapi/storage/DiskPart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace winapi::firmware {

namespace {

constexpr const char* kCopyFailure = "Failure when attempting to copy boot files.";

bool CopyInto(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace

int BcdBoot::Run(const QStringList& arguments, QString& output)
{
    Machine::Current()->AppendEvent(QStringLiteral("bcdboot"), arguments.join(QLatin1Char(' ')));
    if (arguments.isEmpty()) {
        output = QStringLiteral("The parameter is incorrect.\n");
        return 1;
    }
    const QString windows = arguments.first();
    QString systemLetter;
    QString firmware = Machine::Current()->IsUefi() ? QStringLiteral("UEFI") : QStringLiteral("BIOS");
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        const QString option = arguments.at(i).toLower();
        if (option == QLatin1String("/s"))
            systemLetter = arguments.at(i + 1).left(1).toUpper();
        else if (option == QLatin1String("/f"))
            firmware = arguments.at(i + 1).toUpper();
    }
    if (systemLetter.isEmpty() && windows.size() >= 2 && windows.at(1) == QLatin1Char(':')) {
        const QChar efi = storage::DiskPart::EfiLetterOnDiskOf(windows.at(0));
        if (!efi.isNull())
            systemLetter = QString(efi);
    }
    if (systemLetter.isEmpty()) {
        output = QStringLiteral("Failure when attempting to locate the system partition.\n");
        return 1;
    }
    const QString system = systemLetter + QStringLiteral(":\\");
    const bool bios = firmware == QLatin1String("BIOS");
    const QString source = PathMap::NativePath(
        windows + (bios ? QStringLiteral("\\Boot\\PCAT\\bootmgr") : QStringLiteral("\\Boot\\EFI\\bootmgfw.efi")));
    if (!QFileInfo(source).isFile()) {
        output = QString::fromLatin1(kCopyFailure) + QLatin1Char('\n');
        return 1;
    }
    bool copied = false;
    QString store;
    if (bios) {
        copied = CopyInto(source, PathMap::NativePath(system + QStringLiteral("bootmgr")));
        store = PathMap::NativePath(system + QStringLiteral("Boot\\BCD"));
    } else {
        copied = CopyInto(source, PathMap::NativePath(system + QStringLiteral("EFI\\Microsoft\\Boot\\bootmgfw.efi")))
            && CopyInto(source, PathMap::NativePath(system + QStringLiteral("EFI\\Boot\\bootx64.efi")));
        store = PathMap::NativePath(system + QStringLiteral("EFI\\Microsoft\\Boot\\BCD"));
    }
    const QString loader = bios ? QStringLiteral("\\Windows\\system32\\winload.exe")
                                : QStringLiteral("\\Windows\\system32\\winload.efi");
    if (!copied || !BcdStore::WriteDefault(store, loader, QStringLiteral("Windows Boot Manager"))) {
        output = QString::fromLatin1(kCopyFailure) + QLatin1Char('\n');
        return 1;
    }
    output = QStringLiteral("Boot files successfully created.\n");
    return 0;
}

} // namespace winapi::firmware
