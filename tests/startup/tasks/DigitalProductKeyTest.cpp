#include "startup/tasks/DigitalProductKey.h"

#include "startup/core/StartupOptionNames.h"
#include "startup/core/StartupOptions.h"

#include "StartupTasksTestSupport.h"
#include "support/LogCapture.h"
#include "support/SftpServer.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

#include "winapi/machine/DemoTools.h"

#include <BuildSecrets.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test has an address of its own: the tests of this folder run side by side, and so
// may two checks on one machine.
const char* const EndToEndAddress = StartupTasksTestSupport::ownLoopbackAddress(6);
const char* const FailureAddress = StartupTasksTestSupport::ownLoopbackAddress(7);
const char* const SilentAddress = StartupTasksTestSupport::ownLoopbackAddress(8);
const char* const OtherHostAddress = StartupTasksTestSupport::ownLoopbackAddress(9);
const char* const CancelAddress = StartupTasksTestSupport::ownLoopbackAddress(10);
constexpr quint16 KeyProviderPort = 9011;

using StartupTasksTestSupport::buildHostKey;
using StartupTasksTestSupport::buildPublicKey;
using StartupTasksTestSupport::readFile;

const QString generating = QStringLiteral("An error occurred while generating the digital product key.");
const QString installing = QStringLiteral("An error occurred while installing the digital product key.");

QString serverUnavailableReason()
{
    QString reason = SftpServer::UnavailableReason();
    if (!reason.isEmpty())
        return reason;
    if (!QFile::exists(buildHostKey))
        return QStringLiteral("the build trusts a configured host key fingerprint, whose private key it lacks");
    const passwd* user = ::getpwuid(::geteuid());
    if (!user || BuildSecrets::KeyReportSshAccount != user->pw_name)
        return QStringLiteral("the build's key-report account is not the user running the tests");
    return {};
}

