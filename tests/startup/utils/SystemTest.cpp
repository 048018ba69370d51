#include "startup/utils/System.h"

#include "support/LogCapture.h"
#include "support/PeakMemory.h"
#include "support/SambaServer.h"
#include "support/StandInPortal.h"
#include "support/TestCertificates.h"
#include "support/TestMachine.h"

#include "winapi/machine/PathMap.h"
#include "winapi/net/NetConnections.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <memory>

namespace {

using namespace Utils::System;

// Characters are dropped and not replaced: "Model 7.1" loses its space and dot and becomes
// "Model71". Non-ASCII letters go too, so "Ärger€ü" leaves "rger", and the control characters tab
// and 127 vanish while the tilde stays. If nothing is left, the name is "unnamed", so the result
// is never an empty file name.
TEST(SanitizeFileNameTest, KeepsOnlySafeAsciiAndNamesTheEmptyResult)
{
    const std::vector<std::pair<QString, QString>> cases = {
        { "Model 7.1", "Model71" },
        { "A/B, C", "ABC" },
        { "   ", "unnamed" },
        { QString::fromUtf8("Ärger€ü"), "rger" },
        { QString::fromUtf8("日本語"), "unnamed" },
        { "<a>:\"b\"\\c|d?e*f", "abcdef" },
        { QString("x\ty") + QChar(127) + "z~", "xyz~" },
        { "", "unnamed" },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(sanitizeFileName(text), expected) << text.toStdString();
}

// The Authorization header needs both a user and a password; with one of them empty it is left
// out. Text is encoded as UTF-8 before Base64, so "ü" becomes the bytes C3 BC, and a colon or
// space in the password is kept as it is.
TEST(CreateRequestTest, BasicHeaderOnlyWithUserAndPassword)
{
    struct Case {
        QString user;
        QString password;
        QByteArray header;
    };
    const std::vector<Case> cases = {
        { "op", "pw", "Basic b3A6cHc=" },
        { "op", "", {} },
        { "", "pw", {} },
        { QString::fromUtf8("ü"), "p:w d", "Basic " + QByteArray("\xc3\xbc:p:w d").toBase64() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user.toStdString() + "/" + c.password.toStdString());
        const QNetworkRequest request = createRequest(QUrl("https://portal/x"), "text/xml", c.user, c.password);
        EXPECT_EQ(request.rawHeader("Authorization"), c.header);
        EXPECT_EQ(request.header(QNetworkRequest::ContentTypeHeader).toString(), "text/xml");
        // The cache attribute is set together with the header, so a request without credentials
        // carries neither.
        EXPECT_EQ(request.attribute(QNetworkRequest::CacheLoadControlAttribute).isValid(), !c.header.isEmpty());
    }
    // An empty content type leaves the header unset instead of sending an empty one.
    EXPECT_FALSE(
        createRequest(QUrl("https://portal/x"), "", "", "").header(QNetworkRequest::ContentTypeHeader).isValid());
}

class ProcessWaitTest : public ::testing::Test {
protected:
    // The time waitForProcess took and its result.
    std::pair<qint64, bool> wait(const QString& tool, bool cancel)
    {
        // The caller owns the process that execProcess returns, so it is put into a unique_ptr at
        // once.
        std::unique_ptr<QProcess> process(execProcess(tool, { "one", "two words" }, true));
        std::atomic<bool> cancelled(cancel);
        QElapsedTimer clock;
        clock.start();
        const bool result = waitForProcess(process.get(), cancelled);
        const qint64 took = clock.elapsed();
        // Whether the wait succeeds, is cancelled or fails, the process must no longer be running
        // when it returns.
        EXPECT_EQ(process->state(), QProcess::NotRunning);
        return { took, result };
    }

    TestMachine machine;
};

// The tool prints its second argument, which shows that "two words" arrives as one argument. Its
// exit code of 3 does not make the wait fail: true means that the tool ended by itself, and
// judging the code is left to the caller.
TEST_F(ProcessWaitTest, QuickToolIsDoneWithinTheFirstWait)
{
    machine.AddTool("quick", "sleep 0.1\necho \"$2\"\nexit 3");
    std::unique_ptr<QProcess> process(execProcess("quick", { "one", "two words" }, true));
    std::atomic<bool> cancelled(false);
    EXPECT_TRUE(waitForProcess(process.get(), cancelled));
    EXPECT_EQ(process->exitCode(), 3);
    EXPECT_EQ(process->readAllStandardOutput(), "two words\n");
    EXPECT_TRUE(machine.Events().join('\n').contains("quick")) << machine.Events().join('\n').toStdString();
}

// The last argument of execProcess governs standard output alone: "out" is lost, while "err" can
// still be read.
TEST_F(ProcessWaitTest, OutputNotCapturedGoesNowhere)
{
    machine.AddTool("talk", "echo out\necho err >&2");
    std::unique_ptr<QProcess> process(execProcess("talk", {}, false));
    std::atomic<bool> cancelled(false);
    ASSERT_TRUE(waitForProcess(process.get(), cancelled));
    EXPECT_EQ(process->readAllStandardOutput(), "");
    EXPECT_EQ(process->readAllStandardError(), "err\n");
}

TEST_F(ProcessWaitTest, CancelKillsARunningToolAndFails)
{
    // With exec the shell is replaced by sleep, so the kill hits the sleeping process itself and
    // leaves no child behind. The cancel flag is already set when the wait begins.
    machine.AddTool("slow", "exec sleep 120");
    const auto [took, result] = wait("slow", true);
    EXPECT_FALSE(result);
    // About half a second; the bound only catches a wait for the tool's end.
    EXPECT_LT(took, 10000);
}

// A tool that cannot be started gives false from the wait, the same result as a cancelled one.
TEST_F(ProcessWaitTest, MissingToolFails)
{
    const auto [took, result] = wait("no-such-tool", false);
    EXPECT_FALSE(result);
}

class AuditModeTest : public ::testing::Test {
protected:
    TestMachine machine;
};

// Of the states listed, only IMAGE_STATE_COMPLETE means a normal system; the reseal and specialize
// states count as audit mode. Blanks around the equals sign and either kind of line end are
// accepted. The key is matched by case, so "imagestate" is not found and, like an empty file,
// gives false.
TEST_F(AuditModeTest, ImageStateTable)
{
    const std::vector<std::pair<QByteArray, bool>> cases = {
        { "[State]\r\nImageState=IMAGE_STATE_COMPLETE\r\n", false },
        { "[State]\r\nImageState=IMAGE_STATE_SPECIALIZE_RESEAL_TO_AUDIT\r\n", true },
        { "[State]\r\nImageState = IMAGE_STATE_SPECIALIZE_RESEAL_TO_AUDIT\r\n", true },
        { "[State]\nImageState=IMAGE_STATE_GENERALIZE_RESEAL_TO_OOBE\n", true },
        { "[State]\nImageState=IMAGE_STATE_SPECIALIZE_TO_OOBE\n", true },
        { "[State]\nimagestate=IMAGE_STATE_SPECIALIZE_RESEAL_TO_AUDIT\n", false },
        { "", false },
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        ASSERT_TRUE(machine.WriteFile("drives/C/Windows/Setup/State/State.ini", text));
        EXPECT_EQ(isAuditMode(), expected);
    }
}

// Without the file the answer is false, and the log says so exactly once.
TEST_F(AuditModeTest, MissingStateFileIsNotAuditModeWithOneLine)
{
    LogCapture log;
    EXPECT_FALSE(isAuditMode());
    EXPECT_EQ(log.Count("Unable to determine if device is in audit mode"), 1);
}

// The command is written with backslashes although the path was passed with forward slashes. A
// second call under the same name succeeds without overwriting: it names Other.exe, yet the stored
// command still deletes TovStartup.exe.
TEST(SelfDestructTest, RunOnceCommandIsWrittenOnceIntoTheSoftwareHive)
{
    TestMachine machine;
    ASSERT_TRUE(scheduleSelfDestruct("C:/TovStartup.exe", "TovCleanup"));
    // Starts after the first call, so the line found below can only come from the second.
    LogCapture log;
    EXPECT_TRUE(scheduleSelfDestruct("C:\\Other.exe", "TovCleanup"));
    EXPECT_TRUE(log.Contains("Self-destruct is already scheduled for"));

    // Reads the hive file with a separate program, which shows that the value really reached the
    // file and in a format that others can read.
    QProcess hivexget;
    hivexget.start(
        "hivexget",
        { machine.Path("registry/SOFTWARE"), "\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "TovCleanup" });
    ASSERT_TRUE(hivexget.waitForFinished(30000)) << "hivexget (libhivex-bin) is missing";
    EXPECT_EQ(hivexget.exitCode(), 0) << hivexget.readAllStandardError().toStdString();
    EXPECT_EQ(hivexget.readAllStandardOutput().trimmed(), "cmd.exe /C del /F /Q \"C:\\TovStartup.exe\"");
}

// Two rows are stored and the value must come from the first, "Board 7". The numbers probe the
// width: 8589934592 does not fit into 32 bits, and 4294967295 would turn into -1 if it were read
// as signed. A boolean, a null, an unknown property and an unknown class all give an empty string.
TEST(WmiTest, FirstObjectsPropertyAsText)
{
    TestMachine machine({ { "hardwareSource", "fixtures" } });
    const QJsonArray rows {
        QJsonObject { { "Name", "Board 7" },
                      { "Count", -5 },
                      { "Big", 8589934592.0 },
                      { "Unsigned", QJsonObject { { "type", "VT_UI4" }, { "value", 4294967295.0 } } },
                      { "Present", true },
                      { "Nothing", QJsonValue::Null } },
        QJsonObject { { "Name", "Second" } },
    };
    ASSERT_TRUE(machine.WriteFile("wmi/Win32_Widget.json", QJsonDocument(rows).toJson()));
    IWbemLocator* locator = nullptr;
    IWbemServices* services = nullptr;
    ASSERT_EQ(connectWmi(&locator, &services), S_OK);
    const std::vector<std::pair<QString, QString>> cases = {
        { "Name", "Board 7" }, { "Count", "-5" }, { "Big", "8589934592" }, { "Unsigned", "4294967295" },
        { "Present", "" },     { "Nothing", "" }, { "Missing", "" },
    };
    for (const auto& [property, expected] : cases)
        EXPECT_EQ(wmiValue(services, property, "Win32_Widget"), expected) << property.toStdString();
    EXPECT_EQ(wmiValue(services, "Name", "Win32_NoSuchClass"), "");
    // Both interface pointers are released before COM is shut down, since they must not be used
    // afterwards.
    services->Release();
    locator->Release();
    CoUninitialize();
}

// Covers the integer kinds at values where a wrong sign or width would show: 200 as a signed byte
// would be -56, and 18446744073709551615 is the largest 64-bit unsigned value. An empty variant, a
// boolean and a date have no text form here and give an empty string.
TEST(WmiTest, VariantKindsAsText)
{
    std::vector<std::pair<VARIANT, QString>> cases;
    // Sets the type tag and lets the caller fill the matching union member. None of the kinds used
    // owns memory, so the copies in the list need no VariantClear.
    const auto add = [&](VARTYPE type, auto set, const QString& expected) {
        VARIANT value {};
        value.vt = type;
        set(value);
        cases.emplace_back(value, expected);
    };
    add(
        VT_I1,
        [](VARIANT& v) {
            v.cVal = -3;
        },
        "-3");
    add(
        VT_I2,
        [](VARIANT& v) {
            v.iVal = -300;
        },
        "-300");
    add(
        VT_I8,
        [](VARIANT& v) {
            v.llVal = -8589934592LL;
        },
        "-8589934592");
    add(
        VT_UI1,
        [](VARIANT& v) {
            v.bVal = 200;
        },
        "200");
    add(
        VT_UI8,
        [](VARIANT& v) {
            v.ullVal = 18446744073709551615ULL;
        },
        "18446744073709551615");
    add(
        VT_UINT,
        [](VARIANT& v) {
            v.uintVal = 7;
        },
        "7");
    add(
        VT_EMPTY, [](VARIANT&) {}, "");
    add(
        VT_BOOL,
        [](VARIANT& v) {
            v.boolVal = VARIANT_TRUE;
        },
        "");
    add(
        VT_DATE,
        [](VARIANT& v) {
            v.dblVal = 1.5;
        },
        "");
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(variantToString(value), expected) << value.vt;
}

class NetworkDriveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One server serves the whole suite. If it cannot start, the reason is kept and SetUp
        // skips each test with it; otherwise the folder that remote() points to is created in the
        // share.
        server = std::make_unique<SambaServer>();
        if (!server->Start())
            skipReason = "Samba server unavailable: " + server->Error().toStdString();
        else
            QDir(server->SharePath()).mkpath("x64");
    }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override
    {
        if (!skipReason.empty())
            GTEST_SKIP() << skipReason;
        machine = std::make_unique<TestMachine>();
    }
    // Drops leftover connections while the machine still exists, so that a drive from one test
    // does not reach the next. This also runs after a skipped SetUp, when machine is still null
    // and the reset does nothing.
    void TearDown() override
    {
        winapi::net::NetConnections::Instance().CancelAll();
        machine.reset();
    }
    static QString remote() { return QStringLiteral("\\\\%1\\%2\\x64").arg(SambaServer::Address, SambaServer::Share); }

    std::unique_ptr<TestMachine> machine;
    static inline std::unique_ptr<SambaServer> server;
    static inline std::string skipReason;
};

// A refused login leads to one more try with a Windows-style user name and then to a single
// failure line. The password must not show up in the log, and the machine must not record a
// connection for the drive.
TEST_F(NetworkDriveTest, WrongPasswordRetriesOnceWithTheWindowsStyleUser)
{
    LogCapture log;
    EXPECT_FALSE(mountNetworkDrive("X:", remote(), "svc", "wrong"));
    EXPECT_EQ(log.Count("Retrying network drive \"X:\" mounting with Windows style username"), 1);
    EXPECT_EQ(log.Count("Failed to mount network drive \"X:\""), 1);
    EXPECT_FALSE(log.Contains("wrong"));
    EXPECT_FALSE(machine->Events().join('\n').contains("connect X:"));
}

// With no user name there is nothing to rewrite, so the refusal by the restricted share is final
// after the first try.
TEST_F(NetworkDriveTest, EmptyUserNeverRetries)
{
    LogCapture log;
    EXPECT_FALSE(mountNetworkDrive(
        "X:", QStringLiteral("\\\\%1\\%2").arg(SambaServer::Address, SambaServer::RestrictedShare), "", ""));
    EXPECT_EQ(log.Count("Retrying network drive"), 0);
    EXPECT_EQ(log.Count("Failed to mount network drive"), 1);
}

TEST_F(NetworkDriveTest, RightPasswordMountsAndUnmounts)
{
    // A real mount needs FUSE, so the test is skipped where that is not available. The tests of
    // refused logins above do not need it.
    if (const QString fuse = SambaServer::FuseUnavailableReason(); !fuse.isEmpty())
        GTEST_SKIP() << "FUSE unavailable: " << fuse.toStdString();
    // The file is written directly into the server's folder and later read through the mounted
    // drive, so matching content shows that X: really leads to the share's x64 folder.
    QFile::remove(server->SharePath() + "/x64/driver.inf");
    QFile file(server->SharePath() + "/x64/driver.inf");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Version]");
    file.close();
    LogCapture log;
    ASSERT_TRUE(mountNetworkDrive("X:", remote(), SambaServer::User, SambaServer::Password));
    EXPECT_EQ(log.Count("Network drive \"X:\" mounted successfully."), 1);
    EXPECT_EQ(log.Count("Retrying"), 0);
    EXPECT_FALSE(log.Contains(SambaServer::Password));
    // Turns the Windows path into the path on the host, since QFile here knows nothing of drive
    // letters.
    QFile mounted(winapi::PathMap::NativePath("X:\\driver.inf"));
    ASSERT_TRUE(mounted.open(QIODevice::ReadOnly));
    EXPECT_EQ(mounted.readAll(), "[Version]");
    // Closed before the unmount, because an open file can keep a mount busy.
    mounted.close();
    EXPECT_TRUE(unmountNetworkDrive("X:"));
    EXPECT_EQ(log.Count("Network drive \"X:\" unmounted successfully."), 1);
    // The drive is already gone, so a second unmount reports failure.
    EXPECT_FALSE(unmountNetworkDrive("X:"));
}

class PortalRequestTest : public ::testing::Test {
protected:
    // The certificates are made once for the suite and shared by its portals. Whether that worked
    // is checked in SetUp, where an ASSERT stops the test concerned.
    static void SetUpTestSuite() { certificates = new TestCertificates; }
    static void TearDownTestSuite()
    {
        delete certificates;
        certificates = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(certificates->Ok()) << certificates->Error().toStdString();
        QString error;
        // The portal's trust files go below the test machine's folder. The machine is declared
        // before the portal and so is destroyed after it.
        portal = StandInPortal::StartTrusted(*certificates, machine.Path("trust"), error);
        ASSERT_TRUE(portal) << error.toStdString();
        StandInPortal::Reply reply;
        reply.body = "<root/>";
        reply.contentType = "text/xml";
        portal->SetFixed("/rest-service/report/export/abc", reply);
    }

