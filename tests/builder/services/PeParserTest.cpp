#include "builder/services/PeParser.h"

#include "support/LogCapture.h"
#include "support/PeImageWriter.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

QString FixturePath(const QString& relative)
{
    return QStringLiteral(QM_PE_FIXTURES "/") + relative;
}

QStringList StubFiles()
{
    return QString::fromUtf8(QM_STUB_LIBRARY_FILES).split(QLatin1Char(','));
}

QString PeToolOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed";
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList Distinct(const QStringList& names)
{
    QStringList lower;
    for (const QString& name : names)
        if (!lower.contains(name.toLower()))
            lower << name.toLower();
    return lower;
}

// A file written into the machine's drive C, parsed through its Windows path.
PeParser ParseInMachine(const TestMachine& machine, const QByteArray& bytes, const QString& name = "x.dll")
{
    machine.WriteFile(QStringLiteral("drives/C/pe/") + name, bytes);
    return PeParser(QStringLiteral("C:\\pe\\") + name);
}

struct ParseCase {
    const char* name;
    std::function<QByteArray()> bytes;
    bool valid;
    QStringList imports;
    QStringList delayImports;
    // A log line the parse must write, empty for none.
    const char* logged;
};

void PrintTo(const ParseCase& parse, std::ostream* out)
{
    *out << parse.name;
}

QByteArray Written(const std::function<void(PeImageWriter&)>& shape,
                   PeImageWriter::Format format = PeImageWriter::Format::Pe32Plus)
{
    PeImageWriter writer(format);
    shape(writer);
    return writer.Build();
}

class PeParserCases : public testing::TestWithParam<ParseCase> {};

const PeImageWriter::Format Pe32 = PeImageWriter::Format::Pe32;

} // namespace

// Each fixture's tables as objdump and llvm-readobj read them, then the parser's reading
// against theirs.
TEST(PeParser, ReadsTheImportTablesOfBuiltFilesAsTheBinutilsDo)
{
    TestMachine machine;
    QStringList files { FixturePath("x64/Tool.exe"), FixturePath("x64/ALPHA.DLL"), FixturePath("x86/legacy.dll") };
    files << StubFiles();
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QString objdump = PeToolOutput(QStringLiteral("objdump"), { QStringLiteral("-p"), file });
        QStringList objdumpNames;
        const QRegularExpression dllName(QStringLiteral("DLL Name: (\\S+)"));
        for (auto it = dllName.globalMatch(objdump); it.hasNext();)
            objdumpNames << it.next().captured(1);
        const QString readobj
            = PeToolOutput(QStringLiteral("llvm-readobj"), { QStringLiteral("--coff-imports"), file });
        QStringList imports;
        QStringList delayed;
        const QRegularExpression entry(QStringLiteral("^(Import|DelayImport) \\{\\s+Name: (\\S+)$"),
                                       QRegularExpression::MultilineOption);
        for (auto it = entry.globalMatch(readobj); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            (match.captured(1) == QLatin1String("Import") ? imports : delayed) << match.captured(2);
        }
        EXPECT_EQ(Distinct(objdumpNames), Distinct(imports));

        QFile::copy(file, machine.Path(QStringLiteral("drives/C/") + QFileInfo(file).fileName()));
        const PeParser parser(QStringLiteral("C:\\") + QFileInfo(file).fileName());
        EXPECT_TRUE(parser.isValid);
        EXPECT_EQ(parser.imports, Distinct(imports));
        EXPECT_EQ(parser.delayImports, Distinct(delayed));
    }
    const PeParser tool(QStringLiteral("C:\\Tool.exe"));
    EXPECT_EQ(tool.imports,
              QStringList({ "alpha.dll", "driver.sys", "imaged.dll", "api-ms-win-core-synch-l1-2-0.dll",
                            "ext-ms-win-fixture-set-l1-1-0.dll", "missing.dll" }));
    EXPECT_EQ(tool.delayImports, QStringList({ "later.dll", "delta.dll" }));
    const PeParser legacy(QStringLiteral("C:\\legacy.dll"));
    EXPECT_EQ(legacy.imports, QStringList { "alpha.dll" });
    EXPECT_EQ(legacy.delayImports, QStringList { "later.dll" });
}

