#include "builder/services/ProductPackageCheck.h"

#include "builder/package/Package.h"
#include "builder/services/FileUtilities.h"

#include <QByteArray>

#include <utility>

ErrorStatus checkProductPackageFile(const QString& path, QByteArray* checked)
{
    // A package decides what a medium carries: read as every file the operator names is,
    // the operator's own that no one else may write, never a FIFO waited on, and bounded.
    constexpr qint64 maxPackageBytes = qint64(4) * 1024 * 1024 * 1024;
    QByteArray bytes;
    const ErrorStatus read = readNamedFile(path, maxPackageBytes, bytes);
    if (read.code == ErrorStatus::FileMissing)
        return ErrorStatus(ErrorStatus::FileReadFailed, QStringLiteral("%1 (no such file)").arg(path));
    if (read.code != ErrorStatus::Success)
        return read;
    // The package is read as the builder reads its own: the manifests through the same
    // bounds, so that what a copy would not list is refused here.
    const Package package = Package::fromBytes(bytes);
    // An archive lists at least one entry; anything else (text, an empty file) none.
    if (package.listFiles(QString(), QString(), QString(), true).isEmpty())
        return ErrorStatus(ErrorStatus::UnsupportedFileType, QStringLiteral("not a ZIP archive with files"));
    if (!package.manifestRefusals().isEmpty())
        return ErrorStatus(ErrorStatus::InvalidResource, package.manifestRefusals().constFirst());
    if (!package.hasProducts())
        return ErrorStatus(ErrorStatus::InvalidResource, QStringLiteral("no product folder holds a manifest.json"));
    if (checked)
        *checked = std::move(bytes);
    return ErrorStatus();
}
