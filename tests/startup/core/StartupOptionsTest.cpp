#include "startup/core/StartupOptionNames.h"
#include "startup/core/StartupOptions.h"

#include "common/Crypto/Crypto.h"

#include "support/LogCapture.h"
#include "support/SavedEnvironment.h"
#include "support/TestMachine.h"

#include <BuildSecrets.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace N = StartupOptionNames;

// Options that the tests compare through flag() instead of value(). A new boolean option has to be
// added here, or the loops below will compare it as text.
const QStringList BooleanNames
    = { N::DryRun, N::InstallDpk, N::CorvaneValidateRemoteCertificate, N::UseCitizenshipLicense };

// The length is passed explicitly, so the secret needs no terminating zero.
QString passphrase()
{
    return QString::fromUtf8(BuildSecrets::SecretValuePassphrase.data(),
                             static_cast<qsizetype>(BuildSecrets::SecretValuePassphrase.size()));
}

// SHA-256 turns a passphrase of whatever length into 32 bytes, written as 64 hex digits, which is
// the key size that aes-256-cbc takes through -K.
QByteArray keyHex()
{
    return QCryptographicHash::hash(passphrase().toUtf8(), QCryptographicHash::Sha256).toHex();
}

// Feeds the input to openssl and returns its standard output. A non-zero exit code is recorded as
// a test failure with openssl's own message, but the function still returns, so callers go on with
// whatever output there was. The program must be on the PATH.
QByteArray runOpenssl(const QStringList& arguments, const QByteArray& input)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), arguments);
    openssl.write(input);
    // openssl reads until end of input. Without this close it would keep waiting for more, and the
    // wait below would run to its 30 second limit.
    openssl.closeWriteChannel();
    openssl.waitForFinished(30000);
    EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    return openssl.readAllStandardOutput();
}

// The "<enc>" text as any other writer of the form would make it, by openssl alone.
QString opensslSeal(const QString& plain)
{
    // 16 bytes is the AES block size and so the length of the CBC initialisation vector. Each byte
    // is drawn from 0 to 255, so sealing the same text twice gives different results.
    QByteArray iv(16, '\0');
    for (char& byte : iv)
        byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
    // Giving -K and -iv directly makes openssl skip its own password derivation, so the output is
    // bare ciphertext with no salt header in front.
    const QByteArray cipher = runOpenssl({ "enc", "-aes-256-cbc", "-K", keyHex(), "-iv", iv.toHex() }, plain.toUtf8());
    // The IV travels in front of the ciphertext inside one Base64 text. For "svc", 3 bytes are
    // padded to one 16-byte block, so IV and block make 32 bytes, or 44 Base64 characters after
    // the prefix.
    return QStringLiteral("<enc>") + QString::fromLatin1((iv + cipher).toBase64());
}

// Reverses opensslSeal() and also opens what the code under test has sealed. A missing prefix is
// recorded as a failure but does not stop the call.
QString opensslOpen(const QString& sealed)
{
    EXPECT_TRUE(sealed.startsWith("<enc>")) << sealed.toStdString();
    // Five characters are skipped for the prefix. Of the decoded bytes the first 16 are the IV and
    // the rest is the ciphertext.
    const QByteArray bytes = QByteArray::fromBase64(sealed.mid(5).toLatin1());
    return QString::fromUtf8(
        runOpenssl({ "enc", "-d", "-aes-256-cbc", "-K", keyHex(), "-iv", bytes.left(16).toHex() }, bytes.mid(16)));
}

// The "<enc>" text as the eraser writes it when it restores Windows.
QString eraserSeal(const QString& plain)
{
    // The tests later open this text with keyHex() and the IV-first layout, so EncryptText() has
    // to agree with opensslSeal() on both.
    return QStringLiteral("<enc>")
        + QString::fromStdString(Common::Crypto::EncryptText(Common::Crypto::CipherAes256Cbc,
                                                             passphrase().toStdString(), plain.toStdString()));
}

