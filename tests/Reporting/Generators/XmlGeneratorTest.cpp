/*
 * Generates signed XML reports and checks them from the outside, with xmllint, python3, openssl
 * and unzip run as separate processes. Builders assemble drives, operations and reports, the
 * generator turns them into bytes, XPath cuts fragments out of those, and the fragments are
 * compared with stored golden files. The signature is checked by rebuilding the signed text from
 * the delivered bytes. Two environment variables change what a run does: QM_WRITE_GOLDEN rewrites
 * the golden files before comparing, and QM_XML_CHILD makes one test write a report for its parent
 * process.
 */
#include "Reporting/Generators/XmlEntries.h"
#include "Reporting/Generators/XmlGenerator.h"
#include "Reporting/Generators/XmlSignature.h"

#include "XmlReportFixtures.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace Common::DataStructs;
using namespace Reporting::Generators;

namespace {

// A fixed zone keeps the written dates, and with them the golden files, independent of the
// machine's own zone.
const QTimeZone Utc = QTimeZone::utc();

// Key files are looked up in the build tree, not among the sources; the literals are joined at
// compile time, so QM_BINARY_DIR must be defined as a string.
QString SecretsDir()
{
    return QStringLiteral(QM_BINARY_DIR "/secrets");
}

// Points into the source tree, so rewritten golden files land where they are kept. An empty name
// gives the folder itself, which the first test uses to create it.
QString Fixture(const QString& name)
{
    return QStringLiteral(QM_SOURCE_DIR "/tests/Reporting/Generators/xml/") + name;
}

struct Run {
    // Stays -1 unless a process ended normally, so it cannot be mistaken for success.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end and collects both output streams. Input is optional, and arguments go
// to the program as a list without a shell, so paths and XPath expressions need no quoting.
Run Execute(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    process.waitForStarted();
    if (!input.isEmpty())
        process.write(input);
    // Signals end of input. The python3 script reads its standard input to the end and would
    // otherwise wait until the time limit below.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    // A crashed program has no meaningful exit code and is reported as -1.
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
             process.readAllStandardError() };
}

// The file lives as long as the caller's directory object. It is closed when the function returns,
// so another program can read the full content at once. A name with a subfolder needs that folder
// to exist already.
QString WriteTemp(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

// Evaluates an expression with xmllint instead of the project's own parser, so an error shared by
// writer and parser would not go unnoticed.
QByteArray XPath(const QByteArray& document, const QString& expression)
{
    QTemporaryDir dir;
    const auto run
        = Execute(QStringLiteral("xmllint"),
                  { QStringLiteral("--xpath"), expression, WriteTemp(dir, QStringLiteral("r.xml"), document) });
    // Records a failure but goes on and returns whatever was printed. xmllint also exits with an
    // error when an expression selects no node, which is why the tests ask for absence with
    // count().
    EXPECT_EQ(run.exitCode, 0) << expression.toStdString() << run.err.toStdString();
    // Removes the one line break that xmllint adds, and no more, so that white space inside a
    // fragment is still compared.
    return run.out.endsWith('\n') ? run.out.chopped(1) : run.out;
}

// What a verifier in another process does with the delivered bytes alone.
const char* CanonicalScript = R"(import re,sys
t=sys.stdin.buffer.read()
t=t[t.index(b'<report>'):t.rindex(b'</report>')+len(b'</report>')]
for name in (b'user_data', b'integrity', b'corvane_issue_report'):
    t=re.sub(rb'<'+name+rb'(\s[^>]*)?/>', b'', t)
    t=re.sub(rb'<'+name+rb'(\s[^>]*)?>.*?</'+name+rb'>', b'', t, flags=re.S)
t=re.sub(rb'<key(\s[^>]*)?/>', b'', t)
t=re.sub(rb'[ \t\n\v\f\r]', b'', t)
sys.stdout.buffer.write(t)
)";

// Cuts out the text between the tags by searching the bytes; 11 is the length of "<integrity>". If
// either tag is missing the result is empty, and verification then fails.
QByteArray Signature(const QByteArray& document)
{
    const auto start = document.indexOf("<integrity>");
    const auto end = document.indexOf("</integrity>");
    if (start < 0 || end < 0)
        return {};
    return document.mid(start + 11, end - start - 11);
}

// Verifies a delivered document with python3 and the openssl tool only.
bool OpensslVerifies(const QByteArray& document)
{
    QTemporaryDir dir;
    // The script keeps the report element, drops the parts that the signature does not cover and
    // strips all ASCII white space. Its output must match the signed text byte for byte.
    const auto canonical
        = Execute(QStringLiteral("python3"), { QStringLiteral("-c"), QString::fromLatin1(CanonicalScript) }, document);
    if (canonical.exitCode != 0)
        return false;
    const QString data = WriteTemp(dir, QStringLiteral("signed.txt"), canonical.out);
    const QString b64 = WriteTemp(dir, QStringLiteral("sig.b64"), Signature(document));
    const QString sig = dir.filePath(QStringLiteral("sig.bin"));
    // The -A option makes openssl accept Base64 written as one long line without breaks.
    if (Execute(QStringLiteral("openssl"), { "base64", "-d", "-A", "-in", b64, "-out", sig }).exitCode != 0)
        return false;
    // Padding and salt length have to be the ones used for signing: PSS with a salt as long as the
    // SHA-256 digest, 32 bytes. The tool gets the public key alone.
    const auto verify
        = Execute(QStringLiteral("openssl"),
                  { "dgst", "-sha256", "-sigopt", "rsa_padding_mode:pss", "-sigopt", "rsa_pss_saltlen:digest",
                    "-verify", SecretsDir() + "/public/ReportSigningKey.pem", "-signature", sig, data });
    return verify.exitCode == 0 && verify.out.contains("Verified OK");
}

// Tests that the document is well formed; no schema is given, so the choice of elements is left to
// the other checks.
bool XmllintAccepts(const QByteArray& document)
{
    QTemporaryDir dir;
    return Execute(QStringLiteral("xmllint"), { QStringLiteral("--noout"), WriteTemp(dir, "r.xml", document) }).exitCode
        == 0;
}

// Two attributes with all columns filled and five self-test entries, alternating by index: 0, 2
// and 4 are extended, 1 and 3 short, at 1000 to 1004 hours.
Smart AtaSmart()
{
    Smart smart;
    smart.OverallHealth = "PASSED";
    SmartAttribute reallocated("5", "Reallocated_Sector_Ct", "12");
    reallocated.Flag = "PO--CK";
    reallocated.Value = "100";
    reallocated.Worst = "100";
    reallocated.Threshold = "10";
    reallocated.Type = "Pre-fail";
    reallocated.Updated = "Always";
    SmartAttribute hours("9", "Power_On_Hours", "1234");
    hours.Flag = "-O--CK";
    hours.Value = "98";
    hours.Worst = "98";
    hours.Threshold = "0";
    hours.Type = "Old_age";
    hours.Updated = "Always";
    smart.SmartAttributes = { reallocated, hours };
    for (int i = 0; i < 5; ++i) {
        SelfTestLogEntry entry;
        entry.Name = i % 2 ? "Short offline" : "Extended offline";
        entry.Result = "Completed without error";
        entry.RemainingPercent = 0;
        entry.LifeTimeHours = 1000 + static_cast<std::uint64_t>(i);
        smart.SelfTestLogs.push_back(entry);
    }
    return smart;
}

// The fullest of the drives, with SMART data from before and after. Its numbers fit together: 1000
// sectors of 512 bytes are 512000 bytes, and the HPA and DCO limits of 1100 and 1200 lie above the
// visible sectors.
StorageDevice AtaHdd()
{
    StorageDevice d;
    d.UUID = "ATA-HDD-UUID";
    d.EntityId = 11;
    d.CommandSet = 1;
    d.Transport = 2;
    // Holds characters that XML has to escape, so each report on this drive tests the escaping
    // too.
    d.Model = "HDD Model <1> & \"quoted\"";
    d.Manufacturer = "Vendor";
    d.Serial = "ATA123";
    d.Firmware = "FW1";
    d.WWID = "5000c500a1b2c3d4";
    d.PhysicalSectorSize = 4096;
    d.LogicalSectorSize = 512;
    d.Sectors = 1000;
    d.SectorsHPA = 1100;
    d.SectorsDCO = 1200;
    d.Size = 512000;
    d.SupportsSecureErase = true;
    d.SupportsEnhancedSecureErase = true;
    d.PreWipeSmartData = AtaSmart();
    d.PostWipeSmartData = AtaSmart();
    // Differs from the 12 in the earlier snapshot, so a report that mixed up the two would no
    // longer match.
    d.PostWipeSmartData.SmartAttributes[0].RawValue = "13";
    d.SupportedSelfTestsAndTimes = { KeyValueEntry("Short", "2", ""), KeyValueEntry("Extended", "120", "") };
    d.EstimatedLifeRemaining = 575;
    d.EstimatedLifeRemainingReason = "Power on hours";
    return d;
}

// SMART data exists for after the erasure only, the reverse of the SCSI drive below. The
// identifiers agree with each other: the OUI is the start of the EUI64, and the NGUID repeats the
// EUI64 twice.
StorageDevice NvmeSsd()
{
    StorageDevice d;
    d.UUID = "NVME-UUID";
    d.EntityId = 12;
    d.CommandSet = 3;
    d.Transport = 4;
    d.Model = "NVMe Model";
    d.Serial = "NV-456";
    d.OUI24 = "002538";
    d.EUI64 = "0025385b71b0a1b2";
    d.NamespaceNguid = "0025385b71b0a1b20025385b71b0a1b2";
    d.NamespaceId = 1;
    d.NamespaceCapacityBlocks = 2000;
    d.NamespacesSize = 1;
    d.PhysicalSectorSize = 512;
    d.LogicalSectorSize = 512;
    d.Sectors = 2000;
    d.Size = 1024000;
    d.SupportsNvmeFormatUserDataErase = true;
    d.SupportsNvmeFormatCryptoErase = true;
    d.PostWipeSmartData.OverallHealth = "PASSED";
    d.PostWipeSmartData.SmartAttributes = { SmartAttribute("1", "Critical Warning", "0x00") };
    SelfTestLogEntry entry;
    entry.Name = "Short";
    entry.Result = "Completed without error";
    entry.LifeTimeHours = 77;
    entry.NvmeNamespaceId = 1;
    d.PostWipeSmartData.SelfTestLogs = { entry };
    return d;
}

StorageDevice ScsiDrive()
{
    StorageDevice d;
    d.UUID = "SCSI-UUID";
    d.EntityId = 13;
    d.CommandSet = 2;
    d.Transport = 1;
    d.Model = "SAS Model";
    d.Serial = "SAS-789";
    d.PhysicalSectorSize = 512;
    d.LogicalSectorSize = 512;
    d.Sectors = 4000;
    d.Size = 2048000;
    d.SupportsScsiFormatUnit = true;
    d.SupportsSanitizeDeviceOverwrite = true;
    // A health result without any attributes, and no later snapshot, so the report has to manage
    // with half of the data.
    d.PreWipeSmartData.OverallHealth = "FAILED!";
    return d;
}

// Starts from the ATA drive and replaces its identity, because operations find their drive by
// UUID. SMART data and self-test times are emptied to leave the encryption features as the
// difference; the HPA and DCO sector limits are inherited.
StorageDevice OpaliteDrive()
{
    StorageDevice d = AtaHdd();
    d.UUID = "OPALITE-UUID";
    d.EntityId = 14;
    d.Serial = "OPL-1";
    d.PreWipeSmartData = {};
    d.PostWipeSmartData = {};
    d.SupportedSelfTestsAndTimes.clear();
    d.SelfEncryptingDrive = true;
    d.SupportsTcgFeatures = true;
    d.TcgVersion = 4;
    d.TcgLockingEnabled = true;
    d.SupportsTcgCryptoErase = true;
    d.EstimatedLifeRemaining = -1;
    return d;
}

// One step of an operation, lasting 90 seconds whatever its type. The pattern is filled in for
// Overwrite alone and stays empty for the others.
ActionDetails Step(ActionType type, std::uint32_t state, std::uint64_t sectors, ErrorCode error = ErrorCode::Success)
{
    ActionDetails step;
    step.ActionType = static_cast<std::uint32_t>(type);
    step.State = state;
    step.Error = error;
    step.SectorsProcessed = sectors;
    step.Pattern = type == ActionType::Overwrite ? "0x00" : "";
    step.ReadErrors = 1;
    step.WriteErrors = 2;
    // 100-ns ticks: 2025-01-01T00:00:00Z plus 90 s.
    step.StartTime = 1735689600LL * 10'000'000;
    // The 90 is added before multiplying and therefore counts seconds, 900,000,000 ticks in all.
    // The LL suffix keeps the product in 64 bits, as it is far beyond 32.
    step.EndTime = (1735689600LL + 90) * 10'000'000;
    return step;
}

// A successful erasure of the given drive, linked to it by UUID. Several figures are read from the
// drive at the time of the call, so the drive has to be complete before it is passed in.
std::shared_ptr<Operation> Erasure(const StorageDevice& device)
{
    auto operation = std::make_shared<Operation>();
    operation->Type = 1;
    operation->Result = 2;
    operation->StartTime = "2025-01-01T00:00:00Z";
    operation->EndTime = "2025-01-01T01:30:00Z";
    auto wipe = std::make_shared<WipeOperation>();
    wipe->StorageDeviceUUID = device.UUID;
    wipe->PatternName = "NIST 800-88";
    wipe->NistWipeLevel = 2;
    wipe->OverwritePasses = 2;
    wipe->EnhancedSecureErasePasses = 1;
    wipe->SectorsOverwritten = device.Sectors;
    wipe->ReadErrors = 1;
    wipe->WriteErrors = 2;
    // Found and removed take the same flag, so an area that the drive reports also counts as
    // removed.
    wipe->HPAFound = device.HpaCurrently;
    wipe->HPARemoved = device.HpaCurrently;
    wipe->DCOFound = device.DcoCurrently;
    wipe->DCORemoved = device.DcoCurrently;
    operation->WipeOperation = wipe;
    // Four steps of different type and state. The verification covers half of the drive, 500 of
    // 1000 sectors for the ATA drive, so its figure differs from that of the overwrite.
    operation->Steps
        = { Step(ActionType::OverwritePreFirmware, 2, 10), Step(ActionType::FirmwareErase, 3, 0),
            Step(ActionType::Overwrite, 2, device.Sectors), Step(ActionType::FullVerify, 10, device.Sectors / 2) };
    OperationException finding(502);
    finding.Type = 1;
    finding.Message = "Drive is an SSD";
    operation->Exceptions = { finding };
    return operation;
}

// One drive, one job, one operation. The UUID is given in capitals on purpose of comparison: the
// document writes it in small letters.
Report ReportOf(const StorageDevice& device, std::shared_ptr<Operation> operation)
{
    Report report;
    report.Uuid = "ABCDEF01-2345-6789-ABCD-EF0123456789";
    report.ProductName = "Corvane Quillmere - Ledgemoor Edition";
    report.ProductVersion = "1.0.0.0";
    report.Hardware.StorageDevices = { device };
    // Else the enrolment query time is the time of writing.
    report.Hardware.Computer.MDMTimestamp = "2025-01-01T00:00:00Z";
    auto job = std::make_shared<Job>();
    job->Operations = { std::move(operation) };
    report.Jobs = { job };
    return report;
}

// The false stands for the clock source written as "bios"; a test below passes true and finds
// "mc".
QByteArray Generate(const Report& report)
{
    return QByteArray::fromStdString(XmlGenerator(false, Utc).ToXml(report));
}

// A missing file reads as empty, so the comparison fails and prints the generated fragment.
QByteArray ReadFixture(const QString& name)
{
    QFile file(Fixture(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Entries ids and device numbers are process-wide; a fragment is compared without them.
QByteArray WithoutIds(QByteArray text)
{
    // Replaces the digits in entries such as name="id" with N, so 17 and 23 compare as equal. The
    // raw string needs its own delimiter because the pattern itself contains a closing bracket
    // followed by a quote.
    static const QRegularExpression ids(QStringLiteral(R"re((name="(erasure_id|id|target_id)" type="uint">)\d+<)re"));
    // The architecture is the build machine's.
    return QString::fromUtf8(text)
        .replace(ids, QStringLiteral("\\1N<"))
        .replace(QStringLiteral(">") + QSysInfo::currentCpuArchitecture() + QStringLiteral("<"),
                 QStringLiteral(">ARCH<"))
        .toUtf8();
}

} // namespace

// Sends four kinds of drive through the same erasure and compares two fragments of each report,
// the erasure and the hardware part.
TEST(XmlGeneratorTest, ErasureReportsMatchTheirGoldenFragments)
{
    StorageDevice hdd = AtaHdd();
    // Both flags must be set before Erasure is called below, as it copies them into the operation.
    hdd.HpaCurrently = true;
    hdd.DcoCurrently = true;
    const std::pair<const char*, StorageDevice> drives[]
        = { { "ata-hdd", hdd }, { "nvme", NvmeSsd() }, { "scsi", ScsiDrive() }, { "opalite", OpaliteDrive() } };
    for (const auto& [name, device] : drives) {
        SCOPED_TRACE(name);
        const QByteArray xml = Generate(ReportOf(device, Erasure(device)));
        // Stops here on a malformed document, because every XPath call after it would fail as
        // well.
        ASSERT_TRUE(XmllintAccepts(xml)) << xml.toStdString();
        EXPECT_TRUE(OpensslVerifies(xml));
        const QByteArray erasure = WithoutIds(XPath(xml, QStringLiteral("//entries[@name='erasures']")));
        const QByteArray disks
            = WithoutIds(XPath(xml, QStringLiteral("/root/report/corvane_data/corvane_hardware_report")));
        const QString base = QString::fromLatin1(name);
        // In this mode the files are written first and read back below, so the comparison holds by
        // construction; the changed files themselves show what is different.
        if (qEnvironmentVariableIsSet("QM_WRITE_GOLDEN")) {
            QDir().mkpath(Fixture({}));
            QFile e(Fixture(base + "-erasure.xml"));
            e.open(QIODevice::WriteOnly);
            e.write(erasure);
            // Both files are closed at the end of this block, before ReadFixture opens them again.
            QFile h(Fixture(base + "-hardware.xml"));
            h.open(QIODevice::WriteOnly);
            h.write(disks);
        }
        EXPECT_EQ(erasure.toStdString(), ReadFixture(base + "-erasure.xml").toStdString());
        EXPECT_EQ(disks.toStdString(), ReadFixture(base + "-hardware.xml").toStdString());
    }
}

// Covers a failed verification, which is written into the same "erasures" element as an erasure.
TEST(XmlGeneratorTest, VerificationMatchesItsGoldenFragment)
{
    const StorageDevice device = ScsiDrive();
    auto operation = std::make_shared<Operation>();
    operation->Type = 2;
    operation->Result = 5;
    operation->StartTime = "2025-03-04T05:06:07Z";
    operation->EndTime = "2025-03-04T06:06:07Z";
    operation->VerifyOperation = std::make_shared<VerifyOperation>();
    auto& verify = *operation->VerifyOperation;
    verify.StorageDeviceUUID = device.UUID;
    verify.Method = "Full Verification";
    verify.TotalSectors = device.Sectors;
    // The 4000 sectors of the drive less 8 skipped at each end.
    verify.SectorsVerified = 3984;
    verify.ReadErrors = 2;
    verify.SectorsSkippedAtBeginning = 8;
    verify.SectorsSkippedAtEnd = 8;
    operation->Steps = { Step(ActionType::FullVerify, 10, 3984), Step(ActionType::PartialVerify, 11, 400) };
    OperationException failure(17);
    failure.Type = 3;
    failure.Message = "Verification found data that was not erased";
    // Four sectors are attached to the finding, unlike in the erasure's exception, which has no
    // count.
    failure.Sectors = 4;
    operation->Exceptions = { failure };
    const QByteArray xml = Generate(ReportOf(device, operation));
    ASSERT_TRUE(XmllintAccepts(xml));
    EXPECT_TRUE(OpensslVerifies(xml));
    EXPECT_EQ(XPath(xml, "string(//product_name/@id)"), "36");
    const QByteArray fragment = WithoutIds(XPath(xml, QStringLiteral("//entries[@name='erasures']")));
    if (qEnvironmentVariableIsSet("QM_WRITE_GOLDEN")) {
        QFile file(Fixture(QStringLiteral("verification-erasures.xml")));
        file.open(QIODevice::WriteOnly);
        file.write(fragment);
    }
    EXPECT_EQ(fragment.toStdString(), ReadFixture(QStringLiteral("verification-erasures.xml")).toStdString());
}

// Checks the outer layout and the description block, then the same for a report with just a
// hardware test and for one with no job.
TEST(XmlGeneratorTest, FrameAndDescription)
{
    const StorageDevice device = AtaHdd();
    const QByteArray xml = Generate(ReportOf(device, Erasure(device)));
    // Fixes the declaration and the indentation down to the byte, one space more for each level.
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\"?>\n<root>\n <report>\n  <corvane_data>\n"));
    EXPECT_EQ(XPath(xml, "string(//document_id)"), "abcdef01-2345-6789-abcd-ef0123456789");
    EXPECT_EQ(XPath(xml, "//product_name"),
              "<product_name id=\"36\" name=\"Corvane Quillmere - Ledgemoor Edition\">Corvane Quillmere - Ledgemoor "
              "Edition</product_name>");
    // The date comes from the start of the operation, in UTC, with the offset written as +0000.
    EXPECT_EQ(XPath(xml, "string(//log_entry/date)"), "2025-01-01T00:00:00+0000");
    EXPECT_EQ(XPath(xml, "string(//clock_source)"), "bios");
    // The key element is in the document although the signed text leaves it out.
    EXPECT_EQ(XPath(xml, "//key"), "<key identifier=\"1150\"/>");
    EXPECT_EQ(XPath(xml, "name(/root/report/*[2])"), "user_data");
    EXPECT_EQ(XPath(xml, "//user_data"), "<user_data>\n   <entries name=\"fields\"/>\n  </user_data>");
    EXPECT_EQ(XPath(xml, "count(//corvane_reimage_report)"), "0");
    const QByteArray log = XPath(xml, "//log_entry/*");
    EXPECT_TRUE(log.startsWith("<author>")) << log.toStdString();

    // Only a hardware test: product 1, no erasures, no date from a missing operation.
    auto test = std::make_shared<Operation>();
    // A hardware test with no results. It changes the product number from 36 to 1, and the
    // "erasures" element is still written, though empty.
    test->Type = 4;
    test->StartTime = "2025-02-02T10:00:00Z";
    test->HardwareTestOperation = std::make_shared<HardwareTestOperation>();
    const QByteArray tests = QByteArray::fromStdString(XmlGenerator(true, Utc).ToXml(ReportOf(device, test)));
    EXPECT_EQ(XPath(tests, "string(//product_name/@id)"), "1");
    EXPECT_EQ(XPath(tests, "//entries[@name='erasures']"), "<entries name=\"erasures\"/>");
    EXPECT_EQ(XPath(tests, "string(//clock_source)"), "mc");

    Report empty = ReportOf(device, nullptr);
    // ReportOf has put a null operation into the job; clearing the jobs removes it before the
    // generator can meet it.
    empty.Jobs.clear();
    const QByteArray none = Generate(empty);
    EXPECT_EQ(XPath(none, "//log_entry/date"), "<date/>");
    // A report without operations has an empty date but is still signed.
    EXPECT_TRUE(OpensslVerifies(none));
}

// Shows that the signature holds for the delivered bytes, that it fails after small changes, and
// that the text rebuilt by the script equals the one the generator signs.
TEST(XmlGeneratorTest, SignatureCoversTheReportAndShowsAnyChange)
{
    StorageDevice device = AtaHdd();
    // Combines characters that must be escaped with two- and three-byte UTF-8, since the signed
    // text is compared as bytes. The final "-42" is what gets altered below.
    device.Serial = "S&<>\"'-Müller-日本-42";
    const Report report = ReportOf(device, Erasure(device));
    const QByteArray first = Generate(report);
    const QByteArray second = Generate(report);
    ASSERT_TRUE(XmllintAccepts(first));
    EXPECT_TRUE(OpensslVerifies(first));
    EXPECT_TRUE(OpensslVerifies(second));
    // PSS draws a random salt, so signing again gives another value; two different signatures can
    // both be valid, and a stored one could not serve as a golden value.
    EXPECT_NE(Signature(first), Signature(second));
    EXPECT_FALSE(Signature(first).isEmpty());

    // Parsing the delivered document and deriving the signed text from the result tests that
    // writing and reading back lose nothing that matters to the signature.
    const XmlElement root = XmlElement::Parse(first);
    const QByteArray signedText = SignedText(root);
    // The verifier's text, rebuilt from the bytes alone, is the text that was signed.
    const auto rebuilt
        = Execute(QStringLiteral("python3"), { QStringLiteral("-c"), QString::fromLatin1(CanonicalScript) }, first);
    EXPECT_EQ(rebuilt.out.toStdString(), signedText.toStdString());
    EXPECT_TRUE(signedText.startsWith("<report>"));
    // White space is gone entirely, even inside values: "NIST 800-88 Clear" is signed as
    // "NIST800-88Clear".
    for (const char* absent : { " ", "\n", "\t", "user_data", "integrity", "<key" })
        EXPECT_FALSE(signedText.contains(absent)) << absent;

    // One change each to the drive's serial, a result and the erasure level. The angle brackets
    // tie the first two to the end or the whole of a value.
    const std::pair<const char*, const char*> tampers[]
        = { { "-42<", "-43<" }, { ">Successful<", ">Successfu1<" }, { "NIST 800-88 Clear", "NIST 800-88 Purge" } };
    for (const auto& [from, to] : tampers) {
        SCOPED_TRACE(from);
        QByteArray changed = first;
        // A text that is not in the document would leave it unchanged and still verifying; this
        // check names that cause directly.
        ASSERT_TRUE(changed.contains(from));
        changed.replace(from, to);
        EXPECT_FALSE(OpensslVerifies(changed));
    }
    // Attribute order is part of the written form, and so of the signed text.
    EXPECT_TRUE(first.contains("<entry name=\"serial\" type=\"string\">"));
}

// Runs in two roles, told apart by QM_XML_CHILD: the child writes a report to the path in that
// variable, the parent starts it twice and verifies both files.
TEST(XmlGeneratorTest, ReportsOfAnotherProcessVerify)
{
    // A second run of this test program writes a report; this process checks it.
    if (qEnvironmentVariableIsSet("QM_XML_CHILD")) {
        const StorageDevice device = ScsiDrive();
        QFile out(qEnvironmentVariable("QM_XML_CHILD"));
        out.open(QIODevice::WriteOnly);
        out.write(Generate(ReportOf(device, Erasure(device))));
        // Ends the child's part here; going on would make it start children of its own.
        return;
    }
    QTemporaryDir dir;
    for (int i = 0; i < 2; ++i) {
        const QString path = dir.filePath(QStringLiteral("child%1.xml").arg(i));
        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        // Added to a copy of the current environment, so the child still finds its libraries and
        // tools and the parent itself is not changed.
        env.insert(QStringLiteral("QM_XML_CHILD"), path);
        child.setProcessEnvironment(env);
        // The filter repeats this test's name. If the test is renamed the text must follow, or the
        // child runs nothing, no file appears and opening it below fails.
        child.start(QCoreApplication::applicationFilePath(),
                    { QStringLiteral("--gtest_filter=XmlGeneratorTest.ReportsOfAnotherProcessVerify") });
        ASSERT_TRUE(child.waitForFinished(120000));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(OpensslVerifies(file.readAll()));
    }
}

// Builds an issue report around a small zip file, checks the document, then takes the embedded
// data apart with openssl down to the original archive.
TEST(XmlGeneratorTest, IssueReportSealsItsBundle)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("bundle"));
    // Has to come before the file is written, as opening a file does not create its folder.
    QDir().mkpath(folder);
    WriteTemp(dir, QStringLiteral("bundle/debug.txt"), "log line\n");
    const QString zipPath = dir.filePath(QStringLiteral("bundle.zip"));
    ASSERT_EQ(Execute(QStringLiteral("python3"),
                      { "-c",
                        "import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                        "z.write(sys.argv[2],'debug.txt'); z.close()",
                        zipPath, folder + "/debug.txt" })
                  .exitCode,
              0);

    Report report;
    report.Uuid = "11111111-2222-3333-4444-555555555555";
    report.ProductName = "Corvane Quillmere - Ledgemoor Edition";
    const XmlGenerator generator(false, Utc);
    // With an empty comment the document gets a default one, which names the product without its
    // edition.
    const auto file = generator.ToIssueReportXml(report, zipPath.toStdString(), {});
    const QByteArray xml = QByteArray::fromStdString(file.content);
    ASSERT_TRUE(XmllintAccepts(xml)) << file.content;
    EXPECT_EQ(file.extension, QStringLiteral("xml"));
    EXPECT_TRUE(OpensslVerifies(xml));
    EXPECT_EQ(XPath(xml, "string(//entry[@name='comment'])"), "Issue Report for Corvane Quillmere");
    EXPECT_EQ(XPath(xml, "count(//user_data)"), "0");
    EXPECT_EQ(XPath(xml, "string(//product_name/@id)"), "36");

    // Split from the end: signature (SHA-512 PSS, key-sized), wrapped key, IV, cipher text.
    const QByteArray sealed = QByteArray::fromBase64(XPath(xml, "string(//entry[@name='binary-data'])"));
    const QString secrets = SecretsDir();
    // Returns the key size in bytes despite its name: "2048 bit" in the openssl output gives 256.
    // If the text is not found the result is 0, which the checks below turn into a failure.
    const auto keyBits = [](const QString& pem) {
        const auto run = Execute(QStringLiteral("openssl"), { "pkey", "-in", pem, "-noout", "-text" });
        const auto bits = QRegularExpression(QStringLiteral("(\\d+) bit")).match(QString::fromUtf8(run.out));
        return bits.captured(1).toInt() / 8;
    };
    const int signatureSize = keyBits(secrets + "/IssueReportSigningKey.pem");
    const int wrappedSize = keyBits(secrets + "/IssueReportEncryptionKey.pem");
    ASSERT_GT(signatureSize, 0);
    ASSERT_GT(wrappedSize, 0);
    // Strictly greater, so at least one byte of cipher text is left once signature, wrapped key
    // and the 16-byte IV are taken off.
    ASSERT_GT(sealed.size(), signatureSize + wrappedSize + 16);
    const QByteArray signature = sealed.right(signatureSize);
    // With two 2048-bit keys the last 256 bytes are the signature, the 256 before them the wrapped
    // key, the 16 before those the IV, and all the rest is cipher text.
    const QByteArray wrapped = sealed.mid(sealed.size() - signatureSize - wrappedSize, wrappedSize);
    const QByteArray iv = sealed.mid(sealed.size() - signatureSize - wrappedSize - 16, 16);
    const QByteArray cipher = sealed.left(sealed.size() - signatureSize - wrappedSize - 16);

    // The signature covers everything that precedes it, in the stored order; joining the parts
    // differently would not verify.
    const QString message = WriteTemp(dir, "message.bin", cipher + iv + wrapped);
    const QString sig = WriteTemp(dir, "sig.bin", signature);
    const QString signingPublic = dir.filePath("signing.pub");
    // The secrets folder is read for the private key here, and the verification needs a public
    // one, so it is derived first.
    ASSERT_EQ(
        Execute("openssl", { "pkey", "-in", secrets + "/IssueReportSigningKey.pem", "-pubout", "-out", signingPublic })
            .exitCode,
        0);
    // This signature uses SHA-512 and its own key, unlike the SHA-256 signature of the report
    // around it.
    const auto verified = Execute("openssl",
                                  { "dgst", "-sha512", "-sigopt", "rsa_padding_mode:pss", "-sigopt",
                                    "rsa_pss_saltlen:digest", "-verify", signingPublic, "-signature", sig, message });
    EXPECT_TRUE(verified.out.contains("Verified OK")) << verified.err.toStdString();

    const QString sessionKey = dir.filePath("session.key");
    // Recovers the session key with the private encryption key; the padding must be OAEP, as used
    // for wrapping.
    ASSERT_EQ(Execute("openssl",
                      { "pkeyutl", "-decrypt", "-inkey", secrets + "/IssueReportEncryptionKey.pem", "-pkeyopt",
                        "rsa_padding_mode:oaep", "-in", WriteTemp(dir, "wrapped.bin", wrapped), "-out", sessionKey })
                  .exitCode,
              0);
    QFile keyFile(sessionKey);
    keyFile.open(QIODevice::ReadOnly);
    const QByteArray key = keyFile.readAll();
    // The length that AES-256 requires; any other means the wrapped part was cut at the wrong
    // place or unwrapped wrongly.
    ASSERT_EQ(key.size(), 32);
    const QString unzipped = dir.filePath("unsealed.zip");
    // The enc command takes key and IV as hexadecimal text, hence toHex(). It also removes the CBC
    // padding, so the output is the plain archive.
    ASSERT_EQ(
        Execute("openssl",
                { "enc", "-d", "-aes-256-cbc", "-K", QString::fromLatin1(key.toHex()), "-iv",
                  QString::fromLatin1(iv.toHex()), "-in", WriteTemp(dir, "cipher.bin", cipher), "-out", unzipped })
            .exitCode,
        0);
    // The -t option reads all members and compares their checksums, which shows that the content
    // survived and not merely that decryption reported success.
    EXPECT_EQ(Execute("unzip", { "-t", unzipped }).exitCode, 0);

    // An unreadable bundle leaves the data empty and the document signed; a comment is kept.
    const auto missing = generator.ToIssueReportXml(report, dir.filePath("none.zip").toStdString(), "Disk 3 fails");
    const QByteArray missingXml = QByteArray::fromStdString(missing.content);
    // The entry remains as an empty element, so a reader still finds it in its place.
    EXPECT_EQ(XPath(missingXml, "//entry[@name='binary-data']"), "<entry name=\"binary-data\" type=\"binary\"/>");
    EXPECT_EQ(XPath(missingXml, "string(//entry[@name='comment'])"), "Disk 3 fails");
    EXPECT_TRUE(OpensslVerifies(missingXml));
}

