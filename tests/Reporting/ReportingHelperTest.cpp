/*
 * Checks how a pattern with placeholders and a Report become text, how a generator turns that text
 * into a file name and a target device, and how finished report files are encrypted. Small
 * builders make a base report with known values, and each test changes one aspect of it before
 * calling ReportingHelper or a stub FileGenerator. The raw resolver and the sanitised file name
 * are tested apart, because the resolver keeps characters that a file name may not hold. The
 * encryption tests decrypt through a bash script around the openssl tool, so they need both on the
 * machine and share no code with the implementation.
 */
#include "Reporting/Generators/FileGenerator.h"
#include "Reporting/ReportingHelper.h"

#include "support/LogCapture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Common::DataStructs;
using Reporting::FileInfo;
using Reporting::ReportingHelper;

namespace {

// The last character of the UUID becomes the drive number, so "DEV-2" gives a path ending in
// PhysicalDrive2. The UUID must not be empty: size() - 1 would wrap around and substr would throw.
StorageDevice Drive(const std::string& uuid, const std::string& serial)
{
    StorageDevice drive;
    drive.UUID = uuid;
    drive.Serial = serial;
    drive.DevicePath = "\\\\.\\PhysicalDrive" + uuid.substr(uuid.size() - 1);
    return drive;
}

// The tests treat result 2 as success, while a 5 makes the overall status a failure. The device
// UUID links the operation to an entry of the hardware list, and it may name a drive that is not
// there.
std::shared_ptr<Operation> Erasure(const std::string& device, std::int32_t result = 2)
{
    auto operation = std::make_shared<Operation>();
    operation->Type = 1;
    operation->UUID = "OP-" + device;
    operation->Result = result;
    operation->WipeOperation = std::make_shared<WipeOperation>();
    operation->WipeOperation->StorageDeviceUUID = device;
    operation->WipeOperation->PatternName = "NIST 800-88 Clear";
    return operation;
}

std::shared_ptr<Job> JobWith(std::vector<std::shared_ptr<Operation>> operations, const std::string& uuid = "JOB-1")
{
    auto job = std::make_shared<Job>();
    job->UUID = uuid;
    job->Operations = std::move(operations);
    return job;
}

// The index is what the {userN} placeholders are tested against. It starts at 1 in these reports,
// so {user0} finds nothing.
UserField Field(std::int32_t index, const std::string& value)
{
    UserField field;
    field.Index = index;
    field.Name = "user" + std::to_string(index);
    field.Value = value;
    return field;
}

// A computer with two drives; by default one job erasing the second drive.
Report BaseReport()
{
    Report report;
    report.ProductName = "Corvane Quillmere - Ledgemoor Edition";
    report.ProductVersion = "1.0.0.0";
    report.Hardware.Computer.Serial = "ABC123";
    report.Hardware.Computer.Manufacturer = "Maker";
    // The erased drive is deliberately not the first in the list. Code that simply took the first
    // drive would yield FIRST-1 where the tests expect SECOND-2.
    report.Hardware.StorageDevices = { Drive("DEV-1", "FIRST-1"), Drive("DEV-2", "SECOND-2") };
    Nic a;
    a.MACAddress = "00:11:22:33:44:55";
    Nic b;
    b.MACAddress = "66:77:88:99:AA:BB";
    // An interface without an address stands last, so {macaddress} has to skip it and go back to b
    // rather than take the final entry.
    Nic none;
    report.Hardware.NICS = { a, b, none };
    auto job = JobWith({ Erasure("DEV-2") });
    job->UserFields = { Field(1, "Alice"), Field(2, "Bob") };
    report.Jobs = { job };
    return report;
}

// Two jobs on different drives, one with result 2 and one with result 5. No single drive stands
// for this report, so its default name falls back to the computer serial and its target is empty,
// and the one failure decides the overall status.
Report TwoDrives()
{
    Report report = BaseReport();
    report.Jobs = { JobWith({ Erasure("DEV-1") }, "JOB-A"), JobWith({ Erasure("DEV-2", 5) }, "JOB-B") };
    return report;
}

// The single operation has another type and no WipeOperation. Its result is still 2, which shows
// that {wipe-status} is Unavailable because nothing was erased, not because something failed.
Report Inventory()
{
    Report report = BaseReport();
    auto operation = std::make_shared<Operation>();
    operation->Type = 3;
    operation->Result = 2;
    report.Jobs = { JobWith({ operation }) };
    return report;
}

// Returns the resolver's text before any file-name clean-up, so slashes and colons from the report
// survive here.
QString Resolve(const Report& report, const char* pattern)
{
    return ReportingHelper::ResolveFileName(report, QString::fromUtf8(pattern));
}

// Each row owns its Report, but copies of a Report still share their jobs through shared pointers.
// A change to a job after the table is built would therefore show up in the rows too.
struct NameCase {
    const char* label;
    Report report;
    const char* pattern;
    const char* expected;
};

} // namespace