// Splits each line at its first '=', so "image-name=a=b" gives the name "image-name" and the value
// "a=b". This matters for sealed values too, as Base64 may end in '='. If a name occurs twice, the
// later line replaces the earlier one.
std::map<QString, QString> fileLines(const QByteArray& text)
{
    std::map<QString, QString> lines;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        lines[QString::fromUtf8(line.left(equals))] = QString::fromUtf8(line.mid(equals + 1));
    }
    return lines;
}

// An empty home, temporary and current folder and a machine with an empty C:, so that
// the file search finds only what a test puts there.
class StartupOptionsTest : public ::testing::Test {
protected:
    // Members are initialised before the body runs, so the environment and the current folder are
    // recorded before anything below changes them.
    StartupOptionsTest()
        : m_saved({ "HOME", "TMPDIR", "SystemDrive" })
        , m_previousFolder(QDir::currentPath())
    {
        QDir(m_folders.path()).mkpath("home");
        QDir(m_folders.path()).mkpath("tmp");
        QDir(m_folders.path()).mkpath("cwd");
        qputenv("HOME", home().toUtf8());
        qputenv("TMPDIR", temp().toUtf8());
        // With the variable unset the search uses C:, the drive that systemDriveFile() writes to.
        // A value inherited from the host could point it elsewhere.
        qunsetenv("SystemDrive");
        QDir::setCurrent(current());
    }
    // Leaves the temporary tree before m_folders, destroyed after this body, removes it. Otherwise
    // the process would be left in a deleted current folder.
    ~StartupOptionsTest() override
    {
        QDir::setCurrent(m_previousFolder);
        m_saved.Restore();
    }

    QString home() const { return m_folders.path() + "/home"; }
    QString temp() const { return m_folders.path() + "/tmp"; }
    QString current() const { return m_folders.path() + "/cwd"; }
    // The host path of the file that the options report as "C:\" plus its name. Tests write to
    // this path but expect the drive spelling from configPath().
    QString systemDriveFile() const { return m_machine.Path(QStringLiteral("drives/C/") + N::ConfigFileName); }

