#include "startup/tasks/Reporter.h"

#include "startup/core/ReimagingInfo.h"
#include "startup/core/StartupOptionNames.h"
#include "startup/core/StartupOptions.h"

#include "Reporting/Generators/XmlGenerator.h"
#include "reimaging/Crypto/lib/AsymmetricKey.h"
#include "reimaging/Crypto/lib/CorvaneCryptoException.h"
#include "datastructs/Job.h"
#include "datastructs/Operation.h"
#include "datastructs/ReimagingOperation.h"
#include "datastructs/Report.h"

#include "support/LogCapture.h"
#include "support/SignedXmlCheck.h"
#include "support/StandInPortal.h"
#include "support/ToolRun.h"
#include "support/TrustedPortalTest.h"
#include "support/WaitUntil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace {

constexpr const char* User = "reporter";
constexpr const char* Password = "re-Port-7";
const QString Uuid = QStringLiteral("6F1C2B9E-4D3A-4C8B-9E2F-1A2B3C4D5E6F");
// Two public keys for two signers: this one checks the report as the eraser delivers it, the next
// one checks the log entry that the start-up program adds.
const QString EraserKey = QStringLiteral(QM_BINARY_DIR "/secrets/public/ReportSigningKey.pem");
const QString StartupKey = QStringLiteral(QM_BINARY_DIR "/secrets/public/StartupReportSigningKey.pem");
// The last group is the fraction of the second, one to three digits long because trailing zeros
// are dropped: 250 ms gives "25", 5 ms gives "005".
const QRegularExpression UploadName(QStringLiteral(R"(^temp_report_\d{4}-\d\d-\d\d-\d\d:\d\d:\d\d:\d{1,3}\.xml$)"));

// The default argument serves the tests that use the standard report; the edge cases pass their
// own spelling, since the UUID goes into the request path exactly as given.
QString ExportPath(const QString& uuid = Uuid)
{
    return QLatin1String(Reporter::ExportPath) + uuid;
}

// The eraser's signed report of a re-imaged machine, made by its own generator.
QByteArray EraserReport(const QString& uuid)
{
    using namespace Common::DataStructs;
    // One operation with an image name is enough for the generator to write the "dpk", "image" and
    // "state" groups that the tests look for.
    auto operation = std::make_shared<Operation>();
    operation->Type = 6;
    operation->Result = 2;
    operation->StartTime = "2025-06-01T10:00:00Z";
    operation->EndTime = "2025-06-01T10:20:05Z";
    operation->ReimagingOperation = std::make_shared<ReimagingOperation>();
    operation->ReimagingOperation->ImageName = "Office image";
    // The UUID given here is the one the portal is later asked for. The two blanks in the product
    // name fall in the Unicode categories Zs and Zl, which CanonicalScript strips, so a signer
    // that removed only ASCII blanks would fail the signature check.
    Report report;
    report.Uuid = uuid.toStdString();
    // Blanks beyond ASCII, which the start-up program's signed text leaves out and the
    // eraser's keeps.
    report.ProductName = "Corvane\u00a0Quillmere\u2028Ledgemoor";
    report.ProductVersion = "1.0.0.0";
    report.Hardware.Computer.MDMTimestamp = "2025-01-01T00:00:00Z";
    auto job = std::make_shared<Job>();
    job->Operations = { operation };
    report.Jobs = { job };
    return QByteArray::fromStdString(Reporting::Generators::XmlGenerator(false, QTimeZone::utc()).ToXml(report));
}

// Each value differs from the others so that a swapped field shows up in the uploaded XML. The
// edition code ends up as "coa_type" and the caption as "windows_edition".
ReimagingInfo Facts()
{
    ReimagingInfo info;
    info.digitalProductKey = QStringLiteral("ABCDE-FGHIJ-KLMNO-PQRST-UVWXY");
    info.productKeyId = QStringLiteral("3301234567890");
    info.windowsEditionCode = QStringLiteral("11P");
    info.imageName = QStringLiteral("Office image");
    info.windowsCaption = QStringLiteral("Microsoft Windows 11 Pro");
    info.windowsVersion = QStringLiteral("10.0.22631");
    return info;
}

// A Reporter without the minimum duration, which is the task base's and tested there.
class QuickReporter : public Reporter {
public:
    // The facts are passed as a pointer and have to outlive the task: the first test changes them
    // between two runs and expects the second upload to show the change.
    explicit QuickReporter(const ReimagingInfo* info)
        : Reporter(info)
    {
        m_minimumDuration = 0;
    }
};

