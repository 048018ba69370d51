#pragma once

#include <QJsonValue>

#include <cstdint>

namespace emu::Json {

// A number from the machine description: a JSON number, or a string in decimal or
// "0x" hexadecimal (identifiers such as LBAs and opcodes read better in hex).
uint64_t ToU64(const QJsonValue& value, uint64_t fallback = 0);

} // namespace emu::Json
