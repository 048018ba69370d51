/*
 * Turns a JSON value into an unsigned 64-bit number, handing back the caller's fallback for a
 * negative number, a malformed string or another type.
 */
#include "emulator/core/JsonValues.h"

#include <QString>

namespace emu::Json {

uint64_t ToU64(const QJsonValue& value, uint64_t fallback)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        return number < 0 ? fallback : static_cast<uint64_t>(number);
    }
    if (value.isString()) {
        bool ok = false;
        const QString text = value.toString().trimmed();
        // "0x1F" gives 31, while "1F" without the prefix gives the fallback.
        const uint64_t parsed = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
            ? text.mid(2).toULongLong(&ok, 16)
            : text.toULongLong(&ok, 10);
        return ok ? parsed : fallback;
    }
    return fallback;
}

} // namespace emu::Json
