#include "common/Utils/ResourcePath.h"

namespace Common::Utils {

QString ResourcePath(const QString& name)
{
    return QStringLiteral(":/") + name;
}

} // namespace Common::Utils