    // Replaces an existing file. The text is flushed when the QFile goes out of scope, so it can
    // be read once this returns. The assertion leaves only this function: the calling test
    // continues with the failure recorded.
    static void write(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Puts a program name in front, as argv has one in a real start. With no arguments, parse()
    // therefore receives a count of 1.
    void parse(StartupOptions& options, const std::vector<const char*>& arguments)
    {
        std::vector<const char*> argv { "TovStartup" };
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        options.parse(static_cast<int>(argv.size()), argv.data());
    }

    TestMachine m_machine;
    QTemporaryDir m_folders;
    SavedEnvironment m_saved;
    QString m_previousFolder;
};

// One row of the table test: the two inputs, then what must be seen after parsing them.
struct ParseCase {
    const char* what;
    std::vector<const char*> arguments;
    QByteArray file; // on the system drive; none when empty
    // Only the options listed here are compared. Booleans are written as "true" or "false".
    std::vector<std::pair<QString, QString>> expected;
    // Compared as a whole list, so an empty list demands that nothing was discarded.
    QStringList discarded;
    bool failed; // lastError set
    // Text that must occur in the log. When empty, the log is not checked, which also holds for
    // neverLogged.
    QString logged;
    QString neverLogged;
};

TEST_F(StartupOptionsTest, SourcesAndFileLinesTable)
{
    // Two kinds of bad file line are told apart here. An unknown name or a bad boolean costs just
    // that line: after "dry-run=maybe", image-name is still "win". A syntax error or an ambiguous
    // name rejects the whole file: "corvane-u" fits both corvane-url and corvane-username, so even
    // the valid image-name line before it has no effect. "image" fits one option only and is
    // accepted.
    const std::vector<ParseCase> cases = {
        { "no arguments and no file",
          {},
          {},
          { { N::DryRun, "true" },
            { N::InstallDpk, "true" },
            { N::CorvaneValidateRemoteCertificate, "true" },
            { N::UseCitizenshipLicense, "false" },
            { N::CorvaneUrl, "" },
            { N::ImageName, "" } },
          {},
          false,
          "Options: No configuration file found",
          {} },
        { "the file's false", {}, "dry-run=false\n", { { N::DryRun, "false" } }, {}, false, {}, {} },
        { "the command line wins", { "--dry-run" }, "dry-run=false\n", { { N::DryRun, "true" } }, {}, false, {}, {} },
        { "=0 is false", { "--dry-run=0" }, {}, { { N::DryRun, "false" } }, {}, false, {}, {} },
        { "a separate false is positional",
          { "--dry-run", "false" },
          {},
          { { N::DryRun, "true" } },
          { "false" },
          false,
          "Unrecognized option:",
          {} },
        { "comments, blanks and '=' in a value",
          {},
          "  # written by hand\n\n   \n  corvane-url =  https://portal/a b  # the portal\nimage-name = a=b\n\t\n",
          { { N::CorvaneUrl, "https://portal/a b" }, { N::ImageName, "a=b" } },
          {},
          false,
          {},
          {} },
        { "CR LF lines",
          {},
          "image-name=win\r\ninstall-dpk=no\r\n",
          { { N::ImageName, "win" }, { N::InstallDpk, "false" } },
          {},
          false,
          {},
          {} },
        { "the first of two lines",
          {},
          "image-name=first\nimage-name=second\n",
          { { N::ImageName, "first" } },
          {},
          false,
          {},
          {} },
        { "an unknown line is discarded with its value redacted",
          {},
          "corvane-pasword=hunter2\nimage-name=win\n",
          { { N::ImageName, "win" } },
          { "corvane-pasword=<REDACTED>" },
          false,
          "Unrecognized option:",
          "hunter2" },
        { "a bad boolean costs only its option",
          {},
          "dry-run=maybe\nimage-name=win\n",
          { { N::DryRun, "true" }, { N::ImageName, "win" } },
          { "dry-run=maybe" },
          false,
          "Invalid value for option",
          {} },
        { "a bad value that holds the error's own placeholder",
          {},
          "dry-run=%value%\nimage-name=win\n",
          { { N::DryRun, "true" }, { N::ImageName, "win" } },
          { "dry-run=%value%" },
          false,
          "Invalid value for option \"dry-run=%value%\" : the argument ('?value?')",
          {} },
        { "a trailing '=' rejects the file",
          {},
          "image-name=win\ncorvane-url=\n",
          { { N::ImageName, "" } },
          {},
          true,
          "Options: Failed to parse config file:",
          {} },
        { "a value for help rejects the file",
          {},
          "image-name=win\nhelp=yes\n",
          { { N::ImageName, "" } },
          {},
          true,
          "Options: Failed to parse config file:",
          {} },
        { "a unique abbreviation", {}, "image=win\n", { { N::ImageName, "win" } }, {}, false, {}, {} },
        { "a shared abbreviation rejects the file",
          {},
          "image-name=win\ncorvane-u=x\n",
          { { N::ImageName, "" } },
          {},
          true,
          "Options: Failed to parse config file:",
          {} },
        { "a failed command line still reads the file",
          { "--corvane-url" },
          "image-name=win\n",
          { { N::ImageName, "win" } },
          {},
          true,
          "Options: Failed to parse command line options",
          {} },
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the file of the previous row, which a row without a file would otherwise read.
        QFile::remove(systemDriveFile());
        if (!c.file.isEmpty())
            write(systemDriveFile(), c.file);
        // Must exist before parse() runs, so that it receives the lines logged there.
        LogCapture log;
        StartupOptions options;
        parse(options, c.arguments);
        for (const auto& [name, expected] : c.expected) {
            if (BooleanNames.contains(name))
                EXPECT_EQ(options.flag(name) ? "true" : "false", expected) << name.toStdString();
            else
                EXPECT_EQ(options.value(name), expected) << name.toStdString();
        }
        EXPECT_EQ(options.discardedTokens(), c.discarded);
        EXPECT_EQ(!options.lastError().isEmpty(), c.failed) << options.lastError().toStdString();
        // The path is expected even in the rows where the file is rejected: it tells which file
        // was found, not whether its content was accepted.
        EXPECT_EQ(options.configPath(), c.file.isEmpty() ? QString() : QStringLiteral("C:\\") + N::ConfigFileName);
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(log.Contains(c.logged)) << log.Messages().join('\n').toStdString();
        }
        if (!c.neverLogged.isEmpty()) {
            EXPECT_FALSE(log.Contains(c.neverLogged));
        }
    }
}