QString run(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The task without its minimum duration, so a run takes as long as its work.
class QuickDigitalProductKey : public DigitalProductKey {
public:
    QuickDigitalProductKey(const SystemInfo& system, const WindowsInfo& windows)
        : DigitalProductKey(system, windows)
    {
        m_minimumDuration = 0;
    }
};

struct TaskError {
    QString primary;
    QString secondary;
    bool retriable = false;
    bool skippable = false;
    bool configurable = false;
};

struct TaskRun {
    int started = 0;
    std::vector<TaskError> errors;
    int finished = 0;
    std::vector<std::pair<QString, QString>> keys;
    std::vector<std::pair<QString, QString>> updates;
};

TaskRun runTask(DigitalProductKey& task, const StartupOptions& options)
{
    TaskRun result;
    QObject context;
    QObject::connect(&task, &IAction::started, &context, [&](const QString&) {
        ++result.started;
    });
    QObject::connect(
        &task, &IAction::error, &context,
        [&](const QString& primary, const QString& secondary, bool retriable, bool skippable, bool configurable) {
            result.errors.push_back({ primary, secondary, retriable, skippable, configurable });
        });
    QObject::connect(&task, &IAction::finished, &context, [&] {
        ++result.finished;
    });
    QObject::connect(&task, &IAction::update, &context, [&](const QString& primary, const QString& secondary) {
        result.updates.emplace_back(primary, secondary);
    });
    QObject::connect(&task, &DigitalProductKey::keyInformationCreated, &context,
                     [&](const QString& dpk, const QString& pkid) {
                         result.keys.emplace_back(dpk, pkid);
                     });
    task.loadOptions(options);
    task.start();
    return result;
}

// A real run against the key provider server at address.
void setOptions(StartupOptions& options, const QString& address, const QString& businessId = QStringLiteral("4711"),
                bool dryRun = false)
{
    options.setFlag(QLatin1String(StartupOptionNames::DryRun), dryRun);
    options.setValue(QLatin1String(StartupOptionNames::MscServerIpAddress), address);
    options.setValue(QLatin1String(StartupOptionNames::MscBusinessId), businessId);
}

SystemInfo testSystem()
{
    return { QStringLiteral("Maker"), QStringLiteral("Model 7"), QStringLiteral("SN<12>&3"), QStringLiteral("x64") };
}

WindowsInfo windows11Pro()
{
    WindowsInfo windows;
    windows.caption = QStringLiteral("Microsoft Windows 11 Pro");
    windows.majorVersion = QStringLiteral("11");
    windows.isPro = true;
    return windows;
}

QString xpath(const QString& file, const QString& expression)
{
    return run(QStringLiteral("xmllint"), { QStringLiteral("--xpath"), expression, file });
}

// The tools that ran, from the machine's events.log.
QStringList toolRuns(const TestMachine& machine)
{
    return machine.Events().filter(QRegularExpression(QStringLiteral("^tool ")));
}

// The attempt's name: the file-based configuration is the one ".cfg" besides the server one.
QString attemptOf(const QString& workDir)
{
    QStringList names = QDir(workDir).entryList({ QStringLiteral("*.cfg") }, QDir::Files);
    names.removeAll(QStringLiteral("OA3Tool-ServerBased.cfg"));
    return names.size() == 1 ? QFileInfo(names.first()).completeBaseName() : QString();
}

std::string sorted(QStringList names)
{
    names.sort();
    return names.join(' ').toStdString();
}

std::string outputFiles(const QDir& output)
{
    return sorted(output.entryList(QDir::Files));
}

TEST(DigitalProductKeyTest, KeyIsAssembledInstalledReportedAndUploaded)
{
    const QString reason = serverUnavailableReason();
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    TestMachine machine;
    winapi::DemoTools::Install(machine.Path(QStringLiteral("tools")));
    QTcpServer keyProvider;
    ASSERT_TRUE(keyProvider.listen(QHostAddress(QString::fromLatin1(EndToEndAddress)), KeyProviderPort));
    SftpServer server;
    ASSERT_TRUE(server.Start(EndToEndAddress, buildHostKey, buildPublicKey)) << server.Error().toStdString();

    QuickDigitalProductKey task(testSystem(), windows11Pro());
    const QString workDir = task.workingDirectory();
    ASSERT_FALSE(workDir.isEmpty());
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(workDir).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 077, 0u) << "the working folder is the owner's alone";
    const QDir work(workDir);
    const QDir output(work.filePath(QStringLiteral("Output")));

    StartupOptions options;
    setOptions(options, EndToEndAddress);
    LogCapture log;
    const TaskRun first = runTask(task, options);
    ASSERT_TRUE(first.errors.empty()) << first.errors.front().secondary.toStdString() << "\n"
                                      << log.Messages().join('\n').toStdString();
    EXPECT_EQ(first.finished, 1);
    ASSERT_EQ(first.keys.size(), 1u);
    const auto [key, keyId] = first.keys.front();
    EXPECT_TRUE(DigitalProductKey::isValidProductKey(key)) << key.toStdString();
    EXPECT_TRUE(DigitalProductKey::isValidProductKeyId(keyId)) << keyId.toStdString();
    ASSERT_EQ(first.updates.size(), 1u);
    EXPECT_EQ(first.updates.front().first, "Installing the digital product key...");
    EXPECT_EQ(first.updates.front().second, QStringLiteral("DPK: %1\nPKID: %2").arg(key, keyId));
    EXPECT_TRUE(machine.Events().contains(QStringLiteral("cscript SLMGR.vbs /ipk ") + key))
        << machine.Events().join('\n').toStdString();
    EXPECT_TRUE(log.Contains("Digital Product Key was successfully injected into Windows"));

    // The server holds the completed report byte for byte.
    const QString report = output.filePath(keyId + QStringLiteral(".report.xml"));
    const QByteArray sent = readFile(QDir(server.Root()).filePath(keyId + QStringLiteral(".report.xml")));
    EXPECT_FALSE(sent.isEmpty()) << server.Log().toStdString();
    EXPECT_EQ(sent, readFile(report));
    EXPECT_EQ(xpath(report, "string(/Key/ProductKeyID)"), keyId);
    EXPECT_EQ(xpath(report, "string(/Key/ProductKeyState)"), "3");
    EXPECT_EQ(xpath(report, "name(/Key/ProductKeyID/following-sibling::*[1])"), "ProductKeyState");
    EXPECT_EQ(xpath(report, "name(/Key/HardwareHash/following-sibling::*[1])"), "OEMOptionalInfo");
    EXPECT_EQ(xpath(report, "name(/Key/OEMOptionalInfo/following-sibling::*[1])"), "SerialNumber");
    EXPECT_EQ(xpath(report, "count(/Key/SerialNumber/following-sibling::*)"), "0");
    EXPECT_EQ(xpath(report, "count(/Key/OEMOptionalInfo/node())"), "0");
    EXPECT_EQ(xpath(report, "string(/Key/SerialNumber)"), testSystem().serialNumber);

    // The two configurations the tool was given.
    const QString attempt = attemptOf(workDir);
    ASSERT_FALSE(attempt.isEmpty()) << work.entryList().join(' ').toStdString();
    const QString outputData = QStringLiteral("    <OutputData>\n"
                                              "        <AssembledBinaryFile>%1</AssembledBinaryFile>\n"
                                              "        <ReportedXMLFile>%2</ReportedXMLFile>\n"
                                              "    </OutputData>\n"
                                              "</OA3> \n")
                                   .arg(work.filePath(attempt + ".bin"), work.filePath(attempt + ".xml"));
    const QString head = QStringLiteral("<?xml version=\"1.0\"?>\n<OA3 xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                                        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n");
    EXPECT_EQ(QString::fromUtf8(readFile(work.filePath("OA3Tool-ServerBased.cfg"))),
              head
                  + QStringLiteral("    <ServerBased>\n"
                                   "        <KeyProviderServerLocation>\n"
                                   "            <IPAddress>%1</IPAddress>\n"
                                   "            <ProtocolSequence>ncacn_ip_tcp</ProtocolSequence>\n"
                                   "            <EndPoint>9011</EndPoint>\n"
                                   "            <Options xsi:nil=\"true\" />\n"
                                   "        </KeyProviderServerLocation>\n"
                                   "        <Parameters>\n"
                                   "            <Parameter name=\"LicensablePartNumber\" value=\"QLF-00624\" />\n"
                                   "            <BusinessID>4711</BusinessID>\n"
                                   "            <OEMOptionalInfo />\n"
                                   "        </Parameters>\n"
                                   "    </ServerBased>\n")
                        .arg(EndToEndAddress)
                  + outputData);
    EXPECT_EQ(QString::fromUtf8(readFile(work.filePath(attempt + ".cfg"))),
              head
                  + QStringLiteral("    <FileBased>\n"
                                   "        <InputKeyXMLFile>%1</InputKeyXMLFile>\n"
                                   "        <Parameters />\n"
                                   "    </FileBased>\n")
                        .arg(output.path())
                  + outputData);
    EXPECT_EQ(outputFiles(output),
              sorted({ attempt + ".log.xml", keyId + ".assemble.xml", keyId + ".bin", keyId + ".report.xml" }));

    // A retry starts from nothing the last attempt left and sends the new report.
    const TaskRun second = runTask(task, options);
    ASSERT_TRUE(second.errors.empty()) << second.errors.front().secondary.toStdString();
    EXPECT_EQ(second.finished, 1);
    ASSERT_EQ(second.keys.size(), 1u);
    const QString secondId = second.keys.front().second;
    ASSERT_NE(secondId, keyId);
    const QString secondAttempt = attemptOf(workDir);
    EXPECT_NE(secondAttempt, attempt);
    for (const QString& old : { attempt + ".cfg", attempt + ".bin", attempt + ".xml" })
        EXPECT_FALSE(work.exists(old)) << old.toStdString();
    EXPECT_EQ(outputFiles(output),
              sorted({ secondAttempt + ".log.xml", secondId + ".assemble.xml", secondId + ".bin",
                       secondId + ".report.xml" }));
    EXPECT_EQ(readFile(QDir(server.Root()).filePath(secondId + ".report.xml")),
              readFile(output.filePath(secondId + ".report.xml")));
}

