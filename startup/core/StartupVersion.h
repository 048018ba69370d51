#pragma once

#include <QString>

// The start-up program's version: the application's, and the one its log entry in a
// report shows.
namespace StartupVersion {

inline constexpr int Major = 2;
inline constexpr int Minor = 1;
inline constexpr int Patch = 1;

inline QString text()
{
    return QStringLiteral("%1.%2.%3").arg(Major).arg(Minor).arg(Patch);
}

} // namespace StartupVersion
