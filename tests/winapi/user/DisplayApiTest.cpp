/*
 * These tests build a small sysfs tree in a temporary folder, start a simulated machine on it, and
 * check what the Win32 display calls report about its connectors. The fixture lays out the
 * graphics card and three connectors, and the tests then follow the same hardware through device
 * enumeration, the display configuration API and the registry. The expected values come from the
 * EDID blobs kept in the fixture, so a changed blob field moves the expected rate or bytes with
 * it. The last test covers requests that must be refused, with the error for each.
 */
#include "support/EdidBlob.h"
#include "support/TestMachine.h"

#include "winapi/registry/Registry.h"
#include "winapi/user/DisplayApi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// With the virtual-mode flag each active path brings three mode entries (source, target, desktop
// image), so two paths need six. Without it there are two per path, so four.
constexpr UINT32 kFlags = QDC_ONLY_ACTIVE_PATHS | QDC_VIRTUAL_MODE_AWARE;

// One card with a built-in panel, an unplugged DisplayPort and an HDMI monitor.
class DisplayApiTest : public ::testing::Test {
protected:
    // Writes the whole tree before the machine is made, so nothing that reads hostRoot can find it
    // half built. The order of the Connector calls does not matter: the tests expect DP-1,
    // HDMI-A-1, eDP-1 although eDP-1 is written first.
    void SetUp() override
    {
        // Maker and product reappear joined as BOE07A5 in the monitor's device path, and the name
        // as its friendly name. The external blob keeps its defaults apart from the pixel clock.
        panel.maker = QStringLiteral("BOE");
        panel.product = 0x07A5;
        panel.name = QStringLiteral("NV140FHM");
        external.pixelClock = 14835; // 148.35 MHz over 2200 x 1125: 59.94 Hz
        Write("sys/devices/pci0000:00/0000:00:02.0/vendor", "0x8086\n");
        Write("sys/devices/pci0000:00/0000:00:02.0/device", "0x5917\n");
        // The targets are relative, so they resolve inside the temporary folder and not in the
        // host's own /sys. Three levels up from sys/bus/pci/devices, or from sys/class/drm/card0
        // in the next link, is sys, and from there both reach the same PCI device folder.
        Link("sys/bus/pci/devices/0000:00:02.0", "../../../devices/pci0000:00/0000:00:02.0");
        Link("sys/class/drm/card0/device", "../../../devices/pci0000:00/0000:00:02.0");
        Connector("card0-eDP-1", "connected", panel.Bytes(), "1920x1080\n1280x720\n");
        Connector("card0-DP-1", "disconnected", {}, {});
        Connector("card0-HDMI-A-1", "connected", external.Bytes(), "1920x1080\n");
        machine = std::make_unique<TestMachine>(QJsonObject { { "hostRoot", sysfs.path() } });
    }

    // Creates missing parent folders first, because opening a file for writing does not. The
    // helpers return void because the fatal ASSERT macros can only be used in such functions.
    void Write(const QString& relative, const QByteArray& content) const
    {
        const QString path = QDir(sysfs.path()).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    void Link(const QString& relative, const QString& target) const
    {
        const QString path = QDir(sysfs.path()).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(QFile::link(target, path));
    }
    // Gives a connector the four files status, enabled, edid and modes. An unplugged one still
    // gets edid and modes, only empty, so the files exist for every connector.
    void Connector(const QString& name, const char* status, const QByteArray& edid, const QByteArray& modes) const
    {
        Write("sys/class/drm/" + name + "/status", QByteArray(status) + '\n');
        Write("sys/class/drm/" + name + "/enabled", qstrcmp(status, "connected") == 0 ? "enabled\n" : "disabled\n");
        Write("sys/class/drm/" + name + "/edid", edid);
        Write("sys/class/drm/" + name + "/modes", modes);
    }

    // Counts the index up from 0 until the call returns FALSE, which is how the enumeration
    // signals its end. Each round starts from a zeroed structure with cb set, since a wrong cb is
    // refused and would look like the end of the list.
    static std::vector<DISPLAY_DEVICEW> Sources()
    {
        std::vector<DISPLAY_DEVICEW> sources;
        for (DWORD index = 0;; ++index) {
            DISPLAY_DEVICEW device {};
            device.cb = sizeof(device);
            if (!EnumDisplayDevicesW(nullptr, index, &device, 0))
                return sources;
            sources.push_back(device);
        }
    }

    // Asks twice: the first call has no buffer and yields only the size, the second fills a buffer
    // of that size. If the key cannot be opened the result is empty and type keeps whatever the
    // caller had in it.
    QByteArray RegistryValue(const std::wstring& key, const wchar_t* name, DWORD* type) const
    {
        HKEY handle = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
            return {};
        DWORD size = 0;
        RegQueryValueExW(handle, name, nullptr, type, nullptr, &size);
        QByteArray data(static_cast<qsizetype>(size), '\0');
        RegQueryValueExW(handle, name, nullptr, type, reinterpret_cast<BYTE*>(data.data()), &size);
        RegCloseKey(handle);
        return data;
    }

    // Declared before machine, so it is destroyed after it: the folder outlives the machine that
    // was pointed at it.
    QTemporaryDir sysfs;
    EdidBlob panel;
    EdidBlob external;
    std::unique_ptr<TestMachine> machine;
};

// Copies a fixed-size field up to its first NUL, so comparisons go by content and not by pointer.
std::wstring Text(const WCHAR* field)
{
    return std::wstring(field);
}

} // namespace

