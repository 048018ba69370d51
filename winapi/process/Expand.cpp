/*
 * Prepares a cabextract run from the arguments of Windows "expand" without starting it. Translate
 * sorts the arguments, reads the stored names straight from the cabinet's file list and checks
 * each one before it builds the command. A failure at any step gives no run and leaves the reason
 * in error.
 */
#include "winapi/process/Expand.h"

#include "winapi/machine/PathMap.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>

namespace winapi {

namespace {

// MS-CAB: the fixed part of CFHEADER and of each CFFILE entry, and the longest name.
constexpr qint64 HeaderBytes = 36;
constexpr qint64 FileEntryBytes = 16;
constexpr qint64 MaxNameBytes = 256;
constexpr quint16 NameIsUtf8 = 0x80;

} // namespace

// Reads from the device's current position but seeks to the file list by absolute offset, so the
// cabinet must start at position 0. A count of zero gives an empty list, which differs from no
// result.
std::optional<QStringList> Expand::FileNames(QIODevice& cabinet)
{
    const QByteArray header = cabinet.read(HeaderBytes);
    if (header.size() != HeaderBytes || !header.startsWith("MSCF"))
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(header.constData());
    const quint32 filesOffset = qFromLittleEndian<quint32>(bytes + 16);
    const quint16 fileCount = qFromLittleEndian<quint16>(bytes + 28);
    if (!cabinet.seek(filesOffset))
        return std::nullopt;
    // Bounded by the largest list the count allows, so a lying header cannot make it grow.
    const QByteArray list = cabinet.read(qint64(fileCount) * (FileEntryBytes + MaxNameBytes + 1));
    QStringList names;
    qsizetype at = 0;
    for (quint16 i = 0; i < fileCount; ++i) {
        // Also catches an offset beyond the end of the data, where the list read is short or
        // empty.
        if (list.size() - at < FileEntryBytes)
            return std::nullopt;
        const quint16 attributes = qFromLittleEndian<quint16>(list.constData() + at + 14);
        at += FileEntryBytes;
        // The name must end with a zero byte within the data read; one of exactly 256 bytes is
        // still accepted.
        const qsizetype end = list.indexOf('\0', at);
        if (end < 0 || end - at > MaxNameBytes)
            return std::nullopt;
        const QByteArray name = list.mid(at, end - at);
        names << ((attributes & NameIsUtf8) ? QString::fromUtf8(name) : QString::fromLatin1(name));
        at = end + 1;
    }
    return names;
}

// Works on the text alone, without touching the disk. It is strict: a\..\b is refused although it
// would stay below the folder, while a..b passes because only a whole ".." part counts.
bool Expand::StaysInside(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('\\')) || name.startsWith(QLatin1Char('/'))
        || name.contains(QLatin1Char(':')))
        return false;
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    for (const QString& part : name.split(separators))
        if (part == QLatin1String(".."))
            return false;
    return true;
}

std::optional<Expand::Run> Expand::Translate(const QStringList& arguments, QString& error)
{
    QStringList paths;
    QString files;
    // The file pattern may stand anywhere among the arguments, in either letter case, and the last
    // one given wins. What remains must be exactly the cabinet and the folder, in that order.
    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1String("-F:"), Qt::CaseInsensitive)
            || argument.startsWith(QLatin1String("/F:"), Qt::CaseInsensitive))
            files = argument.mid(3);
        else
            paths << argument;
    }
    if (paths.size() != 2 || files.isEmpty()) {
        error = QStringLiteral("Only \"expand <cabinet> -F:<files> <folder>\" is served.");
        return std::nullopt;
    }
    const QString cabinetPath = PathMap::NativePath(paths.at(0));
    const QString folder = PathMap::NativePath(paths.at(1));
    QFile cabinet(cabinetPath);
    // An unmapped folder gives this same message, which names the cabinet.
    if (cabinetPath.isEmpty() || folder.isEmpty() || !cabinet.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Can't open input file: %1").arg(paths.at(0));
        return std::nullopt;
    }
    const std::optional<QStringList> names = FileNames(cabinet);
    if (!names) {
        error = QStringLiteral("%1 is not a cabinet.").arg(paths.at(0));
        return std::nullopt;
    }
    // Every stored name is checked, including those the file pattern would not extract.
    for (const QString& name : *names)
        if (!StaysInside(name)) {
            error = QStringLiteral("%1 holds a file outside its folder: %2").arg(paths.at(0), name);
            return std::nullopt;
        }
    Run run { QStandardPaths::findExecutable(QStringLiteral("cabextract")),
              { QStringLiteral("-q"), QStringLiteral("-d"), folder } };
    // Without -F cabextract unpacks everything, so "*" needs no filter.
    if (files != QLatin1String("*"))
        run.arguments << QStringLiteral("-F") << files;
    run.arguments << cabinetPath;
    // Looked up last, so a bad cabinet is reported as such even where cabextract is missing.
    if (run.program.isEmpty()) {
        error = QStringLiteral("cabextract is not installed.");
        return std::nullopt;
    }
    return run;
}

} // namespace winapi
