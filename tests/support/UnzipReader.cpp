#include "UnzipReader.h"

#include <QProcess>

namespace UnzipReader {

namespace {

bool Run(const QStringList& arguments, QByteArray* output)
{
    QProcess process;
    process.start(QStringLiteral("unzip"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitCode() == 0;
}

} // namespace

QStringList EntryNames(const QString& archive)
{
    QByteArray output;
    // zipinfo mode, names only, one per line.
    if (!Run({ QStringLiteral("-Z1"), archive }, &output))
        return {};
    return QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray EntryContent(const QString& archive, const QString& entry)
{
    QByteArray output;
    Run({ QStringLiteral("-p"), archive, entry }, &output);
    return output;
}

bool TestsClean(const QString& archive)
{
    return Run({ QStringLiteral("-tqq"), archive }, nullptr);
}

} // namespace UnzipReader