TEST_F(DisplayApiTest, EveryConnectorIsASourceAndConnectedOnesHaveTheirMonitor)
{
    const std::vector<DISPLAY_DEVICEW> sources = Sources();
    // Must be exactly three before the loop, which indexes names by the same i.
    ASSERT_EQ(sources.size(), 3u);
    const std::wstring names[] = { L"\\\\.\\DISPLAY1", L"\\\\.\\DISPLAY2", L"\\\\.\\DISPLAY3" };
    // In the connectors' order: DP-1 (unplugged), HDMI-A-1, eDP-1.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Text(sources[i].DeviceName), names[i]);
        EXPECT_EQ(Text(sources[i].DeviceString), L"UHD Graphics 620");
        EXPECT_EQ(Text(sources[i].DeviceID), L"PCI\\VEN_8086&DEV_5917");
    }
    // The unplugged connector keeps its number but has no flag set. The primary is the first
    // connected one in connector order, here HDMI and not the built-in panel.
    EXPECT_EQ(sources[0].StateFlags, 0u);
    EXPECT_EQ(sources[1].StateFlags, DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE);
    EXPECT_EQ(sources[2].StateFlags, DISPLAY_DEVICE_ATTACHED_TO_DESKTOP);

    DISPLAY_DEVICEW monitor {};
    monitor.cb = sizeof(monitor);
    // A source name with a monitor index asks for the monitors on that source. DISPLAY1 has none
    // even at index 0, and the connected ones have one each, so index 1 fails on DISPLAY2.
    EXPECT_FALSE(EnumDisplayDevicesW(names[0].c_str(), 0, &monitor, 0));
    ASSERT_TRUE(EnumDisplayDevicesW(names[1].c_str(), 0, &monitor, 0));
    EXPECT_EQ(Text(monitor.DeviceID), L"MONITOR\\DEL4082\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0001");
    EXPECT_EQ(monitor.StateFlags, DISPLAY_DEVICE_ACTIVE | DISPLAY_DEVICE_ATTACHED);
    EXPECT_FALSE(EnumDisplayDevicesW(names[1].c_str(), 1, &monitor, 0));
    // The flag turns DeviceID from the hardware ID into the interface path. Searching backwards
    // from position 0 can only match at the start, so this is a prefix test and leaves the
    // instance part open.
    ASSERT_TRUE(EnumDisplayDevicesW(names[2].c_str(), 0, &monitor, EDD_GET_DEVICE_INTERFACE_NAME));
    EXPECT_EQ(Text(monitor.DeviceID).rfind(L"\\\\?\\DISPLAY#BOE07A5#", 0), 0u);

    DEVMODEW mode {};
    mode.dmSize = sizeof(mode);
    // An unplugged source has no current mode, so the call fails instead of reporting a mode of
    // zero size.
    EXPECT_FALSE(EnumDisplaySettingsW(names[0].c_str(), ENUM_CURRENT_SETTINGS, &mode));
    ASSERT_TRUE(EnumDisplaySettingsW(names[1].c_str(), ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 1920u);
    EXPECT_EQ(mode.dmPelsHeight, 1080u);
    EXPECT_EQ(mode.dmDisplayFrequency, 59u); // the whole part of 59.94
    EXPECT_EQ(mode.display.dmPosition.x, 0);
    EXPECT_EQ(mode.dmSize, sizeof(mode));
    ASSERT_TRUE(EnumDisplaySettingsW(names[2].c_str(), ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmDisplayFrequency, 60u);
    EXPECT_EQ(mode.display.dmPosition.x, 1920); // right of the first monitor
}

TEST_F(DisplayApiTest, ActivePathsNameTheirSourceAndTarget)
{
    UINT32 pathCount = 0;
    UINT32 modeCount = 0;
    // The sizes have to be asked for first, as the two vectors are allocated from them before the
    // query.
    ASSERT_EQ(GetDisplayConfigBufferSizes(kFlags, &pathCount, &modeCount), ERROR_SUCCESS);
    ASSERT_EQ(pathCount, 2u);
    ASSERT_EQ(modeCount, 6u);
    std::vector<DISPLAYCONFIG_PATH_INFO> paths(pathCount);
    std::vector<DISPLAYCONFIG_MODE_INFO> modes(modeCount);
    ASSERT_EQ(QueryDisplayConfig(kFlags, &pathCount, paths.data(), &modeCount, modes.data(), nullptr), ERROR_SUCCESS);

    // These arrays and blobs are all indexed by path: entry 0 is the HDMI monitor on DISPLAY2,
    // entry 1 the panel on DISPLAY3. DISPLAY1 has no active path and so does not appear.
    const std::wstring gdiNames[] = { L"\\\\.\\DISPLAY2", L"\\\\.\\DISPLAY3" };
    const DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY technologies[]
        = { DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HDMI, DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DISPLAYPORT_EMBEDDED };
    const std::wstring friendly[] = { L"DELL U2415", L"NV140FHM" };
    const EdidBlob* blobs[] = { &external, &panel };
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(i);
        const DISPLAYCONFIG_PATH_INFO& path = paths[i];
        EXPECT_TRUE(path.flags & DISPLAYCONFIG_PATH_ACTIVE);
        DISPLAYCONFIG_SOURCE_DEVICE_NAME source {};
        // The header selects the request and must carry the size of the whole structure, not of
        // the header. Adapter and id come from the path, so this also proves that the path's ids
        // can be looked up.
        source.header = { DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME, sizeof(source), path.sourceInfo.adapterId,
                          path.sourceInfo.id };
        ASSERT_EQ(DisplayConfigGetDeviceInfo(&source.header), ERROR_SUCCESS);
        EXPECT_EQ(Text(source.viewGdiDeviceName), gdiNames[i]);

        DISPLAYCONFIG_TARGET_DEVICE_NAME target {};
        target.header = { DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME, sizeof(target), path.targetInfo.adapterId,
                          path.targetInfo.id };
        ASSERT_EQ(DisplayConfigGetDeviceInfo(&target.header), ERROR_SUCCESS);
        EXPECT_EQ(target.outputTechnology, technologies[i]);
        EXPECT_EQ(path.targetInfo.outputTechnology, technologies[i]);
        EXPECT_EQ(Text(target.monitorFriendlyDeviceName), friendly[i]);
        EXPECT_TRUE(target.flags.edidIdsValid);

        // The path's target mode carries the preferred timing's rate, as a fraction.
        const DISPLAYCONFIG_MODE_INFO& mode = modes[path.targetInfo.targetModeInfoIdx];
        EXPECT_EQ(mode.infoType, DISPLAYCONFIG_MODE_INFO_TYPE_TARGET);
        EXPECT_EQ(mode.id, path.targetInfo.id);
        const DISPLAYCONFIG_RATIONAL rate = mode.targetMode.targetVideoSignalInfo.vSyncFreq;
        // Checked with a fatal assertion because the rate is divided by it below.
        ASSERT_NE(rate.Denominator, 0u);
        // The pixel clock counts units of 10 kHz. For the external monitor that is 14835 * 10000 /
        // (2200 * 1125), about 59.9394 Hz. The narrow tolerance would not accept a rate rounded to
        // 59.94 or 60.
        const double expected = blobs[i]->pixelClock * 10000.0
            / ((blobs[i]->hActive + blobs[i]->hBlank) * double(blobs[i]->vActive + blobs[i]->vBlank));
        EXPECT_NEAR(double(rate.Numerator) / rate.Denominator, expected, 1e-9);
        // These index fields share storage with the plain mode index and are meaningful only
        // because the query used QDC_VIRTUAL_MODE_AWARE.
        EXPECT_EQ(modes[path.sourceInfo.sourceModeInfoIdx].infoType, DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE);
        EXPECT_EQ(modes[path.targetInfo.desktopModeInfoIdx].infoType, DISPLAYCONFIG_MODE_INFO_TYPE_DESKTOP_IMAGE);

        // The monitor's key follows the device path: \\?\DISPLAY#<pnp>#<instance>#{...}.
        const std::wstring devicePath = Text(target.monitorDevicePath);
        const std::size_t first = devicePath.find(L'#');
        const std::size_t second = devicePath.find(L'#', first + 1);
        const std::size_t third = devicePath.find(L'#', second + 1);
        ASSERT_NE(third, std::wstring::npos);
        // Turns the path's separators into key levels: \\?\DISPLAY#DEL4082#<instance>#{...}
        // becomes ...\Enum\DISPLAY\DEL4082\<instance>.
        const std::wstring key = L"SYSTEM\\CurrentControlSet\\Enum\\DISPLAY\\"
            + devicePath.substr(first + 1, second - first - 1) + L"\\"
            + devicePath.substr(second + 1, third - second - 1);
        DWORD type = 0;
        EXPECT_EQ(RegistryValue(key + L"\\Device Parameters", L"EDID", &type), blobs[i]->Bytes());
        EXPECT_EQ(type, REG_BINARY);
        const QByteArray ids = RegistryValue(key, L"HardwareID", &type);
        EXPECT_EQ(type, REG_MULTI_SZ);
        const std::wstring pnp = devicePath.substr(first + 1, second - first - 1);
        // A REG_MULTI_SZ holds several NUL-terminated strings. Building the wstring from the
        // pointer stops at the first NUL, so only the first hardware ID is compared.
        EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(ids.constData())), L"MONITOR\\" + pnp);
    }
}

