#include "builder/image/WimSource.h"

#include "builder/services/FileDownload.h"
#include "builder/services/FileUtilities.h"
#include "winapi/machine/PathMap.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

bool namesExistingEntry(const QString& location)
{
    const QString native = nativeFilePath(location);
    return !location.isEmpty() && !native.isEmpty() && QFileInfo::exists(native);
}

// "scheme://" at the start; a drive letter and a colon is no scheme.
const QRegularExpression WimSchemeStart(QStringLiteral(R"(^[A-Za-z][A-Za-z0-9+.-]+://)"));

// A path of this computer or of a share, not an address: absolute, a drive's, one from a
// backslash (a share's, or the current drive's root) or relative to the current folder.
bool isLocalPath(const QString& location)
{
    return location.startsWith(QLatin1Char('/')) || location.startsWith(QLatin1Char('.'))
        || winapi::PathMap::IsDrivePath(location) || location.startsWith(QLatin1String("\\"));
}

bool isWebScheme(const QString& scheme)
{
    return scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        || scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString WimSource::shownLocation(const QString& location)
{
    // An '@' in a folder's name is no account.
    if (isLocalPath(location))
        return location;
    QString shown;
    qsizetype from = 0;
    // The authority that starts at authority: its user information, up to its last '@', is
    // replaced. Read from the text itself, never from what a URL parser made of it.
    const auto redact = [&](qsizetype authority) {
        qsizetype end = authority;
        while (end < location.size() && !QStringLiteral("/?#\\").contains(location.at(end)))
            ++end;
        shown += QStringView(location).mid(from, authority - from);
        from = authority;
        const qsizetype at = end > authority ? location.lastIndexOf(QLatin1Char('@'), end - 1) : -1;
        if (at >= authority) {
            shown += QLatin1String("<REDACTED>");
            from = at;
        }
    };
    // Without a scheme the address starts at once (it is fetched over https).
    if (!WimSchemeStart.match(location).hasMatch())
        redact(0);
    for (qsizetype scheme = location.indexOf(QLatin1String("://"), from); scheme >= 0;
         scheme = location.indexOf(QLatin1String("://"), from))
        redact(scheme + 3);
    shown += QStringView(location).mid(from);
    return shown;
}

QUrl WimSource::addressOf(const QString& location)
{
    QString text = location.trimmed();
    if (isLocalPath(text))
        return QUrl::fromUserInput(text);
    const QRegularExpressionMatch scheme = WimSchemeStart.match(text);
    // The builder fetches images over https only: an address without a scheme is one.
    if (!scheme.hasMatch())
        text.prepend(QLatin1String("https://"));
    // A backslash in a web address is a slash, as browsers read it; Qt would take the
    // whole text for a host named after the scheme.
    if (!scheme.hasMatch() || isWebScheme(scheme.captured(0).chopped(3)))
        text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Read as written: an address Qt cannot read is no address, rather than one it guesses.
    return QUrl(text, QUrl::TolerantMode);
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
    return namesExistingEntry(m_location) || addressOf(m_location).isValid();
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
        // A path names a file that is not there: nothing to download.
        if (address.isLocalFile() || isLocalPath(m_location)) {
            qDebug() << "The WIM file does not exist:" << m_location;
            return ErrorStatus(ErrorStatus::FileMissing, m_location);
        }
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
