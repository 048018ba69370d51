#include "startup/qml/Corvane/TovCommon/IssueReportArchiveError.h"
#include "startup/qml/Corvane/TovCommon/IssueReportWriter.h"

#include "reimaging/Crypto/lib/CorvaneCryptoException.h"
#include "reimaging/Crypto/lib/PrivateKey.h"
#include "reimaging/Crypto/lib/PublicKey.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <optional>

using TovCommon::IssueReportWriter;

namespace {

// The reader's side, written from the format alone: the signed text of a saved document.
const char* CanonicalScript = R"(import re, sys
t = open(sys.argv[1], 'rb').read()
t = t[t.index(b'<report>'):]
t = t[:t.index(b'</report>') + len(b'</report>')]
t = re.sub(rb'\s', b'', t)
t = re.sub(rb'(<key.*key>)|(<integrity.*integrity>)|(<corvane_issue_report.*corvane_issue_report>)', b'', t)
sys.stdout.buffer.write(t)
)";

QByteArray bytes(const std::string& text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::vector<std::uint8_t> data(const QByteArray& text)
{
    return { text.begin(), text.end() };
}

// Three test keys made by the openssl tool, of three sizes so that a part taken from the
// wrong key shows.
class IssueReportWriterTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        for (const auto& [name, bits] :
             { std::pair { "integrity", 2048 }, { "encryption", 3072 }, { "signing", 1536 } }) {
            const QString pem = keyPath(name);
            const ToolRun made
                = ToolRun::Of(QStringLiteral("openssl"),
                              { QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("RSA"),
                                QStringLiteral("-pkeyopt"), QStringLiteral("rsa_keygen_bits:%1").arg(bits),
                                QStringLiteral("-out"), pem });
            ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
            const ToolRun pub = ToolRun::Of(QStringLiteral("openssl"),
                                            { QStringLiteral("pkey"), QStringLiteral("-in"), pem,
                                              QStringLiteral("-pubout"), QStringLiteral("-out"), publicPath(name) });
            ASSERT_EQ(pub.exitCode, 0) << pub.err.toStdString();
        }
    }

    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }

    static QString keyPath(const QString& name) { return folder->filePath(name + QStringLiteral(".pem")); }
    static QString publicPath(const QString& name) { return folder->filePath(name + QStringLiteral("-public.pem")); }

    static EVP_PKEY* readKey(const QString& name)
    {
        BIO* bio = BIO_new_file(keyPath(name).toLocal8Bit().constData(), "r");
        EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
        BIO_free(bio);
        return key;
    }

    static std::shared_ptr<CorvaneCrypto::PrivateKey> privateKey(const QString& name, const std::string& role)
    {
        EVP_PKEY* key = readKey(name);
        auto made = std::make_shared<CorvaneCrypto::PrivateKey>(role, key);
        EVP_PKEY_free(key);
        return made;
    }

    static std::shared_ptr<CorvaneCrypto::PublicKey> publicKey(const QString& name, const std::string& role)
    {
        EVP_PKEY* key = readKey(name);
        auto made = std::make_shared<CorvaneCrypto::PublicKey>(role, key);
        EVP_PKEY_free(key);
        return made;
    }

    // A writer as the start-up program fills one, with the test keys.
    static void fill(IssueReportWriter& writer, const std::string& comment)
    {
        writer.setComment(comment);
        writer.setDocumentId("3f1c9a52-7d0e-4b8a-9c61-2e5f7a8b9c0d");
        writer.setProductName("Corvane Tov Reimaging - Startup");
        writer.setProductId("19");
        writer.setProductVersion("2.1.1");
        writer.setKeyIdentifier("1128");
        writer.setIntegrityKey(privateKey(QStringLiteral("integrity"), "1128 private key"));
        writer.setEncryptionKey(publicKey(QStringLiteral("encryption"), "issue report public key"));
        writer.setEncryptionKeyId(1400);
        writer.setSigningKey(privateKey(QStringLiteral("signing"), "TOV Startup private key"));
        writer.setSigningKeyId(1405);
    }

    QString write(const QString& name, const QByteArray& content)
    {
        const QString path = work.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    ToolRun openssl(const QStringList& arguments) { return ToolRun::Of(QStringLiteral("openssl"), arguments); }

    // Whether the integrity value of the document verifies, checked by python3 and openssl.
    bool integrityVerifies(const QByteArray& document)
    {
        const QString xml = write(QStringLiteral("document.xml"), document);
        const ToolRun canonical = ToolRun::Of(QStringLiteral("python3"),
                                              { QStringLiteral("-c"), QString::fromLatin1(CanonicalScript), xml });
        EXPECT_EQ(canonical.exitCode, 0) << canonical.err.toStdString();
        const QRegularExpression value(QStringLiteral("<integrity>([^<]*)</integrity>"));
        const QString signature = value.match(QString::fromUtf8(document)).captured(1);
        const QString canonicalPath = write(QStringLiteral("canonical.txt"), canonical.out);
        const QString signaturePath
            = write(QStringLiteral("integrity.sig"), QByteArray::fromBase64(signature.toLatin1()));
        const ToolRun verdict = openssl({ QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-sigopt"),
                                          QStringLiteral("rsa_padding_mode:pss"), QStringLiteral("-sigopt"),
                                          QStringLiteral("rsa_pss_saltlen:32"), QStringLiteral("-verify"),
                                          publicPath(QStringLiteral("integrity")), QStringLiteral("-signature"),
                                          signaturePath, canonicalPath });
        return verdict.exitCode == 0 && verdict.out.contains("Verified OK");
    }

    // The block's bytes, Base64-decoded from the binary-data entry.
    static QByteArray block(const QByteArray& document)
    {
        const QByteArray opening = IssueReportWriter::BinaryDataOpening;
        const qsizetype begin = document.indexOf(opening) + opening.size();
        return QByteArray::fromBase64(document.mid(begin, document.indexOf("</entry>", begin) - begin));
    }

    static inline QTemporaryDir* folder = nullptr;
    QTemporaryDir work;
};

