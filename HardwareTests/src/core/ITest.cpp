#include "HardwareTests/src/core/ITest.h"

#include "HardwareTests/src/core/TestDetailKeys.h"
#include "HardwareTests/src/core/TestSettingKeys.h"
#include "common/Utils/Time.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace zkq::vormish {

ITest::ITest(QObject* parent)
    : QObject(parent)
{
}

ITest::TestResult ITest::resultFromSetting(const QString& word)
{
    const QString lower = word.toLower();
    if (lower.isEmpty() || lower == QLatin1String("notsupported"))
        return NotSupported;
    if (lower == QLatin1String("pass"))
        return Pass;
    if (lower == QLatin1String("fail"))
        return Fail;
    if (lower == QLatin1String("skipped"))
        return Skipped;
    return NotPerformed;
}

int ITest::durationSeconds(const QVariant& minutes, int defaultMinutes)
{
    const qint64 value = minutes.isValid() ? minutes.toLongLong() : defaultMinutes;
    // In 64 bits, so that a huge setting stays huge instead of wrapping to a short run.
    constexpr qint64 intMax = std::numeric_limits<int>::max();
    const qint64 seconds = value > intMax / 60 ? intMax : value * 60;
    return seconds < 1 ? 60 : int(std::min(seconds, intMax));
}

QString ITest::currentIsoTime()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

void ITest::addNote(const QString& context, const QString& notes)
{
    m_notes.append({ context, notes });
    emit noteAdded(context, notes);
}

void ITest::resetResults()
{
    m_notes.clear();
    m_details.clear();
    m_details.insert(TestDetailKeys::ElapsedTime, QString());
    m_details.insert(TestDetailKeys::StartTime, QString());
    m_details.insert(TestDetailKeys::EndTime, QString());
}

void ITest::recordEndTime()
{
    namespace Time = Common::Utils::Time;
    const QString end = currentIsoTime();
    m_details.insert(TestDetailKeys::EndTime, end);
    if (m_details.contains(TestDetailKeys::StartTime)) {
        const qint64 span = Time::ParseIsoDateTime(end.toStdString())
            - Time::ParseIsoDateTime(m_details.value(TestDetailKeys::StartTime).toStdString());
        m_details.insert(TestDetailKeys::ElapsedTime, QString::fromStdString(Time::SecondsToHms(int(span))));
    } else {
        m_details.insert(TestDetailKeys::StartTime, end);
        m_details.insert(TestDetailKeys::ElapsedTime, QStringLiteral("00:00:00"));
    }
}

void ITest::finish(TestResult result)
{
    stopAndHide();
    if (m_details.value(TestDetailKeys::EndTime).isEmpty())
        recordEndTime();
    emit detailAdded(m_details);
    m_result = result;
    emit finished(result);
}

void ITest::readDefaultAction(const QMap<QString, QVariant>& settings)
{
    m_defaultResult = resultFromSetting(settings.value(TestSettingKeys::DefaultAction, QString()).toString());
}

} // namespace zkq::vormish