// What one run produced. The finished signals are counted rather than flagged, so that a task
// which signals its end twice fails the comparison with 1.
struct Outcome {
    struct Error {
        QString primary;
        QString secondary;
        bool retriable;
        bool skippable;
        bool configurable;
    };
    // Filled in by TaskRunner::Run, not by a signal: true when start() came back within the time
    // limit. A cancelled run has this set with no finished and no error.
    bool returned = false;
    int finished = 0;
    std::vector<Error> errors;
};

// Runs the task on a thread of its own, as the application object does, and records its
// end signals there.
class TaskRunner {
public:
    explicit TaskRunner(Reporter& task)
        : m_task(task)
    {
        // From here on the task belongs to the worker thread, so queued calls to it are delivered
        // there. The move must happen while the task still belongs to the thread that constructs
        // the runner.
        task.moveToThread(&m_thread);
        // QThread emits started from the new thread, so the direct connection makes start() run
        // there and not on the test's thread.
        QObject::connect(
            &m_thread, &QThread::started, &task,
            [this] {
                m_task.start();
                m_returned = true;
            },
            Qt::DirectConnection);
        // Direct connections record a signal at the moment it is emitted. With queued ones, a
        // signal sent just before the thread quits could be lost.
        QObject::connect(
            &task, &IAction::finished, &task,
            [this] {
                ++m_outcome.finished;
            },
            Qt::DirectConnection);
        QObject::connect(
            &task, &IAction::error, &task,
            [this](const QString& primary, const QString& secondary, bool retriable, bool skippable,
                   bool configurable) {
                m_outcome.errors.push_back({ primary, secondary, retriable, skippable, configurable });
            },
            Qt::DirectConnection);
    }
    // Tests declare the runner after the task, so this runs first and the thread has ended before
    // the task is destroyed. It also covers a test that leaves early; on a thread that has already
    // finished, both calls do nothing.
    ~TaskRunner()
    {
        m_thread.quit();
        m_thread.wait();
    }

    // meanwhile runs on the test's thread while the task works.
    Outcome Run(const std::function<void()>& meanwhile = {})
    {
        // The record is cleared first, so one runner can be used for several runs. The task stays
        // attached to the same QThread object, which can be started again after it has finished.
        m_outcome = {};
        m_returned = false;
        m_thread.start();
        if (meanwhile)
            meanwhile();
        // m_returned is polled instead of waiting for a signal, because a cancelled task emits
        // neither finished nor error.
        const bool returned = WaitUntil(
            [this] {
                return m_returned.load();
            },
            std::chrono::seconds(120));
        // The thread has to be joined before m_outcome is copied. The vector and the counter have
        // no lock; the wait is what makes reading them from the test's thread valid.
        m_thread.quit();
        m_thread.wait();
        Outcome outcome = m_outcome;
        outcome.returned = returned;
        return outcome;
    }

private:
    Reporter& m_task;
    QThread m_thread;
    // Atomic because the worker thread sets it while the test's thread is polling it.
    std::atomic<bool> m_returned { false };
    Outcome m_outcome;
};

void LoadPortalOptions(Reporter& task, const QString& url, const QString& uuid, const QString& user,
                       const QString& password)
{
    StartupOptions options;
    options.setValue(QLatin1String(StartupOptionNames::CorvaneUrl), url);
    options.setValue(QLatin1String(StartupOptionNames::ReportUuid), uuid);
    options.setValue(QLatin1String(StartupOptionNames::CorvaneUsername), user);
    options.setValue(QLatin1String(StartupOptionNames::CorvanePassword), password);
    // Certificate checking is on for all tests that load portal options, so an https run succeeds
    // only if the portal's certificate has been made trusted for the test.
    options.setFlag(QLatin1String(StartupOptionNames::CorvaneValidateRemoteCertificate), true);
    task.loadOptions(options);
}

// Evaluates an expression on a document fed through standard input. A failing tool is reported but
// does not stop the test, so the caller still gets whatever was printed.
QByteArray XPath(const QByteArray& document, const QString& expression)
{
    const ToolRun run = ToolRun::Of(QStringLiteral("xmllint"),
                                    { QStringLiteral("--xpath"), expression, QStringLiteral("-") }, document);
    EXPECT_EQ(run.exitCode, 0) << expression.toStdString() << run.err.toStdString();
    // xmllint ends its result with a line break. Just one is cut off, so that a line break
    // belonging to the value itself remains.
    return run.out.endsWith('\n') ? run.out.chopped(1) : run.out;
}

// What the portal does with the uploaded bytes alone: rebuild the signed text and check
// the start-up program's signature with the openssl tool.
const char* CanonicalScript = R"(import re,sys,unicodedata
t=sys.stdin.buffer.read().decode('utf-8')
t=t[t.index('<report>'):t.rindex('</report>')+len('</report>')]
for name in ('user_data','corvane_issue_report'):
    t=re.sub(r'<'+name+r'(\s[^>]*)?(/>|>.*?</'+name+r'>)','',t,count=1,flags=re.S)
