#include "common/Options.h"

#include "common/Crypto/Crypto.h"

#include <BuildSecrets.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <sys/stat.h>

namespace {

namespace Crypto = Common::Crypto;

std::string Encrypted(const std::string& plain)
{
    Options options;
    options.SetString("samba-password", plain);
    options.EncryptSecretValues();
    return options.GetString("samba-password");
}

QString Hex(const Crypto::Bytes& bytes)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())).toHex());
}

// Runs openssl with the given arguments and input; empty on failure.
QByteArray RunOpenssl(const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished() || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

Crypto::Bytes Key()
{
    return Crypto::Sha256(std::string(BuildSecrets::SecretValuePassphrase));
}

} // namespace

TEST(OptionsSecretTest, TheListOfSecrets)
{
    const std::vector<std::string> expected = { "samba-password",
                                                "corvane-password",
                                                "encrypt-reports",
                                                "test-wireless-target-ssid-password",
                                                "network-proxy-password",
                                                "tov-images-share-password",
                                                "tov-drivers-share-password",
                                                "tpm-owner-passphrase" };
    EXPECT_EQ(Options::SecretOptionNames, expected);
    EXPECT_FALSE(Options::IsSecretOption("Samba-Password"));
    EXPECT_FALSE(Options::IsSecretOption("report-directory"));
}

TEST(OptionsSecretTest, EncryptionTag)
{
    const std::pair<const char*, bool> cases[] = {
        { "<enc>abc", true }, { "<enc>", true }, { "<ENC>abc", false },  { "<enc", false },    { "<x>abc", false },
        { "<>abc", false },   { "", false },     { " <enc>abc", false }, { "<encx>a", false }, { "<enc>>a", true },
    };
    for (const auto& [text, tagged] : cases)
        EXPECT_EQ(Options::CarriesEncryptionTag(text), tagged) << text;
}

TEST(OptionsSecretTest, RoundTrips)
{
    for (const std::string plain : { "password", "", "<ENC>abc", "<enc", "<x>abc", "ünïcödé with blanks" }) {
        SCOPED_TRACE(plain);
        const std::string stored = Encrypted(plain);
        ASSERT_TRUE(Options::CarriesEncryptionTag(stored));
        Options loaded;
        loaded.SetString("samba-password", stored);
        EXPECT_TRUE(loaded.DecryptSecretValues());
        EXPECT_EQ(loaded.GetString("samba-password"), plain);
    }
    // An empty secret is saved encrypted too: one IV and one block.
    EXPECT_EQ(Encrypted("").size(), 5u + 44u);
    // A fresh IV every time.
    EXPECT_NE(Encrypted("same"), Encrypted("same"));
}

TEST(OptionsSecretTest, OnlySecretsAreTouched)
{
    Options options;
    options.SetString("report-directory", "<enc>not-a-secret");
    options.SetString("network-proxy-password", "<enc>AAAA");
    options.SetString("corvane-password", "plain");
    options.EncryptSecretValues();
    EXPECT_EQ(options.GetString("report-directory"), "<enc>not-a-secret");
    // Already tagged: left alone.
    EXPECT_EQ(options.GetString("network-proxy-password"), "<enc>AAAA");
    EXPECT_NE(options.GetString("corvane-password"), "plain");
    EXPECT_FALSE(options.IsSet("samba-password"));
}

TEST(OptionsSecretTest, EachSecretDecryptsOnItsOwn)
{
    Options options;
    options.SetString("corvane-password", Encrypted("console"));
    options.SetString("samba-password", Encrypted("share"));
    options.SetString("network-proxy-password", "<enc>bm90IGEgdmFsdWU=");
    options.SetString("encrypt-reports", "<enc>");
    options.SetString("report-directory", "<enc>x");

    EXPECT_FALSE(options.DecryptSecretValues());
    EXPECT_EQ(options.GetString("corvane-password"), "console");
    EXPECT_EQ(options.GetString("samba-password"), "share");
    // Values that do not decrypt are never handed out as passwords.
    EXPECT_FALSE(options.IsSet("network-proxy-password"));
    EXPECT_EQ(options.GetString("network-proxy-password"), "");
    EXPECT_FALSE(options.IsSet("encrypt-reports"));
    EXPECT_EQ(options.GetString("report-directory"), "<enc>x");
    const std::string error = options.GetLastError();
    EXPECT_NE(error.find("network-proxy-password: "), std::string::npos) << error;
    EXPECT_NE(error.find("encrypt-reports: Invalid initialization vector"), std::string::npos) << error;
    EXPECT_EQ(options.Dump().find("<enc>bm90"), std::string::npos);

    // Saving writes them back as they were given.
    const std::vector<std::string> lines = options.EncryptedLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "network-proxy-password=<enc>bm90IGEgdmFsdWU="), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "encrypt-reports=<enc>"), lines.end());

    // A new value replaces the unusable one.
    options.SetString("network-proxy-password", "new");
    const std::vector<std::string> after = options.EncryptedLines();
    EXPECT_EQ(std::find(after.begin(), after.end(), "network-proxy-password=<enc>bm90IGEgdmFsdWU="), after.end());
}

