/*
 * Gives the simulated machine its own clock and time zone, both kept as JSON in the machine's
 * state. The clock is stored as an offset in milliseconds from the host's UTC time, so a time that
 * was set keeps running. The zone is stored as the whole record the caller passed. Both setters
 * check a privilege, log an event and touch the host only if the machine allows that real action,
 * and they store the new state last.
 */
#include "winapi/time/Time.h"

#ifndef _WIN32

#include "winapi/base/LastError.h"
#include "winapi/machine/HostCommand.h"
#include "winapi/machine/Machine.h"
#include "winapi/security/Security.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <ctime>
#include <mutex>

namespace {

// Guards reads and writes of both states below. It is not recursive, so helpers called under it
// must not take it again.
std::mutex timeStateLock;
const QString clockState = QStringLiteral("clock");
const QString zoneState = QStringLiteral("timezone");

// The zone a Windows key name stands for; invalid for a name Qt does not know.
QTimeZone ZoneFor(const QString& windowsId)
{
    const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(windowsId.toUtf8());
    return iana.isEmpty() ? QTimeZone() : QTimeZone(iana);
}

// The caller holds timeStateLock. A state without the value reads as 0, so such a machine shows
// the host's time.
qint64 ClockOffset()
{
    return winapi::Machine::Current()->ReadState(clockState).value(QStringLiteral("offsetMs")).toInteger();
}

QDateTime ToDateTime(const SYSTEMTIME& time)
{
    const QDate date(time.wYear, time.wMonth, time.wDay);
    const QTime clock(time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
    // An impossible date such as 30 February, or a second of 60, gives an invalid QDateTime that
    // the caller has to test for. Years before 1601 lie outside the range of Windows file times.
    // The day of the week is ignored.
    if (time.wYear < 1601 || !date.isValid() || !clock.isValid())
        return {};
    return QDateTime(date, clock, QTimeZone::utc());
}

SYSTEMTIME ToSystemTime(const QDateTime& utc)
{
    const QDate date = utc.date();
    const QTime clock = utc.time();
    SYSTEMTIME time {};
    time.wYear = WORD(date.year());
    time.wMonth = WORD(date.month());
    // Qt counts Monday as 1 to Sunday as 7, while SYSTEMTIME has Sunday as 0. The remainder maps 7
    // to 0 and leaves the other days alone.
    time.wDayOfWeek = WORD(date.dayOfWeek() % 7);
    time.wDay = WORD(date.day());
    time.wHour = WORD(clock.hour());
    time.wMinute = WORD(clock.minute());
    time.wSecond = WORD(clock.second());
    time.wMilliseconds = WORD(clock.msec());
    return time;
}

// The position in the array is the only label, so this order must match the indexes in
// SystemTimeFromJson. The day of the week comes third, before the day.
QJsonArray SystemTimeToJson(const SYSTEMTIME& t)
{
    return QJsonArray { t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds };
}

SYSTEMTIME SystemTimeFromJson(const QJsonArray& a)
{
    SYSTEMTIME t {};
    // An array of another length, including a missing one, leaves the time all zero, and its month
    // 0 means that no date is given.
    if (a.size() == 8) {
        t.wYear = WORD(a[0].toInt());
        t.wMonth = WORD(a[1].toInt());
        t.wDayOfWeek = WORD(a[2].toInt());
        t.wDay = WORD(a[3].toInt());
        t.wHour = WORD(a[4].toInt());
        t.wMinute = WORD(a[5].toInt());
        t.wSecond = WORD(a[6].toInt());
        t.wMilliseconds = WORD(a[7].toInt());
    }
    return t;
}

template <std::size_t N>
QString FromField(const WCHAR (&field)[N])
{
    std::size_t length = 0;
    // The bound comes first, so a field filled to its end without a terminating zero is not read
    // past.
    while (length < N && field[length])
        ++length;
    return QString::fromWCharArray(field, qsizetype(length));
}

// Copies text into a fixed field, cut to fit with its terminating zero.
template <std::size_t N>
void ToField(WCHAR (&field)[N], const QString& text)
{
    // A field of 32 keeps at most 31 units of text. Where wchar_t is wider than UTF-16, the
    // conversion can shorten the text but not lengthen it.
    const std::wstring wide = text.left(N - 1).toStdWString();
    // Clearing the whole field supplies the terminator and leaves no old text behind a shorter
    // name.
    std::memset(field, 0, sizeof field);
    std::wmemcpy(field, wide.c_str(), std::min(wide.size(), N - 1));
}

// The key names must match those in FromJson. A key that differs is read back as an empty or zero
// value, without an error.
QJsonObject ToJson(const DYNAMIC_TIME_ZONE_INFORMATION& info)
{
    return QJsonObject {
        { "keyName", FromField(info.TimeZoneKeyName) },
        { "standardName", FromField(info.StandardName) },
        { "daylightName", FromField(info.DaylightName) },
        { "bias", int(info.Bias) },
        { "standardBias", int(info.StandardBias) },
        { "daylightBias", int(info.DaylightBias) },
        { "standardDate", SystemTimeToJson(info.StandardDate) },
        { "daylightDate", SystemTimeToJson(info.DaylightDate) },
        { "dynamicDaylightTimeDisabled", bool(info.DynamicDaylightTimeDisabled) },
    };
}

DYNAMIC_TIME_ZONE_INFORMATION FromJson(const QJsonObject& json)
{
    DYNAMIC_TIME_ZONE_INFORMATION info {};
    ToField(info.TimeZoneKeyName, json.value(QStringLiteral("keyName")).toString());
    ToField(info.StandardName, json.value(QStringLiteral("standardName")).toString());
    ToField(info.DaylightName, json.value(QStringLiteral("daylightName")).toString());
    info.Bias = json.value(QStringLiteral("bias")).toInt();
    info.StandardBias = json.value(QStringLiteral("standardBias")).toInt();
    info.DaylightBias = json.value(QStringLiteral("daylightBias")).toInt();
    info.StandardDate = SystemTimeFromJson(json.value(QStringLiteral("standardDate")).toArray());
    info.DaylightDate = SystemTimeFromJson(json.value(QStringLiteral("daylightDate")).toArray());
    info.DynamicDaylightTimeDisabled
        = json.value(QStringLiteral("dynamicDaylightTimeDisabled")).toBool() ? TRUE : FALSE;
    return info;
}

// A machine that never had its zone set is in the zone its description names, or in
// this host's zone.
DYNAMIC_TIME_ZONE_INFORMATION DefaultZone()
{
    // The name in the machine's description wins, then the host's zone, and UTC is used when the
    // host's zone has no Windows name.
    QString windowsId = winapi::Machine::Current()->Description().value(QStringLiteral("timeZone")).toString();
    if (windowsId.isEmpty())
        windowsId = QString::fromUtf8(QTimeZone::ianaIdToWindowsId(QTimeZone::systemTimeZoneId()));
    if (windowsId.isEmpty())
        windowsId = QStringLiteral("UTC");
    const QTimeZone zone = ZoneFor(windowsId);
    DYNAMIC_TIME_ZONE_INFORMATION info {};
    ToField(info.TimeZoneKeyName, windowsId);
    ToField(info.StandardName, windowsId);
    if (zone.isValid()) {
        // Windows counts the bias as UTC minus local time in minutes, the opposite sign to Qt's
        // offset in seconds. An offset of 3600 gives -60, and -18000 gives 300.
        info.Bias = -zone.standardTimeOffset(QDateTime::currentDateTimeUtc()) / 60;
        if (zone.hasDaylightTime()) {
            ToField(info.DaylightName, zone.displayName(QTimeZone::DaylightTime, QTimeZone::LongName));
            // The daylight bias is added to Bias: a zone at -60 comes to -120 in summer, one hour
            // further ahead of UTC.
            info.DaylightBias = -60;
        }
    }
    return info;
}

} // namespace

void GetSystemTime(LPSYSTEMTIME time)
{
    if (!time)
        return;
    qint64 offset = 0;
    {
        // The lock covers only the read of the offset. The host's clock is read after it is
        // released.
        std::lock_guard<std::mutex> guard(timeStateLock);
        offset = ClockOffset();
    }
    *time = ToSystemTime(QDateTime::currentDateTimeUtc().addMSecs(offset));
}

BOOL SetSystemTime(const SYSTEMTIME* time)
{
    if (!time) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    // The privilege is checked before the date, so a caller without it gets that error even for an
    // invalid time. No event is logged until both checks pass.
    if (!winapi::IsPrivilegeEnabled(QStringLiteral("SeSystemtimePrivilege"))) {
        SetLastError(ERROR_PRIVILEGE_NOT_HELD);
        return FALSE;
    }
    const QDateTime target = ToDateTime(*time);
    if (!target.isValid()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto machine = winapi::Machine::Current();
    // Logged before the clock is changed, so an attempt that fails further down is recorded too.
    machine->AppendEvent(QStringLiteral("clock"),
                         QStringLiteral("set ") + target.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
    if (machine->AllowsRealAction(QStringLiteral("clock"))) {
        timespec spec {};
        spec.tv_sec = static_cast<time_t>(target.toSecsSinceEpoch());
        // Only the part below one second goes here: 250 ms becomes 250000000 ns.
        spec.tv_nsec = static_cast<long>(target.time().msec()) * 1000000L;
        if (clock_settime(CLOCK_REALTIME, &spec) != 0) {
            SetLastError(ERROR_PRIVILEGE_NOT_HELD);
            return FALSE;
        }
        // The host's clock now shows the target itself, so an older offset has to be reset or it
        // would be added on top. This comes after the host call so that a refused change leaves
        // the offset as it was.
        std::lock_guard<std::mutex> guard(timeStateLock);
        machine->WriteState(clockState, QJsonObject { { "offsetMs", 0 } });
    } else {
        std::lock_guard<std::mutex> guard(timeStateLock);
        // With the host at 12:00:00 and a target of 12:05:00 the offset is 300000. A target in the
        // past gives a negative one.
        const qint64 offset = QDateTime::currentDateTimeUtc().msecsTo(target);
        if (!machine->WriteState(clockState, QJsonObject { { "offsetMs", offset } })) {
            SetLastError(ERROR_WRITE_FAULT);
            return FALSE;
        }
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD GetDynamicTimeZoneInformation(PDYNAMIC_TIME_ZONE_INFORMATION information)
{
    if (!information) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return TIME_ZONE_ID_INVALID;
    }
    QJsonObject state;
    {
        // Only the read is locked, and the default zone is worked out afterwards from the copy.
        std::lock_guard<std::mutex> guard(timeStateLock);
        state = winapi::Machine::Current()->ReadState(zoneState);
    }
    *information = state.isEmpty() ? DefaultZone() : FromJson(state);
    // Month 0 in the daylight date means the record has no daylight rule, so neither standard nor
    // daylight time is reported. The record has been filled in all the same.
    if (information->DaylightDate.wMonth == 0 || information->DynamicDaylightTimeDisabled)
        return TIME_ZONE_ID_UNKNOWN;
    // Qt's rules for the key name decide whether daylight time is in force, not the dates in the
    // record. A key Qt does not know counts as standard time.
    const QTimeZone zone = ZoneFor(FromField(information->TimeZoneKeyName));
    return zone.isValid() && zone.isDaylightTime(QDateTime::currentDateTimeUtc()) ? TIME_ZONE_ID_DAYLIGHT
                                                                                  : TIME_ZONE_ID_STANDARD;
}

BOOL SetDynamicTimeZoneInformation(const DYNAMIC_TIME_ZONE_INFORMATION* information)
{
    if (!information) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    if (!winapi::IsPrivilegeEnabled(QStringLiteral("SeTimeZonePrivilege"))) {
        SetLastError(ERROR_PRIVILEGE_NOT_HELD);
        return FALSE;
    }
    auto machine = winapi::Machine::Current();
    const QString key = FromField(information->TimeZoneKeyName);
    machine->AppendEvent(QStringLiteral("timezone"), QStringLiteral("set %1 bias=%2").arg(key).arg(information->Bias));
    if (machine->AllowsRealAction(QStringLiteral("timezone"))) {
        // The host needs an IANA name, so a key without one fails here, before any state is
        // written. When the host is left alone the key is not checked and is stored as given.
        const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(key.toUtf8());
        if (iana.isEmpty()
            || !winapi::RunHostCommand(QStringLiteral("timedatectl"),
                                       { QStringLiteral("set-timezone"), QString::fromUtf8(iana) })) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    // Taken only now, so the lock is not held while the host command runs.
    std::lock_guard<std::mutex> guard(timeStateLock);
    if (!machine->WriteState(zoneState, ToJson(*information))) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

#endif