TEST(ReportingHelperTest, ResolvesPlaceholders)
{
    Report noSerial = BaseReport();
    noSerial.Hardware.Computer.Serial.clear();
    Report noMac = BaseReport();
    noMac.Hardware.NICS.clear();
    // A null member and a missing path must stay distinct: the first resolves to the text "null",
    // the second to "Unavailable".
    Report withNull = BaseReport();
    withNull.Jobs[0]->Operations[0]->VerifyOperation.reset();
    Report mixed = TwoDrives();
    // Built by a second call instead of copied from mixed, because a copy would share the same
    // Operation objects and setting the result to 2 would turn mixed into a success as well.
    Report allGood = TwoDrives();
    allGood.Jobs[1]->Operations[0]->Result = 2;
    Report noJobs = BaseReport();
    noJobs.Jobs.clear();

    // Three outcomes recur in the rows. A known placeholder gives its value, a well-formed but
    // unknown one gives "Unavailable", and text that is no placeholder, such as one with a blank
    // or without a closing brace, stays as written. In "{a{serial}}" the second brace starts a new
    // candidate, so "{a" and the last "}" remain as text around ABC123. A bad or zero count drops
    // only the count: "{serial:0}" becomes "{serial}", unresolved.
    const NameCase cases[] = {
        { "serial", BaseReport(), "report-{serial}", "report-ABC123" },
        { "no serial", noSerial, "report-{serial}", "report-Unavailable" },
        { "counts", BaseReport(), "{serial:3}-{serial}", "ABC-ABC123" },
        { "count above length", BaseReport(), "{serial:99}", "ABC123" },
        { "count 0 leaves the bare placeholder", BaseReport(), "{serial:0}", "{serial}" },
        { "count not a number", BaseReport(), "{serial:x}", "{serial}" },
        { "vendor", BaseReport(), "{vendor}", "Maker" },
        { "empty model", BaseReport(), "{model}", "Unavailable" },
        { "hd-serial of the only drive", BaseReport(), "{hd-serial}", "SECOND-2" },
        { "hd-serial with several drives", TwoDrives(), "{hd-serial}", "FIRST-1" },
        { "user2", BaseReport(), "{user2}", "Bob" },
        { "user1", BaseReport(), "{user1}", "Alice" },
        { "user0", BaseReport(), "{user0}", "Unavailable" },
        { "username", BaseReport(), "{username}", "Unavailable" },
        { "user3 beyond the fields", BaseReport(), "{user3}", "Unavailable" },
        { "pointer", BaseReport(), "{/Jobs/0/UUID}", "JOB-1" },
        { "relative path", BaseReport(), "{+Job/UUID}", "JOB-1" },
        { "job-uuid", BaseReport(), "{job-uuid}", "JOB-1" },
        { "operation-uuid", BaseReport(), "{operation-uuid}", "OP-DEV-2" },
        { "wipe-name", BaseReport(), "{wipe-name}", "NIST 800-88 Clear" },
        { "relative device path", BaseReport(), "{+Device/UUID}", "DEV-2" },
        { "object", BaseReport(), "{/Hardware}", "Unavailable" },
        { "array", BaseReport(), "{/Jobs}", "Unavailable" },
        { "missing path", BaseReport(), "{/Nothing/here}", "Unavailable" },
        { "JSON null", withNull, "{/Jobs/0/Operations/0/VerifyOperation}", "null" },
        { "number", BaseReport(), "{/Jobs/0/Operations/0/Result}", "2" },
        { "macaddress takes the last interface with one", BaseReport(), "{macaddress}", "66-77-88-99-AA-BB" },
        { "no macaddress", noMac, "{macaddress}", "Unavailable" },
        { "empty braces", BaseReport(), "a{}b", "aUnavailableb" },
        { "braces around a blank", BaseReport(), "{a b}", "{a b}" },
        { "unknown name", BaseReport(), "{nonsense}", "Unavailable" },
        { "wipe-status single drive", BaseReport(), "{wipe-status}", "SUCCESS" },
        { "erasure-status two drives", mixed, "{erasure-status}", "Unavailable" },
        { "wipe-status inventory", Inventory(), "{wipe-status}", "Unavailable" },
        { "overall-status one failure", mixed, "{overall-status}", "FAILURE" },
        { "overall-status all good", allGood, "{overall-status}", "SUCCESS" },
        { "overall-status without operations", noJobs, "{overall-status}", "SUCCESS" },
        { "product", BaseReport(), "{product}", "Corvane Quillmere - Ledgemoor Edition 1.0.0.0" },
        { "repeated", BaseReport(), "{serial}_{serial:2}_{serial}", "ABC123_AB_ABC123" },
        { "brace inside a candidate starts a new one", BaseReport(), "{a{serial}}", "{aABC123}" },
        { "unclosed", BaseReport(), "x{serial", "x{serial" },
        { "stray closing brace first", BaseReport(), "}{serial}{", "}ABC123{" },
        { "candidate cut by a blank, then one", BaseReport(), "{se rial}{serial}", "{se rial}ABC123" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Resolve(c.report, c.pattern), QString::fromUtf8(c.expected));
    }
}

