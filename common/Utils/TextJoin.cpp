#include "common/Utils/TextJoin.h"

namespace Common::Utils::String {

QString QJoinPresent(const QStringList& pieces, const QString& separator)
{
    QStringList present;
    for (const QString& piece : pieces) {
        if (!piece.trimmed().isEmpty())
            present << piece;
    }
    return present.join(separator);
}

} // namespace Common::Utils::String
