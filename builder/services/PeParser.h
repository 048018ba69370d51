#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The library names a Portable Executable file imports, read in place from a read-only
// mapping of the whole file. Every header field, section entry, descriptor and name is
// checked against the file's size before it is read, so a truncated or hostile file ends
// the parse instead of leading it outside the file. Failures are logged; nothing is thrown.
class PeParser {
public:
    // Maps and parses the file; a file that cannot be opened, sized or mapped, or whose
    // size lies outside 64 bytes to 2 GiB, gives an invalid parser.
    explicit PeParser(const QString& path);

    // The parse of a whole file already in memory, as the constructor parses its view; name
    // only labels the log lines.
    static PeParser fromView(const uchar* view, quint64 size, const QString& name = QString());

    // Whether the headers passed the checks; an invalid parser has both lists empty.
    bool isValid = false;
    // Distinct lower-case names of the import directory, in table order.
    QStringList imports;
    // Distinct lower-case names of the delay-import descriptors with relative addresses.
    QStringList delayImports;

private:
    PeParser() = default;
    void parseView(const uchar* view, quint64 size, const QString& name);
};
