#include "common/Utils/BuildDate.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QString>

namespace Common::Utils::System {

std::string BuildDate()
{
    // The compiler pads one-digit days with a blank ("Aug  8 2026").
    QString stamp = QStringLiteral(__DATE__ " " __TIME__);
    stamp.replace(QRegularExpression(QStringLiteral(" +")), QStringLiteral(" "));
    const QDateTime built = QDateTime::fromString(stamp, QStringLiteral("MMM d yyyy hh:mm:ss"));
    return built.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
}

} // namespace Common::Utils::System