    // Fetches the export path that SetUp gave a fixed answer. The base address selects https or
    // plain http, and the default credentials op and pw give the header "Basic b3A6cHc=".
    static Common::Trust::BoundedReply get(const QString& base, bool validate, const QString& user = "op",
                                           const QString& password = "pw")
    {
        return sendRequest(createRequest(QUrl(base + "/rest-service/report/export/abc"), {}, user, password), "GET",
                           validate);
    }

    TestMachine machine;
    std::unique_ptr<StandInPortal> portal;
    static inline TestCertificates* certificates = nullptr;
};

// The good case the refusals below are measured against: a trusted certificate, one request over
// TLS, and the credentials received in full.
TEST_F(PortalRequestTest, TrustedTlsAnswersWithTheBody)
{
    const auto reply = get(portal->HttpsUrl(), true);
    EXPECT_EQ(reply.error, QNetworkReply::NoError) << reply.errorText.toStdString();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "<root/>");
    const auto requests = portal->RequestsTo("/rest-service/report/export/abc");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests[0].tls);
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic b3A6cHc=");
}

// The self-signed certificate fails during the handshake, before the request is sent, so the
// portal has seen nothing. With validation off the same portal answers, and the log names the host
// for which the check was skipped.
TEST_F(PortalRequestTest, UntrustedCertificateIsRefusedUnlessValidationIsOff)
{
    portal->SetTls(StandInPortal::Tls::SelfSigned);
    EXPECT_EQ(get(portal->HttpsUrl(), true).error, QNetworkReply::SslHandshakeFailedError);
    EXPECT_TRUE(portal->RequestsTo("/rest-service/report/export/abc").isEmpty());

    LogCapture log;
    const auto reply = get(portal->HttpsUrl(), false);
    EXPECT_EQ(reply.error, QNetworkReply::NoError) << reply.errorText.toStdString();
    EXPECT_EQ(reply.body, "<root/>");
    EXPECT_TRUE(log.Contains("Certificate validation is off for \"127.0.0.1\""));
}

