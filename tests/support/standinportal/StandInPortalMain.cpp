// The stand-in portal on its own, for trials by hand and demo runs (arguments: port, account
// user, loopback address, report file, uploads folder): certificates are made in a temporary
// folder, the port is printed with the authority to trust, and it serves until stopped. The account's password
// comes from STANDIN_PORTAL_PASSWORD, so it is not on a command line. A report file is
// served at "/rest-service/report/export/<its document_id>", as if it had been uploaded. Each
// part of each upload is written whole into the uploads folder as upload-<n>-<part>.xml, so that
// a script can check what arrived.
#include "../StandInPortal.h"
#include "../TestCertificates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <QTimer>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const quint16 port = arguments.size() > 1 ? quint16(arguments[1].toUInt()) : 0;
    const QString user = arguments.size() > 2 ? arguments[2] : QString();
    const QString address = arguments.size() > 3 ? arguments[3] : QStringLiteral("127.0.0.1");
    const QString reportFile = arguments.size() > 4 ? arguments[4] : QString();
    const QString uploadsFolder = arguments.size() > 5 ? arguments[5] : QString();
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
    QTimer uploads;
    qsizetype written = 0;
    if (!uploadsFolder.isEmpty()) {
        QObject::connect(&uploads, &QTimer::timeout, [&] {
            const QList<QList<StandInPortal::Part>> all = portal.Uploads();
            for (; written < all.size(); ++written) {
                for (qsizetype part = 0; part < all[written].size(); ++part) {
                    QSaveFile file(QDir(uploadsFolder)
                                       .filePath(QStringLiteral("upload-%1-%2.xml").arg(written + 1).arg(part + 1)));
                    if (!file.open(QIODevice::WriteOnly) || file.write(all[written][part].body) < 0 || !file.commit())
                        QTextStream(stderr) << "cannot write " << file.fileName() << Qt::endl;
                }
            }
        });
        uploads.start(100);
    }
    return application.exec();
}