TEST_F(StartupOptionsTest, FileSearchOrder)
{
    const QString name = N::ConfigFileName;
    const QStringList candidates = StartupOptions::candidatePaths();
    // An assertion rather than an expectation, because the lines below index the list.
    ASSERT_EQ(candidates.size(), 5);
    EXPECT_EQ(candidates[0], QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/" + name));
    EXPECT_EQ(candidates[1], home() + "/" + name);
    EXPECT_EQ(candidates[2], current() + "/" + name);
    EXPECT_EQ(candidates[3], "C:\\" + name);
    EXPECT_EQ(candidates[4], temp() + "/" + name);
    // The list is built from the environment on each call, so a changed drive shows up in the next
    // one.
    qputenv("SystemDrive", "D:");
    EXPECT_EQ(StartupOptions::candidatePaths()[3], "D:\\" + name);
    qunsetenv("SystemDrive");

    // Each folder beats those after it.
    const std::vector<std::pair<QString, QString>> folders = {
        { home() + "/" + name, home() + "/" + name },
        { current() + "/" + name, current() + "/" + name },
        { systemDriveFile(), "C:\\" + name },
        { temp() + "/" + name, temp() + "/" + name },
    };
    // Each file carries its own path as the image name, so the value read back proves which file
    // was used. The application folder comes first in the search but gets no file here, and one
    // lying there would win every round.
    for (const auto& [file, shown] : folders)
        write(file, "image-name=" + file.toUtf8() + "\n");
    // Each round expects the first remaining folder to win and then deletes its file, which lets
    // the next folder win in the round after.
    for (const auto& [file, shown] : folders) {
        SCOPED_TRACE(shown.toStdString());
        StartupOptions options;
        parse(options, {});
        EXPECT_EQ(options.configPath(), shown);
        EXPECT_EQ(options.value(N::ImageName), file);
        QFile::remove(file);
    }
}

// The file as the eraser's restore writes it, every secret and the share account sealed.
QByteArray restoredFile(QString (*seal)(const QString&))
{
    // Fourteen lines, five of them sealed. The password contains a space, a non-ASCII letter and
    // '=', so it exercises UTF-8 and shows that a decrypted value is not split again.
    return "dry-run=false\n"
           "corvane-url=https://portal.example:8443\n"
           "corvane-username=operator\n"
           "corvane-password="
        + seal("p@ss wörd=1").toUtf8()
        + "\n"
          "corvane-validate-remote-certificate=false\n"
          "driver-capture-path=\\\\fileserver\\drivers\n"
          "driver-capture-share-user="
        + seal("svc").toUtf8()
        + "\n"
          "driver-capture-share-password="
        + seal("share-secret").toUtf8()
        + "\n"
          "msc-server-ip-address="
        + seal("10.0.0.5").toUtf8()
        + "\n"
          "msc-business-id="
        + seal("B-42").toUtf8()
        + "\n"
          "image-name=Win11 Pro\n"
          "report-uuid=0f3c\n"
          "install-dpk=true\n"
          "use-citizenship-license=false\n";
}

// Follows one file through reading, saving and reading again, and checks the saved text
// independently of the code that wrote it.
TEST_F(StartupOptionsTest, RestoredFileReadsBackAndSavesWithNewIvs)
{
    // Sealed by openssl alone, and by the eraser's own crypto.
    for (QString (*seal)(const QString&) : { opensslSeal, eraserSeal }) {
        const QByteArray original = restoredFile(seal);
        write(systemDriveFile(), original);
        StartupOptions options;
        parse(options, {});
        ASSERT_TRUE(options.lastError().isEmpty()) << options.lastError().toStdString();
        EXPECT_EQ(options.value(N::CorvanePassword), QString::fromUtf8("p@ss wörd=1"));
        EXPECT_EQ(options.value(N::DriverCaptureShareUser), "svc");
        EXPECT_EQ(options.value(N::DriverCaptureSharePassword), "share-secret");
        EXPECT_EQ(options.value(N::MscServerIpAddress), "10.0.0.5");
        EXPECT_EQ(options.value(N::MscBusinessId), "B-42");
        EXPECT_FALSE(options.flag(N::DryRun));
        EXPECT_FALSE(options.flag(N::CorvaneValidateRemoteCertificate));

        // Created after parse(), so it holds only what save() logs.
        LogCapture log;
        options.save();
        EXPECT_TRUE(log.Contains("Config file saved to"));
        QFile file(systemDriveFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        // With no final newline, splitting gives exactly one piece per option, which the count of
        // names below depends on.
        EXPECT_FALSE(saved.endsWith('\n'));

        QStringList names;
        for (const QByteArray& line : saved.split('\n'))
            names.append(QString::fromUtf8(line.left(line.indexOf('='))));
        QStringList sorted = names;
        sorted.sort();
        EXPECT_EQ(names, sorted);
        // One name for each line of restoredFile(), so saving neither dropped an option nor added
        // one.
        EXPECT_EQ(names.size(), 14);
        EXPECT_FALSE(names.contains(N::Help));

        // Trimming drops the final newline, which would otherwise yield an empty last line.
        const auto before = fileLines(original.trimmed());
        const auto after = fileLines(saved);
        // The share account is decrypted when read but is not one of the secret names, so it is
        // saved in plain text although the file held it sealed.
        EXPECT_EQ(after.at(N::DriverCaptureShareUser), "svc");
        EXPECT_EQ(after.at(N::DryRun), "false");
        EXPECT_EQ(after.at(N::InstallDpk), "true");
        for (const QString& secret : StartupOptions::SecretOptionNames) {
            SCOPED_TRACE(secret.toStdString());
            // Saving seals each secret again under a new IV: the text must differ while the
            // plaintext stays the same.
            EXPECT_NE(after.at(secret), before.at(secret));
            EXPECT_EQ(opensslOpen(after.at(secret)), opensslOpen(before.at(secret)));
        }

        StartupOptions again;
        // Loads the saved file straight into a fresh object, with no command line and no folder
        // search involved.
        EXPECT_TRUE(again.configFileTokens(QStringLiteral("C:\\") + N::ConfigFileName));
        // The loop below visits only the names in the first object. Equal sizes rule out extra
        // entries in the second.
        EXPECT_EQ(again.values().size(), options.values().size());
        for (const auto& [name, value] : options.values()) {
            SCOPED_TRACE(name.toStdString());
            if (BooleanNames.contains(name))
                EXPECT_EQ(again.flag(name), options.flag(name));
            else
                EXPECT_EQ(again.value(name), options.value(name));
        }
    }
}

TEST_F(StartupOptionsTest, DamagedSecretsStayEncryptedAndAreNeverHandedOut)
{
    // The error is a fragment that lastError() must contain, next to the name of the damaged
    // option.
    struct Damage {
        const char* what;
        QString text;
        QString error;
    };
    // Each row fails at a later stage: decoding the Base64, then the length check with 8 bytes
    // where the IV alone needs 16, then decryption. In the last row 16 bytes serve as the IV and
    // 16 as one cipher block, whose decrypted bytes do not end in valid padding. That outcome
    // depends on the key.
    const std::vector<Damage> damages = {
        { "bad Base64", "<enc>not*base64", "Error decoding base64" },
        { "shorter than the IV", "<enc>" + QString::fromLatin1(QByteArray(8, 'x').toBase64()),
          StartupOptions::ShortPayloadError },
        { "wrong padding", "<enc>" + QString::fromLatin1(QByteArray(32, 'x').toBase64()), "decrypt" },
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        // Between two good secrets in name order.
        write(systemDriveFile(),
              "corvane-password=" + opensslSeal("first").toUtf8()
                  + "\n"
                    "driver-capture-share-password="
                  + damage.text.toUtf8()
                  + "\n"
                    "msc-business-id="
                  + opensslSeal("third").toUtf8() + "\n");
        StartupOptions options;
        parse(options, {});
        EXPECT_EQ(options.value(N::CorvanePassword), "first");
        // This name sorts after the damaged one, so one failure does not stop the decryption of
        // the secrets that follow.
        EXPECT_EQ(options.value(N::MscBusinessId), "third");
        // The value reads as empty, so a caller cannot mistake ciphertext for a password.
        EXPECT_EQ(options.value(N::DriverCaptureSharePassword), QString());
        EXPECT_TRUE(options.lastError().contains(N::DriverCaptureSharePassword)) << options.lastError().toStdString();
        EXPECT_TRUE(options.lastError().contains(damage.error)) << options.lastError().toStdString();

        options.save();
        QFile file(systemDriveFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto lines = fileLines(file.readAll());
        // The unreadable text is written back unchanged, so saving neither loses it nor seals it a
        // second time.
        EXPECT_EQ(lines.at(N::DriverCaptureSharePassword), damage.text);
        EXPECT_EQ(opensslOpen(lines.at(N::CorvanePassword)), "first");

        // New credentials replace the damaged value.
        options.setValue(N::DriverCaptureSharePassword, "mended");
        EXPECT_EQ(options.value(N::DriverCaptureSharePassword), "mended");
        // The new value is read from toString(), since the file on disk still holds the text saved
        // before the change.
        EXPECT_EQ(opensslOpen(fileLines(options.toString().toUtf8()).at(N::DriverCaptureSharePassword)), "mended");
    }
}

TEST_F(StartupOptionsTest, OnlyTheExactPrefixOnSecretsIsDecrypted)
{
    const QString sealed = opensslSeal("plain");
    const QString body = sealed.mid(5);
    struct Form {
        const char* name;
        QString text;
        QString expected;
    };
    // Two conditions must hold together: the exact prefix "<enc>" and an option whose stored form
    // may be sealed. The first two rows break the prefix by case or by a space, the third has a
    // good prefix on an ordinary option, and only the last is decrypted.
    const std::vector<Form> forms = {
        { N::CorvanePassword, "<ENC>" + body, "<ENC>" + body },
        { N::MscBusinessId, "<enc >" + body, "<enc >" + body },
        { N::ImageName, sealed, sealed },
        { N::MscServerIpAddress, sealed, "plain" },
    };
    QByteArray text;
    for (const Form& form : forms)
        text += QByteArray(form.name) + "=" + form.text.toUtf8() + "\n";
    StartupOptions options;
    // Passes the text directly through the tokeniser and the store, so no file or folder search
    // takes part.
    ASSERT_TRUE(options.storeTokens(StartupOptions::fileTokens(QString::fromUtf8(text))));
    for (const Form& form : forms)
        EXPECT_EQ(options.value(form.name), form.expected) << form.name;
    // Text that merely resembles a sealed value is kept as it is and is not reported as an error.
    EXPECT_TRUE(options.lastError().isEmpty());
}

TEST_F(StartupOptionsTest, SaveLeavesOutEmptySecretsAndWritesNothingWithoutAFile)
{
    StartupOptions options;
    // No file is found, so configPath() stays empty and save() later has no target.
    parse(options, {});
    options.setValue(N::CorvanePassword, "");
    options.setValue(N::CorvaneUsername, "operator");
    // The defaults are real entries: they are written.
    EXPECT_EQ(options.toString(),
              "corvane-username=operator\n"
              "corvane-validate-remote-certificate=true\n"
              "dry-run=true\n"
              "install-dpk=true");
    LogCapture log;
    options.save();
    EXPECT_TRUE(log.Messages().isEmpty()) << log.Messages().join('\n').toStdString();
    for (const QString& candidate : StartupOptions::candidatePaths())
        EXPECT_FALSE(QFile::exists(candidate.startsWith("C:") ? systemDriveFile() : candidate));
}

// Needs no fixture, as it works on strings alone and touches neither files nor the environment.
TEST(StartupOptionsValueTest, SealedValuesAreFreshEachTimeAndOpenWithTheSharedKey)
{
    const QString first = StartupOptions::encryptValue(passphrase(), "same");
    const QString second = StartupOptions::encryptValue(passphrase(), "same");
    EXPECT_NE(first, second);
    EXPECT_EQ(StartupOptions::decryptValue(passphrase(), first), "same");
    // encryptValue() returns the Base64 text without its prefix, so the prefix is added for
    // opensslOpen(), which skips five characters.
    EXPECT_EQ(opensslOpen("<enc>" + second), "same");
    try {
        // 15 bytes is one less than the IV, the longest payload that must still be refused as too
        // short.
        StartupOptions::decryptValue(passphrase(), QString::fromLatin1(QByteArray(15, 'x').toBase64()));
        ADD_FAILURE() << "a payload shorter than the IV was opened";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), StartupOptions::ShortPayloadError);
    }
}

} // namespace