TEST_F(IssueReportWriterTest, DocumentLinesAsTheFormatHasThem)
{
    IssueReportWriter writer;
    fill(writer, "Drivers & \"tools\" <failed>");
    const QByteArray document = bytes(writer.toXml());
    ASSERT_TRUE(document.endsWith("</root>\n"));
    EXPECT_FALSE(document.contains('\r'));
    QList<QByteArray> lines = document.split('\n');
    lines.removeLast();
    ASSERT_EQ(lines.size(), 28);

    const QList<QByteArray> expected {
        R"(<?xml version="1.0" encoding="UTF-8" ?>)",
        "<root>",
        "<report>",
        "<corvane_data>",
        "<description>",
        "    <document_id>3f1c9a52-7d0e-4b8a-9c61-2e5f7a8b9c0d</document_id>",
        "    <document_log>",
        "    <log_entry>",
        "        <author>",
        R"(            <product_name id="19" name="Corvane Tov Reimaging - Startup">Corvane Tov Reimaging - Startup</product_name>)",
        "            <product_version>2.1.1</product_version>",
        "            <product_revision></product_revision>",
        "        </author>",
        "        <date>DATE</date>",
        "        <integrity>INTEGRITY</integrity>",
        R"(        <key identifier="1128"></key>)",
        "    </log_entry>",
        "    </document_log>",
        "</description>",
        "<corvane_issue_report>",
        R"(    <entries name="issues">)",
        R"(    <entry name="comment" type="string">Drivers &amp; &quot;tools&quot; &lt;failed&gt;</entry>)",
        R"(    <entry name="binary-data" type="binary">BLOCK</entry>)",
        "    </entries>",
        "</corvane_issue_report>",
        "</corvane_data>",
        "</report>",
        "</root>"
    };
    const QRegularExpression date(QStringLiteral(R"(^        <date>\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+0000</date>$)"));
    const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]+={0,2}$"));
    for (int i = 0; i < 28; ++i) {
        const QString line = QString::fromUtf8(lines[i]);
        if (expected[i].contains("DATE")) {
            EXPECT_TRUE(date.match(line).hasMatch()) << line.toStdString();
        } else if (expected[i].contains("INTEGRITY") || expected[i].contains("BLOCK")) {
            const QByteArray marker = expected[i].contains("BLOCK") ? "BLOCK" : "INTEGRITY";
            const qsizetype at = expected[i].indexOf(marker);
            const QByteArray tail = expected[i].mid(at + marker.size());
            ASSERT_TRUE(lines[i].startsWith(expected[i].left(at)) && lines[i].endsWith(tail)) << line.toStdString();
            const QByteArray value = lines[i].mid(at, lines[i].size() - at - tail.size());
            EXPECT_TRUE(base64.match(QString::fromLatin1(value)).hasMatch()) << line.toStdString();
        } else {
            EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
        }
    }
    // The 2048-bit integrity key signs 256 bytes.
    const QRegularExpression integrity(QStringLiteral("<integrity>([^<]*)</integrity>"));
    EXPECT_EQ(QByteArray::fromBase64(integrity.match(QString::fromUtf8(document)).captured(1).toLatin1()).size(), 256);

    const ToolRun lint
        = ToolRun::Of(QStringLiteral("xmllint"), { QStringLiteral("--noout"), QStringLiteral("-") }, document);
    EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
}

