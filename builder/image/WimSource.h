#pragma once

#include "builder/image/ImageSource.h"
#include "builder/services/FileDownload.h"

#include <QString>
#include <QUrl>

#include <chrono>

// A WIM file the user names: a path, or an https address fetched into the working
// folder first; plain http is refused (29, naming https). Of a WIM with several images
// the first is built; whether the file is a WIM at all is the mount's to find out.
class WimSource : public ImageSource {
public:
    // A download that sends nothing for stallLimit fails.
    explicit WimSource(const QString& location, std::chrono::milliseconds stallLimit = FileDownload::DefaultStallLimit);

    bool isAvailable() const override;
    // Both architectures whenever the location is available; the file is not examined.
    QList<::Architecture> supportedArchitectures() const override;
    ErrorStatus prepare(::Architecture architecture, WorkingImage* image) override;
    QStringList featurePackages(::Architecture architecture) const override;

    // The address a location that is no existing file or folder names, as Qt reads a
    // user's input, except that one without a scheme is an https address.
    static QUrl addressOf(const QString& location);

    // The location as messages, the log and the display show it: an address's user name
    // and password are replaced by "<REDACTED>", so that an account written into the
    // address reaches no one.
    static QString shownLocation(const QString& location);

    // The path or address; the downloaded copy's path once prepare fetched it.
    const QString& location() const { return m_location; }

private:
    QString m_location;
    std::chrono::milliseconds m_stallLimit;
};
