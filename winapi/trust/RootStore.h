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
};

} // namespace winapi