// The template is cut to 4096 characters before placeholders are looked up, so a placeholder that
// crosses the limit loses its end and is not resolved.
TEST(ReportingHelperTest, LongTemplatesAreCutNotRecursedInto)
{
    const Report report = BaseReport();
    // Once enough to exhaust the stack of a backtracking matcher.
    const std::string huge = "{" + std::string(60000, 'a') + "}";
    // The cut removes the closing brace, so what is left is an unclosed candidate and comes back
    // as plain text.
    EXPECT_EQ(Resolve(report, huge.c_str()), QString::fromStdString(huge.substr(0, 4096)));

    // "{serial}" has 8 characters, so with 4088 before it the template is exactly 4096 long and
    // still resolves.
    const std::string fits = std::string(4096 - 8, 'x') + "{serial}";
    EXPECT_EQ(Resolve(report, fits.c_str()), QString::fromStdString(std::string(4096 - 8, 'x') + "ABC123"));
    // One more leading character makes 4097. Only the closing brace is lost, and the result ends
    // in the literal "{serial".
    const std::string over = std::string(4096 - 7, 'x') + "{serial}";
    EXPECT_EQ(Resolve(report, over.c_str()), QString::fromStdString(over.substr(0, 4096)));
}

TEST(ReportingHelperTest, ClockAndMachineValues)
{
    const Report report = BaseReport();
    // Each format belongs to the pattern with the same index below. AP switches Qt to the 12-hour
    // clock and adds an upper-case AM or PM.
    const QStringList formats { "yyyy.MM.dd", "hh.mm", "hh.mmAP" };
    const char* patterns[] = { "{date}", "{time24}", "{time}" };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(patterns[i]);
        // The clock is read on both sides of the call, because the minute or the day may change in
        // between. The value has to match one of the two readings.
        const QString before = QDateTime::currentDateTime().toString(formats[i]);
        const QString value = Resolve(report, patterns[i]);
        const QString after = QDateTime::currentDateTime().toString(formats[i]);
        EXPECT_TRUE(value == before || value == after) << value.toStdString();
    }
    EXPECT_TRUE(Resolve(report, "{time}").endsWith("AM") || Resolve(report, "{time}").endsWith("PM"));
    EXPECT_EQ(Resolve(report, "{hostname}"), QSysInfo::machineHostName());
}