// The request itself still goes out and is answered with 200; only the Authorization header that
// createRequest had put in is taken off, and the log says so.
TEST_F(PortalRequestTest, NoCredentialsOverPlainHttp)
{
    LogCapture log;
    const auto reply = get(portal->HttpUrl(), true);
    EXPECT_EQ(reply.status, 200);
    const auto requests = portal->RequestsTo("/rest-service/report/export/abc");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_FALSE(requests[0].headers.contains("authorization"));
    EXPECT_TRUE(log.Contains("Credentials are not sent over plain http to"));
}

TEST(SilentServerTest, RequestIsAbortedWhenItsTimeIsUp)
{
    TestMachine machine;
    // Connections complete in the kernel's backlog and are never answered.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QElapsedTimer clock;
    clock.start();
    // A shortened wait: the program's own is RequestTimeoutMs.
    constexpr int timeoutMs = 500;
    const Common::Trust::BoundedReply reply
        = sendRequest(createRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort())), {}, {}, {}),
                      "GET", true, {}, timeoutMs);
    // The 100 ms of slack allow for coarse timers. The lower bound shows that the request ended by
    // its time limit and not by an early connection error.
    EXPECT_GE(clock.elapsed(), timeoutMs - 100);
    EXPECT_TRUE(reply.timedOut);
    EXPECT_EQ(reply.error, QNetworkReply::OperationCanceledError);
    EXPECT_FALSE(reply.Complete());
}