// Fills in all the hardware and a set of diagnostics, then compares the order of the sections and
// afterwards each section with its own golden file.
TEST(XmlGeneratorTest, FullHardwareReportMatchesItsGoldenFragments)
{
    using namespace XmlReportFixtures;
    Report report;
    report.Uuid = "12345678-90AB-CDEF-1234-567890ABCDEF";
    report.ProductName = "Corvane Quillmere - Ledgemoor Edition";
    report.ProductVersion = "1.0.0.0";
    report.Hardware = FullHardware();
    // Details and notes are attached to different results, so both forms are written at least
    // once.
    TestResultInfo battery = Result(2001, 0);
    battery.Details = { { { "cycles", "120" }, { "health", "good" } } };
    TestResultInfo keyboard = Result(4001, 1);
    keyboard.Notes = { { "Keys", "F5 did not respond" } };
    auto tests = Diagnostics({ battery, keyboard, Result(3001, 3), UsbPorts() });
    auto job = std::make_shared<Job>();
    job->Operations = { tests };
    job->EntityInformation = { KeyValueEntry("asset", "A-1", "string") };
    job->Workflow = std::make_shared<Workflow>();
    job->Workflow->Id = 9;
    job->Workflow->Name = "Diagnose and report";
    job->Workflow->Version = "3";
    job->Workflow->Result = "Success";
    job->Workflow->StartTime = "2025-05-06T06:59:00Z";
    job->Workflow->EndTime = "2025-05-06T07:13:00Z";
    job->UserFields = { UserField() };
    job->UserFields[0].Name = "Technician";
    job->UserFields[0].Value = "Müller";
    report.Jobs = { job };

    const QByteArray xml = Generate(report);
    ASSERT_TRUE(XmllintAccepts(xml)) << xml.toStdString();
    EXPECT_TRUE(OpensslVerifies(xml));

    // Serves twice: as the expected order of the sections and as the source of the file names,
    // "bios" leading to full-bios.xml. A new section needs an entry here and a golden file.
    const char* order[] = { "system",
                            "bios",
                            "processors",
                            "motherboard",
                            "memory",
                            "tpm_devices",
                            "disks",
                            "optical_drives",
                            "network_interfaces",
                            "storage_controllers",
                            "video_cards",
                            "sound_cards",
                            "batteries",
                            "ports",
                            "usb_ports",
                            "displays",
                            "trackpads",
                            "keyboards",
                            "touchbars",
                            "usb_devices",
                            "webcameras",
                            "microphones",
                            "speakers",
                            "hardware_tests" };
    // Selecting attributes makes xmllint print them as name="..." pairs, which the regular
    // expression below reduces to the bare names.
    const QByteArray names
        = XPath(xml, QStringLiteral("/root/report/corvane_data/corvane_hardware_report/entries/@name"));
    QStringList written;
    for (const auto& match :
         QRegularExpression(QStringLiteral("name=\"([^\"]+)\"")).globalMatch(QString::fromUtf8(names))) {
        written << match.captured(1);
    }
    QStringList expected;
    for (const char* name : order)
        expected << QString::fromLatin1(name);
    // Compared as whole lists, so a missing, additional or misplaced section fails, even if each
    // fragment matches by itself.
    EXPECT_EQ(written, expected);

    for (const char* name : order) {
        SCOPED_TRACE(name);
        QByteArray fragment = XPath(
            xml, QStringLiteral("/root/report/corvane_data/corvane_hardware_report/entries[@name='%1']").arg(name));
        // Device numbers are process-wide; the architecture is the build machine's.
        if (QByteArray(name) == "disks")
            fragment = WithoutIds(fragment);
        // Applied to every fragment, since those other than "disks" do not pass through
        // WithoutIds, which does the same replacement.
        fragment.replace(">" + QSysInfo::currentCpuArchitecture().toUtf8() + "<", ">ARCH<");
        const QString file = QStringLiteral("full-%1.xml").arg(name);
        if (qEnvironmentVariableIsSet("QM_WRITE_GOLDEN")) {
            QFile out(Fixture(file));
            out.open(QIODevice::WriteOnly);
            out.write(fragment);
        }
        EXPECT_EQ(fragment.toStdString(), ReadFixture(file).toStdString());
    }
    // The field's name becomes the entry's name, and its value arrives with the umlaut intact.
    EXPECT_EQ(XPath(xml, "string(//user_data/entries[@name='fields']/entry[@name='Technician'])"), "Müller");
}

