#include "builder/ui/TextElision.h"

namespace {

const QString Ellipsis = QStringLiteral("...");

} // namespace

QString elideMiddle(const QString& text, int maxLength)
{
    if (maxLength <= 2)
        return Ellipsis.left(qMax(maxLength, 0));
    const int head = (maxLength - 3) / 2;
    const int tail = maxLength - head - 3;
    return text.left(head) + Ellipsis + text.right(tail);
}

QString elidePath(const QString& path, int maxLength)
{
    if (maxLength <= 0)
        return {};
    if (path.size() <= maxLength)
        return path;
    const int at = qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    const QString folder = at < 0 ? QString() : path.left(at);
    const QString fileName = at < 0 ? path : path.mid(at + 1);
    const QChar separator = at < 0 ? QLatin1Char('/') : path.at(at);
    if (folder.size() < maxLength) {
        const int kept = maxLength - int(fileName.size()) - 4;
        if (kept > 0)
            return Ellipsis + folder.right(kept) + separator + fileName;
        return elideMiddle(fileName, maxLength);
    }
    if (fileName.size() <= maxLength)
        return fileName;
    return elideMiddle(fileName, maxLength);
}
