#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>

namespace HardwareTestSupport {

// The object with the key set to the value, for a case that differs from a base in one key.
inline QJsonObject With(QJsonObject object, const char* key, QJsonValue value)
{
    object.insert(QLatin1String(key), value);
    return object;
}

} // namespace HardwareTestSupport
