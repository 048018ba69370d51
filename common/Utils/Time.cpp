#include "common/Utils/Time.h"

#include <QString>
#include <QTime>

#include <cstdlib>

namespace Common::Utils::Time {

namespace {

QDateTime MomentOrNow(std::int64_t epochSeconds)
{
    return epochSeconds == 0 ? QDateTime::currentDateTimeUtc() : QDateTime::fromSecsSinceEpoch(epochSeconds, Qt::UTC);
}

} // namespace

std::string SecondsToHms(int seconds)
{
    return QTime(0, 0, 0).addSecs(seconds).toString(QStringLiteral("hh:mm:ss")).toStdString();
}

std::string DurationToHms(std::int64_t seconds)
{
    if (seconds < 0)
        seconds = 0;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .toStdString();
}

std::string FormatDateTime(const std::string& format, bool local, std::int64_t epochSeconds)
{
    QDateTime moment = MomentOrNow(epochSeconds);
    if (local)
        moment = moment.toLocalTime();
    return moment.toString(QString::fromStdString(format)).toStdString();
}

std::string FormatInTimeZone(const QDateTime& moment, const QTimeZone& zone)
{
    if (!moment.isValid())
        return {};
    const QDateTime inZone = moment.toTimeZone(zone);
    const int offset = inZone.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    const QString suffix = QStringLiteral("%1%2%3")
                               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return (inZone.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + suffix).toStdString();
}

std::string FormatIsoTimestamp(const std::string& iso, const QTimeZone& zone)
{
    QDateTime moment = QDateTime::currentDateTimeUtc();
    if (!iso.empty()) {
        moment = QDateTime::fromString(QString::fromStdString(iso), Qt::ISODate);
        if (!moment.isValid())
            return {};
    }
    return FormatEpochTimestamp(moment.toSecsSinceEpoch(), zone);
}

std::string FormatEpochTimestamp(std::int64_t epochSeconds, const QTimeZone& zone)
{
    return FormatInTimeZone(QDateTime::fromSecsSinceEpoch(epochSeconds, Qt::UTC), zone);
}

std::int64_t ParseIsoDateTime(const std::string& iso)
{
    if (iso.empty())
        return QDateTime::currentSecsSinceEpoch();
    const QDateTime moment = QDateTime::fromString(QString::fromStdString(iso), Qt::ISODate);
    return moment.isValid() ? moment.toSecsSinceEpoch() : 0;
}

std::string ToIsoDateTime(std::int64_t epochSeconds)
{
    return MomentOrNow(epochSeconds).toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toStdString();
}

} // namespace Common::Utils::Time
