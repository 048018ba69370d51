#include "Reporting/Destinations/ManagementConsoleDestination.h"

#include "Reporting/Generators/XmlGenerator.h"

#include <QDateTime>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcConsoleDestination, "reporting.destination.console")

namespace Reporting::Destinations {

ManagementConsoleDestination::ManagementConsoleDestination(const ReportingCredentials& credentials,
                                                           const QString& sessionId, const QTimeZone& timeZone,
                                                           bool clockVerified)
    : sessionId(sessionId)
    , timeZone(timeZone)
    , clockVerified(clockVerified)
{
    client.SetUrl(credentials.url);
    client.SetCredentials(credentials.user, credentials.password);
    client.SetValidateRemoteCertificate(credentials.validateCertificate);
}

bool ManagementConsoleDestination::UploadXml(const FileInfo& file, std::string& message)
{
    const QString name = QStringLiteral("temp_report_")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh:mm:ss:z")) + QStringLiteral(".xml");
    CorvaneManagementConsole::Fields fields;
    if (!sessionId.isEmpty())
        fields["sessionId"] = sessionId.toStdString();
    const CorvaneManagementConsole::Files files { { "xmlReport", { name.toStdString(), file.content } } };
    if (!client.UploadReport(files, fields, message))
        return false;
    message = tr("Report was uploaded to the CMC successfully").toStdString();
    return true;
}

Common::DataStructs::StatusMessageList ManagementConsoleDestination::Save(const Common::DataStructs::Report& report,
                                                                          const QList<FileInfo>& files)
{
    Common::DataStructs::StatusMessage entry;
    std::string message;
    bool uploaded = false;
    bool tried = false;
    for (const FileInfo& file : files) {
        if (file.extension.compare(QLatin1String("xml"), Qt::CaseInsensitive) != 0)
            continue;
        tried = true;
        uploaded = UploadXml(file, message);
        break;
    }
    if (uploaded) {
        entry = { true, message };
    } else if (tried && !message.empty()) {
        entry = { false, message };
    } else {
        Generators::XmlGenerator generator(clockVerified, timeZone);
        const FileInfo built = generator.Create(report);
        message.clear();
        const bool ok = UploadXml(built, message);
        entry = { ok, message };
    }
    qCInfo(lcConsoleDestination).noquote()
        << "Report:" << QString::fromStdString(report.Uuid) << QString::fromStdString(entry.Message);
    return { entry };
}

} // namespace Reporting::Destinations
