#include "builder/image/WimSource.h"

#include "builder/services/FileDownload.h"
#include "builder/services/FileUtilities.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

bool namesExistingEntry(const QString& location)
{
    const QString native = nativeFilePath(location);
    return !location.isEmpty() && !native.isEmpty() && QFileInfo::exists(native);
}

} // namespace

WimSource::WimSource(const QString& location, std::chrono::milliseconds stallLimit)
    : m_location(location)
    , m_stallLimit(stallLimit)
{
}

bool WimSource::isAvailable() const
{
    if (m_location.isEmpty())
        return false;
    return namesExistingEntry(m_location) || QUrl::fromUserInput(m_location).isValid();
}

QList<::Architecture> WimSource::supportedArchitectures() const
{
    if (!isAvailable())
        return {};
    return { ::Architecture::Amd64, ::Architecture::Arm64 };
}

ErrorStatus WimSource::prepare(::Architecture architecture, WorkingImage* image)
{
    const ErrorStatus begun = beginPrepare(architecture, image);
    if (begun.code != ErrorStatus::Success)
        return begun;
    if (!namesExistingEntry(m_location)) {
        const QString target = image->workingDirectory + QStringLiteral("/temp.wim");
        FileDownload download(QUrl::fromUserInput(m_location), target, nullptr, m_stallLimit);
        if (!download.wait()) {
            qDebug() << "Failed to download the WIM file" << m_location;
            return ErrorStatus(ErrorStatus::WimDownloadFailed, m_location);
        }
        // An empty answer is an empty file, which the mount then refuses as no WIM.
        QFile downloaded(target);
        if (!downloaded.exists() && downloaded.open(QIODevice::WriteOnly))
            downloaded.close();
        m_location = target;
    }
    const QString bootWim = bootWimPath(*image);
    const ErrorStatus copied = fileCopy(m_location, bootWim, true, true);
    if (copied.code != ErrorStatus::Success)
        return ErrorStatus(ErrorStatus::WimCopyFailed, copied.detail);
    image->wimPath = bootWim;
    return ErrorStatus();
}

QStringList WimSource::featurePackages(::Architecture) const
{
    return {};
}
