#pragma once

#include <QDebug>
#include <QList>
#include <QMetaType>
#include <QString>

// The security kinds of a wireless network, numbered as the command line, the wizard and
// the options record carry them.
enum class WifiAuthentication : qint32 {
    Unknown = 0,
    Open = 1,
    Owe = 2,
    Shared = 3,
    Wpa = 4,
    WpaPsk = 5,
    Wpa2 = 6,
    Wpa2Psk = 7,
    Wpa3 = 8,
    Wpa3Ent = 9,
    Wpa3Sae = 10,
};

enum class WifiEncryption : qint32 {
    Unknown = 0,
    Aes = 1, // written as AES; nothing the builder reads sets it
    BipCmac256 = 2,
    BipGmac128 = 3,
    BipGmac256 = 4,
    Ccmp = 5,
    Ccmp256 = 6,
    Gcmp = 7,
    Gcmp256 = 8,
    None = 9,
    Rsn = 10,
    Tkip = 11,
    Wep = 12,
    Wep40 = 13,
};

// The texts of a WLAN profile document for each kind: written, and read back ignoring
// case. A value without a text writes an empty one; an unknown text reads as Unknown.
QString authenticationToText(WifiAuthentication authentication);
QString encryptionToText(WifiEncryption encryption);
WifiAuthentication authenticationFromText(const QString& text);
WifiEncryption encryptionFromText(const QString& text);
// The kinds of the DOT11_AUTH_ALGORITHM and DOT11_CIPHER_ALGORITHM numbers a scan reports.
WifiAuthentication authenticationFromDot11(int algorithm);
WifiEncryption encryptionFromDot11(int algorithm);

// One wireless network as the command line, the wizard and the build carry it. The
// password is in clear text here and in the profile document, never in a log.
class WifiDetails {
public:
    // A name, both kinds, and a password unless the network is open or OWE.
    bool isValid() const;
    // The first 16 hex digits of the SSID's SHA-256, upper case: the same SSID always
    // gives the same stored profile name.
    QString wlanProfileName() const;
    // The WLAN profile document (Wi-Fi.xml of the boot image), lines ended by line feeds.
    QString writeWlanProfile() const;
    // The record's log form, "{SSID: ..., IsCurrentConnection: ...}", with the password
    // shown as (masked) or (none); the stream's spacing is restored after it.
    void toString(QDebug& debug) const;

    QString SSID;
    QString Password;
    QString ProfileName;
    WifiAuthentication Authentication = WifiAuthentication::Unknown;
    WifiEncryption Encryption = WifiEncryption::Unknown;
    qint32 SignalStrength = 0; // dBm, -100 to -50; 0 when not measured
    bool IsCurrentConnection = false;
};

// WifiDetails::toString, the form the registered type streams as.
QDebug operator<<(QDebug debug, const WifiDetails& details);

Q_DECLARE_METATYPE(WifiDetails)
Q_DECLARE_METATYPE(QList<WifiDetails>)
