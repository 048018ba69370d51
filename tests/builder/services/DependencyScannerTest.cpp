/*
 * Runs DependencyScanner::scan over a small Windows folder tree and checks which libraries it
 * copies, which it reports as unresolved, and what it logs. ScanMachine lays out the tree: an
 * image folder that lacks most libraries, a build machine's folder that has them, and an API-set
 * schema. Stage adds the files under test and returns the Windows paths that Request passes to the
 * scan. The LogCapture has to exist before the scan runs, because parse order and refusals are
 * read from its messages. Results are compared through file digests, so an unwanted write shows up
 * too.
 */
#include "builder/services/DependencyScanner.h"

#include "support/LogCapture.h"
#include "support/PeImageWriter.h"
#include "support/SavedEnvironment.h"
#include "support/TestMachine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Image and Host are what the scan is told; ImageFolder and HostFolder are the same places below
// the test machine's root, so each pair has to change together. For example,
// C:\mount\Windows\System32 is drives/C/mount/Windows/System32/.
const QString Image = QStringLiteral("C:\\mount\\Windows\\System32");
const QString Host = QStringLiteral("C:\\Windows\\System32");
const QString ImageFolder = QStringLiteral("drives/C/mount/Windows/System32/");
const QString HostFolder = QStringLiteral("drives/C/Windows/System32/");
const QString StagedFolder = QStringLiteral("drives/C/mount/Tool/");

// A fixture that cannot be opened fails the test through EXPECT but does not stop it; the caller
// then goes on with an empty array.
QByteArray Fixture(const QString& relative)
{
    QFile file(QStringLiteral(QM_PE_FIXTURES "/") + relative);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
    return file.readAll();
}

// Every file below a folder with a digest of its bytes.
QMap<QString, QByteArray> DigestsBelow(const QString& folder)
{
    // Keyed by path relative to the folder, so comparing two of these maps reveals an added,
    // removed, renamed or changed file.
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files.insert(QDir(folder).relativeFilePath(path),
                     QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return files;
}

// The file names of the "<name> imports" lines, in the order the scan parsed them.
QStringList ParsedOrder(const LogCapture& log)
{
    QStringList order;
    // The scan logs file names in quotes and the capture leaves them out: a message starting with
    // DependencyScanner: "alpha.dll" imports gives alpha.dll. Messages of another form are
    // skipped.
    const QRegularExpression line(QStringLiteral("^DependencyScanner: \"([^\"]+)\" imports"));
    for (const QString& message : log.Messages()) {
        const QRegularExpressionMatch match = line.match(message);
        if (match.hasMatch())
            order << match.captured(1);
    }
    return order;
}

// An image with one library, a build machine with five, and an API-set schema.
class ScanMachine {
public:
    // WINDIR is given to m_environment in the initialiser list, before the body overwrites it; the
    // destructor calls Restore().
    ScanMachine()
        : m_environment({ "WINDIR" })
    {
        qputenv("WINDIR", "C:\\Windows");
        m_machine.WriteFile(ImageFolder + "imaged.dll", Fixture("x64/imaged.dll"));
        // Upper case on the host, while the tests expect the copy as alpha.dll, so the scan has to
        // find the file without regard to case.
        m_machine.WriteFile(HostFolder + "ALPHA.DLL", Fixture("x64/ALPHA.DLL"));
        for (const char* name : { "beta.dll", "gamma.dll", "delta.dll", "epsilon.dll" })
            m_machine.WriteFile(HostFolder + name, Fixture(QStringLiteral("x64/") + name));
        // The key has no .dll suffix, although programs import the set with one:
        // ext-ms-win-fixture-set-l1-1-0.dll is expected to resolve to gamma.dll.
        m_machine.WriteFile(QStringLiteral("apisets.json"), R"({"ext-ms-win-fixture-set-l1-1-0": "gamma.dll"})");
    }
    ~ScanMachine() { m_environment.Restore(); }

    // Writes the file and returns its name as the scan knows it: Stage("Tool.exe", ...) writes
    // drives/C/mount/Tool/Tool.exe and returns C:\mount\Tool\Tool.exe.
    QString Stage(const QString& name, const QByteArray& bytes) const
    {
        m_machine.WriteFile(StagedFolder + name, bytes);
        return QStringLiteral("C:\\mount\\Tool\\") + name;
    }

    ScanRequest Request(const QStringList& staged) const { return ScanRequest { staged, Image, Host }; }
    const TestMachine& Machine() const { return m_machine; }

private:
    SavedEnvironment m_environment;
    TestMachine m_machine;
};

} // namespace

