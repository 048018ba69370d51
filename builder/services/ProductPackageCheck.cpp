#include "builder/services/ProductPackageCheck.h"

#include "builder/package/ManifestName.h"
#include "builder/package/Package.h"
#include "builder/package/ToolInfo.h"

#include <QFile>

namespace {

// A manifest the package reads as a product's: at the root or directly in one folder.
bool IsProductManifest(const QString& name)
{
    if (!name.endsWith(ManifestName))
        return false;
    const QString folder = name.left(name.size() - ManifestName.size());
    if (folder.isEmpty())
        return true;
    const QString inner = folder.chopped(1);
    return (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        && !inner.contains(QLatin1Char('/')) && !inner.contains(QLatin1Char('\\'));
}

} // namespace

ErrorStatus checkProductPackageFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ErrorStatus(ErrorStatus::FileReadFailed, path);
    const Package package = Package::fromBytes(file.readAll());
    // An archive lists at least one entry; anything else (text, an empty file) none.
    const QStringList entries = package.listFiles(QString(), QString(), QString(), true);
    if (entries.isEmpty())
        return ErrorStatus(ErrorStatus::UnsupportedFileType, QStringLiteral("not a ZIP archive with files"));
    QStringList manifests;
    for (const QString& entry : entries) {
        if (IsProductManifest(entry))
            manifests.append(entry);
    }
    if (manifests.isEmpty())
        return ErrorStatus(ErrorStatus::InvalidResource, QStringLiteral("no product folder holds a manifest.json"));
    for (const QString& name : manifests) {
        ToolInfo info;
        if (!Package::parseManifest(package.readFile(QString(), name), info))
            return ErrorStatus(ErrorStatus::InvalidResource, QStringLiteral("%1 is not a valid manifest").arg(name));
    }
    return ErrorStatus();
}