t=re.sub(r'<key identifier="[0-9]+"/>','',t)
t=re.sub(r'<integrity>.*</integrity>','',t)
t=''.join(c for c in t if c not in '\t\n\v\f\r\x85' and unicodedata.category(c) not in ('Zs','Zl','Zp'))
sys.stdout.buffer.write(t.encode('utf-8'))
)";

// Returns an empty string when the signature holds and the reason otherwise, so that comparing
// with QString() prints openssl's own message on failure.
QString StartupSignatureCheck(const QByteArray& document)
{
    const QByteArray signature
        = XPath(document, QStringLiteral("string(//log_entry[author/product_name/@id='19']/integrity)"));
    // The order of the script's steps matters. Its pattern for integrity is greedy but stops at
    // line ends, so it must run while the line breaks are still there; with them gone it would
    // reach from the first integrity element to the last and swallow what lies between. Blanks are
    // therefore stripped at the very end.
    const ToolRun canonical = ToolRun::Of(QStringLiteral("python3"),
                                          { QStringLiteral("-c"), QString::fromLatin1(CanonicalScript) }, document);
    if (canonical.exitCode != 0 || signature.isEmpty())
        return QStringLiteral("no canonical text or signature: ") + QString::fromUtf8(canonical.err);
    // The directory is deleted when the function returns, so it has to stay in scope until openssl
    // has read both files.
    QTemporaryDir dir;
    // The file is closed when the lambda returns, which flushes it; openssl would otherwise risk
    // reading an incomplete file.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    };
    const QString data = write(QStringLiteral("signed.txt"), canonical.out);
    const QString sig = write(QStringLiteral("sig.bin"), QByteArray::fromBase64(signature));
    // The signature is RSA-PSS over SHA-256 with a salt of 32 bytes, the length of the digest.
    // Padding and salt length must agree with the signer, or a correct signature is refused.
    const ToolRun verify = ToolRun::Of(QStringLiteral("openssl"),
                                       { QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-sigopt"),
                                         QStringLiteral("rsa_padding_mode:pss"), QStringLiteral("-sigopt"),
                                         QStringLiteral("rsa_pss_saltlen:32"), QStringLiteral("-verify"), StartupKey,
                                         QStringLiteral("-signature"), sig, data });
    return verify.out.contains("Verified OK") ? QString() : QString::fromUtf8(verify.out + verify.err);
}

class ReporterPortalTest : public TrustedPortalTest<> {
protected:
    void SetUp() override
    {
        // A fatal assertion inside StartPortal leaves only that function. The wrapper makes SetUp
        // stop as well, so that no test goes on with a portal that did not start.
        ASSERT_NO_FATAL_FAILURE(StartPortal(QString::fromLatin1(User), QString::fromLatin1(Password)));
        info = Facts();
    }

    void LoadOptions(Reporter& task) const
    {
        LoadPortalOptions(task, portal->HttpsUrl(), Uuid, QString::fromLatin1(User), QString::fromLatin1(Password));
    }

    // Held by the fixture, so it outlives the tasks that the test bodies create with its address.
    ReimagingInfo info;
};

