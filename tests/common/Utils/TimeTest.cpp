/*
 * Checks the time helpers against one fixed moment, so that the expected texts can be written out
 * in full. Several functions take an empty text or a 0 to mean the present time; those results are
 * checked by pattern or with a margin of 60 seconds, as the clock moves on during the test. Text
 * that cannot be read gives an empty string or 0.
 */
#include "common/Utils/BuildDate.h"
#include "common/Utils/Time.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>

namespace T = Common::Utils::Time;

namespace {

// 2026-08-28T19:02:15Z
constexpr std::int64_t Moment = 1787943735;

bool Matches(const std::string& text, const char* pattern)
{
    // The anchored pattern must cover the whole text, so extra characters at either end fail the
    // match.
    return QRegularExpression(QRegularExpression::anchoredPattern(QString::fromLatin1(pattern)))
        .match(QString::fromStdString(text))
        .hasMatch();
}

TEST(TimeTest, SecondsToHmsWrapsAroundTheDay)
{
    // Seconds wrap at 86400: 90000 leaves 3600, which is 01:00:00, and -1 is the last second of
    // the day before.
    const struct {
        int seconds;
        const char* expected;
    } cases[] = {
        { 0, "00:00:00" },     { 3661, "01:01:01" },  { 86399, "23:59:59" },
        { 86400, "00:00:00" }, { 90000, "01:00:00" }, { -1, "23:59:59" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(T::SecondsToHms(c.seconds), c.expected) << c.seconds;
}

TEST(TimeTest, FormatInTimeZoneWritesOffsetWithoutColon)
{
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(Moment, Qt::UTC);
    // QTimeZone takes its offset in seconds east of UTC. 19800 is 5 h 30 min, which carries the
    // moment past midnight to 29 August. Berlin has summer time on this date, hence +0200.
    const struct {
        QTimeZone zone;
        const char* expected;
    } cases[] = {
        { QTimeZone::utc(), "2026-08-28T19:02:15+0000" },           { QTimeZone(7200), "2026-08-28T21:02:15+0200" },
        { QTimeZone(-5 * 3600), "2026-08-28T14:02:15-0500" },       { QTimeZone(19800), "2026-08-29T00:32:15+0530" },
        { QTimeZone("Europe/Berlin"), "2026-08-28T21:02:15+0200" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(T::FormatInTimeZone(moment, c.zone), c.expected) << c.expected;
    EXPECT_EQ(T::FormatInTimeZone(QDateTime(), QTimeZone::utc()), "");
}

TEST(TimeTest, EpochAndIsoTimestamps)
{
    EXPECT_EQ(T::FormatEpochTimestamp(Moment, QTimeZone(3600)), "2026-08-28T20:02:15+0100");
    // The fraction is cut off, not rounded: .789 still gives second 15.
    EXPECT_EQ(T::FormatIsoTimestamp("2026-08-28T19:02:15.789Z", QTimeZone::utc()), "2026-08-28T19:02:15+0000");
    // 21:02:15 at +02:00 is 19:02:15 UTC, and one hour west of that is 18:02:15.
    EXPECT_EQ(T::FormatIsoTimestamp("2026-08-28T21:02:15+02:00", QTimeZone(-3600)), "2026-08-28T18:02:15-0100");
    EXPECT_EQ(T::FormatIsoTimestamp("not a time", QTimeZone::utc()), "");
    EXPECT_TRUE(
        Matches(T::FormatIsoTimestamp("", QTimeZone::utc()), "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\+0000"));
}

TEST(TimeTest, ParseIsoDateTime)
{
    EXPECT_EQ(T::ParseIsoDateTime("2026-08-28T19:02:15Z"), Moment);
    EXPECT_EQ(T::ParseIsoDateTime("2026-08-28T21:02:15+02:00"), Moment);
    // Text without an offset is read as local time, so the expected value depends on the zone of
    // the host and has to be computed.
    const QDateTime local(QDate(2026, 8, 28), QTime(19, 2, 15), Qt::LocalTime);
    EXPECT_EQ(T::ParseIsoDateTime("2026-08-28T19:02:15"), local.toSecsSinceEpoch());
    EXPECT_EQ(T::ParseIsoDateTime("garbage"), 0);
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    EXPECT_LE(std::llabs(T::ParseIsoDateTime("") - now), 60);
}

TEST(TimeTest, ToIsoDateTime)
{
    EXPECT_EQ(T::ToIsoDateTime(Moment), "2026-08-28T19:02:15Z");
    // Only 0 means now; -1 is a real moment, one second before the epoch.
    EXPECT_EQ(T::ToIsoDateTime(-1), "1969-12-31T23:59:59Z");
    const std::string now = T::ToIsoDateTime(0);
    EXPECT_TRUE(Matches(now, "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ")) << now;
    EXPECT_LE(std::llabs(T::ParseIsoDateTime(now) - QDateTime::currentSecsSinceEpoch()), 60);
}

TEST(TimeTest, FormatDateTime)
{
    // The flag picks the zone: false gives UTC, true gives local time.
    EXPECT_EQ(T::FormatDateTime("yyyy-MM-dd HH:mm:ss", false, Moment), "2026-08-28 19:02:15");
    EXPECT_EQ(T::FormatDateTime("ddd d MMM yyyy", false, Moment), "Fri 28 Aug 2026");
    const QDateTime local = QDateTime::fromSecsSinceEpoch(Moment, Qt::UTC).toLocalTime();
    EXPECT_EQ(T::FormatDateTime("yyyyMMddHHmmss", true, Moment), local.toString("yyyyMMddHHmmss").toStdString());
    EXPECT_TRUE(Matches(T::FormatDateTime("yyyy-MM-dd", false, 0), "\\d{4}-\\d\\d-\\d\\d"));
}

TEST(TimeTest, BuildDateIsIsoWithoutOffset)
{
    const std::string built = Common::Utils::System::BuildDate();
    // Stops here on a mismatch, because the parsing below relies on this form.
    ASSERT_TRUE(Matches(built, "20\\d\\d-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d")) << built;
    const QDateTime moment = QDateTime::fromString(QString::fromStdString(built), Qt::ISODate);
    ASSERT_TRUE(moment.isValid());
    EXPECT_GE(moment.date().year(), 2020);
}

TEST(TimeTest, DurationsGoPastOneDayAndNeverBelowZero)
{
    // Hours grow past 24 here: 360000 / 3600 = 100. Negative durations are shown as zero and do
    // not wrap as in SecondsToHms.
    const std::pair<std::int64_t, const char*> cases[] = {
        { 0, "00:00:00" },     { 59, "00:00:59" },      { 3661, "01:01:01" }, { 86399, "23:59:59" },
        { 90000, "25:00:00" }, { 360000, "100:00:00" }, { -5, "00:00:00" },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(T::DurationToHms(seconds), text) << seconds;
    // The wrapping form stays for its other callers.
    EXPECT_EQ(T::SecondsToHms(90000), "01:00:00");
}

} // namespace
