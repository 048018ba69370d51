#pragma once

#ifndef _WIN32

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace winapi::user {

// The display sources the display calls answer from: displays.json in the machine folder,
// else this computer's DRM connectors (/sys/class/drm/card<N>-<type>-<M>) unless the
// machine takes its hardware from fixtures. Every connector is one source
// (\\.\DISPLAY1, 2, ... in connector order); a connected and enabled one is attached to
// the desktop with its monitor. A monitor's key
// SYSTEM\CurrentControlSet\Enum\DISPLAY\<pnp>\<instance> (HardwareID, FriendlyName and
// Device Parameters\EDID) is written to the machine's registry when the sources are read;
// as on Windows, the key of a monitor that went away stays.
//
// displays.json: [{"adapter": "description", "connector": "eDP" (DRM connector type,
// default "DP"), "attached": true, "edid": "hex", and optional overrides: "pnp",
// "instance", "monitorId" (the monitor's DeviceID), "monitor": false (the monitor cannot
// be listed), "path": false (no display-configuration path), "friendlyName" (the
// target's name, default the EDID's product name), "registryFriendlyName",
// "mode": {"width", "height", "frequency"} (default the EDID's preferred timing),
// "targetRefresh": [numerator, denominator] (default the preferred timing's pixel clock
// over htotal x vtotal)}].
class DisplaySource {
public:
    struct Output {
        QString adapter;
        QString adapterDeviceId; // PCI\VEN_... when known
        std::uint32_t adapterLuid = 0;
        std::uint32_t sourceId = 0; // on its adapter
        std::uint32_t targetId = 0;
        QString gdiName; // \\.\DISPLAY<n>
        QString connector;
        std::uint32_t outputTechnology = 0;
        bool attached = false;
        bool monitorListed = false; // EnumDisplayDevicesW finds its monitor
        bool hasPath = false;       // an active display-configuration path
        QByteArray edid;
        QString pnp;
        QString instance;
        QString monitorId;
        QString friendlyName;
        QString registryFriendlyName;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t frequency = 0;
        std::uint32_t refreshNumerator = 0;
        std::uint32_t refreshDenominator = 0;
        std::uint64_t pixelRate = 0;
        std::uint32_t totalWidth = 0;
        std::uint32_t totalHeight = 0;

        // \\?\DISPLAY#<pnp>#<instance>#{monitor interface class}
        QString DevicePath() const;
    };

    static constexpr const char* FileName = "displays.json";
    static constexpr const char* EnumDisplayKey = "SYSTEM\\CurrentControlSet\\Enum\\DISPLAY";

    // Reads the sources again and brings the registry's monitor keys in step.
    static std::shared_ptr<const std::vector<Output>> Refresh();
    // The sources last read (read now when there are none yet).
    static std::shared_ptr<const std::vector<Output>> Current();

    // DRM connector type names (eDP, LVDS, DSI, DP, HDMI-A, DVI-D, VGA, ...) to output
    // technologies; eDP, LVDS and DSI are panels built into the computer.
    static std::uint32_t OutputTechnology(const QString& connector);
};

} // namespace winapi::user

#endif
