#pragma once

#include <QString>

namespace winapi::wlan {

// The demo machine's Wi-Fi: one adapter, connected to a WPA2 network whose profile (with
// its key) the machine keeps, and an open and a WPA3 network in reach, so the eraser's
// Wi-Fi tests and the builder's Wi-Fi page have networks to show.
class DemoWlan {
public:
    // Writes the machine folder's wlan.json unless it has one; false when it cannot.
    static bool Install(const QString& machineRoot);
};

} // namespace winapi::wlan
