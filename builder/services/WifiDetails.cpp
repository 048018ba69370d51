#include "builder/services/WifiDetails.h"

#include "builder/services/WlanServices.h"

#include <QCryptographicHash>

#include <array>

namespace {

constexpr const char* profileNamespace = "http://www.microsoft.com/networking/WLAN/profile/v1";
constexpr const char* transitionNamespace = "http://www.microsoft.com/networking/WLAN/profile/v4";

struct AuthenticationText {
    WifiAuthentication value;
    const char* written;
    bool read; // whether this text reads back as this value
};

const std::array<AuthenticationText, 10> authenticationTexts { {
    { WifiAuthentication::Open, "OPEN", true },
    { WifiAuthentication::Owe, "OWE", true },
    { WifiAuthentication::Shared, "SHARED", true },
    { WifiAuthentication::Wpa, "WPAPSK", false },
    { WifiAuthentication::WpaPsk, "WPAPSK", true },
    { WifiAuthentication::Wpa2, "WPA2PSK", false },
    { WifiAuthentication::Wpa2Psk, "WPA2PSK", true },
    { WifiAuthentication::Wpa3, "WPA3", true },
    { WifiAuthentication::Wpa3Ent, "WPA3ENT", true },
    { WifiAuthentication::Wpa3Sae, "WPA3SAE", true },
} };

struct EncryptionText {
    WifiEncryption value;
    const char* written;
    bool read;
};

const std::array<EncryptionText, 13> encryptionTexts { {
    { WifiEncryption::Aes, "AES", false },
    { WifiEncryption::BipCmac256, "AES", false },
    { WifiEncryption::BipGmac128, "AES", false },
    { WifiEncryption::BipGmac256, "AES", false },
    { WifiEncryption::Ccmp, "AES", true },
    { WifiEncryption::Ccmp256, "AES", false },
    { WifiEncryption::Gcmp, "GCMP256", false },
    { WifiEncryption::Gcmp256, "GCMP256", true },
    { WifiEncryption::None, "NONE", true },
    { WifiEncryption::Rsn, "AES", false },
    { WifiEncryption::Tkip, "TKIP", true },
    { WifiEncryption::Wep, "WEP", true },
    { WifiEncryption::Wep40, "WEP", false },
} };

} // namespace

QString authenticationToText(WifiAuthentication authentication)
{
    for (const AuthenticationText& entry : authenticationTexts)
        if (entry.value == authentication)
            return QString::fromLatin1(entry.written);
    return {};
}

QString encryptionToText(WifiEncryption encryption)
{
    for (const EncryptionText& entry : encryptionTexts)
        if (entry.value == encryption)
            return QString::fromLatin1(entry.written);
    return {};
}

WifiAuthentication authenticationFromText(const QString& text)
{
    const QString upper = text.toUpper();
    // The 192-bit enterprise suite is stored under a text of its own.
    if (upper == QLatin1String("WPA3ENT192"))
        return WifiAuthentication::Wpa3;
    for (const AuthenticationText& entry : authenticationTexts)
        if (entry.read && upper == QLatin1String(entry.written))
            return entry.value;
    return WifiAuthentication::Unknown;
}

WifiEncryption encryptionFromText(const QString& text)
{
    const QString upper = text.toUpper();
    for (const EncryptionText& entry : encryptionTexts)
        if (entry.read && upper == QLatin1String(entry.written))
            return entry.value;
    return WifiEncryption::Unknown;
}

WifiAuthentication authenticationFromDot11(int algorithm)
{
    switch (algorithm) {
    case 1:
        return WifiAuthentication::Open;
    case 2:
        return WifiAuthentication::Shared;
    case 3:
        return WifiAuthentication::Wpa;
    case 4:
    case 5:
        return WifiAuthentication::WpaPsk;
    case 6:
    case 7:
        return WifiAuthentication::Wpa2Psk;
    case 8:
        return WifiAuthentication::Wpa3;
    case 9:
        return WifiAuthentication::Wpa3Sae;
    case 10:
        return WifiAuthentication::Owe;
    case 11:
        return WifiAuthentication::Wpa3Ent;
    default:
        return WifiAuthentication::Unknown;
    }
}

