// The stand-in portal on its own, for trials by hand (arguments: port, account user,
// loopback address): certificates are made in a temporary folder, the port is printed
// with the authority to trust, and it serves until stopped. The account's password
// comes from STANDIN_PORTAL_PASSWORD, so it is not on a command line.
#include "../StandInPortal.h"
#include "../TestCertificates.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const quint16 port = arguments.size() > 1 ? quint16(arguments[1].toUInt()) : 0;
    const QString user = arguments.size() > 2 ? arguments[2] : QString();
    const QString address = arguments.size() > 3 ? arguments[3] : QStringLiteral("127.0.0.1");
    QTextStream out(stdout);
    TestCertificates certificates;
    if (!certificates.Ok()) {
        QTextStream(stderr) << certificates.Error() << Qt::endl;
        return 1;
    }
    StandInPortal portal(certificates.Path({}));
    if (!user.isEmpty())
        portal.AddAccount(user, qEnvironmentVariable("STANDIN_PORTAL_PASSWORD"));
    if (!portal.Start(port, address)) {
        QTextStream(stderr) << "cannot listen on " << address << ":" << port << Qt::endl;
        return 1;
    }
    out << "listening on " << portal.HttpsUrl() << " (plain http on the same port)" << Qt::endl;
    out << "trust " << certificates.Authority() << Qt::endl;
    return application.exec();
}
