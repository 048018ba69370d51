#include "TestCertificates.h"

#include <QFile>
#include <QProcess>

TestCertificates::TestCertificates()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    const QString key = QStringLiteral("rsa:2048");
    if (!Run({ QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), key, QStringLiteral("-nodes"),
               QStringLiteral("-keyout"), Path(QStringLiteral("ca.key")), QStringLiteral("-out"), Authority(),
               QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"),
               QStringLiteral("/CN=Quillmere Test Authority") }))
        return;
    if (!Issue(QString::fromLatin1(Good), QStringLiteral("IP:127.0.0.1,IP:127.0.0.2"), QStringLiteral("30"))
        || !Issue(QString::fromLatin1(OtherHost), QStringLiteral("DNS:portal.other.test"), QStringLiteral("30"))
        // Valid from now until a day ago: expired as soon as it exists.
        || !Issue(QString::fromLatin1(Expired), QStringLiteral("IP:127.0.0.1"), QStringLiteral("-1")))
        return;
    const QString self = QString::fromLatin1(SelfSigned);
    Run({ QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), key, QStringLiteral("-nodes"),
          QStringLiteral("-keyout"), Path(self + QStringLiteral(".key")), QStringLiteral("-out"),
          Path(self + QStringLiteral(".pem")), QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"),
          QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1") });
}

bool TestCertificates::Issue(const QString& name, const QString& subjectAltName, const QString& days)
{
    const QString request = Path(name + QStringLiteral(".csr"));
    const QString extensions = Path(name + QStringLiteral(".ext"));
    QFile file(extensions);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QStringLiteral("subjectAltName=%1\nbasicConstraints=CA:FALSE\n").arg(subjectAltName).toUtf8())
            < 0) {
        m_error = QStringLiteral("cannot write ") + extensions;
        return false;
    }
    file.close();
    return Run({ QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                 QStringLiteral("-keyout"), Path(name + QStringLiteral(".key")), QStringLiteral("-out"), request,
                 QStringLiteral("-subj"), QStringLiteral("/CN=") + name })
        && Run({ QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request, QStringLiteral("-CA"),
                 Authority(), QStringLiteral("-CAkey"), Path(QStringLiteral("ca.key")), QStringLiteral("-set_serial"),
                 QString::number(qHash(name) & 0x7fffffff), QStringLiteral("-out"), Path(name + QStringLiteral(".pem")),
                 QStringLiteral("-days"), days, QStringLiteral("-extfile"), extensions });
}

bool TestCertificates::Run(const QStringList& arguments)
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1: %2")
                      .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(openssl.readAll()));
        return false;
    }
    return true;
}