TEST(ReportingHelperTest, DefaultNamesAndTarget)
{
    // Create is stubbed because only the name and target logic inherited from FileGenerator is
    // under test.
    struct Generator : Reporting::Generators::FileGenerator {
        FileInfo Create(const Report&) override { return {}; }
    } generator;

    // While no pattern is set, the kind of report chooses the name. One erased drive gives that
    // drive's serial and its device path, whereas an inventory or several drives give the computer
    // serial and no target.
    EXPECT_EQ(generator.GetFileName(BaseReport()), QStringLiteral("report-SECOND-2"));
    EXPECT_EQ(generator.GetTarget(BaseReport()), QStringLiteral("\\\\.\\PhysicalDrive2"));
    EXPECT_EQ(generator.GetFileName(Inventory()), QStringLiteral("report-ABC123"));
    EXPECT_EQ(generator.GetTarget(Inventory()), QString());
    EXPECT_EQ(generator.GetFileName(TwoDrives()), QStringLiteral("report-ABC123"));
    EXPECT_EQ(generator.GetTarget(TwoDrives()), QString());

    // One job without an operation is named like a drive report.
    Report selfTestJob = BaseReport();
    selfTestJob.Jobs[0]->Operations.clear();
    // With no operation to point at a drive, the first one in the hardware list supplies the
    // serial.
    EXPECT_EQ(generator.GetFileName(selfTestJob), QStringLiteral("report-FIRST-1"));
    Report noJobs = BaseReport();
    noJobs.Jobs.clear();
    EXPECT_EQ(generator.GetFileName(noJobs), QStringLiteral("report-FIRST-1"));

    // A drive that the hardware list does not hold gives no target.
    Report unlisted = BaseReport();
    unlisted.Jobs[0]->Operations[0]->WipeOperation->StorageDeviceUUID = "DEV-9";
    EXPECT_EQ(generator.GetTarget(unlisted), QString());
    // The name does not fall back to another drive's serial here, which would label the report
    // with a drive that was not erased.
    EXPECT_EQ(generator.GetFileName(unlisted), QStringLiteral("report-Unavailable"));

    // A pattern set by the caller replaces the default choice altogether.
    generator.pattern = QStringLiteral("{vendor}-{user1}");
    EXPECT_EQ(generator.GetFileName(BaseReport()), QStringLiteral("Maker-Alice"));
}

TEST(ReportingHelperTest, FileNamesAreOneSafePathElement)
{
    struct SanitizeCase {
        const char* label;
        std::string serial;
        std::string expected;
    };
    // "report-" takes 7 of the 180 bytes allowed, so 173 of these 300 characters remain.
    const std::string longSerial(300, 'S');
    // After "report-" and 172 ASCII bytes, a two-byte character spans bytes 180 and 181:
    // the cut may not split it.
    const std::string boundary = std::string(172, 'a') + "\xC3\xA9" + "tail";
    // Each refused character becomes one underscore. Dots inside the name are kept, so "../../x"
    // turns into ".._.._x", which can no longer climb out of a folder, while dots and blanks at
    // the end are removed. In the boundary case the name stops at 179 bytes: the two-byte
    // character would end at 181, so it is dropped whole along with the tail.
    const SanitizeCase cases[] = {
        { "parent path", "../../x", "report-.._.._x" },
        { "refused characters", "a\\b:c*d?e<f>g|h\"i", "report-a__b_c_d_e_f_g_h__i" },
        // Report values arrive with their JSON escapes as written: a backslash and a quote are
        // two characters each, a line break is a backslash and a letter.
        { "line breaks and tab", "one\r\ntwo\tthree", "report-one_r_ntwo_tthree" },
        { "trailing dots and blanks", "x. . ", "report-x" },
        { "too long", longSerial, "report-" + std::string(180 - 7, 'S') },
        { "not ASCII", "Müller-Γ", "report-Müller-Γ" },
        { "cut on a character boundary", boundary, "report-" + std::string(172, 'a') },
    };
    struct Generator : Reporting::Generators::FileGenerator {
        FileInfo Create(const Report&) override { return {}; }
    } generator;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Report report = BaseReport();
        // Entry 1 is DEV-2, the drive the base job erases, and so the one whose serial the default
        // name uses.
        report.Hardware.StorageDevices[1].Serial = c.serial;
        const QString name = generator.GetFileName(report);
        EXPECT_EQ(name.toStdString(), c.expected);
        // The limit counts UTF-8 bytes, not QString characters, which matters for names with
        // letters outside ASCII.
        EXPECT_LE(name.toUtf8().size(), 180);
        EXPECT_FALSE(name.contains('/') || name.contains('\\'));
    }

    // Control characters of the template itself.
    generator.pattern = QStringLiteral("a\tb\r\nc\x7f");
    // Characters typed into the pattern have not passed through JSON, so each control character is
    // a single one and leaves a single underscore, with no letter after it as in the report values
    // above.
    EXPECT_EQ(generator.GetFileName(BaseReport()), QStringLiteral("a_b__c_"));

    // A whole name made of dots, or nothing, becomes the plain default.
    generator.pattern = QStringLiteral("{user1}");
    const std::pair<const char*, const char*> empties[]
        = { { "..", "report" }, { ".", "report" }, { ". .", "report" }, { "", "Unavailable" }, { " ", "Unavailable" } };
    // Values of dots are trimmed away to nothing and give "report". An empty or blank value counts
    // as missing earlier, in the resolver, and so arrives as "Unavailable".
    for (const auto& [value, expected] : empties) {
        SCOPED_TRACE(value);
        Report report = BaseReport();
        report.Jobs[0]->UserFields[0].Value = value;
        EXPECT_EQ(generator.GetFileName(report), QString::fromUtf8(expected));
    }
    // The raw resolver keeps what the bootable report's text needs.
    Report raw = BaseReport();
    raw.Hardware.Computer.Serial = "a/b:c";
    EXPECT_EQ(Resolve(raw, "{serial}"), QStringLiteral("a/b:c"));
    // The sanitiser applies the same default when called directly, without a generator.
    EXPECT_EQ(ReportingHelper::SanitizeFileName(QStringLiteral("..")), QStringLiteral("report"));
}