WifiEncryption encryptionFromDot11(int algorithm)
{
    switch (algorithm) {
    case 0:
        return WifiEncryption::None;
    case 1:
        return WifiEncryption::Wep40;
    case 2:
        return WifiEncryption::Tkip;
    case 4:
        return WifiEncryption::Ccmp;
    case 8:
        return WifiEncryption::Gcmp;
    case 9:
        return WifiEncryption::Gcmp256;
    case 10:
        return WifiEncryption::Ccmp256;
    case 11:
        return WifiEncryption::BipGmac128;
    case 12:
        return WifiEncryption::BipGmac256;
    case 13:
        return WifiEncryption::BipCmac256;
    default:
        return WifiEncryption::Wep;
    }
}

bool WifiDetails::isValid() const
{
    if (SSID.isEmpty() || Encryption == WifiEncryption::Unknown || Authentication == WifiAuthentication::Unknown)
        return false;
    return Authentication == WifiAuthentication::Open || Authentication == WifiAuthentication::Owe
        || !Password.isEmpty();
}

QString WifiDetails::wlanProfileName() const
{
    const QByteArray digest = QCryptographicHash::hash(SSID.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().left(16)).toUpper();
}

QString WifiDetails::writeWlanProfile() const
{
    const QString encryption = encryptionToText(Encryption);
    QString xml;
    const auto line = [&xml](int tabs, const QString& content) {
        xml += QString(tabs, QLatin1Char('\t')) + content + QLatin1Char('\n');
    };
    line(0, QStringLiteral("<?xml version=\"1.0\"?>"));
    line(0, QStringLiteral("<WLANProfile xmlns=\"%1\">").arg(QLatin1String(profileNamespace)));
    line(1, QStringLiteral("<name>%1</name>").arg(wlanProfileName()));
    line(1, QStringLiteral("<SSIDConfig>"));
    line(2, QStringLiteral("<SSID>"));
    line(3, QStringLiteral("<hex>%1</hex>").arg(QString::fromLatin1(SSID.toUtf8().toHex().toUpper())));
    line(2, QStringLiteral("</SSID>"));
    line(2, QStringLiteral("<nonBroadcast>true</nonBroadcast>"));
    line(1, QStringLiteral("</SSIDConfig>"));
    line(1, QStringLiteral("<connectionType>ESS</connectionType>"));
    line(1, QStringLiteral("<connectionMode>manual</connectionMode>"));
    line(1, QStringLiteral("<MSM>"));
    line(2, QStringLiteral("<security>"));
    line(3, QStringLiteral("<authEncryption>"));
    line(4, QStringLiteral("<authentication>%1</authentication>").arg(authenticationToText(Authentication)));
    line(4, QStringLiteral("<encryption>%1</encryption>").arg(encryption));
    line(4, QStringLiteral("<useOneX>false</useOneX>"));
    if (Authentication == WifiAuthentication::Wpa3Ent || Authentication == WifiAuthentication::Wpa3Sae)
        line(4,
             QStringLiteral("<transitionMode xmlns=\"%1\">true</transitionMode>")
                 .arg(QLatin1String(transitionNamespace)));
    line(3, QStringLiteral("</authEncryption>"));
    if (!Password.isEmpty()) {
        // Windows PE's netsh imports a key only in clear text.
        line(3, QStringLiteral("<sharedKey>"));
        line(
            4,
            QStringLiteral("<keyType>%1</keyType>")
                .arg(encryption == QLatin1String("WEP") ? QStringLiteral("networkKey") : QStringLiteral("passPhrase")));
        line(4, QStringLiteral("<protected>false</protected>"));
        line(4, QStringLiteral("<keyMaterial>%1</keyMaterial>").arg(escapeXml(Password)));
        line(3, QStringLiteral("</sharedKey>"));
    }
    line(2, QStringLiteral("</security>"));
    line(1, QStringLiteral("</MSM>"));
    line(0, QStringLiteral("</WLANProfile>"));
    return xml;
}

void WifiDetails::toString(QDebug& debug) const
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "{SSID: " << SSID << ", Password: " << (Password.isEmpty() ? "(none)" : "(masked)")
                    << ", ProfileName: " << ProfileName << ", Authentication: " << authenticationToText(Authentication)
                    << ", Encryption: " << encryptionToText(Encryption) << ", SignalStrength: " << SignalStrength
                    << ", IsCurrentConnection: " << IsCurrentConnection << "}";
}

QDebug operator<<(QDebug debug, const WifiDetails& details)
{
    details.toString(debug);
    return debug;
}
