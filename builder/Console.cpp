#include "builder/Console.h"

#include <QIODevice>
#include <QTextStream>

#include <cstdio>

QTextStream& standardOutput()
{
    static QTextStream stream(stdout, QIODevice::ReadWrite);
    return stream;
}

QTextStream& standardError()
{
    static QTextStream stream(stderr, QIODevice::ReadWrite);
    return stream;
}

void attachConsole()
{
    // A prompt does not wait for a GUI program and prints itself at once; the program's
    // output starts on the line below it.
    standardOutput() << Qt::endl;
}