TEST_F(ReporterPortalTest, TheEraserReportIsFetchedRewrittenSignedAndUploaded)
{
    const QByteArray eraser = EraserReport(Uuid);
    // A report as the eraser signed it.
    ASSERT_TRUE(SignedXmlCheck::Verifies(eraser, EraserKey));
    portal->SetReport(Uuid, eraser);

    QuickReporter task(&info);
    TaskRunner runner(task);
    LoadOptions(task);
    const Outcome first = runner.Run();
    ASSERT_TRUE(first.returned);
    ASSERT_EQ(first.finished, 1);
    EXPECT_TRUE(first.errors.empty());

    const QList<StandInPortal::Request> fetches = portal->RequestsTo(ExportPath());
    // Exactly one request means that the credentials go out with the first GET and not after a
    // refused attempt.
    ASSERT_EQ(fetches.size(), 1);
    EXPECT_TRUE(fetches[0].tls);
    EXPECT_EQ(fetches[0].method, "GET");
    EXPECT_EQ(fetches[0].Header("Authorization"), "Basic " + QByteArray("reporter:re-Port-7").toBase64());
    ASSERT_EQ(portal->Uploads().size(), 1);
    const QList<StandInPortal::Part> parts = portal->Uploads().back();
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0].name, "xmlReport");
    EXPECT_TRUE(UploadName.match(QString::fromLatin1(parts[0].fileName)).hasMatch()) << parts[0].fileName.constData();
    // The whole head of the part is compared, so an additional line such as a Content-Type would
    // fail here.
    EXPECT_EQ(parts[0].head,
              "Content-Disposition: form-data; name=\"xmlReport\"; filename=\"" + parts[0].fileName + "\"");
    EXPECT_TRUE(portal->RequestsTo(QLatin1String(Reporter::UploadPath)).back().tls);

    const QByteArray uploaded = parts[0].body;
    EXPECT_EQ(
        ToolRun::Of(QStringLiteral("xmllint"), { QStringLiteral("--noout"), QStringLiteral("-") }, uploaded).exitCode,
        0);
    const QString own = QStringLiteral("//document_log/log_entry[author/product_name/@id='19']");
    // The start-up program's own log entry is picked by its product id and not by its position,
    // because the eraser's entry stands in the same list.
    EXPECT_EQ(XPath(uploaded, "count(" + own + ")"), "1");
    EXPECT_EQ(XPath(uploaded, "string(" + own + "/author/product_name/@name)"), "Corvane Tov Reimaging");
    EXPECT_EQ(XPath(uploaded, "string(" + own + "/author/product_version)"), "2.1.1");
    EXPECT_EQ(XPath(uploaded, "string(" + own + "/clock_source)"), "bios");
    EXPECT_EQ(XPath(uploaded, "string(" + own + "/key/@identifier)"), "1128");
    EXPECT_EQ(StartupSignatureCheck(uploaded), QString());
    // The eraser's own signature travels as it was: its log entry first, untouched.
    const QString eraserEntry = QStringLiteral("/root/report/corvane_data/description/document_log/log_entry[1]");
    EXPECT_EQ(XPath(uploaded, "string(" + eraserEntry + "/key/@identifier)"), "1150");
    EXPECT_EQ(XPath(uploaded, "string(" + eraserEntry + "/integrity)"),
              XPath(eraser, "string(" + eraserEntry + "/integrity)"));
    // An equal number of children shows that nothing was added to the eraser's entry or taken from
    // it; the value of its signature is compared separately above.
    EXPECT_EQ(XPath(uploaded, "count(" + eraserEntry + "/*)"), XPath(eraser, "count(" + eraserEntry + "/*)"));

    // The eraser's groups are filled where they stand.
    const QString operation = QStringLiteral("/root/report/corvane_data/corvane_reimage_report/"
                                             "entries[@name='reimages']/entries[@name='reimage']");
    // A count of 1 proves that the existing group was filled. A second group appended next to it
    // would give 2.
    EXPECT_EQ(XPath(uploaded, "count(" + operation + "/entries[@name='dpk'])"), "1");
    // Collects six values wherever they stand below the operation and joins them with bars, so
    // that one comparison covers them all and a failure shows the complete row. A missing entry
    // leaves an empty field.
    const auto entries = [&](const QByteArray& document) {
        QStringList texts;
        for (const char* name :
             { "coa_type", "product_key_id", "product_key", "image_name", "windows_edition", "windows_version" })
            texts << QString::fromUtf8(
                XPath(document, "string(" + operation + "//entry[@name='" + QLatin1String(name) + "'])"));
        return texts.join(QLatin1Char('|'));
    };
    EXPECT_EQ(entries(uploaded),
              "11P|3301234567890|ABCDE-FGHIJ-KLMNO-PQRST-UVWXY|Office image|Microsoft Windows 11 Pro|10.0.22631");
    // Checks the order of the first three children as well as their names, since filling the
    // groups must not move them behind "state".
    EXPECT_EQ(XPath(uploaded,
                    "concat(name(" + operation + "/*[1]), ':', " + operation + "/*[1]/@name, ',', " + operation
                        + "/*[2]/@name, ',', " + operation + "/*[3]/@name)"),
              "entries:dpk,image,state");

    // A second run fetches what the first uploaded: one entry of its own, signed anew.
    info.windowsVersion = QStringLiteral("10.0.22635");
    const Outcome second = runner.Run();
    ASSERT_TRUE(second.returned);
    ASSERT_EQ(second.finished, 1);
    ASSERT_EQ(portal->Uploads().size(), 2);
    const QByteArray again = portal->Uploads().back()[0].body;
    EXPECT_EQ(XPath(again, "count(" + own + ")"), "1");
    EXPECT_EQ(XPath(again, "count(" + own + "/key)"), "1");
    EXPECT_EQ(XPath(again, "count(" + own + "/integrity)"), "1");
    // The windows version changed between the runs, so keeping the old signature would be wrong.
    // The check further down shows that the new one fits the new text.
    EXPECT_NE(XPath(again, "string(" + own + "/integrity)"), XPath(uploaded, "string(" + own + "/integrity)"));
    EXPECT_EQ(XPath(again, "count(" + operation + "/entries[@name='image'])"), "1");
    EXPECT_EQ(XPath(again, "string(" + operation + "//entry[@name='windows_version'])"), "10.0.22635");
    EXPECT_EQ(StartupSignatureCheck(again), QString());
    EXPECT_EQ(XPath(again, "string(" + eraserEntry + "/integrity)"),
              XPath(eraser, "string(" + eraserEntry + "/integrity)"));
}

