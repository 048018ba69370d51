#include "Integrations/CorvaneManagementConsole.h"

void CorvaneManagementConsole::SetUrl(const QString& url)
{
    url_ = url.isEmpty() || url.contains(QStringLiteral("://")) ? url : QStringLiteral("https://") + url;
}

void CorvaneManagementConsole::SetCredentials(const QString& user, const QString& password)
{
    user_ = user;
    password_ = password;
}

QDateTime CorvaneManagementConsole::GetTime()
{
    return {};
}

bool CorvaneManagementConsole::FetchWorkflow(const QString&, std::string&, int&)
{
    return false;
}

bool CorvaneManagementConsole::FetchWorkflowById(std::uint32_t, std::string&)
{
    return false;
}

std::uint64_t CorvaneManagementConsole::ProductIdForOperationType(std::int32_t operationType)
{
    switch (operationType) {
    case 1:
    case 2:
        return 36;
    case 3:
    case 4:
        return 1;
    case 5:
        return 15;
    case 6:
        return 19;
    default:
        return ~std::uint64_t { 0 };
    }
}