TEST(OptionsSecretTest, SavingEncryptsACopyOnly)
{
    Options options;
    options.SetString("samba-password", "share");
    options.SetString("samba-server", "server");
    options.SetString("tov-drivers-share-password", "");

    const Options copy = options.EncryptedCopy();
    EXPECT_EQ(options.GetString("samba-password"), "share");
    EXPECT_EQ(options.GetString("tov-drivers-share-password"), "");
    EXPECT_TRUE(Options::CarriesEncryptionTag(copy.GetString("samba-password")));
    EXPECT_TRUE(Options::CarriesEncryptionTag(copy.GetString("tov-drivers-share-password")));

    const auto first = options.EncryptedLines();
    const auto second = options.EncryptedLines();
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(first[1], "samba-server=server");
    EXPECT_EQ(first[1], second[1]);
    EXPECT_NE(first[0], second[0]);
    EXPECT_EQ(first[0].rfind("samba-password=<enc>", 0), 0u);

    Options reloaded;
    reloaded.SetString("samba-password", first[0].substr(std::string("samba-password=").size()));
    ASSERT_TRUE(reloaded.DecryptSecretValues());
    EXPECT_EQ(reloaded.GetString("samba-password"), "share");
}

TEST(OptionsSecretTest, InteroperatesWithTheOpensslTool)
{
    // Ours to openssl.
    const std::string stored = Encrypted("shared secret");
    const Crypto::Bytes data = Crypto::Base64Decode(stored.substr(5));
    ASSERT_GT(data.size(), 16u);
    const Crypto::Bytes iv(data.begin(), data.begin() + 16);
    const QByteArray body(reinterpret_cast<const char*>(data.data()) + 16, static_cast<qsizetype>(data.size() - 16));
    const QStringList decrypt = { "enc", "-d", "-aes-256-cbc", "-K", Hex(Key()), "-iv", Hex(iv) };
    EXPECT_EQ(RunOpenssl(decrypt, body), QByteArray("shared secret"));

    // openssl to ours.
    const Crypto::Bytes iv2 = Crypto::RandomBytes(Crypto::CipherAes256Cbc);
    const QByteArray cipher
        = RunOpenssl({ "enc", "-aes-256-cbc", "-K", Hex(Key()), "-iv", Hex(iv2) }, QByteArray("from the tool"));
    ASSERT_FALSE(cipher.isEmpty());
    Crypto::Bytes block = iv2;
    block.insert(block.end(), cipher.begin(), cipher.end());
    Options options;
    options.SetString("corvane-password", "<enc>" + Crypto::Base64Encode(block));
    ASSERT_TRUE(options.DecryptSecretValues());
    EXPECT_EQ(options.GetString("corvane-password"), "from the tool");
}

TEST(OptionsSecretTest, BuildSecretsAreReadableByTheBuilderAlone)
{
    // Every file that holds or leads to a secret: the generated header and the secrets folder.
    QStringList paths { QStringLiteral(QM_BINARY_DIR "/generated"),
                        QStringLiteral(QM_BINARY_DIR "/generated/BuildSecrets.h") };
    QDirIterator secrets(QStringLiteral(QM_BINARY_DIR "/secrets"),
                         QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    paths << QStringLiteral(QM_BINARY_DIR "/secrets");
    while (secrets.hasNext())
        paths << secrets.next();
    ASSERT_GT(paths.size(), 4);
    for (const QString& path : paths) {
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        EXPECT_EQ(info.st_mode & 077, 0u) << path.toStdString() << " mode " << std::oct << (info.st_mode & 07777);
    }
}
