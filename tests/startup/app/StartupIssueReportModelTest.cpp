#include "startup/app/StartupIssueReportModel.h"
#include "startup/core/StartupOptionNames.h"
#include "startup/core/StartupOptions.h"
#include "startup/qml/Corvane/TovCommon/IssueReportWriter.h"

#include "support/PlantedFiles.h"
#include "support/StartupRunFolder.h"
#include "support/LogCapture.h"
#include "support/TestMachine.h"
#include "support/ToolRun.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace {

// The build's own key pairs: the report reader holds the encryption key's private half,
// anyone the public halves of the signing keys.
const QString EncryptionPrivateKey = QStringLiteral(QM_BINARY_DIR "/secrets/StartupIssueReportEncryptionKey.pem");
const QString BlockSigningPublicKey = QStringLiteral(QM_BINARY_DIR "/secrets/public/StartupIssueReportSigningKey.pem");
const QString IntegrityPublicKey = QStringLiteral(QM_BINARY_DIR "/secrets/public/StartupReportSigningKey.pem");
const int EncryptionKeyBytes = 512;
const int SigningKeyBytes = 512;

// The reader's side, from the format alone: the signed text of a saved document.
const char* CanonicalScript = R"(import re, sys
t = open(sys.argv[1], 'rb').read()
t = t[t.index(b'<report>'):]
t = t[:t.index(b'</report>') + len(b'</report>')]
t = re.sub(rb'\s', b'', t)
t = re.sub(rb'(<key.*key>)|(<integrity.*integrity>)|(<corvane_issue_report.*corvane_issue_report>)', b'', t)
sys.stdout.buffer.write(t)
)";

