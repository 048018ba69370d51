#pragma once

#ifndef _WIN32

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace winapi::dism {

// A driver package's setup information file, read as the driver store reads it:
// [sections] of "key = value" or bare lines, ';' comments outside quotes, a trailing
// '\' joining lines. Section and key names compare without case.
class InfFile {
public:
    // Bigger than any driver's INF; more is refused unread.
    static constexpr qsizetype MaxBytes = 4 * 1024 * 1024;

    struct Line {
        QString key; // empty for a bare line
        QString value;
    };

    // UTF-8 or ANSI text, or UTF-16LE with its byte-order mark; none when it is too
    // large or holds a NUL in 8-bit text.
    static std::optional<InfFile> Parse(const QByteArray& bytes);

    bool HasSection(const QString& name) const;
    std::vector<Line> Section(const QString& name) const;
    // The first value of key in section, with surrounding quotes removed; empty if none.
    QString Value(const QString& section, const QString& key) const;
    // The values of a line split at commas, each trimmed.
    static QStringList Fields(const QString& value);

private:
    // The lines of each section, by its case-folded name: a file may hold hundreds of
    // thousands of sections, each looked up once as it is read.
    QHash<QString, std::vector<Line>> m_sections;
};

} // namespace winapi::dism

#endif
