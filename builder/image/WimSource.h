#pragma once

#include "builder/image/ImageSource.h"
#include "builder/services/FileDownload.h"

#include <QString>
#include <QUrl>

#include <chrono>

// A WIM file the user names: a path, or an https address fetched into the working
// folder first; plain http is refused (29, naming https), a path to no file is 11. Of a
// WIM with several images the first is built; whether the file is a WIM at all is the
// mount's to find out.
class WimSource : public ImageSource {
public:
    // A download that sends nothing for stallLimit fails.
    explicit WimSource(const QString& location, std::chrono::milliseconds stallLimit = FileDownload::DefaultStallLimit);

    bool isAvailable() const override;
    // Both architectures whenever the location is available; the file is not examined.
    QList<::Architecture> supportedArchitectures() const override;
    ErrorStatus prepare(::Architecture architecture, WorkingImage* image) override;
    QStringList featurePackages(::Architecture architecture) const override;

    // The address a location that is no existing file or folder names: a path's file
    // address; else the text read as written, over https when it has no scheme, a
    // backslash in a web address read as a slash. Invalid when Qt cannot read it so.
    static QUrl addressOf(const QString& location);

    // The location as messages, the log and the display show it: the user name and
    // password of each address in it, found in the text itself (after "scheme://", or at
    // the start when there is no scheme, up to the authority's last '@'), are replaced by
    // "<REDACTED>", so that an account written into the address reaches no one. Of a path
    // only a share's server and a name with a password before its '@' are cut so (WebDAV's
    // server@SSL@port is no account). Every message and log line of a source shows this.
    static QString shownLocation(const QString& location);
    // Whether the file begins as a WIM image (or wimlib's pipable form of one) does.
    static bool beginsAsWim(const QString& path);

    // The path or address; the downloaded copy's path once prepare fetched it.
    const QString& location() const { return m_location; }

private:
    static QString shownPath(const QString& path);

    QString m_location;
    std::chrono::milliseconds m_stallLimit;
};
