#pragma once

#include <QString>

#include <string>

// Identifiers: random UUIDs of 36 upper-case hexadecimal characters in 8-4-4-4-12
// groups, without braces.
namespace Common::Utils::Uuid {

std::string Create();
QString CreateUpper();
// The machine's own identifier in the same form; a new random one when the machine
// has none.
QString GetMachineUuid();

} // namespace Common::Utils::Uuid