TEST_F(IssueReportWriterTest, EmptyCommentLeavesTheEntryEmpty)
{
    IssueReportWriter writer;
    fill(writer, "");
    EXPECT_TRUE(bytes(writer.toXml()).contains("\n    <entry name=\"comment\" type=\"string\"></entry>\n"));
}

// The integrity value covers the description alone: the comment and the block lie outside
// it, the identity of the document inside.
TEST_F(IssueReportWriterTest, IntegrityVerifiesOverTheDescription)
{
    IssueReportWriter writer;
    fill(writer, "Setup failed\tat \"Capturing\" with spaces");
    writer.addEntry("debug.txt", data("log line\n"));
    const QByteArray document = bytes(writer.toXml());
    ASSERT_TRUE(integrityVerifies(document));

    const qsizetype blockAt = document.indexOf(IssueReportWriter::BinaryDataOpening)
        + qsizetype(std::strlen(IssueReportWriter::BinaryDataOpening));
    const struct {
        const char* what;
        QByteArray changed;
        bool verifies;
    } cases[] = {
        { "comment", QByteArray(document).replace("Setup failed", "Something else"), true },
        { "archive", QByteArray(document).insert(blockAt, "QUJD"), true },
        { "document id", QByteArray(document).replace("3f1c9a52", "3f1c9a53"), false },
        { "product name", QByteArray(document).replace("name=\"Corvane Tov", "name=\"Corvane Tav"), false },
        { "product version", QByteArray(document).replace("2.1.1", "2.1.2"), false },
        { "date", QByteArray(document).replace("+0000</date>", "+0100</date>"), false },
    };
    for (const auto& item : cases) {
        ASSERT_NE(item.changed, document) << item.what;
        EXPECT_EQ(integrityVerifies(item.changed), item.verifies) << item.what;
    }
}

