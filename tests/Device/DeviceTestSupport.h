#pragma once

#include <QJsonObject>
#include <QtGlobal>

#include <cstdint>
#include <string>

namespace DeviceTestSupport {

inline constexpr qint64 kMiB = 1024 * 1024;
// The transfer the drive tests read and write in.
inline constexpr std::uint32_t kChunk = 64 * 1024;

// The base object with the keys of over put in, over's winning.
inline QJsonObject Merge(QJsonObject base, const QJsonObject& over)
{
    for (auto it = over.begin(); it != over.end(); ++it)
        base[it.key()] = it.value();
    return base;
}

// The path of the emulated machine's drive of the number.
inline std::string PathOf(int number)
{
    return "\\\\.\\PhysicalDrive" + std::to_string(number);
}

} // namespace DeviceTestSupport
