// The three DLLs as a Windows loader and their importers see them, read with objdump and
// llvm-readobj: the kernel library is the only import, and every name and ordinal is where
// importers bind to it.
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <vector>

namespace {

struct StubExport {
    int ordinal;
    const char* name;
};

struct StubLibrary {
    const char* file;
    int base;
    int slotCount;
    std::vector<StubExport> exports;
    // Groups of ordinals that share one body.
    std::vector<std::vector<int>> sharedBodies;
};

const std::vector<StubLibrary>& Libraries()
{
    static const std::vector<StubLibrary> libraries {
        { "ostrelvane.dll",
          54,
          21,
          { { 54, "Ostrelvane_FreeStringValue" },
            { 72, "Ostrelvane_GetPolicyInt" },
            { 74, "Ostrelvane_GetPolicyString" } },
          { { 72, 74 } } },
        { "Quenbyra.dll",
          1,
          5,
          { { 1, "WppAutoLogGetDefaultHandle" },
            { 2, "WppAutoLogStart" },
            { 3, "WppAutoLogStop" },
            { 4, "WppAutoLogTrace" },
            { 5, "imp_QuenbyraLogDumpLiveData" } },
          { { 1, 2 }, { 3, 4, 5 } } },
        { "Dravikul.dll",
          1,
          7,
          { { 1, "BthCollectFingerprintInfo" },
            { 2, "BthCollectRadioPerformanceInfo" },
            { 3, "BthProcessEventDataDword" },
            { 4, "BthProcessEventOccurrence" },
            { 5, "BthProcessEventOccurrenceBthaddr" },
            { 6, "BthProcessEventOccurrenceResult" },
            { 7, "BthProcessEventOccurrenceResultBthaddr" } },
          { { 1, 2, 3, 4, 5, 6, 7 } } },
    };
    return libraries;
}

QString StubPath(const QString& file)
{
    for (const QString& path : QString::fromUtf8(QM_STUB_LIBRARY_FILES).split(QLatin1Char(',')))
        if (QFileInfo(path).fileName() == file)
            return path;
    return {};
}

QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString Captured(const QString& text, const QString& pattern)
{
    const QRegularExpressionMatch match = QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

void PrintTo(const StubLibrary& library, std::ostream* out)
{
    *out << library.file;
}

class StubLibraries : public testing::TestWithParam<StubLibrary> {};

} // namespace

TEST(StubLibraryFiles, ListedInTheBuildersResourceOrder)
{
    const QStringList files = QString::fromUtf8(QM_STUB_LIBRARY_FILES).split(QLatin1Char(','));
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(QFileInfo(files[0]).fileName(), QStringLiteral("ostrelvane.dll"));
    EXPECT_EQ(QFileInfo(files[1]).fileName(), QStringLiteral("Dravikul.dll"));
    EXPECT_EQ(QFileInfo(files[2]).fileName(), QStringLiteral("Quenbyra.dll"));
}

TEST_P(StubLibraries, ObjdumpShowsAnX64WindowsDllImportingOnlyTheKernel)
{
    const StubLibrary& library = GetParam();
    const QString path = StubPath(QString::fromLatin1(library.file));
    ASSERT_TRUE(QFileInfo(path).isFile()) << library.file;
    const QString headers = RunTool(QStringLiteral("objdump"), { QStringLiteral("-p"), path });
    EXPECT_TRUE(headers.contains(QRegularExpression(QStringLiteral("Magic\\s+020b\\s+\\(PE32\\+\\)"))));
    EXPECT_TRUE(headers.contains(QRegularExpression(QStringLiteral("Subsystem\\s+00000002\\s+\\(Windows GUI\\)"))));
    EXPECT_TRUE(headers.contains(QRegularExpression(QStringLiteral("^\\s+DLL$"), QRegularExpression::MultilineOption)));
    EXPECT_EQ(headers.count(QStringLiteral("DLL Name:")), 1);
    EXPECT_TRUE(headers.contains(QStringLiteral("DLL Name: KERNEL32.dll")));

    EXPECT_EQ(Captured(headers, QStringLiteral("^Name\\s+[0-9a-f]+ (\\S+)$")), QString::fromLatin1(library.file));
    EXPECT_EQ(Captured(headers, QStringLiteral("^Ordinal Base\\s+(\\d+)$")).toInt(), library.base);
    EXPECT_EQ(Captured(headers, QStringLiteral("^\\s+Export Address Table\\s+([0-9a-f]{8})$")).toInt(nullptr, 16),
              library.slotCount);
    // Filled slots only: the empty ones have no address and are not listed.
    std::map<int, QString> listed;
    const QRegularExpression slot(QStringLiteral("^\\s+\\[\\s*\\d+\\] \\+base\\[\\s*(\\d+)\\] ([0-9a-f]+) Export RVA$"),
                                  QRegularExpression::MultilineOption);
    for (auto it = slot.globalMatch(headers); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        listed[match.captured(1).toInt()] = match.captured(2);
    }
    std::map<int, QString> names;
    const QRegularExpression name(QStringLiteral("^\\s+\\[\\s*(\\d+)\\] (\\w+)$"), QRegularExpression::MultilineOption);
    const QString nameTable = headers.mid(headers.indexOf(QStringLiteral("[Ordinal/Name Pointer] Table")));
    for (auto it = name.globalMatch(nameTable); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        names[match.captured(1).toInt() + library.base] = match.captured(2);
    }
    ASSERT_EQ(listed.size(), library.exports.size());
    for (const StubExport& entry : library.exports) {
        EXPECT_TRUE(listed.count(entry.ordinal)) << entry.name;
        EXPECT_EQ(names[entry.ordinal], QString::fromLatin1(entry.name)) << entry.ordinal;
    }
    for (const std::vector<int>& group : library.sharedBodies)
        for (int ordinal : group)
            EXPECT_EQ(listed[ordinal], listed[group.front()]) << ordinal << " has a body of its own";
}

TEST_P(StubLibraries, ReadobjAgreesOnImportsAndExports)
{
    const StubLibrary& library = GetParam();
    const QString path = StubPath(QString::fromLatin1(library.file));
    const QString text = RunTool(QStringLiteral("llvm-readobj"),
                                 { QStringLiteral("--coff-exports"), QStringLiteral("--coff-imports"), path });
    const QRegularExpression imported(QStringLiteral("^Import \\{\\s+Name: (\\S+)$"),
                                      QRegularExpression::MultilineOption);
    QStringList imports;
    for (auto it = imported.globalMatch(text); it.hasNext();)
        imports << it.next().captured(1);
    EXPECT_EQ(imports, QStringList { QStringLiteral("KERNEL32.dll") });
    EXPECT_FALSE(text.contains(QStringLiteral("DelayImport")));

    std::map<int, std::pair<QString, QString>> exports;
    const QRegularExpression exported(
        QStringLiteral("Export \\{\\s+Ordinal: (\\d+)\\s+Name: (\\w*)\\s+RVA: (0x[0-9A-F]+)"));
    for (auto it = exported.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        exports[match.captured(1).toInt()] = { match.captured(2), match.captured(3) };
    }
    for (const StubExport& entry : library.exports) {
        ASSERT_TRUE(exports.count(entry.ordinal)) << entry.name;
        EXPECT_EQ(exports[entry.ordinal].first, QString::fromLatin1(entry.name));
        EXPECT_NE(exports[entry.ordinal].second, QStringLiteral("0x0"));
    }
    // Every other slot of the table is empty.
    for (const auto& [ordinal, export_] : exports) {
        const bool named = std::any_of(library.exports.begin(), library.exports.end(), [&](const StubExport& entry) {
            return entry.ordinal == ordinal;
        });
        if (!named) {
            EXPECT_EQ(export_.second, QStringLiteral("0x0")) << ordinal;
        }
    }
}

// The machine code itself: the entry returns TRUE, and a handle-returning body clears the
// whole of rax (a 32-bit xor zero-extends), not only its low half.
TEST_P(StubLibraries, EntryReturnsTrueAndNullHandlesAreWhollyZero)
{
    const StubLibrary& library = GetParam();
    const QString path = StubPath(QString::fromLatin1(library.file));
    const QString headers = RunTool(QStringLiteral("objdump"), { QStringLiteral("-p"), path });
    const quint64 entry
        = Captured(headers, QStringLiteral("^AddressOfEntryPoint\\s+([0-9a-f]+)$")).toULongLong(nullptr, 16);
    const quint64 imageBase = Captured(headers, QStringLiteral("^ImageBase\\s+([0-9a-f]+)$")).toULongLong(nullptr, 16);
    ASSERT_NE(entry, 0u);
    const QString code = RunTool(QStringLiteral("llvm-objdump"), { QStringLiteral("-d"), path });
    const QString entryLine = QString::number(imageBase + entry, 16) + QLatin1Char(':');
    const qsizetype at = code.indexOf(entryLine);
    ASSERT_GE(at, 0) << code.toStdString();
    const QStringList lines = code.mid(at).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QRegularExpression(QStringLiteral("movl\\s+\\$1, %eax")))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("retq"))) << lines[1].toStdString();
    if (QString::fromLatin1(library.file) == QLatin1String("Quenbyra.dll")) {
        const qsizetype body = code.indexOf(QStringLiteral("<WppAutoLogStart>:"));
        ASSERT_GE(body, 0);
        const QStringList start = code.mid(body).split(QLatin1Char('\n'));
        EXPECT_TRUE(start[1].contains(QRegularExpression(QStringLiteral("xorl\\s+%eax, %eax"))))
            << start[1].toStdString();
        EXPECT_TRUE(start[2].contains(QStringLiteral("retq")));
    }
}

INSTANTIATE_TEST_SUITE_P(EachStub, StubLibraries, testing::ValuesIn(Libraries()),
                         [](const testing::TestParamInfo<StubLibrary>& info) {
                             QString name = QString::fromLatin1(info.param.file);
                             return name.section(QLatin1Char('.'), 0, 0).toStdString();
                         });