// The block opens with the openssl tool alone: the header, the signature over payload, IV
// and wrapped key, the key unwrapped, the payload decrypted, and the archive listed.
TEST_F(IssueReportWriterTest, BlockOpensWithOpenssl)
{
    IssueReportWriter writer;
    fill(writer, "comment");
    writer.addEntry("a/x", data("lower"));
    writer.addEntry("System/ipconfig.txt", data(QByteArray(3000, 'c')));
    writer.addEntry("B/x", data("upper"));
    writer.addEntry("empty.log", {});
    writer.addEntry("a/x", data("added twice"));
    const QByteArray raw = block(bytes(writer.toXml()));

    const int k = 384; // 3072-bit encryption key
    const int s = 192; // 1536-bit signing key
    ASSERT_GT(raw.size(), 20 + 16 + k + s);
    EXPECT_EQ(raw.left(4), "CVIR");
    EXPECT_EQ(raw.mid(4, 4), QByteArray("\x01\x00\x02\x00", 4));
    quint64 length = 0;
    for (int i = 7; i >= 0; --i)
        length = (length << 8) | quint8(raw[8 + i]);
    EXPECT_EQ(length, quint64(raw.size() - 20));
    EXPECT_EQ(raw.mid(16, 4), QByteArray("\x78\x05\x7d\x05", 4));

    const qsizetype n = qsizetype(length) - 16 - k - s;
    ASSERT_GT(n, 0);
    EXPECT_EQ(n % 16, 0);
    const QByteArray payload = raw.mid(20, n);
    const QByteArray iv = raw.mid(20 + n, 16);
    const QByteArray wrapped = raw.mid(36 + n, k);
    const QByteArray signature = raw.mid(36 + n + k, s);

    const QString signedPath = write(QStringLiteral("signed.bin"), payload + iv + wrapped);
    const QString signaturePath = write(QStringLiteral("block.sig"), signature);
    const ToolRun verdict
        = openssl({ QStringLiteral("dgst"), QStringLiteral("-sha512"), QStringLiteral("-sigopt"),
                    QStringLiteral("rsa_padding_mode:pss"), QStringLiteral("-sigopt"),
                    QStringLiteral("rsa_pss_saltlen:max"), QStringLiteral("-verify"),
                    publicPath(QStringLiteral("signing")), QStringLiteral("-signature"), signaturePath, signedPath });
    EXPECT_TRUE(verdict.out.contains("Verified OK")) << verdict.out.toStdString() << verdict.err.toStdString();
    // The signature covers the parts in that order, not in the order they are stored.
    const QString reordered = write(QStringLiteral("reordered.bin"), payload + wrapped + iv);
    const ToolRun wrong
        = openssl({ QStringLiteral("dgst"), QStringLiteral("-sha512"), QStringLiteral("-sigopt"),
                    QStringLiteral("rsa_padding_mode:pss"), QStringLiteral("-sigopt"),
                    QStringLiteral("rsa_pss_saltlen:max"), QStringLiteral("-verify"),
                    publicPath(QStringLiteral("signing")), QStringLiteral("-signature"), signaturePath, reordered });
    EXPECT_FALSE(wrong.out.contains("Verified OK"));

    const ToolRun unwrapped = openssl({ QStringLiteral("pkeyutl"), QStringLiteral("-decrypt"), QStringLiteral("-inkey"),
                                        keyPath(QStringLiteral("encryption")), QStringLiteral("-pkeyopt"),
                                        QStringLiteral("rsa_padding_mode:oaep"), QStringLiteral("-in"),
                                        write(QStringLiteral("wrapped.bin"), wrapped) });
    ASSERT_EQ(unwrapped.exitCode, 0) << unwrapped.err.toStdString();
    ASSERT_EQ(unwrapped.out.size(), 32);
    const QString archivePath = work.filePath(QStringLiteral("payload.tar.xz"));
    const ToolRun decrypted = openssl(
        { QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"),
          QString::fromLatin1(unwrapped.out.toHex()), QStringLiteral("-iv"), QString::fromLatin1(iv.toHex()),
          QStringLiteral("-in"), write(QStringLiteral("payload.bin"), payload), QStringLiteral("-out"), archivePath });
    ASSERT_EQ(decrypted.exitCode, 0) << decrypted.err.toStdString();

    const ToolRun listed = ToolRun::Of(QStringLiteral("bsdtar"), { QStringLiteral("-tvvf"), archivePath });
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.contains("Archive Format: POSIX ustar format,  Compression: xz"))
        << listed.out.toStdString();
    QList<QByteArray> members = listed.out.split('\n');
    members.removeIf([](const QByteArray& line) {
        return !line.startsWith('-') && !line.startsWith('d');
    });
    const QList<QByteArray> names { "B/x", "System/ipconfig.txt", "a/x", "empty.log" };
    ASSERT_EQ(members.size(), names.size()) << listed.out.toStdString();
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_TRUE(members[i].startsWith("-rw-rw-r-- ")) << members[i].toStdString();
        EXPECT_TRUE(members[i].endsWith(" " + names[i])) << members[i].toStdString();
    }
    const auto content = [&](const QString& path) {
        return ToolRun::Of(QStringLiteral("bsdtar"), { QStringLiteral("-xOf"), archivePath, path }).out;
    };
    EXPECT_EQ(content(QStringLiteral("a/x")), "lower");
    EXPECT_EQ(content(QStringLiteral("B/x")), "upper");
    EXPECT_EQ(content(QStringLiteral("System/ipconfig.txt")), QByteArray(3000, 'c'));
    EXPECT_EQ(content(QStringLiteral("empty.log")), QByteArray());
}