namespace {

// The options' file in each searched folder, with the folder made as a case says.
class TemporaryFolderOptionsTest : public StartupOptionsTest {};

} // namespace

// A folder another user owns or may write is anyone's, the temporary and the current folder
// alike: its options file is skipped with a line in the log.
TEST_F(TemporaryFolderOptionsTest, OnlyAFolderOfTheUsersOwnIsRead)
{
    // Write permission for group or others is what rules a folder out: 0755 is read while 0775 is
    // not. The sticky bit does not make a writable folder acceptable.
    const struct {
        const char* name;
        mode_t mode;
        bool otherOwner; // needs root
        bool read;
    } cases[] = {
        { "private", 0700, false, true },
        { "readable by all", 0755, false, true },
        { "writable by the group", 0775, false, false },
        { "writable by all", 0777, false, false },
        { "shared and sticky", 01777, false, false },
        { "another user's", 0755, true, false },
    };
    // The file is removed at the end of each round, so only the folder being tested ever holds
    // one, and a skipped file leaves configPath() empty.
    for (const QString& folder : { temp(), current(), home() }) {
        SCOPED_TRACE(folder.toStdString());
        const QString file = folder + "/" + N::ConfigFileName;
        write(file, "image-name=from the folder\n");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.otherOwner && ::geteuid() != 0) {
                std::cout << "case \"" << c.name << "\" left out: giving a folder away needs root" << std::endl;
                continue;
            }
            // Ownership is set for every case, so a folder given away by one case does not stay so
            // for the next. The group argument of -1 leaves the group alone.
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), c.otherOwner ? 65534 : ::geteuid(), -1), 0);
            // chmod() is not subject to the umask, so the folder gets exactly the mode of the
            // case.
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.mode), 0);
            LogCapture log;
            StartupOptions options;
            parse(options, {});
            EXPECT_EQ(options.configPath(), c.read ? file : QString());
            EXPECT_EQ(options.value(N::ImageName), c.read ? QStringLiteral("from the folder") : QString());
            // Compares both ways: a skipped file must be logged, and a file that was read must not
            // be.
            EXPECT_EQ(log.Contains("Options: Skipped"), !c.read) << log.Messages().join('\n').toStdString();
        }
        // Takes the folder back with full access for its owner, so the file and later the whole
        // temporary tree can be removed.
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), ::geteuid(), -1), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        QFile::remove(file);
    }
}