TEST(DependencyScanner, CopiesWhatTheImageLacksAndScansTheCopiesBreadthFirst)
{
    ScanMachine machine;
    LogCapture log;
    // Two of the four are seeds, the .exe and the .DLL. The driver is parsed later, when an import
    // leads to it, and the text file is not parsed at all.
    const QStringList staged { machine.Stage("Tool.exe", Fixture("x64/Tool.exe")),
                               machine.Stage("Helper.DLL", Fixture("x64/Helper.DLL")),
                               machine.Stage("driver.sys", Fixture("x64/driver.sys")),
                               machine.Stage("readme.txt", "not a program") };
    // Taken after the set-up and before the scan, so the comparison at the end shows that the
    // build machine's folder was read but not changed.
    const QMap<QString, QByteArray> hostBefore = DigestsBelow(machine.Machine().Path(HostFolder));
    QList<ErrorStatus> exceptions;
    const ScanResult result = DependencyScanner::scan(machine.Request(staged), exceptions);

    EXPECT_TRUE(log.Contains(QStringLiteral("DependencyScanner: seeded 2 PE files from 4 extracted files")));
    // The staged program and library first, then what the program queued (the staged driver,
    // the copies), then what the copies queued; each library once, the cycle alpha-beta ended.
    EXPECT_EQ(ParsedOrder(log),
              QStringList({ "Tool.exe", "Helper.DLL", "alpha.dll", "driver.sys", "gamma.dll", "delta.dll", "beta.dll",
                            "epsilon.dll" }));
    // Eight parsed files are the three staged ones (Tool.exe, Helper.DLL, driver.sys) and the five
    // copies. The driver does not count as copied, since it was staged already.
    EXPECT_EQ(result.scanned, 8);
    EXPECT_EQ(result.copied, 5);
    // The program's unresolved import, once, though the staged library requires it too; the
    // delay-loaded library found nowhere is not reported, nor later when required; the image's
    // own library is not parsed, so its missing import is not reported; the API set passes.
    EXPECT_EQ(result.unresolved, QStringList { "missing.dll" });
    ASSERT_EQ(exceptions.size(), 1);
    EXPECT_EQ(exceptions[0].code, ErrorStatus::PeDependencyUnresolved);
    EXPECT_EQ(exceptions[0].detail, QStringLiteral("missing.dll (required by Tool.exe)"));
    EXPECT_TRUE(log.Contains(
        QStringLiteral("DependencyScanner: skipping unresolved delay-loaded: \"later.dll\" required by \"Tool.exe\"")));
    EXPECT_TRUE(log.Contains(
        QStringLiteral("DependencyScanner: resolved \"ext-ms-win-fixture-set-l1-1-0.dll\" -> \"gamma.dll\"")));
    EXPECT_FALSE(log.Contains(QStringLiteral("nowhere.dll")));
    EXPECT_FALSE(log.Contains(QStringLiteral("\"readme.txt\" imports")));

    // Copies land in lower case beside the image's own library, byte for byte.
    QStringList image = QDir(machine.Machine().Path(ImageFolder)).entryList(QDir::Files, QDir::Name);
    // imaged.dll was there from the start; the other five names are the copies that result.copied
    // counts.
    EXPECT_EQ(image, QStringList({ "alpha.dll", "beta.dll", "delta.dll", "epsilon.dll", "gamma.dll", "imaged.dll" }));
    EXPECT_EQ(machine.Machine().ReadFile(ImageFolder + "alpha.dll"), Fixture("x64/ALPHA.DLL"));
    EXPECT_EQ(DigestsBelow(machine.Machine().Path(HostFolder)), hostBefore);
    EXPECT_TRUE(log.Contains(QStringLiteral("DependencyScanner: complete. Scanned: 8 Copied: 5 Unresolved: 1")));
}

TEST(DependencyScanner, BrokenFilesAreReportedByNameAndTheScanGoesOn)
{
    ScanMachine machine;
    LogCapture log;
    const QByteArray tool = Fixture("x64/Tool.exe");
    QByteArray garbled = tool;
    // The four bytes at offset 60 of the DOS header give the position of the PE signature. The
    // signature takes 4 bytes and the file header 20, so the optional header starts 24 bytes
    // further on. Changing its first byte turns a magic of 0x20b into 0x27f.
    const auto peOffset = qFromLittleEndian<quint32>(garbled.constData() + 60);
    garbled[peOffset + 24] = 0x7f; // the optional-header magic
    // The first 300 bytes still hold the DOS header but end before the optional header does, so
    // Broken.dll fails on its length and Garbled.exe on its magic.
    const QStringList staged { machine.Stage("Broken.dll", tool.left(300)), machine.Stage("Garbled.exe", garbled),
                               machine.Stage("Helper.dll", Fixture("x64/Helper.DLL")) };
    QList<ErrorStatus> exceptions;
    const ScanResult result = DependencyScanner::scan(machine.Request(staged), exceptions);
    // Files that fail to parse count as scanned too.
    EXPECT_EQ(result.scanned, 3);
    // Parse failures come first, in staging order, then the two imports of Helper.dll. later.dll
    // is reported here because no delay-loading program met it earlier, unlike in the test above.
    ASSERT_EQ(exceptions.size(), 4);
    EXPECT_EQ(exceptions[0].code, ErrorStatus::PeParseFailed);
    EXPECT_EQ(exceptions[0].detail, QStringLiteral("Broken.dll"));
    EXPECT_EQ(exceptions[1].code, ErrorStatus::PeParseFailed);
    EXPECT_EQ(exceptions[1].detail, QStringLiteral("Garbled.exe"));
    EXPECT_EQ(exceptions[2].detail, QStringLiteral("missing.dll (required by Helper.dll)"));
    EXPECT_EQ(exceptions[3].detail, QStringLiteral("later.dll (required by Helper.dll)"));
    EXPECT_TRUE(log.Contains(
        QStringLiteral("PeParser: optional header beyond the file: \"C:\\\\mount\\\\Tool\\\\Broken.dll\"")));
    EXPECT_TRUE(log.Contains(QStringLiteral("PeParser: unknown optional-header magic:")));
    EXPECT_TRUE(log.Contains(QStringLiteral("DependencyScanner: failed to parse PE file:")));
}

