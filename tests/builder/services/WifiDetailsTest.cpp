#include "builder/services/WifiDetails.h"
#include "builder/services/WlanServices.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString Golden(const QString& name)
{
    QFile file(QStringLiteral(QM_SOURCE_DIR "/tests/builder/services/wifi/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

// xmllint's answer for a document: its verdict when no expression is given.
QString Lint(const QString& document, const QString& xpath = QString())
{
    QTemporaryDir dir;
    QFile file(dir.filePath("Wi-Fi.xml"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(document.toUtf8());
    file.close();
    QProcess process;
    process.start("xmllint",
                  xpath.isEmpty() ? QStringList { "--noout", file.fileName() }
                                  : QStringList { "--xpath", xpath, file.fileName() });
    EXPECT_TRUE(process.waitForFinished(30000)) << "xmllint (libxml2-utils) is missing";
    if (xpath.isEmpty())
        return process.exitCode() == 0 ? QStringLiteral("valid") : QString::fromUtf8(process.readAllStandardError());
    QString text = QString::fromUtf8(process.readAllStandardOutput());
    if (text.endsWith('\n'))
        text.chop(1); // xmllint ends its answer with a line break
    return text;
}

QString Text(const char* element)
{
    return QStringLiteral("string(//*[local-name()='%1'])").arg(QLatin1String(element));
}

WifiDetails Network(const QString& ssid, WifiAuthentication authentication, WifiEncryption encryption,
                    const QString& password)
{
    WifiDetails details;
    details.SSID = ssid;
    details.Authentication = authentication;
    details.Encryption = encryption;
    details.Password = password;
    return details;
}

} // namespace

TEST(WifiDetails, ProfileNameAndHexOfTheSsid)
{
    const WifiDetails abc = Network("abc", WifiAuthentication::Open, WifiEncryption::None, {});
    EXPECT_EQ(abc.wlanProfileName(), "BA7816BF8F01CFEA");
    EXPECT_EQ(Lint(abc.writeWlanProfile(), Text("hex")), "616263");
    EXPECT_EQ(Lint(abc.writeWlanProfile(), Text("name")), "BA7816BF8F01CFEA");
}

TEST(WifiDetails, ProfileDocumentsMatchTheirGoldenFormAndReadBack)
{
    struct Case {
        const char* golden;
        WifiDetails details;
        const char* authentication;
        const char* encryption;
        const char* key;
    };
    const Case cases[] = {
        { "open.xml", Network("Guest", WifiAuthentication::Open, WifiEncryption::None, {}), "OPEN", "NONE", "" },
        // Bell and DEL are dropped, tab stays; the markup characters become entities.
        { "wpa2-psk.xml",
          Network("abc", WifiAuthentication::Wpa2Psk, WifiEncryption::Ccmp, QString("a&<>\"'\a\t\x7Fz")), "WPA2PSK",
          "AES", "a&<>\"'\tz" },
        { "wep.xml", Network("Old", WifiAuthentication::Shared, WifiEncryption::Wep40, "12345"), "SHARED", "WEP",
          "12345" },
        { "wpa3-sae.xml",
          Network(QString::fromUtf8("caf\xc3\xa9"), WifiAuthentication::Wpa3Sae, WifiEncryption::Ccmp, "secret pass"),
          "WPA3SAE", "AES", "secret pass" },
    };
    for (const Case& c : cases) {
        const QString document = c.details.writeWlanProfile();
        EXPECT_EQ(document, Golden(c.golden)) << c.golden;
        EXPECT_EQ(Lint(document), "valid") << c.golden;
        EXPECT_EQ(Lint(document, Text("name")), c.details.wlanProfileName()) << c.golden;
        EXPECT_EQ(Lint(document, Text("hex")), QString::fromLatin1(c.details.SSID.toUtf8().toHex().toUpper()))
            << c.golden;
        EXPECT_EQ(Lint(document, Text("authentication")), c.authentication) << c.golden;
        EXPECT_EQ(Lint(document, Text("encryption")), c.encryption) << c.golden;
        EXPECT_EQ(Lint(document, Text("keyMaterial")), QString(c.key)) << c.golden;
    }
}

TEST(WifiDetails, KeyTypeAndTransitionModeFollowTheKinds)
{
    struct Case {
        WifiAuthentication authentication;
        WifiEncryption encryption;
        const char* keyType;
        bool transition;
    };
    const Case cases[] = {
        { WifiAuthentication::Shared, WifiEncryption::Wep, "networkKey", false },
        { WifiAuthentication::Open, WifiEncryption::Wep40, "networkKey", false },
        { WifiAuthentication::Open, WifiEncryption::None, "passPhrase", false },
        { WifiAuthentication::WpaPsk, WifiEncryption::Tkip, "passPhrase", false },
        { WifiAuthentication::Wpa3, WifiEncryption::Gcmp256, "passPhrase", false },
        { WifiAuthentication::Wpa3Ent, WifiEncryption::Gcmp, "passPhrase", true },
        { WifiAuthentication::Wpa3Sae, WifiEncryption::Ccmp256, "passPhrase", true },
    };
    for (const Case& c : cases) {
        const QString document = Network("n", c.authentication, c.encryption, "key").writeWlanProfile();
        EXPECT_TRUE(document.contains(QString("<keyType>%1</keyType>").arg(c.keyType))) << document.toStdString();
        EXPECT_EQ(document.contains("<transitionMode"), c.transition) << document.toStdString();
    }
    // Values outside the tables are written as empty texts.
    const QString unknown = Network("n", WifiAuthentication(11), WifiEncryption(14), {}).writeWlanProfile();
    EXPECT_TRUE(unknown.contains("<authentication></authentication>"));
    EXPECT_TRUE(unknown.contains("<encryption></encryption>"));
}

TEST(WifiDetails, EscapingForXml)
{
    EXPECT_EQ(escapeXml("&amp; <b> \"q\" 'a'"), "&amp;amp; &lt;b&gt; &quot;q&quot; &apos;a&apos;");
    EXPECT_EQ(escapeXml(QString("\a\t\n\r\x1F\x7F\u00e9")), QString("\t\n\r\u00e9"));
}

TEST(WifiDetails, Validity)
{
    struct Case {
        WifiDetails details;
        bool valid;
    };
    const Case cases[] = {
        { Network("n", WifiAuthentication::Wpa2Psk, WifiEncryption::Ccmp, "pw"), true },
        { Network("n", WifiAuthentication::Wpa2Psk, WifiEncryption::Ccmp, ""), false },
        { Network("n", WifiAuthentication::Wpa2Psk, WifiEncryption::Unknown, "pw"), false },
        { Network("n", WifiAuthentication::Unknown, WifiEncryption::Ccmp, "pw"), false },
        { Network("", WifiAuthentication::Open, WifiEncryption::None, ""), false },
        { Network("n", WifiAuthentication::Owe, WifiEncryption::Ccmp, ""), true },
        { Network("n", WifiAuthentication::Open, WifiEncryption::None, ""), true },
        { Network("n", WifiAuthentication::Shared, WifiEncryption::Wep, ""), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.details.isValid(), c.valid)
            << qint32(c.details.Authentication) << " " << qint32(c.details.Encryption) << " "
            << c.details.Password.toStdString();
}

TEST(WifiDetails, ProfileTextsReadBackIgnoringCase)
{
    struct Case {
        const char* text;
        WifiAuthentication authentication;
    };
    for (const Case& c :
         { Case { "wpa2psk", WifiAuthentication::Wpa2Psk }, Case { "WPA2", WifiAuthentication::Unknown },
           Case { "WPA", WifiAuthentication::Unknown }, Case { "WPA3ENT192", WifiAuthentication::Wpa3 },
           Case { "wpa3ent", WifiAuthentication::Wpa3Ent }, Case { "WPAPSK", WifiAuthentication::WpaPsk },
           Case { "shared", WifiAuthentication::Shared } })
        EXPECT_EQ(authenticationFromText(c.text), c.authentication) << c.text;
    EXPECT_EQ(encryptionFromText("aes"), WifiEncryption::Ccmp);
    EXPECT_EQ(encryptionFromText("GCMP256"), WifiEncryption::Gcmp256);
    EXPECT_EQ(encryptionFromText("CCMP"), WifiEncryption::Unknown);
}

TEST(WifiDetails, TheLogFormHidesThePassword)
{
    QString shown;
    QDebug(&shown) << Network("Home", WifiAuthentication::Wpa2Psk, WifiEncryption::Ccmp, "hunter2");
    EXPECT_FALSE(shown.contains("hunter2"));
    EXPECT_TRUE(shown.contains("(masked)"));
    QString empty;
    QDebug(&empty) << WifiDetails();
    EXPECT_TRUE(empty.contains("(none)"));
}
