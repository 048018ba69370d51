/*
 * Turns the bytes of an INF into sections of key and value lines and answers lookups on them.
 * Parse decodes the text, strips comments, joins continued lines and files each line under the
 * current section. Keys lose their quotes there, while values keep theirs until Value or Fields
 * removes them, so a caller of Section sees them raw.
 */
#include "winapi/dism/InfFile.h"

#ifndef _WIN32

namespace winapi::dism {

namespace {

// Everything before a ';' that is not inside double quotes.
QString WithoutComment(const QString& line)
{
    // The quote state starts anew on each physical line: 'a = "x;y" ; note' is cut at the second
    // semicolon only.
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == QLatin1Char('"'))
            quoted = !quoted;
        else if (line.at(i) == QLatin1Char(';') && !quoted)
            return line.left(i);
    }
    return line;
}

QString Unquoted(QString text)
{
    text = text.trimmed();
    // The size test keeps a lone quote from serving as both ends.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text;
}

} // namespace

std::optional<InfFile> InfFile::Parse(const QByteArray& bytes)
{
    if (bytes.size() > MaxBytes)
        return std::nullopt;
    QString text;
    if (bytes.startsWith("\xFF\xFE")) {
        const QByteArray body = bytes.mid(2);
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(body.constData()), body.size() / 2);
    } else {
        // UTF-16 text without its mark usually holds NULs and is refused here, not misread as
        // 8-bit text.
        if (bytes.contains('\0'))
            return std::nullopt;
        text = QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    }

    InfFile inf;
    // Set again at each section header, because inserting into the hash may move the stored
    // vectors.
    std::vector<Line>* current = nullptr;
    QString pending;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        QString line = WithoutComment(raw).trimmed();
        if (line.endsWith(QLatin1Char('\\'))) {
            pending += line.chopped(1);
            continue;
        }
        line = (pending + line).trimmed();
        pending.clear();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype end = line.indexOf(QLatin1Char(']'));
            if (end < 0)
                return std::nullopt;
            // A section written twice continues where it left off.
            current = &inf.m_sections[line.mid(1, end - 1).trimmed().toCaseFolded()];
            continue;
        }
        // A line before any section is what a malformed file holds.
        if (!current)
            return std::nullopt;
        // Only the first '=' divides, so "a = b=c" has the value "b=c".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            current->push_back(Line { QString(), line });
        else
            current->push_back(Line { Unquoted(line.left(equals)), line.mid(equals + 1).trimmed() });
    }
    return inf;
}

bool InfFile::HasSection(const QString& name) const
{
    return m_sections.contains(name.toCaseFolded());
}

// Returns a copy, empty for an unknown section.
std::vector<InfFile::Line> InfFile::Section(const QString& name) const
{
    return m_sections.value(name.toCaseFolded());
}

// A missing key and an empty value look alike to the caller.
QString InfFile::Value(const QString& section, const QString& key) const
{
    for (const Line& line : Section(section))
        if (line.key.compare(key, Qt::CaseInsensitive) == 0)
            return Unquoted(line.value);
    return {};
}

QStringList InfFile::Fields(const QString& value)
{
    // Empty fields keep their place: "a.sys,,b" gives three fields, the second empty.
    QStringList fields = value.split(QLatin1Char(','));
    for (QString& field : fields)
        field = Unquoted(field);
    return fields;
}

} // namespace winapi::dism

#endif