TEST_P(PeParserCases, ChecksEveryFieldAgainstTheFile)
{
    TestMachine machine;
    LogCapture log;
    const ParseCase& parse = GetParam();
    const PeParser parser = ParseInMachine(machine, parse.bytes());
    EXPECT_EQ(parser.isValid, parse.valid);
    EXPECT_EQ(parser.imports, parse.imports);
    EXPECT_EQ(parser.delayImports, parse.delayImports);
    if (*parse.logged) {
        EXPECT_TRUE(log.Contains(QString::fromLatin1(parse.logged))) << log.Messages().join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PeParserCases,
                         testing::Values(ParseCase { "size63",
                                                     [] {
                                                         return QByteArray(63, 'M');
                                                     },
                                                     false,
                                                     {},
                                                     {},
                                                     "PeParser: file size out of range:" },
                                         ParseCase { "size64NoMz",
                                                     [] {
                                                         return QByteArray(64, 'P');
                                                     },
                                                     false,
                                                     {},
                                                     {},
                                                     "PeParser: no MZ signature:" },
                                         ParseCase { "size64Mz",
                                                     [] {
                                                         return QByteArray("MZ") + QByteArray(62, '\0');
                                                     },
                                                     false,
                                                     {},
                                                     {},
                                                     "PeParser: PE header offset out of range:" },
                                         ParseCase { "peOffsetNegative",
                                                     [] {
                                                         return Written([](PeImageWriter& w) {
                                                             w.SetPeOffset(-8);
                                                         });
                                                     },
                                                     false,
                                                     {},
                                                     {},
                                                     "PeParser: PE header offset out of range:" },
                                         ParseCase { "peOffsetBeyondFile",
                                                     [] {
                                                         return Written([](PeImageWriter& w) {
                                                             w.SetPeOffset(0x7fff0000);
                                                         });
                                                     },
                                                     false,
                                                     {},
                                                     {},
                                                     "PeParser: PE header offset out of range:" },
                                         ParseCase { "noPeSignature",
                                                     [] {
                                                         QByteArray bytes = Written([](PeImageWriter& w) {
                                                             w.AddImport("a.dll");
                                                         });
                                                         bytes[0x41] = 'X';
                                                         return bytes;
                                                     },
                                                     false,
                                                     {},
                                                     {},
                                                     "PeParser: no PE signature:" },
                                         ParseCase { "pe32OptionalHeader223",
                                                     [] {
                                                         return Written(
                                                             [](PeImageWriter& w) {
                                                                 w.SetOptionalHeaderSize(223);
                                                             },
                                                             Pe32);
                                                     },
                                                     false,
                                                     {},
                                                     {},
                                                     "PeParser: optional-header size too small:" },
                                         ParseCase { "pe32OptionalHeader224OneDirectory",
                                                     [] {
                                                         return Written(
                                                             [](PeImageWriter& w) {
                                                                 w.SetOptionalHeaderSize(224);
                                                                 w.SetDirectoryCount(1);
                                                                 w.AddImport("a.dll");
                                                             },
                                                             Pe32);
                                                     },
                                                     true,
                                                     {},
                                                     {},
                                                     "" },
                                         ParseCase { "pe32PlusOptionalHeader239",
                                                     [] {
                                                         return Written([](PeImageWriter& w) {
                                                             w.SetOptionalHeaderSize(239);
                                                         });
                                                     },
                                                     false,
                                                     {},
                                                     {},
                                                     "PeParser: optional-header size too small:" },
                                         ParseCase { "pe32PlusOptionalHeader240",
                                                     [] {
                                                         return Written([](PeImageWriter& w) {
                                                             w.AddImport("a.dll");
                                                         });
                                                     },
                                                     true,
                                                     { "a.dll" },
                                                     {},
                                                     "" },
                                         ParseCase { "optionalHeaderBeyondFile",
                                                     [] {
                                                         return Written([](PeImageWriter& w) {
                                                             w.SetOptionalHeaderSize(0xffff);
                                                         });
                                                     },
                                                     false,
                                                     {},
                                                     {},
                                                     "PeParser: optional header beyond the file:" },
                                         ParseCase { "sectionTableBeyondFile",
                                                     [] {
                                                         return Written([](PeImageWriter& w) {
                                                             w.SetSectionCount(0xffff);
                                                         });
                                                     },
                                                     false,
                                                     {},
                                                     {},
                                                     "PeParser: section table beyond the file:" },
                                         ParseCase { "unknownMagic",
                                                     [] {
                                                         return Written([](PeImageWriter& w) {
                                                             w.SetMagic(0x107);
                                                         });
                                                     },
                                                     false,
                                                     {},
                                                     {},
                                                     "PeParser: unknown optional-header magic:" },
                                         ParseCase { "thirteenDirectoriesNoDelay",
                                                     [] {
                                                         return Written([](PeImageWriter& w) {
                                                             w.SetDirectoryCount(13);
                                                             w.AddImport("a.dll");
                                                             w.AddDelayImport("d.dll");
                                                         });
                                                     },
                                                     true,
                                                     { "a.dll" },
                                                     {},
                                                     "" },
                                         ParseCase { "fourteenDirectoriesDelay",
                                                     [] {
                                                         return Written([](PeImageWriter& w) {
                                                             w.SetDirectoryCount(14);
                                                             w.AddImport("a.dll");
                                                             w.AddDelayImport("d.dll");
                                                         });
                                                     },
                                                     true,
                                                     { "a.dll" },
                                                     { "d.dll" },
                                                     "" },
                                         ParseCase { "pe32Delay",
                                                     [] {
                                                         return Written(
                                                             [](PeImageWriter& w) {
                                                                 w.AddImport("a.dll");
                                                                 w.AddDelayImport("d.dll");
                                                             },
                                                             Pe32);
                                                     },
                                                     true,
                                                     { "a.dll" },
                                                     { "d.dll" },
                                                     "" },
                                         ParseCase { "nameMapsToNoSection",
                                                     [] {
                                                         return Written([](PeImageWriter& w) {
                                                             w.AddImportAt(0x90000);
                                                             w.AddImport("after.dll");
                                                         });
                                                     },
                                                     true,
                                                     { "after.dll" },
                                                     {},
                                                     "" },
                                         // Bytes past a section's raw data are zeros in memory,
                                         // whatever the file holds there.
                                         ParseCase { "namePastTheRawData",
                                                     [] {
                                                         return Written([](PeImageWriter& w) {
                                                             w.AddImportPastRawData();
                                                             w.AddImport("kept.dll");
                                                             w.SetVirtualTail(0x1000);
                                                             w.SetOverlay(QByteArray("overlay.dll", 12));
                                                         });
                                                     },
                                                     true,
                                                     { "kept.dll" },
                                                     {},
                                                     "" },
                                         ParseCase { "name300CutTo260",
                                                     [] {
                                                         return Written([](PeImageWriter& w) {
                                                             w.AddImport(QByteArray(300, 'N'));
                                                         });
                                                     },
                                                     true,
                                                     { QString(260, 'n') },
                                                     {},
                                                     "" },
                                         ParseCase { "nameRunsToTheEnd",
                                                     [] {
                                                         return Written([](PeImageWriter& w) {
                                                             w.AddImport("first.dll");
                                                             w.AddImport("tail.dll");
                                                             w.SetLastNameUnterminated();
                                                         });
                                                     },
                                                     true,
                                                     { "first.dll", "tail.dll" },
                                                     {},
                                                     "" },
                                         ParseCase {
                                             "vaBasedDelaySkipped",
                                             [] {
                                                 return Written([](PeImageWriter& w) {
                                                     w.AddDelayImport("old.dll", false);
                                                     w.AddDelayImport("new.dll");
                                                 });
                                             },
                                             true,
                                             {},
                                             { "new.dll" },
                                             "PeParser: skipping VA-based delay import descriptor (old format)" },
                                         ParseCase { "namesDifferingInCase",
                                                     [] {
                                                         return Written([](PeImageWriter& w) {
                                                             w.AddImport("Kernel.DLL");
                                                             w.AddImport("KERNEL.dll");
                                                             w.AddImport("other.dll");
                                                         });
                                                     },
                                                     true,
                                                     { "kernel.dll", "other.dll" },
                                                     {},
                                                     "" }),
                         [](const testing::TestParamInfo<ParseCase>& info) {
                             return std::string(info.param.name);
                         });

// The size limit is the file's, not the parse's: a sparse file of exactly 2 GiB is parsed,
// one byte more is refused before it is mapped.
TEST(PeParser, TwoGibibytesAreTheLargestFile)
{
    TestMachine machine;
    LogCapture log;
    PeImageWriter writer;
    writer.AddImport("big.dll");
    machine.WriteFile(QStringLiteral("drives/C/big.dll"), writer.Build());
    QFile file(machine.Path(QStringLiteral("drives/C/big.dll")));
    ASSERT_TRUE(file.resize(qint64(0x80000000)));
    const PeParser accepted(QStringLiteral("C:\\big.dll"));
    EXPECT_TRUE(accepted.isValid);
    EXPECT_EQ(accepted.imports, QStringList { "big.dll" });
    ASSERT_TRUE(file.resize(qint64(0x80000001)));
    const PeParser refused(QStringLiteral("C:\\big.dll"));
    EXPECT_FALSE(refused.isValid);
    EXPECT_TRUE(refused.imports.isEmpty());
    EXPECT_TRUE(log.Contains(QStringLiteral("PeParser: file size out of range:")));
    file.remove();
}

TEST(PeParser, AFileThatCannotBeOpenedIsInvalid)
{
    TestMachine machine;
    LogCapture log;
    EXPECT_FALSE(PeParser(QStringLiteral("C:\\absent.dll")).isValid);
    EXPECT_TRUE(log.Contains(QStringLiteral("PeParser: failed to open file:")));
    QDir().mkpath(machine.Path(QStringLiteral("drives/C/folder.dll")));
    EXPECT_FALSE(PeParser(QStringLiteral("C:\\folder.dll")).isValid);
}