// Without members the block still carries an archive: an empty one, encrypted.
TEST_F(IssueReportWriterTest, NoEntriesGiveAnEncryptedEmptyArchive)
{
    IssueReportWriter writer;
    fill(writer, "comment");
    const QByteArray raw = block(bytes(writer.toXml()));
    const qsizetype n = raw.size() - 20 - 16 - 384 - 192;
    ASSERT_GT(n, 0);
    const ToolRun unwrapped = openssl({ QStringLiteral("pkeyutl"), QStringLiteral("-decrypt"), QStringLiteral("-inkey"),
                                        keyPath(QStringLiteral("encryption")), QStringLiteral("-pkeyopt"),
                                        QStringLiteral("rsa_padding_mode:oaep"), QStringLiteral("-in"),
                                        write(QStringLiteral("wrapped.bin"), raw.mid(36 + n, 384)) });
    const QString archivePath = work.filePath(QStringLiteral("payload.tar.xz"));
    const ToolRun decrypted
        = openssl({ QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"),
                    QString::fromLatin1(unwrapped.out.toHex()), QStringLiteral("-iv"),
                    QString::fromLatin1(raw.mid(20 + n, 16).toHex()), QStringLiteral("-in"),
                    write(QStringLiteral("payload.bin"), raw.mid(20, n)), QStringLiteral("-out"), archivePath });
    ASSERT_EQ(decrypted.exitCode, 0) << decrypted.err.toStdString();
    const ToolRun listed = ToolRun::Of(QStringLiteral("bsdtar"), { QStringLiteral("-tf"), archivePath });
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.isEmpty());
}

// An archive that cannot be written fails the document, with the archive writer's words.
TEST_F(IssueReportWriterTest, ArchiveFailureFailsTheDocument)
{
    IssueReportWriter writer;
    fill(writer, "comment");
    const std::string path = "Setup/" + std::string(120, 'l') + ".log";
    writer.addEntry(path, data("log"));
    try {
        writer.toXml();
        FAIL() << "a document without its archive was made";
    } catch (const TovCommon::IssueReportArchiveError& error) {
        EXPECT_EQ(std::string(error.what()), "Failed to write archive. Error code: -25 file: " + path);
    }
}

// A key the crypto library cannot use fails the document with the library's exception.
TEST_F(IssueReportWriterTest, MissingKeyThrowsTheCryptoFailure)
{
    for (const char* missing : { "integrity", "signing" }) {
        IssueReportWriter writer;
        fill(writer, "comment");
        if (std::string(missing) == "integrity")
            writer.setIntegrityKey(nullptr);
        else
            writer.setSigningKey(nullptr);
        EXPECT_THROW(writer.toXml(), CorvaneCrypto::CorvaneCryptoException) << missing;
    }
}

} // namespace