// Puts two re-imaging operations into one job and checks that the document describes the first.
TEST(XmlGeneratorTest, ReimagingReportCarriesTheEntryTheStartUpProgramExtends)
{
    // Makes a type 6 operation that takes 20 minutes and 5 seconds, expected below as "00:20:05";
    // image name and result are the parts that vary.
    const auto reimage = [](const std::string& image, std::int32_t result) {
        auto operation = std::make_shared<Operation>();
        operation->Type = 6;
        operation->Result = result;
        operation->StartTime = "2025-06-01T10:00:00Z";
        operation->EndTime = "2025-06-01T10:20:05Z";
        operation->ReimagingOperation = std::make_shared<ReimagingOperation>();
        operation->ReimagingOperation->ImageName = image;
        return operation;
    };
    Report report = ReportOf(AtaHdd(), reimage("Office image", 2));
    // Differs from the first in name and result and carries exceptions, so any trace of it in the
    // checked values would be noticed.
    auto failed = reimage("Second image", 4);
    OperationException failure(801);
    failure.Type = 3;
    failure.Message = "Image could not be written";
    OperationException note(12);
    note.Type = 1;
    failed->Exceptions = { note, failure };
    report.Jobs.front()->Operations.push_back(failed);
    const QByteArray xml = Generate(report);
    ASSERT_TRUE(XmllintAccepts(xml));
    EXPECT_TRUE(OpensslVerifies(xml));
    // Shared by the checks below, which append the entry they want; the image name is searched at
    // any depth, state and time directly under the element.
    const QString path = QStringLiteral("/root/report/corvane_data/corvane_reimage_report/"
                                        "entries[@name='reimages']/entries[@name='reimage']");
    // The first re-imaging operation only.
    EXPECT_EQ(XPath(xml, "count(" + path + ")"), "1");
    EXPECT_EQ(XPath(xml, "string(" + path + "//entry[@name='image_name'])"), "Office image");
    EXPECT_EQ(XPath(xml, "string(" + path + "/entry[@name='state'])"), "Successful");
    EXPECT_EQ(XPath(xml, "string(" + path + "/entry[@name='elapsed_time'])"), "00:20:05");
    // The re-imaging part has to be the last child of corvane_data.
    EXPECT_EQ(XPath(xml, "name(/root/report/corvane_data/*[last()])"), "corvane_reimage_report");
}
