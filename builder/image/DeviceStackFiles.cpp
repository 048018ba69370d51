#include "builder/image/DeviceStackFiles.h"

#include "builder/services/FileUtilities.h"

#include <QDir>
#include <QFileInfo>

namespace DeviceStackFiles {

bool pathExists(const QString& path)
{
    return QFileInfo::exists(nativeFilePath(toLongPath(path)));
}

QString lastElement(const QString& path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).section(QLatin1Char('/'), -1);
}

QString findDriverStorePackage(const QString& architecture, const QString& store, const QString& infName)
{
    const QStringList folders = QDir(nativeFilePath(store))
                                    .entryList({ infName + QLatin1Char('_') + architecture + QStringLiteral("_*") },
                                               QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    return folders.isEmpty() ? QString() : store + QLatin1Char('/') + folders.first();
}

QStringList subFolders(const QString& folder)
{
    return QDir(nativeFilePath(folder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
}

void appendOnce(QStringList& list, const QStringList& entries)
{
    for (const QString& entry : entries)
        if (!list.contains(entry))
            list.append(entry);
}

} // namespace DeviceStackFiles
