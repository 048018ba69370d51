/*
 * Runs wimlib-imagex, diff and find as child processes to make WIM files and compare folder trees.
 * Capture, Append and SetProperties only put arguments together for Imagex, which reads text
 * through Run; InformationXml and KindsAndLinks go through RunRaw because they need the exact
 * bytes. MakeSampleTree fills a folder through WriteFile with the same content each time. Nothing
 * is kept between calls except what lies on disk.
 */
#include "WimImages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <unistd.h>

namespace WimImages {

namespace {

// Standard error stays out of the result, so a warning cannot get in among the bytes the caller
// decodes.
QByteArray RunRaw(const QString& program, const QStringList& arguments, int* exitCode)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(-1);
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

// Merges standard error into the text, so a failing tool's message reaches the caller. A program
// that could not be started still reads as NormalExit with code 0; the check of error() turns that
// into -1.
QString Run(const QString& program, const QStringList& arguments, int* exitCode)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(-1);
    *exitCode = process.exitStatus() == QProcess::NormalExit && process.error() == QProcess::UnknownError
        ? process.exitCode()
        : -1;
    return QString::fromUtf8(process.readAll());
}

} // namespace

bool Imagex(const QStringList& arguments, QString* output)
{
    int exitCode = 0;
    const QString text = Run(QStringLiteral("wimlib-imagex"), arguments, &exitCode);
    if (output)
        *output = text;
    return exitCode == 0;
}

bool Capture(const QString& folder, const QString& wimFile, const QString& name, const QStringList& extra)
{
    return Imagex(QStringList { QStringLiteral("capture"), folder, wimFile, name } + extra);
}

bool Append(const QString& folder, const QString& wimFile, const QString& name)
{
    return Imagex({ QStringLiteral("append"), folder, wimFile, name });
}

bool SetProperties(const QString& wimFile, int image, const QStringList& properties)
{
    // Each property gets its own flag, so two properties make 3 + 4 = 7 arguments.
    QStringList arguments { QStringLiteral("info"), wimFile, QString::number(image) };
    for (const QString& property : properties)
        arguments << QStringLiteral("--image-property") << property;
    return Imagex(arguments);
}

