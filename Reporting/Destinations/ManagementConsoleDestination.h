#pragma once

#include "Integrations/CorvaneManagementConsole.h"
#include "Reporting/IDestination.h"
#include "Reporting/ReportingCredentials.h"

#include <QCoreApplication>
#include <QString>
#include <QTimeZone>

#include <string>

namespace Reporting::Destinations {

// Uploads the report's XML to the management portal, with the console session's id
// when there is one. Without an XML file among the files (encrypted ones included) it
// builds the signed XML itself.
class ManagementConsoleDestination : public IDestination {
    Q_DECLARE_TR_FUNCTIONS(ManagementConsoleDestination)

public:
    // clockVerified: the report's time was taken from the console over a verified
    // connection; it says what the built XML names as its clock source.
    ManagementConsoleDestination(const ReportingCredentials& credentials, const QString& sessionId,
                                 const QTimeZone& timeZone, bool clockVerified);

    Common::DataStructs::StatusMessageList Save(const Common::DataStructs::Report& report,
                                                const QList<FileInfo>& files) override;
    bool UploadXml(const FileInfo& file, std::string& message);

    // The client, for tests that tune its time-outs.
    CorvaneManagementConsole& Client() { return client; }

private:
    CorvaneManagementConsole client;
    QString sessionId;
    QTimeZone timeZone;
    bool clockVerified = false;
};

} // namespace Reporting::Destinations
