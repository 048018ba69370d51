#pragma once

#include <QLoggingCategory>
#include <QString>

#include <string>

Q_DECLARE_LOGGING_CATEGORY(lcOpal)

namespace Opal {

// The "[name]" tag that starts a log line about one device.
inline QString DeviceTag(const std::string& name)
{
    return QStringLiteral("[%1]").arg(QString::fromStdString(name));
}

} // namespace Opal
