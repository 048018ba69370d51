#pragma once

#include <QString>
#include <QStringList>

namespace Common::Utils::String {

// The pieces that are not empty (nor only blanks), joined with separator between
// neighbours: a part a device does not report leaves no separator behind.
QString QJoinPresent(const QStringList& pieces, const QString& separator);

} // namespace Common::Utils::String
