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
// A web scheme and the slashes or backslashes after it, any number, as a browser reads them.
const QRegularExpression WebSchemeStart(QStringLiteral(R"(^(https?):[/\\]+)"),
                                        QRegularExpression::CaseInsensitiveOption);
// Where an address's authority begins: after "scheme://", or after a web scheme and any
// run of slashes and backslashes.
const QRegularExpression AuthorityStart(QStringLiteral(R"((?:https?:[/\\]+|[a-z][a-z0-9+.-]*://))"),
                                        QRegularExpression::CaseInsensitiveOption);
// A share's server, the first name after two separators (\\server\share, //server/share).
const QRegularExpression ShareServer(QStringLiteral(R"(^[/\\]{2}([^/\\]*))"));
// WebDAV's form of a share's server: its '@' says SSL or a port, never an account.
const QRegularExpression WebDavServer(QStringLiteral(R"(^[^@]+(@SSL)?(@[0-9]+)?$)"),
                                      QRegularExpression::CaseInsensitiveOption);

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

QString WimSource::shownPath(const QString& path)
{
    QString shown;
    qsizetype from = 0;
    const QRegularExpressionMatch share = ShareServer.match(path);
    for (qsizetype start = 0; start <= path.size();) {
        qsizetype end = start;
        while (end < path.size() && path.at(end) != QLatin1Char('/') && path.at(end) != QLatin1Char('\\'))
            ++end;
        const QStringView name = QStringView(path).mid(start, end - start);
        const qsizetype at = name.lastIndexOf(QLatin1Char('@'));
        // A share's server with an '@' of no WebDAV form, or a name with a password before
        // its '@', is an account written into the path.
        const bool server = share.hasMatch() && start == share.capturedStart(1);
        if (at >= 0 && ((server && !WebDavServer.match(name).hasMatch()) || name.left(at).contains(QLatin1Char(':')))) {
            shown += QStringView(path).mid(from, start - from);
            shown += QLatin1String("<REDACTED>");
            from = start + at;
        }
        start = end + 1;
    }
    shown += QStringView(path).mid(from);
    return shown;
}

QString WimSource::shownLocation(const QString& text)
{
    // As the source reads it.
    const QString location = text.trimmed();
    // An '@' in a folder's name is no account; a share's server and "user:password@" are.
    if (isLocalPath(location))
        return shownPath(location);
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
    if (AuthorityStart.match(location).capturedStart() != 0)
        redact(0);
    for (QRegularExpressionMatch scheme = AuthorityStart.match(location, from); scheme.hasMatch();
         scheme = AuthorityStart.match(location, from))
        redact(scheme.capturedEnd());
    shown += QStringView(location).mid(from);
    return shown;
}

bool WimSource::beginsAsWim(const QString& path)
{
    QFile file(nativeFilePath(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray magic = file.read(8);
    return magic == QByteArray("MSWIM\0\0\0", 8) || magic == QByteArray("WLPWM\0\0\0", 8);
}

QUrl WimSource::addressOf(const QString& location)
{
    QString text = location.trimmed();
    if (isLocalPath(text))
        return QUrl::fromUserInput(text);
    // "https:\\host\x" and "https:/host" are the address "https://host/x" and "https://host".
    if (const QRegularExpressionMatch web = WebSchemeStart.match(text); web.hasMatch())
        text = web.captured(1) + QLatin1String("://") + text.mid(web.capturedEnd());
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
    // What the user gave, as messages show it: a downloaded copy is shown by its address.
    const QString shown = shownLocation(m_location);
    if (!namesExistingEntry(m_location)) {
        const QUrl address = addressOf(m_location);
        // A path names a file that is not there: nothing to download.
        if (address.isLocalFile() || isLocalPath(m_location)) {
            qDebug() << "The WIM file does not exist:" << shownLocation(m_location);
            return ErrorStatus(ErrorStatus::FileMissing, shownLocation(m_location));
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
            qDebug() << "Failed to download the WIM file" << shown;
            // A name typed without a scheme was first looked for as a file here.
            if (AuthorityStart.match(m_location.trimmed()).capturedStart() != 0)
                return ErrorStatus(
                    ErrorStatus::WimDownloadFailed,
                    QCoreApplication::translate("QObject",
                                                "%1 (there is no file %2 in %3, so it was tried as a web address; "
                                                "name a WIM file by its path, or an address with https://)")
                        .arg(shownLocation(address.toString()), shown, QDir::toNativeSeparators(QDir::currentPath())));
            return ErrorStatus(ErrorStatus::WimDownloadFailed, shown);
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
