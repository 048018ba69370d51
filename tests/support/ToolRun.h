#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A command-line tool run to its end by a test: the independent reader or maker on the
// other side of a check (xmllint, openssl, pdftotext, python3).
struct ToolRun {
    // Runs program with arguments, input on its standard input, and waits up to a minute.
    static ToolRun Of(const QString& program, const QStringList& arguments, const QByteArray& input = {});

    // -1 when it did not start, crashed or ran past the minute.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
