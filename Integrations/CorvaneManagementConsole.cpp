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