// A restored system with some of the files the report gathers (one of them empty) and
// stand-ins for the commands: one speaks only on stderr, one says nothing, driverquery is
// missing, and msinfo32 writes its report but fails.
class StartupIssueReportModelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The report's temporary files have fixed names: a folder of its own keeps parallel
        // tests off them.
        ASSERT_TRUE(qputenv("TMPDIR", temp.path().toLocal8Bit()));
        ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/C/Windows/Panther/unattend.xml"), "<unattend/>"));
        ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/C/TOV_script.cmd"), "echo first boot\r\n"));
        ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/C/Windows/Panther/setupact.log"), "setup acted\n"));
        ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/C/Windows/Panther/setuperr.log"), ""));
        ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/C/Windows/Logs/CBS/CBS.log"), "cbs\n"));
        for (const char* name : { "cscript", "pnputil", "ipconfig", "sc" })
            machine.AddTool(QLatin1String(name), QStringLiteral("echo %1 \"$@\"").arg(QLatin1String(name)));
        machine.AddTool(QStringLiteral("net"), QStringLiteral("exit 0"));
        machine.AddTool(QStringLiteral("netstat"), QStringLiteral("echo 'access denied' >&2\nexit 1"));
        machine.AddTool(QStringLiteral("msinfo32"), QStringLiteral("echo report > \"$2\"\nexit 1"));
        machine.AddTool(QStringLiteral("diskpart"), QStringLiteral("cat \"$2\""));
        ASSERT_TRUE(QDir().mkpath(dpk.filePath(QStringLiteral("keys"))));
        QFile key(dpk.filePath(QStringLiteral("keys/OA3.xml")));
        ASSERT_TRUE(key.open(QIODevice::WriteOnly));
        key.write("<Key/>");
    }

    void TearDown() override
    {
        StartupOptions::instance().setFlag(installDpk, dpkBefore);
        if (tmpdirBefore.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmpdirBefore);
    }

    // The saved document, or empty when the save failed.
    QByteArray save(bool withDpk, const QString& dpkFolder)
    {
        StartupOptions::instance().setFlag(installDpk, withDpk);
        StartupIssueReportModel model;
        model.setDpkDirectory(dpkFolder);
        std::atomic<int> completions { 0 };
        std::atomic<bool> saved { false };
        QObject::connect(&model, &TovCommon::IssueReportModel::saveReportCompleted, [&](bool success, const QString&) {
            saved = success;
            ++completions;
        });
        const QString path = work.filePath(QStringLiteral("report.xml"));
        model.saveIssueReport(path, QStringLiteral("Capturing failed"));
        EXPECT_TRUE(WaitUntil(
            [&] {
                return completions > 0;
            },
            std::chrono::seconds(60)));
        EXPECT_TRUE(saved);
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString write(const QString& name, const QByteArray& content)
    {
        const QString path = work.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    static ToolRun openssl(const QStringList& arguments) { return ToolRun::Of(QStringLiteral("openssl"), arguments); }

    bool integrityVerifies(const QByteArray& document)
    {
        const ToolRun canonical = ToolRun::Of(
            QStringLiteral("python3"),
            { QStringLiteral("-c"), QString::fromLatin1(CanonicalScript), write(QStringLiteral("doc.xml"), document) });
        EXPECT_EQ(canonical.exitCode, 0) << canonical.err.toStdString();
        const QRegularExpression value(QStringLiteral("<integrity>([^<]*)</integrity>"));
        const QByteArray signature
            = QByteArray::fromBase64(value.match(QString::fromUtf8(document)).captured(1).toLatin1());
        const ToolRun verdict
            = openssl({ QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-sigopt"),
                        QStringLiteral("rsa_padding_mode:pss"), QStringLiteral("-sigopt"),
                        QStringLiteral("rsa_pss_saltlen:32"), QStringLiteral("-verify"), IntegrityPublicKey,
                        QStringLiteral("-signature"), write(QStringLiteral("integrity.sig"), signature),
                        write(QStringLiteral("canonical.txt"), canonical.out) });
        return verdict.out.contains("Verified OK");
    }

    // Checks the block's signature, decrypts it with the build's private key and gives back
    // the path of the archive.
    QString openBlock(const QByteArray& document)
    {
        const QByteArray opening = TovCommon::IssueReportWriter::BinaryDataOpening;
        const qsizetype begin = document.indexOf(opening) + opening.size();
        const QByteArray raw = QByteArray::fromBase64(document.mid(begin, document.indexOf("</entry>", begin) - begin));
        const qsizetype n = raw.size() - 20 - 16 - EncryptionKeyBytes - SigningKeyBytes;
        EXPECT_GT(n, 0);
        const QByteArray payload = raw.mid(20, n);
        const QByteArray iv = raw.mid(20 + n, 16);
        const QByteArray wrapped = raw.mid(36 + n, EncryptionKeyBytes);
        const ToolRun verdict = openssl(
            { QStringLiteral("dgst"), QStringLiteral("-sha512"), QStringLiteral("-sigopt"),
              QStringLiteral("rsa_padding_mode:pss"), QStringLiteral("-sigopt"), QStringLiteral("rsa_pss_saltlen:max"),
              QStringLiteral("-verify"), BlockSigningPublicKey, QStringLiteral("-signature"),
              write(QStringLiteral("block.sig"), raw.mid(36 + n + EncryptionKeyBytes, SigningKeyBytes)),
              write(QStringLiteral("signed.bin"), payload + iv + wrapped) });
        EXPECT_TRUE(verdict.out.contains("Verified OK")) << verdict.out.toStdString() << verdict.err.toStdString();
        const ToolRun unwrapped
            = openssl({ QStringLiteral("pkeyutl"), QStringLiteral("-decrypt"), QStringLiteral("-inkey"),
                        EncryptionPrivateKey, QStringLiteral("-pkeyopt"), QStringLiteral("rsa_padding_mode:oaep"),
                        QStringLiteral("-in"), write(QStringLiteral("wrapped.bin"), wrapped) });
        EXPECT_EQ(unwrapped.exitCode, 0) << unwrapped.err.toStdString();
        const QString archive = work.filePath(QStringLiteral("payload.tar.xz"));
        const ToolRun decrypted = openssl(
            { QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"),
              QString::fromLatin1(unwrapped.out.toHex()), QStringLiteral("-iv"), QString::fromLatin1(iv.toHex()),
              QStringLiteral("-in"), write(QStringLiteral("payload.bin"), payload), QStringLiteral("-out"), archive });
        EXPECT_EQ(decrypted.exitCode, 0) << decrypted.err.toStdString();
        return archive;
    }

    // The member names bsdtar -tvf lists.
    static QStringList members(const QString& archive)
    {
        const ToolRun listed = ToolRun::Of(QStringLiteral("bsdtar"), { QStringLiteral("-tvf"), archive });
        EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
        QStringList names;
        for (const QByteArray& line : listed.out.split('\n'))
            if (line.startsWith('-'))
                names << QString::fromUtf8(line.mid(line.lastIndexOf(' ') + 1));
        return names;
    }

    static QByteArray content(const QString& archive, const QString& member)
    {
        return ToolRun::Of(QStringLiteral("bsdtar"), { QStringLiteral("-xOf"), archive, member }).out;
    }

    const QString installDpk = QLatin1String(StartupOptionNames::InstallDpk);
    const bool dpkBefore = StartupOptions::instance().flag(installDpk);
    const QByteArray tmpdirBefore = qgetenv("TMPDIR");
    QTemporaryDir temp;
    TestMachine machine;
    QTemporaryDir dpk;
    QTemporaryDir work;
};

} // namespace