// Started from a shared current folder where another user left an options file that ends
// the dry run, with a link in the home folder to a file only root may read: both are
// passed over, each named with why, and the system drive's own file is read. A FIFO there
// is never waited on.
TEST_F(StartupOptionsTest, PlantedFilesArePassedOverForTheSystemDrivesOwn)
{
    write(systemDriveFile(), "dry-run=true\ncorvane-url=https://portal.example\n");
    const QString secret = m_folders.path() + "/root-only.cfg";
    write(secret, "root-secret-token-XYZ\n");
    // The home folder is searched before the current folder and the system drive, so the link is
    // met in every case below.
    ASSERT_TRUE(QFile::link(secret, home() + "/" + N::ConfigFileName));
    const QString planted = current() + "/" + N::ConfigFileName;
    const bool root = ::geteuid() == 0;
    // A null reason marks a case that cannot be set up without root, and the loop leaves it out.
    // In the first case the file may also belong to another user, yet the folder is the reason
    // expected, so the folder is judged before the file. The other two use mode 0755 to get past
    // that check and reach the ones on the file itself.
    const struct {
        const char* name;
        mode_t currentMode;
        bool fifo;
        const char* why;
    } cases[] = {
        { "another user's file in a shared folder", 01777, false, "its folder may be written by other users" },
        { "another user's file", 0755, false, root ? "the file belongs to another user" : nullptr },
        { "a FIFO", 0755, true, "the file is not a regular file" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.why) {
            std::cout << "case \"" << c.name << "\" left out: giving a file away needs root" << std::endl;
            continue;
        }
        // Clears what the previous case left. Opening a leftover FIFO for writing would block
        // until something opened it for reading.
        QFile::remove(planted);
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(planted).constData(), 0666), 0);
        } else {
            write(planted,
                  "dry-run=false\ncorvane-url=https://127.0.0.1:9\ncorvane-validate-remote-certificate=false\n");
            // Only root can give a file away. Without root, the first case still holds, because
            // the folder's mode alone is enough to skip the file.
            if (root) {
                ASSERT_EQ(::chown(QFile::encodeName(planted).constData(), 65534, 65534), 0);
            }
        }
        ASSERT_EQ(::chmod(QFile::encodeName(current()).constData(), c.currentMode), 0);
        LogCapture log;
        StartupOptions options;
        parse(options, {});
        EXPECT_EQ(options.configPath(), QStringLiteral("C:\\") + N::ConfigFileName);
        EXPECT_TRUE(options.flag(N::DryRun));
        // The system drive's file does not set this option, so true is the default, and no line of
        // the planted file has been merged in.
        EXPECT_TRUE(options.flag(N::CorvaneValidateRemoteCertificate));
        EXPECT_EQ(options.value(N::CorvaneUrl), "https://portal.example");
        // If the linked file had been read, its text would match no option and would turn up here
        // as a discarded token.
        EXPECT_TRUE(options.discardedTokens().isEmpty()) << options.discardedTokens().join(", ").toStdString();
        const QString messages = log.Messages().join('\n');
        EXPECT_FALSE(messages.contains("root-secret-token-XYZ"));
        // Both arguments go into one arg() call, which fills the places in a single pass, so a
        // percent sign in the path cannot be taken for a place marker.
        EXPECT_TRUE(
            log.Contains(QStringLiteral("Options: Skipped %1/%2 - the file is a link").arg(home(), N::ConfigFileName)))
            << messages.toStdString();
        EXPECT_TRUE(log.Contains(QStringLiteral("Options: Skipped %1 - %2").arg(planted, c.why)))
            << messages.toStdString();
    }
    ASSERT_EQ(::chmod(QFile::encodeName(current()).constData(), 0700), 0);
}

