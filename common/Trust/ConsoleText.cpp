#include "common/Trust/ConsoleText.h"

#include <QStringList>

namespace Common::Trust::ConsoleText {

namespace {

bool IsControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

QString Hex(char32_t c, int digits)
{
    return QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

} // namespace

bool IsWrittenOut(char32_t c)
{
    if (IsControl(c))
        return true;
    // Direction marks, embeddings, overrides and isolates; line and paragraph separators.
    if (c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)
        || c == 0x2028 || c == 0x2029)
        return true;
    // Zero-width space, non-joiner and joiner; word joiner and invisible operators; the
    // byte order mark (zero-width no-break space).
    return (c >= 0x200B && c <= 0x200D) || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

QString Escaped(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t unit = c.unicode();
        if (IsControl(unit))
            shown += QStringLiteral("\\x") + Hex(unit, 2);
        else if (IsWrittenOut(unit))
            shown += QStringLiteral("\\u") + Hex(unit, 4);
        else if (unit == u'\\' && i + 1 < text.size() && (text.at(i + 1) == u'x' || text.at(i + 1) == u'u'))
            shown += QStringLiteral("\\x5C");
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