TEST_F(ReporterPortalTest, GroupsMissingFromTheOperationGoBetweenStateAndStartTime)
{
    QString eraser = QString::fromUtf8(EraserReport(Uuid));
    static const QRegularExpression groups(QStringLiteral(R"re(<entries name="(dpk|image)">.*?</entries>)re"),
                                           QRegularExpression::DotMatchesEverythingOption);
    // Each match ends at the first closing tag, which works because these groups contain no nested
    // "entries" element. The assertion below guards against the pattern finding nothing, in which
    // case the test would prove nothing.
    eraser.remove(groups);
    ASSERT_FALSE(eraser.contains(QLatin1String("\"dpk\"")));
    portal->SetReport(Uuid, eraser.toUtf8());

    QuickReporter task(&info);
    TaskRunner runner(task);
    LoadOptions(task);
    // Asserted, not just expected, because the next line takes the last upload and there is none
    // if the run failed.
    ASSERT_EQ(runner.Run().finished, 1);
    const QByteArray uploaded = portal->Uploads().back()[0].body;
    const QString operation = QStringLiteral("/root/report/corvane_data/corvane_reimage_report/"
                                             "entries[@name='reimages']/entries[@name='reimage']");
    QStringList order;
    // XPath positions start at 1. The first four children are enough to show both new groups
    // between their neighbours "state" and "start_time".
    for (int i = 1; i <= 4; ++i)
        order << QString::fromUtf8(XPath(uploaded, QStringLiteral("string(%1/*[%2]/@name)").arg(operation).arg(i)));
    EXPECT_EQ(order.join(QLatin1Char(',')), "state,dpk,image,start_time");
    EXPECT_EQ(XPath(uploaded, "string(" + operation + "/entries[@name='image']/entry[@name='image_name']/@type)"),
              "string");
    EXPECT_EQ(StartupSignatureCheck(uploaded), QString());
}

TEST_F(ReporterPortalTest, ASigningFailureUploadsNothing)
{
    portal->SetReport(Uuid, EraserReport(Uuid));
    LogCapture log;
    QuickReporter task(&info);
    // The key comes from a callable, so the failure arises while the task is working. The task
    // must catch the exception on its own thread and turn it into a single error signal.
    task.setSigningKey([]() -> std::shared_ptr<CorvaneCrypto::AsymmetricKey> {
        throw CorvaneCrypto::CorvaneCryptoException("Error loading key");
    });
    TaskRunner runner(task);
    LoadOptions(task);
    const Outcome outcome = runner.Run();
    ASSERT_TRUE(outcome.returned);
    EXPECT_EQ(outcome.finished, 0);
    ASSERT_EQ(outcome.errors.size(), 1u);
    EXPECT_EQ(outcome.errors[0].secondary, "Unable to save the updated Corvane report!");
    EXPECT_TRUE(outcome.errors[0].retriable && outcome.errors[0].skippable && outcome.errors[0].configurable);
    // The report was fetched by then, so this shows that an unsigned document is not sent as a
    // fallback.
    EXPECT_TRUE(portal->RequestsTo(QLatin1String(Reporter::UploadPath)).isEmpty());
    EXPECT_TRUE(log.Contains(QStringLiteral("Error creating digital signature:")));
}

// One behaviour of the task at its edges: what it asks of the portal and how it ends. A
// row names only what differs from a plain successful run over https with the account.
struct EdgeCase {
    // Also becomes part of the test's name, for which GoogleTest accepts only letters, digits and
    // underscores, without duplicates.
    const char* name;
    QString url = QStringLiteral("https://127.0.0.1:%1"); // %1: the portal's port
    QString uuid = QStringLiteral("%1");                  // %1: the report's UUID, %2: the same in lower case
    bool account = true;                                  // the portal wants the account
    QString user = QString::fromLatin1(User);
    QString password = QString::fromLatin1(Password);
    // Answered in order, one per request. With one entry the second fetch already gets the
    // portal's own answer, which is how "SecondFetchWorks" succeeds after a 500.
    std::vector<StandInPortal::Reply> fetchReplies = {}; // before the portal's own answer
    int uploadStatus = 0;                                // 0: the portal's own answer
    bool cancelInRetryWait = false;
    // Expected:
    QString secondary = {}; // empty: finished, or silence after a cancel
    bool retriable = true;
    bool configurable = true;
    int fetches = 1;
    int uploads = 1;
    int retryLines = 0;
    int emptyLines = 0;
    bool notUuidLine = false;
    bool tls = true;
    bool authorization = true;
};

