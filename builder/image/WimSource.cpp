#include "builder/image/WimSource.h"

#include "builder/services/FileDownload.h"
#include "builder/services/FileUtilities.h"

#include <QCoreApplication>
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

QString WimSource::shownLocation(const QString& location)
{
    QString shown;
    qsizetype from = 0;
    for (qsizetype scheme = location.indexOf(QLatin1String("://")); scheme >= 0;
         scheme = location.indexOf(QLatin1String("://"), from)) {
        const qsizetype authority = scheme + 3;
        qsizetype end = authority;
        while (end < location.size() && !QStringLiteral("/?#\\").contains(location.at(end)))
            ++end;
        const qsizetype at = location.lastIndexOf(QLatin1Char('@'), end - 1);
        shown += QStringView(location).mid(from, authority - from);
        from = authority;
        if (at >= authority && at < end) {
            shown += QLatin1String("<REDACTED>");
            from = at;
        }
    }
    shown += QStringView(location).mid(from);
    return shown;
}

QUrl WimSource::addressOf(const QString& location)
{
    QUrl url = QUrl::fromUserInput(location);
    // Qt reads a bare host name as plain http; the builder fetches images over https only.
    if (url.scheme() == QLatin1String("http")
        && !location.trimmed().startsWith(QLatin1String("http:"), Qt::CaseInsensitive))
        url.setScheme(QStringLiteral("https"));
    return url;
}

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
        const QUrl address = addressOf(m_location);
        if (address.scheme() == QLatin1String("http")) {
            qDebug() << "Refusing to download the WIM file over plain http:" << shownLocation(m_location);
            return ErrorStatus(ErrorStatus::WimDownloadFailed,
                               QCoreApplication::translate("QObject", "%1 (only https addresses are downloaded)")
                                   .arg(shownLocation(m_location)));
        }
        const QString target = image->workingDirectory + QStringLiteral("/temp.wim");
        FileDownload download(address, target, nullptr, m_stallLimit);
        if (!download.wait()) {
            qDebug() << "Failed to download the WIM file" << shownLocation(m_location);
            return ErrorStatus(ErrorStatus::WimDownloadFailed, shownLocation(m_location));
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
