#pragma once

#include <QString>

namespace Common::Utils {

// The path of a file embedded as a Qt resource.
QString ResourcePath(const QString& name);

} // namespace Common::Utils
