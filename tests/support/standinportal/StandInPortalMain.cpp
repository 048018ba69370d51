// The stand-in portal on its own, for trials by hand (arguments: port, account user,
// loopback address, report file): certificates are made in a temporary folder, the port is printed
// with the authority to trust, and it serves until stopped. The account's password
// comes from STANDIN_PORTAL_PASSWORD, so it is not on a command line. A report file is
// served at "/rest-service/report/export/<its document_id>", as if it had been uploaded.
#include "../StandInPortal.h"
#include "../TestCertificates.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const quint16 port = arguments.size() > 1 ? quint16(arguments[1].toUInt()) : 0;
    const QString user = arguments.size() > 2 ? arguments[2] : QString();
    const QString address = arguments.size() > 3 ? arguments[3] : QStringLiteral("127.0.0.1");
    const QString reportFile = arguments.size() > 4 ? arguments[4] : QString();
    QTextStream out(stdout);
    TestCertificates certificates;
    if (!certificates.Ok()) {
        QTextStream(stderr) << certificates.Error() << Qt::endl;
        return 1;
    }
    StandInPortal portal(certificates.Path({}));
    if (!user.isEmpty())
        portal.AddAccount(user, qEnvironmentVariable("STANDIN_PORTAL_PASSWORD"));
    if (!reportFile.isEmpty()) {
        QFile file(reportFile);
        const QByteArray report = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        const QString id = StandInPortal::DocumentId(report);
        if (id.isEmpty()) {
            QTextStream(stderr) << "no report with a document_id in " << reportFile << Qt::endl;
            return 1;
        }
        portal.SetReport(id, report);
        out << "serving report " << id << Qt::endl;
    }
    if (!portal.Start(port, address)) {
        QTextStream(stderr) << "cannot listen on " << address << ":" << port << Qt::endl;
        return 1;
    }
    out << "listening on " << portal.HttpsUrl() << " (plain http on the same port)" << Qt::endl;
    out << "trust " << certificates.Authority() << Qt::endl;
    return application.exec();
}