// The file is bounded before the option parser sees it: one byte past 1 MiB and it is
// refused, naming the file.
TEST_F(StartupOptionsTest, AFileLargerThanOneMebibyteIsRefusedUnread)
{
    const QByteArray head = "image-name=";
    // Tests both sides of the limit: a file of exactly the maximum size is read, and one byte more
    // is refused.
    for (const qint64 size : { StartupOptions::MaxFileBytes, StartupOptions::MaxFileBytes + 1 }) {
        SCOPED_TRACE(size);
        // The name with its '=' takes 11 bytes and the newline 1, so the filler is the size less
        // 12 and the file comes out at exactly the wanted length.
        write(systemDriveFile(), head + QByteArray(size - head.size() - 1, 'x') + "\n");
        LogCapture log;
        StartupOptions options;
        parse(options, {});
        const bool refused = size > StartupOptions::MaxFileBytes;
        EXPECT_EQ(options.value(N::ImageName).size(), refused ? 0 : size - head.size() - 1);
        // The literal stands for two backslashes after the colon, because the log shows the path
        // quoted with its backslash escaped. On failure the messages are cut to 2000 characters,
        // as they could otherwise carry the huge value.
        EXPECT_EQ(log.Contains(QStringLiteral("Options: Refused \"C:\\\\%1\" - larger than 1 MiB")
                                   .arg(QLatin1String(N::ConfigFileName))),
                  refused)
            << log.Messages().join('\n').left(2000).toStdString();
    }
}