// GoogleTest finds this by its name and argument type. Without it, a failing case would be printed
// as raw bytes.
void PrintTo(const EdgeCase& c, std::ostream* out)
{
    *out << c.name;
}

StandInPortal::Reply Status(int status, const QByteArray& body = {})
{
    StandInPortal::Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

// The table below copies these texts while it is being initialised, and objects in one source file
// are initialised from top to bottom, so they must stay above it. The %1 is filled in with the
// UUID when the result is checked.
const QString NotFound = QStringLiteral("An existing Corvane report with UUID '%1' couldn't be found!");
const QString NoUuid = QStringLiteral("A UUID for an existing Corvane report wasn't provided!");
const QString NotSaved = QStringLiteral("Unable to save the updated Corvane report!");
const QString NotValid = QStringLiteral("A valid Corvane report couldn't be found!");

// Fetches and log lines go together. Two empty 200 answers give 2 fetches, 1 retry line and 2
// empty lines; a wrong password gives the same fetches and retry but no empty line. A body that is
// not valid XML is not fetched again, and status 201 counts as a failed upload. Invalid UUIDs
// cause no request at all, and their error is neither retriable nor configurable.
const EdgeCase EdgeCases[] = {
    { .name = "BareHostIsHttps", .url = QStringLiteral("127.0.0.1:%1") },
    { .name = "UpperCaseSchemeIsHttps", .url = QStringLiteral("HTTPS://127.0.0.1:%1") },
    { .name = "UpperCaseHttpIsHttpsToo", .url = QStringLiteral("HTTP://127.0.0.1:%1") },
    // Plain http keeps its scheme; the credentials stay at home, so the answers are scripted.
    { .name = "HttpStaysAndSendsNoCredentials",
      .url = QStringLiteral("http://127.0.0.1:%1"),
      .fetchReplies = { Status(200, "REPORT") },
      .uploadStatus = 200,
      .tls = false,
      .authorization = false },
    { .name = "ThePathOfTheUrlIsDropped", .url = QStringLiteral("https://127.0.0.1:%1/portal/sub/") },
    { .name = "UuidInLowerCase", .uuid = QStringLiteral("%2") },
    { .name = "NoUserNoAuthorization", .account = false, .user = {}, .authorization = false },
    { .name = "NoPasswordNoAuthorization", .account = false, .password = {}, .authorization = false },
    { .name = "EmptyBodyTwiceIsNotFound",
      .fetchReplies = { Status(200), Status(200) },
      .secondary = NotFound,
      .fetches = 2,
      .uploads = 0,
      .retryLines = 1,
      .emptyLines = 2 },
    { .name = "SecondFetchWorks", .fetchReplies = { Status(500, "busy") }, .fetches = 2, .retryLines = 1 },
    { .name = "WrongPasswordIsNotFound",
      .password = QStringLiteral("wrong"),
      .secondary = NotFound,
      .fetches = 2,
      .uploads = 0,
      .retryLines = 1 },
    { .name = "Upload201Fails", .uploadStatus = 201, .secondary = NotSaved },
    { .name = "NotXmlIsNoValidReport",
      .fetchReplies = { Status(200, "<root><report>") },
      .secondary = NotValid,
      .uploads = 0 },
    { .name = "CancelInTheRetryWaitEndsSilently",
      .fetchReplies = { Status(500) },
      .cancelInRetryWait = true,
      .uploads = 0 },
    { .name = "EmptyUuidAsksNothing",
      .uuid = {},
      .secondary = NoUuid,
      .retriable = false,
      .configurable = false,
      .fetches = 0,
      .uploads = 0 },
    { .name = "PathInUuidAsksNothing",
      .uuid = QStringLiteral("../upload?x=%1"),
      .secondary = NoUuid,
      .retriable = false,
      .configurable = false,
      .fetches = 0,
      .uploads = 0,
      .notUuidLine = true },
    { .name = "UuidWithBracesAsksNothing",
      .uuid = QStringLiteral("{%1}"),
      .secondary = NoUuid,
      .retriable = false,
      .configurable = false,
      .fetches = 0,
      .uploads = 0,
      .notUuidLine = true },
};

// The template argument replaces the fixture's base class, so that these tests get the portal and
// the table's parameters together.
class ReporterEdgeTest : public TrustedPortalTest<::testing::TestWithParam<EdgeCase>> {};

TEST_P(ReporterEdgeTest, EndsAsExpected)
{
    const EdgeCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartPortal(c.account ? QString::fromLatin1(User) : QString(),
                                        c.account ? QString::fromLatin1(Password) : QString()));
    const QByteArray report = EraserReport(Uuid);
    portal->SetReport(Uuid, report);
    // Taken by value because the body may be replaced below, while the table itself is constant.
    for (StandInPortal::Reply reply : c.fetchReplies) {
        // "REPORT" stands for the real signed report, which does not exist yet when the table is
        // built.
        if (reply.body == "REPORT")
            reply.body = report;
        // Queued under the standard UUID. The rows with scripted replies all keep that UUID, so
        // the task's requests reach this path.
        portal->Queue(ExportPath(), reply);
    }
    if (c.uploadStatus != 0)
        portal->SetFixed(QLatin1String(Reporter::UploadPath), Status(c.uploadStatus));

    LogCapture log;
    ReimagingInfo info = Facts();
    QuickReporter task(&info);
    TaskRunner runner(task);
    // arg() replaces the lowest-numbered marker present, so a text with only %2 needs a single
    // call too. "{%1}" becomes the standard UUID in braces, and an empty text stays empty.
    const QString uuid = c.uuid.contains(QLatin1String("%2")) ? c.uuid.arg(Uuid.toLower()) : c.uuid.arg(Uuid);
    LoadPortalOptions(task, c.url.arg(portal->Port()), uuid, c.user, c.password);
    const Outcome outcome = runner.Run([&] {
        if (!c.cancelInRetryWait)
            return;
        // Waiting for the first request makes sure that the cancel does not arrive before the task
        // has begun to fetch.
        ASSERT_TRUE(WaitUntil([&] {
            return !portal->RequestsTo(ExportPath()).isEmpty();
        }));
        // Queued, so that cancel runs on the task's own thread. It can take effect only if the
        // task handles events during its retry wait; otherwise the second fetch would succeed and
        // the run would finish.
        QMetaObject::invokeMethod(&task, &IAction::cancel, Qt::QueuedConnection);
    });
    ASSERT_TRUE(outcome.returned);

    // An empty expected text has two meanings, success or silence after a cancel, so the cancel
    // flag has to be looked at as well.
    if (c.secondary.isEmpty() && !c.cancelInRetryWait) {
        EXPECT_EQ(outcome.finished, 1);
        // The streamed text is evaluated only when the check fails, so errors[0] is not touched
        // while the list is empty.
        EXPECT_TRUE(outcome.errors.empty()) << outcome.errors[0].secondary.toStdString();
    } else if (c.cancelInRetryWait) {
        EXPECT_EQ(outcome.finished, 0);
        EXPECT_TRUE(outcome.errors.empty());
    } else {
        EXPECT_EQ(outcome.finished, 0);
        ASSERT_EQ(outcome.errors.size(), 1u);
        EXPECT_EQ(outcome.errors[0].primary, "An error occurred while saving the report.");
        EXPECT_EQ(outcome.errors[0].secondary, c.secondary.arg(uuid));
        EXPECT_EQ(outcome.errors[0].retriable, c.retriable);
        EXPECT_TRUE(outcome.errors[0].skippable);
        EXPECT_EQ(outcome.errors[0].configurable, c.configurable);
    }

    // Every request went to the portal's own paths, whatever path the URL had.
    const QList<StandInPortal::Request> requests = portal->Requests();
    for (const StandInPortal::Request& request : requests) {
        // Full paths are compared, so a leftover "/portal/sub/" from the configured URL would
        // fail. The loop checks nothing when no request was made; the counts below cover that.
        EXPECT_TRUE(request.path == ExportPath(uuid) || request.path == QLatin1String(Reporter::UploadPath))
            << request.path.toStdString();
        EXPECT_EQ(request.tls, c.tls);
        // Checked on each request, uploads included: plain http must not carry the credentials,
        // while a wrong password is still sent.
        EXPECT_EQ(request.headers.contains("authorization"), c.authorization);
    }
    EXPECT_EQ(portal->RequestsTo(ExportPath(uuid)).size(), c.fetches);
    EXPECT_EQ(portal->RequestsTo(QLatin1String(Reporter::UploadPath)).size(), c.uploads);
    EXPECT_EQ(log.Count(QStringLiteral("Initial report fetch failed, retrying...")), c.retryLines);
    EXPECT_EQ(log.Count(QStringLiteral("Fetched report is empty!")), c.emptyLines);
    EXPECT_EQ(log.Contains(QStringLiteral("Report UUID is not a UUID")), c.notUuidLine);
}