QString InformationXml(const QString& wimFile)
{
    int exitCode = 0;
    const QByteArray bytes = RunRaw(QStringLiteral("wimlib-imagex"),
                                    { QStringLiteral("info"), wimFile, QStringLiteral("--xml") }, &exitCode);
    if (exitCode != 0)
        return {};
    // Two bytes make one UTF-16 unit: 10 bytes give a length of 5.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

bool WriteFile(const QString& path, std::uint64_t size, char seed)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(64 * 1024, '\0');
    // The offset from seed stays within 0 to 22, and i / 251 shifts the sequence by one more every
    // 251 bytes. With 'a', i = 1 gives 7, so 'h', and i = 251 gives 1758 % 23 = 10, so 'k'.
    for (int i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(seed + (i * 7 + i / 251) % 23);
    std::uint64_t left = size;
    // 150000 bytes go out as 65536, 65536 and 18928. For size 0 the loop is skipped, and open has
    // already made the empty file.
    while (left > 0) {
        const qint64 chunk = static_cast<qint64>(std::min<std::uint64_t>(left, block.size()));
        if (file.write(block.constData(), chunk) != chunk)
            return false;
        left -= static_cast<std::uint64_t>(chunk);
    }
    return true;
}

std::uint64_t MakeSampleTree(const QString& folder)
{
    std::uint64_t total = 0;
    const auto add = [&](const QString& relative, std::uint64_t size, char seed) {
        WriteFile(folder + QLatin1Char('/') + relative, size, seed);
        total += size;
    };
    add(QStringLiteral("Windows/System32/config/SYSTEM"), 12345, 'a');
    add(QStringLiteral("Windows/System32/drivers/etc/hosts"), 824, 'b');
    add(QStringLiteral("empty.txt"), 0, 'c');
    add(QStringLiteral("Program Files/big.bin"), 5 * 1024 * 1024, 'd');
    add(QString::fromUtf8("Users/J\xC3\xBCrgen/\xE6\x96\x87\xE6\xA1\xA3.txt"), 3000, 'e');
    QDir().mkpath(folder + QStringLiteral("/Users/Public/Empty Folder"));
    const QString linked = folder + QStringLiteral("/Windows/System32/drivers/etc/hosts");
    const QString link = folder + QStringLiteral("/Windows/hosts.link");
    // The second name counts only when the link was made: the total is then 5259873, otherwise
    // 5259049.
    if (::link(QFile::encodeName(linked).constData(), QFile::encodeName(link).constData()) == 0)
        total += 824;
    return total;
}

QString Diff(const QString& left, const QString& right)
{
    int exitCode = 0;
    const QString text = Run(QStringLiteral("diff"), { QStringLiteral("-r"), left, right }, &exitCode);
    // A failure without text, as when diff cannot start, still gives a message, so it is not taken
    // for equal trees.
    return exitCode == 0 ? QString() : (text.isEmpty() ? QStringLiteral("diff failed") : text);
}

namespace {

// Every name under folder with its kind and hard-link count, as find prints them.
QMap<QString, QString> KindsAndLinks(const QString& folder)
{
    int exitCode = 0;
    // NUL ends each entry because a file name may hold a newline; %P leaves out the folder, so the
    // keys of two trees match.
    const QByteArray listing = RunRaw(QStringLiteral("find"),
                                      { folder, QStringLiteral("-mindepth"), QStringLiteral("1"),
                                        QStringLiteral("-printf"), QStringLiteral("%y %n %P\\0") },
                                      &exitCode);
    QMap<QString, QString> kinds;
    for (const QByteArray& line : listing.split('\0')) {
        // Only the first two spaces separate fields: "f 1 Program Files/big.bin" splits at index 3
        // into "f 1" and the name with its space. The empty piece after the last NUL gives -1 and
        // is skipped.
        const int second = line.indexOf(' ', line.indexOf(' ') + 1);
        if (second > 0)
            kinds.insert(QString::fromUtf8(line.mid(second + 1)), QString::fromUtf8(line.left(second)));
    }
    return kinds;
}

} // namespace

QStringList DiffAgainstImagex(const QString& wimFile, const QString& folder, const QStringList& options)
{
    const QString ours = folder + QStringLiteral(".ours");
    // A filled folder left by an earlier run would make the rename fail.
    QDir(ours).removeRecursively();
    if (!QDir().rename(folder, ours) || !QDir().mkpath(folder))
        return { QStringLiteral("cannot move ") + folder + QStringLiteral(" aside") };
    QString output;
    if (!Imagex(QStringList { QStringLiteral("apply"), wimFile, QStringLiteral("1"), folder } + options, &output))
        return { QStringLiteral("wimlib-imagex apply failed: ") + output };
    int exitCode = 0;
    QString text = Run(QStringLiteral("diff"),
                       { QStringLiteral("-r"), QStringLiteral("--no-dereference"), ours, folder }, &exitCode);
    // The longer name first: folder is a prefix of ours.
    text.replace(ours, QStringLiteral("ours")).replace(folder, QStringLiteral("theirs"));
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QMap<QString, QString> mine = KindsAndLinks(ours);
    const QMap<QString, QString> theirs = KindsAndLinks(folder);
    // Names on one side only are already in diff's lines. A file that is "f 2" in one tree and "f
    // 1" in the other can have equal bytes, which diff passes over.
    for (auto it = mine.begin(); it != mine.end(); ++it)
        if (theirs.contains(it.key()) && theirs.value(it.key()) != it.value())
            lines << QStringLiteral("Kind or link count differ: ") + it.key();
    return lines;
}

} // namespace WimImages