TEST_F(StartupIssueReportModelTest, ArchiveHoldsWhatExistsUnderTheBuildKeys)
{
    if (!QFile::exists(EncryptionPrivateKey))
        GTEST_SKIP() << "the build was given its issue-report encryption key: no private half in secrets/";
    for (const bool withDpk : { true, false }) {
        const QByteArray document = save(withDpk, dpk.path());
        ASSERT_FALSE(document.isEmpty());
        EXPECT_TRUE(integrityVerifies(document));
        const QString archive = openBlock(document);

        QStringList expected { QStringLiteral("DPK/license.log"),
                               QStringLiteral("Drivers/installed.txt"),
                               QStringLiteral("Setup/setuperr.log"),
                               QStringLiteral("Setup/CBS.log"),
                               QStringLiteral("Setup/setupact.log"),
                               QStringLiteral("System/disks.txt"),
                               QStringLiteral("System/ipconfig.txt"),
                               QStringLiteral("System/netstat.txt"),
                               QStringLiteral("System/pnp_devices.txt"),
                               QStringLiteral("System/services.txt"),
                               QStringLiteral("TOV_script.cmd"),
                               QStringLiteral("tov-start-options.cfg"),
                               QStringLiteral("unattend.xml") };
        if (withDpk)
            expected << QStringLiteral("DPK/keys/OA3.xml");
        // The archive holds its members in path order, whatever order they were gathered in.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(members(archive), expected) << "install-dpk " << withDpk;

        EXPECT_EQ(content(archive, QStringLiteral("System/netstat.txt")), "\n[stderr]\naccess denied\n");
        EXPECT_EQ(content(archive, QStringLiteral("System/ipconfig.txt")), "ipconfig /all\n");
        EXPECT_EQ(content(archive, QStringLiteral("DPK/license.log")).left(13), "cscript //NoL");
        EXPECT_EQ(content(archive, QStringLiteral("System/disks.txt")), "list disk\nlist volume\n");
        EXPECT_EQ(content(archive, QStringLiteral("unattend.xml")), "<unattend/>");
        EXPECT_EQ(content(archive, QStringLiteral("Setup/setuperr.log")), QByteArray());
        if (withDpk) {
            EXPECT_EQ(content(archive, QStringLiteral("DPK/keys/OA3.xml")), "<Key/>");
        }
    }
    // The failed msinfo32 and the diskpart script leave nothing behind.
    ASSERT_EQ(QDir::tempPath(), temp.path());
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// The product-key task could not make its working folder: the report says so in the log and
// still carries the licence state.
TEST_F(StartupIssueReportModelTest, NoDpkFolderLeavesOnlyTheLicenceState)
{
    if (!QFile::exists(EncryptionPrivateKey))
        GTEST_SKIP() << "the build was given its issue-report encryption key: no private half in secrets/";
    LogCapture log;
    const QByteArray document = save(true, QString());
    ASSERT_FALSE(document.isEmpty());
    EXPECT_TRUE(log.Contains(
        QStringLiteral("DPK action failed to initialize and therefore cannot be included in the issue report!")));
    EXPECT_EQ(members(openBlock(document)).filter(QStringLiteral("DPK/")), QStringList { "DPK/license.log" });
}

// Only the program's own files go into the report: a link (to a root-only file) and another
// user's file are left out and named in left_out.txt, and the names of the report's own
// texts, planted in a shared temporary folder, are never used.
TEST_F(StartupIssueReportModelTest, FilesNotOfThisUserAreLeftOutAndNamed)
{
    if (!QFile::exists(EncryptionPrivateKey))
        GTEST_SKIP() << "the build was given its issue-report encryption key: no private half in secrets/";
    if (const QString reason = PlantedFiles::UnavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    PlantedFiles planted;
    ASSERT_TRUE(planted.Ok());
    ASSERT_TRUE(qputenv("TMPDIR", planted.Shared().toLocal8Bit()));
    ASSERT_TRUE(planted.Plant(PlantedFiles::Kind::Fifo, QStringLiteral("dpscript.txt")));
    ASSERT_TRUE(planted.Plant(PlantedFiles::Kind::Link, QStringLiteral("msinfo32.txt")));
    const PlantedFiles::State script = PlantedFiles::StateOf(planted.Shared() + QStringLiteral("/dpscript.txt"));
    const PlantedFiles::State report = PlantedFiles::StateOf(planted.Shared() + QStringLiteral("/msinfo32.txt"));
    machine.AddTool(QStringLiteral("msinfo32"), QStringLiteral("echo report > \"$2\""));

    const QString unattend = machine.Path(QStringLiteral("drives/C/Windows/Panther/unattend.xml"));
    ASSERT_TRUE(QFile::remove(unattend));
    ASSERT_TRUE(QFile::link(planted.Victim(), unattend));
    const QString firstBoot = machine.Path(QStringLiteral("drives/C/TOV_script.cmd"));
    ASSERT_EQ(::chown(QFile::encodeName(firstBoot).constData(), 65534, 65534), 0);

    const QByteArray document = save(false, dpk.path());
    ASSERT_FALSE(document.isEmpty());
    const QString archive = openBlock(document);
    const QStringList names = members(archive);
    EXPECT_FALSE(names.contains(QStringLiteral("unattend.xml"))) << names.join(' ').toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("TOV_script.cmd"))) << names.join(' ').toStdString();
    EXPECT_EQ(content(archive, QStringLiteral("System/system.txt")), "report\n");
    EXPECT_EQ(content(archive, QStringLiteral("System/disks.txt")), "list disk\nlist volume\n");
    const QString leftOut = QString::fromUtf8(content(archive, QLatin1String(StartupIssueReportModel::LeftOutEntry)));
    EXPECT_TRUE(leftOut.contains(QStringLiteral("unattend.xml: %1 is not a regular file of this user").arg(unattend)))
        << leftOut.toStdString();
    EXPECT_TRUE(leftOut.contains(QStringLiteral("TOV_script.cmd: %1").arg(firstBoot))) << leftOut.toStdString();
    for (const QString& name : names)
        EXPECT_FALSE(content(archive, name).contains(PlantedFiles::VictimText)) << name.toStdString();
    EXPECT_TRUE(PlantedFiles::StateOf(planted.Shared() + QStringLiteral("/dpscript.txt")) == script);
    EXPECT_TRUE(PlantedFiles::StateOf(planted.Shared() + QStringLiteral("/msinfo32.txt")) == report);
    EXPECT_EQ(planted.VictimContent(), PlantedFiles::VictimText);
    EXPECT_EQ(StartupRunFolder::LeftIn(planted.Shared()), QStringList());
}