// Negative means unknown. Exact numbers end at 999, and 1000 already gets the "more than" wording.
TEST(ReportingHelperTest, RemainingDaysText)
{
    const std::pair<int, const char*> cases[] = {
        { -1, "Unavailable" },
        { 0, "0 Day(s)" },
        { 999, "999 Day(s)" },
        { 1000, "More than 1,000 days" },
    };
    for (const auto& [days, text] : cases)
        EXPECT_EQ(ReportingHelper::RemainingDaysText(days), QString::fromUtf8(text)) << days;
}

TEST(FileInfoTest, DropsLeadingDotAndTrimsContent)
{
    // The arguments are target, content, file name, extension and file path, in that order. Four
    // of them are strings, so a swap would compile unnoticed; each gets its own value here.
    const FileInfo file(QStringLiteral("T"), "\n<x/>\n", QStringLiteral("n"), QStringLiteral(".pdf"),
                        QStringLiteral("p"));
    EXPECT_EQ(file.extension, QStringLiteral("pdf"));
    EXPECT_EQ(file.content, "<x/>");
    EXPECT_EQ(file.target, QStringLiteral("T"));
    EXPECT_EQ(file.fileName, QStringLiteral("n"));
    EXPECT_EQ(file.filePath, QStringLiteral("p"));
    EXPECT_FALSE(file.overwrite);
    // Vertical tab and form feed count as white space too. The blank between the letters stays,
    // since only the ends are trimmed.
    const FileInfo spaced({}, " \t\v\fa b\r\n", {}, QStringLiteral("json"), {});
    EXPECT_EQ(spaced.content, "a b");
    EXPECT_EQ(spaced.extension, QStringLiteral("json"));
}

// --- Encryption, checked with the openssl tool alone ----------------------------------------