TEST(DigitalProductKeyTest, FailuresTable)
{
    struct Case {
        const char* what;
        const char* address;
        QString businessId;
        bool dryRun;
        // The machine's oa3tool, when the case replaces the demo one.
        QString tool;
        QString secondary;
        bool configurable;
        const char* logged;
    };
    // An oa3tool whose assembly reports the given key and identifier.
    const auto reporting = [](const QString& key, const QString& keyId) {
        return QStringLiteral(
                   "cfg=\"${2#/ConfigFile=}\"\n"
                   "xml=$(sed -n 's:.*<ReportedXMLFile>\\(.*\\)</ReportedXMLFile>.*:\\1:p' \"$cfg\")\n"
                   "printf '<Key><ProductKey>%s</ProductKey><ProductKeyID>%s</ProductKeyID></Key>' '%1' '%2' "
                   "> \"$xml\"")
            .arg(key, keyId);
    };
    // An oa3tool whose report is the given document.
    const auto writing = [](const QString& document) {
        return QStringLiteral("cfg=\"${2#/ConfigFile=}\"\n"
                              "xml=$(sed -n 's:.*<ReportedXMLFile>\\(.*\\)</ReportedXMLFile>.*:\\1:p' \"$cfg\")\n"
                              "printf '%s' '%1' > \"$xml\"")
            .arg(document);
    };
    const QString keyElements = QStringLiteral(
        "<Key><ProductKey>ABCDE-FGHIJ-KLMNO-PQRST-UVWXY</ProductKey><ProductKeyID>1234567890123</ProductKeyID></Key>");
    const QString id = QStringLiteral("4711");
    const QString unableToGenerate = QStringLiteral("Unable to generate a digital product key!");
    const std::vector<Case> cases = {
        { "dry run", FailureAddress, id, true, {}, {}, true, nullptr },
        { "no business ID",
          FailureAddress,
          {},
          false,
          {},
          "The MDOS Smart Client details appear to be incomplete, please check details before retrying.",
          true,
          nullptr },
        { "no key provider server",
          SilentAddress,
          id,
          false,
          {},
          "Unable to reach Microsoft key server... please check the MDOS Smart Client details.",
          true,
          nullptr },
        { "tool fails silently", FailureAddress, id, false, "exit 1", unableToGenerate, true, nullptr },
        { "tool fails saying why", FailureAddress, id, false, "echo 'no server'\nexit 1", unableToGenerate, true,
          "oa3tool.exe failed with error:" },
        { "tool writes no report", FailureAddress, id, false, "exit 0", unableToGenerate, true,
          "Couldn't find/open OA3 output file:" },
        { "key is an option", FailureAddress, id, false, reporting("ABCDE-/upk", "1234567890123"), unableToGenerate,
          true, "OA3 output file holds no valid product key" },
        { "identifier is a path", FailureAddress, id, false, reporting("ABCDE-FGHIJ-KLMNO-PQRST-UVWXY", "../../x"),
          unableToGenerate, true, "OA3 output file holds no valid product key" },
        { "no identifier", FailureAddress, id, false, reporting("ABCDE-FGHIJ-KLMNO-PQRST-UVWXY", ""), unableToGenerate,
          true, "'ProductKeyID' is missing from the OA3 output file" },
        { "document type", FailureAddress, id, false,
          writing(QStringLiteral("<!DOCTYPE Key [<!ENTITY k \"ABCDE-FGHIJ-KLMNO-PQRST-UVWXY\">]><Key><ProductKey>&k;"
                                 "</ProductKey><ProductKeyID>1234567890123</ProductKeyID></Key>")),
          unableToGenerate, true, "Couldn't parse OA3 output file:" },
        { "deep nesting", FailureAddress, id, false,
          writing(QStringLiteral("<a>").repeated(100) + keyElements + QStringLiteral("</a>").repeated(100)),
          unableToGenerate, true, "Couldn't parse OA3 output file:" },
    };
    QTcpServer keyProvider;
    ASSERT_TRUE(keyProvider.listen(QHostAddress(QString::fromLatin1(FailureAddress)), KeyProviderPort));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMachine machine;
        winapi::DemoTools::Install(machine.Path(QStringLiteral("tools")));
        if (!c.tool.isEmpty())
            machine.AddTool(QStringLiteral("oa3tool"), c.tool);
        QuickDigitalProductKey task(testSystem(), windows11Pro());
        StartupOptions options;
        setOptions(options, c.address, c.businessId, c.dryRun);
        LogCapture log;
        const TaskRun result = runTask(task, options);
        EXPECT_EQ(result.started, 1);
        EXPECT_EQ(result.finished, 0);
        EXPECT_TRUE(result.keys.empty());
        ASSERT_EQ(result.errors.size(), 1u);
        const TaskError& e = result.errors.front();
        const bool dry = c.secondary.isEmpty();
        EXPECT_EQ(e.primary,
                  dry ? QStringLiteral("A digital product key can't be generated/installed during a dry run!")
                      : generating);
        EXPECT_EQ(e.secondary, c.secondary);
        EXPECT_TRUE(e.retriable);
        EXPECT_TRUE(e.skippable);
        EXPECT_EQ(e.configurable, c.configurable);
        if (c.logged) {
            EXPECT_TRUE(log.Contains(c.logged)) << log.Messages().join('\n').toStdString();
        } else {
            EXPECT_FALSE(log.Contains("oa3tool.exe failed with error:"));
        }
        // No key reaches the licensing script.
        const QStringList runs = toolRuns(machine);
        EXPECT_TRUE(runs.filter("cscript").isEmpty()) << runs.join('\n').toStdString();
        if (c.tool.isEmpty()) {
            EXPECT_TRUE(runs.isEmpty()) << runs.join('\n').toStdString();
        }
        if (dry) {
            EXPECT_EQ(QDir(task.workingDirectory()).entryList(QDir::Files), QStringList({ "oa3tool.exe" }));
        }
    }
}

