/*
 * Checks the encryption of secret values against the openssl command line tool in both directions,
 * so that a mistake made alike in encrypting and decrypting still shows. A sealed value is a
 * 16-byte initialization vector followed by AES-256-CBC output, in Base64 where it is text, and
 * its key is the SHA-256 digest of the passphrase. The cross-checks go through OpenSsl and KeyHex
 * and need openssl on the PATH. The last test goes one step further: it saves a form as an options
 * file and has a separate reader program load it.
 */
#include "builder/package/ConfigItem.h"
#include "builder/package/EncryptedValues.h"

#include "common/Options/OptionNames.h"

#include "support/LogCapture.h"

#include <BuildSecrets.h>

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs openssl with input on its standard input; its output, or "<failed>".
QByteArray OpenSsl(const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    // Without openssl on the PATH, findExecutable gives an empty string, the start fails and the
    // caller gets "<failed>".
    process.start(QStandardPaths::findExecutable("openssl"), arguments);
    if (!process.waitForStarted(30000))
        return "<failed>";
    process.write(input);
    // openssl reads until its input ends; with the channel left open it would wait for more until
    // the time limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return "<failed>";
    return process.readAllStandardOutput();
}

// The key as openssl makes it from the build's passphrase: SHA-256 of its bytes.
QByteArray KeyHex(const QString& passphrase)
{
    const QByteArray digest = OpenSsl({ "dgst", "-sha256", "-binary" }, passphrase.toUtf8());
    // The -K option takes the key in hexadecimal, so the 32 raw bytes become 64 digits.
    return digest.toHex();
}

} // namespace

TEST(EncryptedValues, TheBuildsPassphraseAndItsDigest)
{
    EXPECT_EQ(secretValuePassphrase().size(), 64);
    EXPECT_EQ(secretValuePassphrase().toStdString(), std::string(BuildSecrets::SecretValuePassphrase));
    // The well-known SHA-256 result for "abc" pins the digest without help from openssl.
    EXPECT_EQ(sha256Digest("abc").toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Digest(secretValuePassphrase().toUtf8()).toHex(), KeyHex(secretValuePassphrase()));
}