namespace {

// Decrypts an encrypted report file with the openssl tool: Base64, a 16-byte IV, then
// AES-256-CBC under the SHA-256 of the password.
QByteArray OpensslDecrypt(const QString& encryptedPath, const QString& password, const QString& workDir)
{
    // The script stops at a failing command through set -e. It reads the Base64 as one unbroken
    // line, turns the first 16 bytes into the hex IV and takes the body from byte 17 on. printf %s
    // adds no newline, which would change the hash and thus the key. The raw string needs its own
    // delimiter because the script itself contains a closing parenthesis followed by a quote.
    const QString script = QStringLiteral(R"sh(set -e
cd "$WORK"
openssl base64 -d -A -in "$IN" -out raw
head -c 16 raw | od -An -tx1 | tr -d ' \n' > iv
tail -c +17 raw > body
key=$(printf %s "$PASSWORD" | openssl dgst -sha256 -r | cut -d' ' -f1)
openssl enc -d -aes-256-cbc -K "$key" -iv "$(cat iv)" -in body -out plain
cat plain
)sh");
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    // Paths and password travel as environment variables rather than as script text, so quotes,
    // blanks and dollar signs in them need no escaping. The script's working files have fixed
    // names in this folder, and each call overwrites those of the one before.
    env.insert(QStringLiteral("WORK"), workDir);
    env.insert(QStringLiteral("IN"), encryptedPath);
    env.insert(QStringLiteral("PASSWORD"), password);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("bash"), { QStringLiteral("-c"), script });
    process.waitForFinished(30000);
    // An ASSERT would not compile here, since it needs a function returning void. On failure the
    // test goes on with whatever output there is, and the caller's comparison fails as well.
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// A file that cannot be opened gives an empty array, the same as an empty file. Callers compare
// with content that is not empty, so either case fails there.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces whatever the path held. The ASSERT leaves only this helper, not the calling test. The
// file is closed when the function returns, so the bytes are written out before another process
// reads them.
void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A PDF-like file with every byte value, so no text handling can pass unnoticed.
QByteArray PreparedPdf()
{
    QByteArray bytes("%PDF-1.4\n");
    // The bytes are appended one at a time, so the zero bytes do not end the data. With 9 bytes
    // before and 7 after, the total is 1040, an exact multiple of the 16-byte AES block, which
    // makes the padding fill a whole extra block.
    for (int i = 0; i < 256 * 4; ++i)
        bytes.append(static_cast<char>(i % 256));
    bytes.append("\n%%EOF\n");
    return bytes;
}

// Has a blank, quotes, a dollar sign and a letter outside ASCII. The key is a hash of the bytes,
// so decryption succeeds only if both sides encode the text alike.
const QString Password = QStringLiteral("p4ss wörd 'x' $y");

} // namespace

// Covers both forms of a report: with an empty file path the content is encrypted in memory, and
// with a path the file is encrypted in place while the path stays valid.
TEST(ReportingHelperEncryptionTest, InMemoryAndFileDecryptWithOpenssl)
{
    QTemporaryDir dir;
    LogCapture log;

    FileInfo xml({}, "<report><v>Müller &amp; 1</v></report>", QStringLiteral("r"), QStringLiteral("xml"), {});
    // Copied beforehand, because encryption replaces the content in the same object.
    const std::string plainXml = xml.content;
    ASSERT_TRUE(ReportingHelper::EncryptFileInfo(Password.toStdString(), xml));
    EXPECT_EQ(xml.extension, QStringLiteral("xml.enc"));
    EXPECT_TRUE(xml.filePath.isEmpty());
    // The result is bare Base64 with no XML element around it; the script could not decode a
    // wrapped one.
    EXPECT_EQ(xml.content.find("<enc>"), std::string::npos);
    const QString xmlPath = dir.filePath(QStringLiteral("r.xml.enc"));
    Write(xmlPath, QByteArray::fromStdString(xml.content));
    EXPECT_EQ(OpensslDecrypt(xmlPath, Password, dir.path()), QByteArray::fromStdString(plainXml));

    const QString pdfPath = dir.filePath(QStringLiteral("prepared.pdf"));
    Write(pdfPath, PreparedPdf());
    FileInfo pdf({}, {}, QStringLiteral("r"), QStringLiteral("pdf"), pdfPath);
    ASSERT_TRUE(ReportingHelper::EncryptFileInfo(Password.toStdString(), pdf));
    EXPECT_EQ(pdf.extension, QStringLiteral("pdf.enc"));
    EXPECT_EQ(pdf.filePath, pdfPath);
    // Kept for the comparison with the second encryption, which overwrites this file.
    const QByteArray firstCipher = ReadAll(pdfPath);
    EXPECT_FALSE(firstCipher.contains("%PDF"));
    EXPECT_EQ(OpensslDecrypt(pdfPath, Password, dir.path()), PreparedPdf());
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList({ QStringLiteral("*prepared*") }, QDir::Files | QDir::Hidden),
              QStringList { QStringLiteral("prepared.pdf") });

    // Each encryption has its own IV.
    Write(pdfPath, PreparedPdf());
    // A fresh object is needed because the first one already carries the extension "pdf.enc". The
    // file was also reset to plain content, otherwise the cipher text would be encrypted again.
    FileInfo again({}, {}, QStringLiteral("r"), QStringLiteral("pdf"), pdfPath);
    ASSERT_TRUE(ReportingHelper::EncryptFileInfo(Password.toStdString(), again));
    // Password and content are the same as before, so the key is too, and only a new IV can make
    // the output differ.
    EXPECT_NE(ReadAll(pdfPath), firstCipher);
    EXPECT_EQ(OpensslDecrypt(pdfPath, Password, dir.path()), PreparedPdf());

    // The fragment is searched for as well, so a message that quotes just part of the password
    // also fails.
    for (const QString& message : log.Messages())
        EXPECT_FALSE(message.contains(Password) || message.contains(QStringLiteral("wörd"))) << message.toStdString();
}