INSTANTIATE_TEST_SUITE_P(Table, ReporterEdgeTest, ::testing::ValuesIn(EdgeCases),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) {
                             return std::string(info.param.name);
                         });

// The stand-in portal program serves a report file given on its command line, as if the
// eraser had uploaded it.
TEST(StandInPortalProgramTest, APreloadedReportIsServedForExport)
{
    TestMachine machine;
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("report.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(EraserReport(Uuid));
    file.close();
    QProcess program;
    // Its certificates go where the test cleans up; a killed program leaves them behind.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), dir.path());
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QM_BINARY_DIR "/tests/standin-portal"),
                  { QStringLiteral("0"), QString(), QStringLiteral("127.0.0.1"), file.fileName() });
    QByteArray said;
    // The first group is the address to connect to, the second the path of the certificate to
    // trust. Both line ends are part of the pattern, so a path that has only partly arrived does
    // not match.
    static const QRegularExpression listening(QStringLiteral(R"(listening on (https://\S+) .*\ntrust (\S+)\n)"));
    QRegularExpressionMatch match;
    const bool ready = WaitUntil(
        [&] {
            // Output may arrive in pieces, so it is collected and the whole text is searched each
            // time.
            said += program.readAllStandardOutput();
            match = listening.match(QString::fromUtf8(said));
            // Stopping when the program has ended makes a failed start show at once and not after
            // 60 seconds. That is why the assertion below asks for a match in addition to ready.
            return match.hasMatch() || program.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(ready && match.hasMatch()) << said.constData() << program.readAllStandardError().constData();
    EXPECT_TRUE(said.contains("serving report " + Uuid.toLower().toUtf8()));
    // QFile::copy creates no directories and does not overwrite, so the folder must exist and the
    // target must not. The copied certificate lets the task's certificate check accept this
    // portal.
    QDir().mkpath(machine.Path(QStringLiteral("trust")));
    ASSERT_TRUE(QFile::copy(match.captured(2), machine.Path(QStringLiteral("trust/standin.pem"))));

    ReimagingInfo info = Facts();
    QuickReporter task(&info);
    TaskRunner runner(task);
    LoadPortalOptions(task, match.captured(1), Uuid, {}, {});
    const Outcome outcome = runner.Run();
    // The program is stopped before the assertions, so that one which leaves the test early cannot
    // skip it.
    program.kill();
    program.waitForFinished();
    ASSERT_TRUE(outcome.returned);
    EXPECT_EQ(outcome.finished, 1);
    EXPECT_TRUE(outcome.errors.empty());
}

// The number is a decimal fraction of a second: 500 ms is .500 and shortens to "5", while 5 ms is
// .005 and has to keep its leading zeros, or it would read the same as 500 ms.
TEST(ReporterTest, UploadNameHasTheFractionWithoutTrailingZeros)
{
    const QDate day(2026, 1, 2);
    const struct {
        int milliseconds;
        const char* expected;
    } cases[] = {
        { 500, "temp_report_2026-01-02-03:04:05:5.xml" },
        { 250, "temp_report_2026-01-02-03:04:05:25.xml" },
        { 5, "temp_report_2026-01-02-03:04:05:005.xml" },
        { 123, "temp_report_2026-01-02-03:04:05:123.xml" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Reporter::uploadFileName(QDateTime(day, QTime(3, 4, 5, c.milliseconds))), c.expected);
}

// An accepted text is appended to the export path, so the whole string must match and nothing may
// follow it. The row ending in a line break matters because "$" in a regular expression also
// matches just before a final one.
TEST(ReporterTest, UuidsAreEightFourFourFourTwelveHexDigits)
{
    const struct {
        const char* text;
        bool uuid;
    } cases[] = {
        { "6f1c2b9e-4d3a-4c8b-9e2f-1a2b3c4d5e6f", true },
        { "6F1C2B9E-4D3A-4C8B-9E2F-1A2B3C4D5E6F", true },
        { "", false },
        { "6f1c2b9e4d3a4c8b9e2f1a2b3c4d5e6f", false },
        { "6f1c2b9e-4d3a-4c8b-9e2f-1a2b3c4d5e6", false },
        { "6f1c2b9e-4d3a-4c8b-9e2f-1a2b3c4d5e6g", false },
        { "6f1c2b9e-4d3a-4c8b-9e2f-1a2b3c4d5e6f/", false },
        { "6f1c2b9e-4d3a-4c8b-9e2f-1a2b3c4d5e6f\n", false },
        { " 6f1c2b9e-4d3a-4c8b-9e2f-1a2b3c4d5e6f", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Reporter::isUuid(QString::fromLatin1(c.text)), c.uuid) << c.text;
}

} // namespace