// Import names are joined onto folders: one that is not a plain file name must reach
// nothing, though a file waits where each would lead.
TEST(DependencyScanner, HostileImportNamesReachNoFile)
{
    ScanMachine machine;
    LogCapture log;
    // Decoys where the names would lead from C:\Windows\System32: ..\..\evil.dll to C:\evil.dll,
    // ..\evil.dll to C:\Windows\evil.dll, and a/b.dll to a subfolder.
    machine.Machine().WriteFile(QStringLiteral("drives/C/evil.dll"), Fixture("x64/gamma.dll"));
    machine.Machine().WriteFile(HostFolder + "a/b.dll", Fixture("x64/gamma.dll"));
    machine.Machine().WriteFile(QStringLiteral("drives/C/Windows/evil.dll"), Fixture("x64/gamma.dll"));
    PeImageWriter writer;
    writer.AddImport("..\\..\\evil.dll");
    writer.AddImport("C:evil.dll");
    writer.AddImport("..\\evil.dll");
    writer.AddDelayImport("a/b.dll");
    writer.AddDelayImport("..");
    const QStringList staged { machine.Stage("Hostile.exe", writer.Build()) };
    // Covers the whole drive and not just the image folder, because a name with .. in it could
    // also place a copy elsewhere.
    const QMap<QString, QByteArray> before = DigestsBelow(machine.Machine().Path(QStringLiteral("drives/C")));
    QList<ErrorStatus> exceptions;
    const ScanResult result = DependencyScanner::scan(machine.Request(staged), exceptions);
    EXPECT_EQ(DigestsBelow(machine.Machine().Path(QStringLiteral("drives/C"))), before);
    EXPECT_EQ(result.copied, 0);
    // Ordinary imports are reported, in lower case, so C: becomes c:. The two delay-loaded names
    // are refused as well but are only logged, hence three errors against five refusals.
    EXPECT_EQ(result.unresolved, QStringList({ "..\\..\\evil.dll", "c:evil.dll", "..\\evil.dll" }));
    ASSERT_EQ(exceptions.size(), 3);
    for (const ErrorStatus& status : exceptions)
        EXPECT_EQ(status.code, ErrorStatus::PeDependencyUnresolved);
    EXPECT_EQ(log.Count(QStringLiteral("DependencyScanner: refusing import name:")), 5);
    EXPECT_TRUE(log.Contains(QStringLiteral("DependencyScanner: refusing import name: \"a/b.dll\"")));
    EXPECT_TRUE(log.Contains(QStringLiteral("DependencyScanner: refusing import name: \"..\"")));
}

TEST(DependencyScanner, AnApiSetTheBuildMachineLacksIsOnlyLogged)
{
    ScanMachine machine;
    LogCapture log;
    // Written after ScanMachine's own schema, so the fixture set now has no entry, and the other
    // set names a library that the build machine does not have.
    machine.Machine().WriteFile(QStringLiteral("apisets.json"), R"({"ext-ms-win-other-l1-1-0": "nothere.dll"})");
    PeImageWriter writer;
    writer.AddImport("ext-ms-win-fixture-set-l1-1-0.dll");
    writer.AddImport("ext-ms-win-other-l1-1-0.dll");
    writer.AddImport("api-ms-win-nowhere-l1-1-0.dll");
    QList<ErrorStatus> exceptions;
    const ScanResult result
        = DependencyScanner::scan(machine.Request({ machine.Stage("Sets.exe", writer.Build()) }), exceptions);
    EXPECT_TRUE(exceptions.isEmpty());
    EXPECT_TRUE(result.unresolved.isEmpty());
    EXPECT_EQ(result.copied, 0);
    // Three set names are imported but two messages are expected; none of the three may become an
    // error or an unresolved entry.
    EXPECT_EQ(log.Count(QStringLiteral("DependencyScanner: could not resolve API set:")), 2);
}