TEST(DigitalProductKeyTest, AnotherHostKeyGetsNothing)
{
    const QString reason = serverUnavailableReason();
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    QTemporaryDir keys;
    const QString otherKey = QDir(keys.path()).filePath("other");
    ASSERT_EQ(QProcess::execute("ssh-keygen", { "-q", "-t", "ed25519", "-N", "", "-f", otherKey }), 0);
    TestMachine machine;
    winapi::DemoTools::Install(machine.Path(QStringLiteral("tools")));
    QTcpServer keyProvider;
    ASSERT_TRUE(keyProvider.listen(QHostAddress(QString::fromLatin1(OtherHostAddress)), KeyProviderPort));
    SftpServer server;
    ASSERT_TRUE(server.Start(OtherHostAddress, otherKey, buildPublicKey)) << server.Error().toStdString();

    // What the server shows is its own key, not the build's.
    const QString scanned = run("ssh-keyscan", { "-p", "2022", "-t", "ed25519", OtherHostAddress });
    const QString shown = run("ssh-keygen", { "-l", "-E", "sha256", "-f", "-" }, scanned.toUtf8()).section(' ', 1, 1);
    const QByteArray build(reinterpret_cast<const char*>(BuildSecrets::KeyReportHostKeySha256.data()),
                           static_cast<qsizetype>(BuildSecrets::KeyReportHostKeySha256.size()));
    EXPECT_TRUE(shown.startsWith("SHA256:")) << scanned.toStdString();
    EXPECT_EQ(shown, run("ssh-keygen", { "-l", "-E", "sha256", "-f", otherKey + ".pub" }).section(' ', 1, 1));
    EXPECT_NE(shown, QString::fromLatin1("SHA256:" + build.toBase64(QByteArray::OmitTrailingEquals)));

    QuickDigitalProductKey task(testSystem(), windows11Pro());
    StartupOptions options;
    setOptions(options, OtherHostAddress);
    LogCapture log;
    const TaskRun result = runTask(task, options);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors.front().primary, installing);
    EXPECT_EQ(result.errors.front().secondary,
              "The SFTP upload of the DPK report to the Microsoft servers has failed!");
    EXPECT_TRUE(result.errors.front().retriable);
    EXPECT_FALSE(result.errors.front().configurable);
    EXPECT_EQ(result.finished, 0);
    EXPECT_TRUE(log.Contains("LIBSSH2: handshake failed")) << log.Messages().join('\n').toStdString();
    EXPECT_FALSE(log.Contains("LIBSSH2: Authentication failed"));
    EXPECT_EQ(QDir(server.Root()).entryList(QDir::Files), QStringList());
    EXPECT_FALSE(server.Log().contains("Accepted publickey")) << server.Log().toStdString();
}

} // namespace

namespace {

TEST(DigitalProductKeyTest, CancelKillsTheRunningToolAndFails)
{
    TestMachine machine;
    const QString marker = machine.Path(QStringLiteral("tool-started"));
    machine.AddTool(QStringLiteral("oa3tool"), QStringLiteral("touch '%1'\nexec sleep 120").arg(marker));
    QTcpServer keyProvider;
    ASSERT_TRUE(keyProvider.listen(QHostAddress(QString::fromLatin1(CancelAddress)), KeyProviderPort));
    QuickDigitalProductKey task(testSystem(), windows11Pro());
    StartupOptions options;
    setOptions(options, CancelAddress);

    // The application cancels from its own thread while the task waits for the tool.
    std::thread application([&] {
        if (WaitUntil(
                [&] {
                    return QFile::exists(marker);
                },
                std::chrono::seconds(30)))
            task.cancel();
    });
    QElapsedTimer clock;
    clock.start();
    const TaskRun result = runTask(task, options);
    application.join();
    EXPECT_LT(clock.elapsed(), 60000) << "the tool was waited for to its end";
    EXPECT_EQ(result.finished, 0);
    EXPECT_TRUE(result.keys.empty());
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors.front().secondary, "Unable to generate a digital product key!");
}

} // namespace
