#include "winapi/trust/RootStore.h"

#include "winapi/machine/Machine.h"

#include <QDir>
#include <QFileInfo>
#include <QSslConfiguration>

namespace winapi {

QList<QSslCertificate> RootStore::Certificates()
{
    // This computer's store is large and does not change while the program runs.
    static const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    return system + Installed();
}

QList<QSslCertificate> RootStore::Installed()
{
    QList<QSslCertificate> roots;
    const QDir folder(Machine::Current()->Root() + QStringLiteral("/trust"));
    if (!folder.exists())
        return roots;
    // A certificate others may write would let them choose the peers this machine trusts.
    for (const QFileInfo& file :
         folder.entryInfoList({ QStringLiteral("*.pem"), QStringLiteral("*.crt") }, QDir::Files | QDir::System))
        roots << QSslCertificate::fromData(Machine::ReadOwnFile(file.absoluteFilePath()), QSsl::Pem);
    return roots;
}

} // namespace winapi