// On failure the call returns false but still alters the object: the extension gets its suffix,
// and path and content are emptied. A caller that ignores the result is thus left with nothing
// unencrypted to store under an encrypted name.
TEST(ReportingHelperEncryptionTest, UnreadableFileLeavesNothingToSave)
{
    QTemporaryDir dir;
    LogCapture log;
    // One path does not exist, and the other exists but is a folder, so a mere check for existence
    // would let the second through.
    const QString paths[] = { dir.filePath(QStringLiteral("missing.pdf")), dir.path() };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        FileInfo pdf({}, {}, QStringLiteral("r"), QStringLiteral("pdf"), path);
        EXPECT_FALSE(ReportingHelper::EncryptFileInfo(Password.toStdString(), pdf));
        EXPECT_EQ(pdf.extension, QStringLiteral("pdf.enc"));
        EXPECT_TRUE(pdf.filePath.isEmpty());
        EXPECT_TRUE(pdf.content.empty());
    }
    // The failed attempt must not leave an empty file behind at the missing path.
    EXPECT_FALSE(QFile::exists(paths[0]));
    EXPECT_TRUE(log.Contains(QStringLiteral("not encrypted")));
    for (const QString& message : log.Messages())
        EXPECT_FALSE(message.contains(Password)) << message.toStdString();
}

// A read-only folder blocks creating, renaming and deleting entries, but not writing to a file
// already in it. The call must therefore report failure instead of falling back to overwriting the
// PDF directly.
TEST(ReportingHelperEncryptionTest, ReadOnlyFolderKeepsTheOriginal)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pdfPath = folder + QStringLiteral("/prepared.pdf");
    Write(pdfPath, PreparedPdf());

    // Permissions do not hold back the super-user; an immutable folder does.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    // False also when the tool is absent or the file system refuses the flag, since the exit code
    // is then not 0.
    const bool immutable = QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("+i"), folder }) == 0;
    QFile probe(folder + QStringLiteral("/probe"));
    // Tries a real write, because neither step above proves by itself that the folder is locked
    // for the current user.
    const bool writable = probe.open(QIODevice::WriteOnly);
    probe.close();
    QFile::remove(probe.fileName());
    // The immutable flag has to go first, as permissions cannot be changed while it is set.
    // Without this the temporary folder could not be deleted.
    if (writable) {
        if (immutable)
            QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("-i"), folder });
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        GTEST_SKIP() << "no way to make a folder read-only here";
    }

    LogCapture log;
    FileInfo pdf({}, {}, QStringLiteral("r"), QStringLiteral("pdf"), pdfPath);
    const bool encrypted = ReportingHelper::EncryptFileInfo(Password.toStdString(), pdf);
    // Hidden files are listed too, so a leftover temporary file with a leading dot is noticed.
    // This and the content are read before unlocking and checked afterwards, so the folder is
    // restored whatever the outcome.
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    const QByteArray original = ReadAll(pdfPath);

    if (immutable)
        QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("-i"), folder });
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_FALSE(encrypted);
    // The file on disk survives byte for byte, while the object no longer points to it.
    EXPECT_EQ(original, PreparedPdf());
    EXPECT_EQ(left, QStringList { QStringLiteral("prepared.pdf") });
    EXPECT_EQ(pdf.extension, QStringLiteral("pdf.enc"));
    EXPECT_TRUE(pdf.filePath.isEmpty());
    EXPECT_TRUE(pdf.content.empty());
    for (const QString& message : log.Messages())
        EXPECT_FALSE(message.contains(Password)) << message.toStdString();
}
