#pragma once

#include <QList>
#include <QSslCertificate>

namespace winapi {

// The certificate authorities a TLS peer is checked against: this computer's own store
// plus the PEM files in the machine folder's trust/ (the stand-in for the roots an
// administrator installs on Windows). The folder is read afresh on each call, so a root
// put there is trusted at once.
class RootStore {
public:
    static QList<QSslCertificate> Certificates();
    // The trust/ folder's roots alone, for a TLS client that reads this computer's own store
    // by itself (OpenSSL's default paths, the same files): parsing all of that store here
    // costs a quarter of a second.
    static QList<QSslCertificate> Installed();
};

} // namespace winapi
