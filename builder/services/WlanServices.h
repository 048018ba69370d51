#pragma once

#include "builder/services/WifiDetails.h"

#ifdef _WIN32
#include <windows.h>
#include <wlanapi.h>
#else
#include "winapi/wlan/WlanApi.h"
#endif

#include <QList>
#include <QString>

#include <chrono>

// The WLAN API wrappers of the builder. The library is loaded by name and each function
// resolved by name, since a Windows edition may lack it; every wrapper opens and closes
// its own client handle and gives an empty result on any failure, logged.

// The text made safe as XML character data: the five markup characters as entities, and
// control characters other than tab, line feed and carriage return dropped.
QString escapeXml(const QString& text);

// The visible networks of every wireless interface, each SSID once (its first sighting).
// A network with a stored profile gains the profile's name and its key in clear text, and
// the method and cipher the radio did not report.
// Each interface is given time to scan: connectedWait when connected, idleWait otherwise.
QList<WifiDetails> scanWifiNetworks(std::chrono::milliseconds connectedWait = std::chrono::milliseconds(3000),
                                    std::chrono::milliseconds idleWait = std::chrono::milliseconds(1000));

// The network of the stored profile of exactly that name, its key in clear text; the
// record may be incomplete (see WifiDetails::isValid).
WifiDetails getWifiProfile(const QString& profileName);

// The profile name the first connected interface reports, or its SSID when it reports
// none: the name getWifiProfile finds the connection's profile by.
QString getConnectedNetworkName();

// Steps of the wrappers above, on an open client handle.
void readWlanProfile(HANDLE client, const GUID& interfaceGuid, const QString& profileName, WifiDetails& details);
QString queryConnectedSsid(HANDLE client, const GUID& interfaceGuid);
