#include "common/Trust/ConsoleText.h"

#include <QStringList>

namespace Common::Trust::ConsoleText {

namespace {

// Characters a terminal or the text's reader takes as a direction or a line's end.
bool ReordersOrBreaks(char16_t unit)
{
    return unit == 0x061C || unit == 0x200E || unit == 0x200F || (unit >= 0x202A && unit <= 0x202E)
        || (unit >= 0x2066 && unit <= 0x2069) || unit == 0x2028 || unit == 0x2029;
}

} // namespace

QString Escaped(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < 0x20 || (unit >= 0x7f && unit <= 0x9f))
            shown += QStringLiteral("\\x") + QString::number(unit, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else if (ReordersOrBreaks(unit))
            shown += QStringLiteral("\\u") + QString::number(unit, 16).toUpper().rightJustified(4, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

QString EscapedLines(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        QStringList cells = line.split(QLatin1Char('\t'));
        for (QString& cell : cells)
            cell = Escaped(cell);
        line = cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace Common::Trust::ConsoleText
