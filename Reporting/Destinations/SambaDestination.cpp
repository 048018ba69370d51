#include "Reporting/Destinations/SambaDestination.h"

#include "common/Utils/FileSystem.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSambaDestination, "reporting.destination.share")

namespace FileSystem = Common::Utils::FileSystem;

namespace Reporting::Destinations {

SambaDestination::SambaDestination(const ReportingCredentials& credentials)
    : FileDestination({})
    , security(credentials.security)
{
    shareConfig.Server = credentials.server.toStdString();
    shareConfig.User = credentials.user.toStdString();
    shareConfig.Password = credentials.password.toStdString();
    shareConfig.Domain = credentials.domain.toStdString();
    shareConfig.Directory = credentials.directory.toStdString();
}

bool SambaDestination::Connect()
{
    shareConfig.MountPoint = FileSystem::GetAvailableMountPoint();
    if (shareConfig.MountPoint.empty())
        return false;
    // The security setting selects nothing on this platform's share client.
    return FileSystem::MountNetworkShare(shareConfig, security == 1, security == 2)
        == Common::DataStructs::ErrorCode::Success;
}

Common::DataStructs::StatusMessageList SambaDestination::Save(const Common::DataStructs::Report& report,
                                                              const QList<FileInfo>& files)
{
    Common::DataStructs::StatusMessageList result;
    if (Connect()) {
        directory = QString::fromStdString(shareConfig.MountPoint);
        result = FileDestination::Save(report, files);
    } else {
        result = {
            { false,
              tr("Unable to access network share: %1").arg(QString::fromStdString(shareConfig.Server)).toStdString() }
        };
        qCInfo(lcSambaDestination).noquote()
            << "Report:" << QString::fromStdString(report.Uuid) << "failed to save to network share destiantion";
    }
    FileSystem::UnmountNetworkShare(shareConfig, false);
    return result;
}

Common::DataStructs::StatusMessage SambaDestination::Test()
{
    Common::DataStructs::StatusMessage answer;
    if (Connect()) {
        answer = { true,
                   tr("Samba share: %1/%2")
                       .arg(QString::fromStdString(shareConfig.Server), QString::fromStdString(shareConfig.Directory))
                       .toStdString() };
    } else {
        answer = {
            false,
            tr("Unable to access network share: %1").arg(QString::fromStdString(shareConfig.Server)).toStdString()
        };
    }
    FileSystem::UnmountNetworkShare(shareConfig, false);
    return answer;
}

} // namespace Reporting::Destinations