TEST(EncryptedValues, WrittenHereOpenedByOpenssl)
{
    const QString passphrase = secretValuePassphrase();
    // The lengths lie around the 16-byte block: 0, 1, 15 and 16 bytes, then a longer text whose
    // umlaut takes two bytes in UTF-8, so that bytes and characters differ.
    for (const QString& plain : { QString(), QString("a"), QString("fifteen bytes!!"), QString("sixteen bytes!!!"),
                                  QString::fromUtf8("Passwört mit siebzehn+ Zeichen") }) {
        // With this option a stray character gives an empty array, which the size check catches;
        // the default would skip it silently.
        const QByteArray sealed = QByteArray::fromBase64(encryptText(passphrase, plain).toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
        const qsizetype bytes = plain.toUtf8().size();
        // Padding adds 1 to 16 bytes. So 15 bytes give 16 + 16 = 32 in total, while 16 bytes need
        // a whole extra block and give 16 + 32 = 48.
        EXPECT_EQ(sealed.size(), 16 + (bytes / 16 + 1) * 16) << plain.toStdString();
        const QByteArray opened = OpenSsl(
            { "enc", "-d", "-aes-256-cbc", "-K", KeyHex(passphrase), "-iv", sealed.left(16).toHex() }, sealed.mid(16));
        EXPECT_EQ(opened, plain.toUtf8()) << plain.toStdString();
    }
}

TEST(EncryptedValues, MadeByOpensslOpenedHere)
{
    const QString passphrase = secretValuePassphrase();
    const QByteArray iv = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QByteArray cipherText
        = OpenSsl({ "enc", "-aes-256-cbc", "-K", KeyHex(passphrase), "-iv", iv.toHex() }, "corvane portal password");
    ASSERT_NE(cipherText, "<failed>");
    const QByteArray base64 = (iv + cipherText).toBase64();
    EXPECT_EQ(decryptText(passphrase, base64), "corvane portal password");
    // Characters outside the alphabet are passed over.
    QByteArray broken = base64;
    broken.insert(10, "\r\n \t*");
    EXPECT_EQ(decryptText(passphrase, broken), "corvane portal password");
    // decryptData takes the same bytes, vector first, without the Base64 step.
    EXPECT_EQ(decryptData(passphrase, iv + cipherText), "corvane portal password");
}

TEST(EncryptedValues, AFreshIvForEveryValue)
{
    const QString passphrase = secretValuePassphrase();
    const QByteArray first = encryptData(passphrase, "same");
    const QByteArray second = encryptData(passphrase, "same");
    // Equal texts must not look equal once sealed, or the output would show that two secrets are
    // the same.
    EXPECT_NE(first.left(16), second.left(16));
    EXPECT_NE(first, second);
    EXPECT_EQ(decryptData(passphrase, first), "same");
    EXPECT_EQ(decryptData(passphrase, second), "same");
}

TEST(EncryptedValues, FailuresGiveEmptyResultsAndTheirLogLines)
{
    const QString passphrase = secretValuePassphrase();
    struct Case {
        const char* name;
        QString passphrase;
        QString base64;
        const char* log;
    };
    // Sealed for another build's passphrase. Opened with this build's key, one such value in
    // about 256 still ends in valid padding (and every build has a passphrase of its own):
    // the first initialization vector whose value openssl itself cannot open with this key.
    QByteArray sealedForOther;
    // CBC chains each block into the next, so one changed byte in the vector changes the whole
    // cipher text and gives a new try. The first vector nearly always serves, and the loop stops
    // there.
    for (char first = 0; first < 16 && sealedForOther.isEmpty(); ++first) {
        QByteArray iv = QByteArray::fromHex("000e0d0c0b0a09080706050403020100");
        iv[0] = first;
        const QByteArray sealed
            = OpenSsl({ "enc", "-aes-256-cbc", "-K", KeyHex("another build's passphrase"), "-iv", iv.toHex() },
                      "secret, sealed elsewhere");
        ASSERT_NE(sealed, "<failed>");
        if (OpenSsl({ "enc", "-d", "-aes-256-cbc", "-K", KeyHex(passphrase), "-iv", iv.toHex() }, sealed) == "<failed>")
            sealedForOther = iv + sealed;
    }
    // The text has 24 bytes, which padding takes to 32 behind the 16-byte vector. An empty array
    // here means that no vector served.
    ASSERT_EQ(sealedForOther.size(), 16 + 32);
    // Sixteen bytes are a vector with nothing behind it and are refused like an empty or
    // undecodable text. With 16 + 24 bytes the vector is accepted, but the cipher text is no
    // multiple of 16, so the failure comes in the final step.
    const Case cases[] = {
        { "sixteen bytes", passphrase, QString::fromLatin1(QByteArray(16, 'x').toBase64()),
          "Invalid initialization vector" },
        { "nothing", passphrase, "", "Invalid initialization vector" },
        { "no Base64 at all", passphrase, "%%%%", "Invalid initialization vector" },
        { "another passphrase", passphrase, QString::fromLatin1(sealedForOther.toBase64()),
          "EVP_DecryptFinal_ex failed, unable to decrypt data" },
        { "not a whole block", passphrase, QString::fromLatin1(sealedForOther.left(16 + 24).toBase64()),
          "EVP_DecryptFinal_ex failed, unable to decrypt data" },
    };
    for (const Case& c : cases) {
        // Made anew in each round, so a case is judged by its own log lines.
        LogCapture log;
        EXPECT_EQ(decryptText(c.passphrase, c.base64), "") << c.name;
        EXPECT_TRUE(log.Contains(c.log)) << c.name;
    }
    // The same bytes open with their own passphrase, so the failure above came from the key and
    // not from damaged data.
    EXPECT_EQ(decryptText("another build's passphrase", QString::fromLatin1(sealedForOther.toBase64())),
              "secret, sealed elsewhere");
}

TEST(EncryptedValues, AFileWrittenHereIsReadByTheEraser)
{
    using namespace Common::OptionNames;
    QTemporaryDir dir;
    const QString path = dir.filePath("qjv-options.cfg");
    // The password holds blanks, an equals sign, a semicolon and quotes, which a key=value line
    // could take for syntax; they must come back unchanged.
    QList<ConfigItem> form;
    ConfigItem::parseItems(QJsonDocument::fromJson(QStringLiteral(R"([
        {"type":"text","key":"%1","value":"https://portal.example"},
        {"type":"text","key":"%2","value":"operator"},
        {"type":"text","key":"%3","value":"S3cret = with; all \"sorts\"","encrypted":true}])")
                                                       .arg(CorvaneUrl, CorvaneUsername, CorvanePassword)
                                                       .toUtf8())
                               .array(),
                           form);
    ASSERT_EQ(form.size(), 3);
    ASSERT_TRUE(ConfigItem::saveConfiguration(path, form, BuildMode::Undetermined));

    QProcess reader;
    reader.start(ERASER_OPTIONS_READER, { path, CorvaneUrl, CorvaneUsername, CorvanePassword });
    ASSERT_TRUE(reader.waitForFinished(60000));
    EXPECT_EQ(reader.exitCode(), 0);
    // The reader prints "loaded", then a key=value line for each requested key in the order of its
    // arguments.
    EXPECT_EQ(reader.readAllStandardOutput(),
              QByteArray("loaded\n") + CorvaneUrl + "=https://portal.example\n" + CorvaneUsername + "=operator\n"
                  + CorvanePassword + "=S3cret = with; all \"sorts\"\n");
}
