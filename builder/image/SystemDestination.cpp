#include "builder/image/SystemDestination.h"

#include "builder/image/HostFolders.h"
#include "builder/services/FileUtilities.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcBuilderSystemDestination, "builder.system")

ErrorStatus NoBackup()
{
    return ErrorStatus(ErrorStatus::FileMissing, QCoreApplication::translate("QObject", "No BCD backup found"));
}

} // namespace

QString SystemDestination::backupPath()
{
    return hostFolder(HostFolder::SystemDrive) + QStringLiteral("\\Corvane\\WinPE\\bcd_backup");
}

ErrorStatus SystemDestination::hasBackup()
{
    const QString path = backupPath();
    if (QFileInfo(nativeFilePath(path)).isFile()) {
        qCDebug(lcBuilderSystemDestination) << "BCD backup exists at" << path;
        return ErrorStatus();
    }
    qCDebug(lcBuilderSystemDestination) << "No BCD backup found at" << path;
    return NoBackup();
}

ErrorStatus SystemDestination::restoreBackup()
{
    const ErrorStatus backup = hasBackup();
    if (backup.code != ErrorStatus::Success)
        return backup;
    return ErrorStatus(ErrorStatus::BcdEditFailed,
                       QCoreApplication::translate("QObject", "Failed to restore BCD backup"));
}