// The options the run read go into the report as the eraser's copy has them: the file the run
// read, or the options' own text when it read none, with the secrets' values and the accounts
// of addresses taken out. Last in this file: the file read stays the run's.
TEST_F(StartupIssueReportModelTest, TheOptionsTheRunReadAreCopiedWithoutTheirSecrets)
{
    if (!QFile::exists(EncryptionPrivateKey))
        GTEST_SKIP() << "the build was given its issue-report encryption key: no private half in secrets/";
    StartupOptions& options = StartupOptions::instance();
    const QString member = QStringLiteral("tov-start-options.cfg");

    ASSERT_TRUE(options.configPath().isEmpty());
    options.setValue(QLatin1String(StartupOptionNames::CorvanePassword), QStringLiteral("Secret1"));
    options.setValue(QLatin1String(StartupOptionNames::CorvaneUrl),
                     QStringLiteral("https://user:password@portal.test/"));
    QString copied = QString::fromUtf8(content(openBlock(save(false, dpk.path())), member));
    EXPECT_TRUE(copied.contains(QStringLiteral("corvane-password=<REDACTED>"))) << copied.toStdString();
    EXPECT_TRUE(copied.contains(QStringLiteral("corvane-url=https://<REDACTED>@portal.test/"))) << copied.toStdString();

    const QString file = write(QStringLiteral("tov-start-options.cfg"),
                               "# read by the run\r\n"
                               "corvane-password=Secret2\r\n"
                               "corvane-pass=Secret3\r\n"
                               "corvane-url=https://user:password@portal.test/export\r\n");
    // What the parser makes of each line does not matter here: the file is the run's.
    options.configFileTokens(file);
    ASSERT_EQ(options.configPath(), file);
    copied = QString::fromUtf8(content(openBlock(save(false, dpk.path())), member));
    EXPECT_EQ(copied.toStdString(),
              "# read by the run\r\n"
              "corvane-password=<REDACTED>\r\n"
              "corvane-pass=<REDACTED>\r\n"
              "corvane-url=https://<REDACTED>@portal.test/export\r\n");
}