// A redirect is followed only to the request's own scheme, host and port: another host
// hears nothing, neither the credentials nor the posted report, and the request fails.
TEST_F(PortalRequestTest, RedirectsToAnotherHostAreRefusedAndHearNothing)
{
    // Listens on another loopback address than the portal, so a redirect there changes the host.
    // Its empty lists of requests and uploads are the proof that nothing was sent.
    StandInPortal other(certificates->Path({}));
    ASSERT_TRUE(other.Start(0, QStringLiteral("127.0.0.2")));
    const QString exportPath = QStringLiteral("/rest-service/report/export/abc");
    const QString uploadPath = QStringLiteral("/rest-service/report/upload");
    const auto upload = [&] {
        // The body lives on the stack of this lambda and is passed by pointer, so it has to last
        // until sendMultipartRequest has returned its reply.
        QHttpMultiPart body(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file\"; filename=\"r.xml\""));
        part.setBody("<signed report/>");
        body.append(part);
        return sendMultipartRequest(createRequest(QUrl(portal->HttpsUrl() + uploadPath), {}, "op", "pw"), "POST", true,
                                    &body);
    };
    // The two statuses differ in what a client that follows them sends on: a 307 keeps the method
    // and body, so the posted report would go to the other host, while the 302 answers a plain GET
    // that carries credentials.
    const struct {
        const char* name;
        QString path;
        int status;
        std::function<Common::Trust::BoundedReply()> call;
    } rows[] = {
        { "302 from the export", exportPath, 302,
          [&] {
              return get(portal->HttpsUrl(), true);
          } },
        { "307 from the upload", uploadPath, 307, upload },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        StandInPortal::Reply redirect;
        redirect.status = row.status;
        redirect.location = (other.HttpsUrl() + row.path).toUtf8();
        // A queued reply is served ahead of the fixed one from SetUp and is used up by the call in
        // the same row.
        portal->Queue(row.path, redirect);
        const Common::Trust::BoundedReply reply = row.call();
        EXPECT_FALSE(reply.Complete());
        // The refused target is handed back in the reply, so a caller can tell this failure from
        // other incomplete replies.
        EXPECT_EQ(reply.refusedRedirect, QUrl(other.HttpsUrl() + row.path));
        EXPECT_TRUE(other.Requests().isEmpty());
        EXPECT_TRUE(other.Uploads().isEmpty());
    }

    // On the portal's own origin the redirect is followed, credentials and all.
    StandInPortal::Reply same;
    // Same scheme, host and port, only another path: the request must arrive at the new path and
    // carry the same Authorization header.
    same.status = 302;
    same.location = (portal->HttpsUrl() + QStringLiteral("/rest-service/report/export/moved")).toUtf8();
    portal->Queue(exportPath, same);
    StandInPortal::Reply moved;
    moved.body = "<moved/>";
    portal->SetFixed(QStringLiteral("/rest-service/report/export/moved"), moved);
    const auto reply = get(portal->HttpsUrl(), true);
    EXPECT_TRUE(reply.Complete()) << reply.Failure().toStdString();
    EXPECT_EQ(reply.body, "<moved/>");
    const auto requests = portal->RequestsTo(QStringLiteral("/rest-service/report/export/moved"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic b3A6cHc=");
}

// A huge body is refused at the limit without being held; a dripping one meets the
// request's deadline although each byte comes within the transfer time-out.
TEST_F(PortalRequestTest, HugeAndDrippingBodiesFail)
{
    constexpr qint64 MiB = 1024 * 1024;
    StandInPortal::Reply huge;
    // The portal generates this body while sending, so the 768 MiB do not count towards the memory
    // measured here, which would happen if they were stored first.
    huge.generatedBytes = 768 * MiB;
    portal->SetFixed(QStringLiteral("/rest-service/report/export/abc"), huge);
    {
        // Created just before the request, so that its start value leaves out what the program
        // already used. The block ends the measurement before the second half begins.
        const PeakMemory peak;
        const auto reply = get(portal->HttpsUrl(), true);
        std::cout << "peak " << peak.PeakMiB() << " MiB from " << peak.StartMiB() << " MiB"
                  << (peak.Reset() ? "" : " (peak of the whole process)") << std::endl;
        EXPECT_TRUE(reply.tooLarge);
        // The part received up to the limit is thrown away, so a caller cannot mistake it for a
        // whole answer.
        EXPECT_TRUE(reply.body.isEmpty());
        EXPECT_FALSE(reply.Complete());
        // Measured from the start, which depends on how the program was linked: far below the body.
        EXPECT_LT(peak.PeakMiB() - peak.StartMiB(), 160);
    }

    StandInPortal::Reply drip;
    // 42 bytes at 200 ms each would take 8.4 seconds. The gaps are far shorter than the 1.5 second
    // limit, so a time-out that restarts with each byte would never fire; only a deadline for the
    // whole request can end it.
    drip.body = QByteArray(42, 'x');
    drip.dripMs = 200;
    portal->SetFixed(QStringLiteral("/rest-service/report/export/abc"), drip);
    // A shortened wait: the program's own is RequestTimeoutMs.
    constexpr int timeoutMs = 1500;
    QElapsedTimer clock;
    clock.start();
    const Common::Trust::BoundedReply reply
        = sendRequest(createRequest(QUrl(portal->HttpsUrl() + "/rest-service/report/export/abc"), {}, "op", "pw"),
                      "GET", true, {}, timeoutMs);
    EXPECT_TRUE(reply.timedOut);
    EXPECT_FALSE(reply.Complete());
    // The request must end before the 8400 ms the full body would need. The wide margin over 1500
    // ms keeps a slow machine from failing the test.
    EXPECT_LT(clock.elapsed(), 42 * 200);
}

} // namespace
