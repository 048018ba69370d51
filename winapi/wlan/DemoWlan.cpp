#include "winapi/wlan/DemoWlan.h"

#include "winapi/wlan/WlanApi.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace winapi::wlan {

namespace {

constexpr const char* kDemoAdapter = "Wi-Fi";
constexpr const char* kDemoConnected = "Demo Office";
constexpr const char* kDemoKey = "demo-office-key";

// The SSID as the profile document writes it: its UTF-8 bytes in upper-case hexadecimal.
QString SsidHex(const QString& ssid)
{
    return QString::fromLatin1(ssid.toUtf8().toHex().toUpper());
}

QString DemoProfileXml()
{
    const QString ssid = QLatin1String(kDemoConnected);
    return QStringLiteral("<?xml version=\"1.0\"?>\n"
                          "<WLANProfile xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\">\n"
                          "\t<name>%1</name>\n"
                          "\t<SSIDConfig>\n\t\t<SSID>\n\t\t\t<hex>%2</hex>\n\t\t\t<name>%1</name>\n\t\t</SSID>\n"
                          "\t</SSIDConfig>\n"
                          "\t<connectionType>ESS</connectionType>\n\t<connectionMode>auto</connectionMode>\n"
                          "\t<MSM>\n\t\t<security>\n\t\t\t<authEncryption>\n"
                          "\t\t\t\t<authentication>WPA2PSK</authentication>\n"
                          "\t\t\t\t<encryption>AES</encryption>\n\t\t\t\t<useOneX>false</useOneX>\n"
                          "\t\t\t</authEncryption>\n"
                          "\t\t\t<sharedKey>\n\t\t\t\t<keyType>passPhrase</keyType>\n"
                          "\t\t\t\t<protected>false</protected>\n\t\t\t\t<keyMaterial>%3</keyMaterial>\n"
                          "\t\t\t</sharedKey>\n"
                          "\t\t</security>\n\t</MSM>\n"
                          "</WLANProfile>\n")
        .arg(ssid, SsidHex(ssid), QLatin1String(kDemoKey));
}

} // namespace

bool DemoWlan::Install(const QString& machineRoot)
{
    const QString path = QDir(machineRoot).filePath(QLatin1String(StateFile));
    if (QFile::exists(path))
        return true;
    // "auth" and "cipher" as DOT11_AUTH_ALGORITHM and DOT11_CIPHER_ALGORITHM number them:
    // 7 RSNA-PSK, 1 open, 9 WPA3-SAE; 4 CCMP, 0 none.
    const QJsonObject state {
        { "interfaces",
          QJsonArray { QJsonObject { { "guid", "{6d0c1a52-0000-4000-8000-00000000a0f1}" },
                                     { "name", kDemoAdapter },
                                     { "description", "Demo Wireless Adapter" },
                                     { "connection", kDemoConnected },
                                     { "profile", kDemoConnected } } } },
        { "networks",
          QJsonArray {
              QJsonObject {
                  { "ssid", kDemoConnected }, { "signal", 86 }, { "auth", 7 }, { "cipher", 4 }, { "key", kDemoKey } },
              QJsonObject { { "ssid", "Demo Guest" }, { "signal", 58 }, { "auth", 1 }, { "cipher", 0 } },
              QJsonObject { { "ssid", "Demo Lab" }, { "signal", 34 }, { "auth", 9 }, { "cipher", 4 } },
          } },
        { "profiles",
          QJsonArray { QJsonObject { { "name", kDemoConnected },
                                     { "interface", kDemoAdapter },
                                     { "ssid", kDemoConnected },
                                     { "xml", DemoProfileXml() } } } },
    };
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(state).toJson()) > 0 && file.commit();
}

} // namespace winapi::wlan