TEST_F(DisplayApiTest, RequestsTheCallsRefuse)
{
    UINT32 pathCount = 0;
    UINT32 modeCount = 0;
    // No flags at all is a malformed request, while QDC_ALL_PATHS is a known one that is not
    // offered, hence the two different errors.
    EXPECT_EQ(GetDisplayConfigBufferSizes(0, &pathCount, &modeCount), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetDisplayConfigBufferSizes(QDC_ALL_PATHS, &pathCount, &modeCount), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(GetDisplayConfigBufferSizes(kFlags, nullptr, &modeCount), ERROR_INVALID_PARAMETER);
    ASSERT_EQ(GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &pathCount, &modeCount), ERROR_SUCCESS);
    EXPECT_EQ(modeCount, 4u); // no desktop-image modes without QDC_VIRTUAL_MODE_AWARE

    // Sized for kFlags: two paths and six modes. Each refused query below is short in just one
    // count, first one path for two, then five modes for six.
    std::vector<DISPLAYCONFIG_PATH_INFO> paths(2);
    std::vector<DISPLAYCONFIG_MODE_INFO> modes(6);
    UINT32 fewPaths = 1;
    UINT32 allModes = 6;
    EXPECT_EQ(QueryDisplayConfig(kFlags, &fewPaths, paths.data(), &allModes, modes.data(), nullptr),
              ERROR_INSUFFICIENT_BUFFER);
    UINT32 allPaths = 2;
    UINT32 fewModes = 5;
    EXPECT_EQ(QueryDisplayConfig(kFlags, &allPaths, paths.data(), &fewModes, modes.data(), nullptr),
              ERROR_INSUFFICIENT_BUFFER);
    DISPLAYCONFIG_TOPOLOGY_ID topology {};
    // The counts are passed by pointer and can be written by the call, so the full count is set
    // again before reuse.
    allModes = 6;
    // A topology pointer goes only with QDC_DATABASE_CURRENT; with active paths it must be null.
    EXPECT_EQ(QueryDisplayConfig(kFlags, &allPaths, paths.data(), &allModes, modes.data(), &topology),
              ERROR_INVALID_PARAMETER);
    ASSERT_EQ(QueryDisplayConfig(kFlags, &allPaths, paths.data(), &allModes, modes.data(), nullptr), ERROR_SUCCESS);

    DISPLAYCONFIG_TARGET_DEVICE_NAME target {};
    // Starts from a real path's ids, so the size, four bytes short, is the only thing wrong. The
    // size is then put right before the id is spoiled.
    target.header = { DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME, sizeof(target) - 4, paths[0].targetInfo.adapterId,
                      paths[0].targetInfo.id };
    EXPECT_EQ(DisplayConfigGetDeviceInfo(&target.header), ERROR_INVALID_PARAMETER);
    target.header.size = sizeof(target);
    target.header.id = 9999;
    EXPECT_EQ(DisplayConfigGetDeviceInfo(&target.header), ERROR_INVALID_PARAMETER);
    // The id is still the unknown 9999, yet the answer is about the type: an unsupported request
    // is reported as such whatever its id.
    target.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_ADAPTER_NAME;
    EXPECT_EQ(DisplayConfigGetDeviceInfo(&target.header), ERROR_NOT_SUPPORTED);

    DISPLAY_DEVICEW device {};
    // Index 0 exists, so the refusal can only come from the structure size.
    device.cb = 4;
    EXPECT_FALSE(EnumDisplayDevicesW(nullptr, 0, &device, 0));
    DEVMODEW mode {};
    mode.dmSize = sizeof(mode);
    EXPECT_FALSE(EnumDisplaySettingsW(L"\\\\.\\DISPLAY2", 0, &mode)); // only the current mode
    EXPECT_FALSE(EnumDisplaySettingsW(L"\\\\.\\DISPLAY9", ENUM_CURRENT_SETTINGS, &mode));
}
