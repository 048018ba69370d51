#include "builder/services/ProductPackageCheck.h"

#include "builder/package/Package.h"

#include <QFile>

ErrorStatus checkProductPackageFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ErrorStatus(ErrorStatus::FileReadFailed, path);
    // The package is read as the builder reads its own: the manifests through the same
    // bounds, so that what a copy would not list is refused here.
    const Package package = Package::fromBytes(file.readAll());
    // An archive lists at least one entry; anything else (text, an empty file) none.
    if (package.listFiles(QString(), QString(), QString(), true).isEmpty())
        return ErrorStatus(ErrorStatus::UnsupportedFileType, QStringLiteral("not a ZIP archive with files"));
    if (!package.manifestRefusals().isEmpty())
        return ErrorStatus(ErrorStatus::InvalidResource, package.manifestRefusals().constFirst());
    if (!package.hasProducts())
        return ErrorStatus(ErrorStatus::InvalidResource, QStringLiteral("no product folder holds a manifest.json"));
    return ErrorStatus();
}
