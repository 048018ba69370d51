#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <cstdint>
#include <string>

// Moments in time. Epoch seconds are whole seconds since 1970-01-01T00:00:00 UTC.
namespace Common::Utils::Time {

// Time of day reached by adding seconds to midnight, "hh:mm:ss"; wraps every 24 hours.
std::string SecondsToHms(int seconds);
// A duration as "hh:mm:ss": hours go on past 23 (at least two digits), and a negative
// one (the clock set back meanwhile) reads "00:00:00".
std::string DurationToHms(std::int64_t seconds);
// The moment (now when epochSeconds is 0) in UTC, or local time when local is set,
// written with a Qt date-time format.
std::string FormatDateTime(const std::string& format, bool local, std::int64_t epochSeconds);
// "yyyy-MM-ddTHH:mm:ss" in the zone followed by its offset as +hhmm; empty for an
// invalid moment.
std::string FormatInTimeZone(const QDateTime& moment, const QTimeZone& zone);
// An ISO 8601 text (now when empty) in whole seconds, written by FormatInTimeZone;
// empty when the text is not ISO 8601.
std::string FormatIsoTimestamp(const std::string& iso, const QTimeZone& zone);
std::string FormatEpochTimestamp(std::int64_t epochSeconds, const QTimeZone& zone);
// An ISO 8601 text as epoch seconds; without an offset it is local time. Empty text
// gives now; a text that is not ISO 8601 gives 0.
std::int64_t ParseIsoDateTime(const std::string& iso);
// The moment (now when epochSeconds is 0) as "yyyy-MM-ddTHH:mm:ssZ".
std::string ToIsoDateTime(std::int64_t epochSeconds);

} // namespace Common::Utils::Time
