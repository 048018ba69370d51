#include "winapi/user/DisplaySource.h"

#ifndef _WIN32

#include "winapi/machine/HostTree.h"
#include "winapi/machine/Machine.h"
#include "winapi/registry/Registry.h"
#include "winapi/user/DisplayApi.h"
#include "winapi/user/EdidBlock.h"
#include "winapi/wmi/PciNames.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <mutex>
#include <numeric>

namespace winapi::user {

namespace {

constexpr const char* kMonitorInterface = "{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
constexpr const char* kMonitorClass = "{4d36e96e-e325-11ce-bfc1-08002be10318}";
constexpr const char* kDefaultFriendlyName = "@monitor.inf,%pnpmonitor.devicedesc%;Generic PnP Monitor";
// Windows' identifier of a monitor without EDID.
constexpr const char* kDefaultMonitor = "Default_Monitor";
constexpr std::uint32_t kFirstLuid = 0x0000D000;

std::mutex g_mutex;
std::shared_ptr<const std::vector<DisplaySource::Output>> g_outputs;
int g_reloadHook = -1;

// What the EDID gives unless the description says otherwise.
void FillFromEdid(DisplaySource::Output& output)
{
    const EdidBlock edid(output.edid);
    output.pnp = edid.PnpId().isEmpty() ? QLatin1String(kDefaultMonitor) : edid.PnpId();
    output.friendlyName = edid.ProductName();
    if (edid.PixelClockHz() != 0 && edid.TotalWidth() != 0 && edid.TotalHeight() != 0) {
        const std::uint64_t total = std::uint64_t(edid.TotalWidth()) * edid.TotalHeight();
        output.width = edid.ActiveWidth();
        output.height = edid.ActiveHeight();
        output.pixelRate = edid.PixelClockHz();
        output.totalWidth = edid.TotalWidth();
        output.totalHeight = edid.TotalHeight();
        const std::uint64_t common = std::gcd(edid.PixelClockHz(), total);
        output.refreshNumerator = static_cast<std::uint32_t>(edid.PixelClockHz() / common);
        output.refreshDenominator = static_cast<std::uint32_t>(total / common);
        // The mode's frequency is the whole part, as Windows reports 59 for 59.94 Hz.
        output.frequency = static_cast<std::uint32_t>(edid.PixelClockHz() / total);
    }
}

void Finish(DisplaySource::Output& output, int gdiIndex)
{
    output.gdiName = QStringLiteral("\\\\.\\DISPLAY%1").arg(gdiIndex);
    output.outputTechnology = DisplaySource::OutputTechnology(output.connector);
    if (output.instance.isEmpty())
        output.instance = QStringLiteral("4&%1&0&UID%2")
                              .arg(output.adapterLuid, 8, 16, QLatin1Char('0'))
                              .arg(output.targetId + 0x1100);
    if (output.monitorId.isEmpty())
        output.monitorId = QStringLiteral("MONITOR\\%1\\%2\\%3")
                               .arg(output.pnp, QLatin1String(kMonitorClass))
                               .arg(gdiIndex - 1, 4, 10, QLatin1Char('0'));
    if (output.registryFriendlyName.isEmpty())
        output.registryFriendlyName = QLatin1String(kDefaultFriendlyName);
}

std::vector<DisplaySource::Output> FromFile(const QString& path)
{
    std::vector<DisplaySource::Output> outputs;
    for (const QJsonValue& item : QJsonDocument::fromJson(Machine::ReadOwnFile(path)).array()) {
        const QJsonObject object = item.toObject();
        DisplaySource::Output output;
        output.adapter = object.value(QStringLiteral("adapter")).toString();
        output.adapterLuid = kFirstLuid;
        output.sourceId = static_cast<std::uint32_t>(outputs.size());
        output.targetId = static_cast<std::uint32_t>(outputs.size()) + 1;
        output.connector = object.value(QStringLiteral("connector")).toString(QStringLiteral("DP"));
        output.attached = object.value(QStringLiteral("attached")).toBool(true);
        output.edid = QByteArray::fromHex(object.value(QStringLiteral("edid")).toString().toLatin1());
        FillFromEdid(output);
        output.monitorListed = output.attached && object.value(QStringLiteral("monitor")).toBool(true);
        output.hasPath = output.attached && object.value(QStringLiteral("path")).toBool(true);
        const auto text = [&](const char* key, QString& field) {
            if (object.contains(QLatin1String(key)))
                field = object.value(QLatin1String(key)).toString();
        };
        text("pnp", output.pnp);
        text("instance", output.instance);
        text("monitorId", output.monitorId);
        text("friendlyName", output.friendlyName);
        text("registryFriendlyName", output.registryFriendlyName);
        if (object.contains(QStringLiteral("mode"))) {
            const QJsonObject mode = object.value(QStringLiteral("mode")).toObject();
            output.width = static_cast<std::uint32_t>(mode.value(QStringLiteral("width")).toInteger());
            output.height = static_cast<std::uint32_t>(mode.value(QStringLiteral("height")).toInteger());
            output.frequency = static_cast<std::uint32_t>(mode.value(QStringLiteral("frequency")).toInteger());
        }
        if (object.contains(QStringLiteral("targetRefresh"))) {
            const QJsonArray refresh = object.value(QStringLiteral("targetRefresh")).toArray();
            output.refreshNumerator = static_cast<std::uint32_t>(refresh.at(0).toInteger());
            output.refreshDenominator = static_cast<std::uint32_t>(refresh.at(1).toInteger());
        }
        Finish(output, static_cast<int>(outputs.size()) + 1);
        outputs.push_back(std::move(output));
    }
    return outputs;
}

std::vector<DisplaySource::Output> FromDrm(const HostTree& tree)
{
    static const QRegularExpression connectorName(QStringLiteral("^card(\\d+)-(.+)-(\\d+)$"));
    std::vector<DisplaySource::Output> outputs;
    const QString base = QStringLiteral("sys/class/drm");
    std::uint32_t sourceOnCard = 0;
    QString lastCard;
    for (const QString& name : tree.List(base)) {
        const QRegularExpressionMatch match = connectorName.match(name);
        if (!match.hasMatch())
            continue;
        const QString folder = base + QLatin1Char('/') + name;
        const QString card = match.captured(1);
        if (card != lastCard) {
            lastCard = card;
            sourceOnCard = 0;
        }
        DisplaySource::Output output;
        output.adapterLuid = kFirstLuid + card.toUInt();
        output.sourceId = sourceOnCard++;
        output.connector = match.captured(2);
        const QString connectorId = tree.Line(folder + QStringLiteral("/connector_id"));
        output.targetId = connectorId.isEmpty() ? output.sourceId + 1 : connectorId.toUInt();

        const QString cardFolder = base + QStringLiteral("/card") + card;
        const QString pciAddress = tree.LinkName(cardFolder + QStringLiteral("/device"));
        const QString pciFolder = QStringLiteral("sys/bus/pci/devices/") + pciAddress;
        if (!pciAddress.isEmpty() && tree.Exists(pciFolder)) {
            const uint vendor = tree.Line(pciFolder + QStringLiteral("/vendor")).toUInt(nullptr, 16);
            const uint device = tree.Line(pciFolder + QStringLiteral("/device")).toUInt(nullptr, 16);
            output.adapter = QString::fromStdString(
                wmi::PciNames::Device(static_cast<std::uint16_t>(vendor), static_cast<std::uint16_t>(device)));
            output.adapterDeviceId = QStringLiteral("PCI\\VEN_%1&DEV_%2")
                                         .arg(vendor, 4, 16, QLatin1Char('0'))
                                         .arg(device, 4, 16, QLatin1Char('0'))
                                         .toUpper();
        }
        if (output.adapter.isEmpty())
            output.adapter = tree.LinkName(cardFolder + QStringLiteral("/device/driver"));
        if (output.adapter.isEmpty())
            output.adapter = QStringLiteral("Display adapter");

        const QString enabled = tree.Line(folder + QStringLiteral("/enabled"));
        output.attached = tree.Line(folder + QStringLiteral("/status")) == QLatin1String("connected")
            && enabled != QLatin1String("disabled");
        output.edid = tree.Read(folder + QStringLiteral("/edid")).value_or(QByteArray());
        FillFromEdid(output);
        // The first listed mode is the one in use; its rate comes from the EDID when the
        // preferred timing has that size.
        const QStringList modes
            = QString::fromUtf8(tree.Read(folder + QStringLiteral("/modes")).value_or(QByteArray())).split('\n');
        const QStringList size = modes.value(0).trimmed().split(QLatin1Char('x'));
        if (size.size() == 2) {
            const std::uint32_t width = size[0].toUInt();
            const std::uint32_t height = size[1].toUInt();
            if (width != output.width || height != output.height) {
                output.width = width;
                output.height = height;
                output.frequency = 0;
            }
        }
        output.monitorListed = output.attached;
        output.hasPath = output.attached;
        Finish(output, static_cast<int>(outputs.size()) + 1);
        outputs.push_back(std::move(output));
    }
    return outputs;
}

std::wstring Wide(const QString& text)
{
    return text.toStdWString();
}

// Writes the value only when it differs, so reading the displays does not rewrite the hive.
void SetValue(HKEY key, const wchar_t* name, DWORD type, const QByteArray& data)
{
    DWORD existingType = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &existingType, nullptr, &size) == ERROR_SUCCESS && existingType == type
        && size == static_cast<DWORD>(data.size())) {
        QByteArray existing(static_cast<qsizetype>(size), '\0');
        if (RegQueryValueExW(key, name, nullptr, &existingType, reinterpret_cast<BYTE*>(existing.data()), &size)
                == ERROR_SUCCESS
            && existing == data)
            return;
    }
    RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(data.constData()),
                   static_cast<DWORD>(data.size()));
}

QByteArray WideBytes(const std::wstring& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.data()), qsizetype(text.size() * sizeof(wchar_t)));
}

void SyncRegistry(const std::vector<DisplaySource::Output>& outputs)
{
    for (const DisplaySource::Output& output : outputs) {
        if (!output.attached || output.pnp.isEmpty() || output.pnp.contains(QLatin1Char('\\')))
            continue;
        const std::wstring path
            = Wide(QStringLiteral("%1\\%2\\%3")
                       .arg(QLatin1String(DisplaySource::EnumDisplayKey), output.pnp, output.instance));
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)
            != ERROR_SUCCESS)
            continue;
        std::wstring hardwareIds = Wide(QStringLiteral("MONITOR\\") + output.pnp);
        hardwareIds.push_back(L'\0');
        hardwareIds.push_back(L'\0');
        SetValue(key, L"HardwareID", REG_MULTI_SZ, WideBytes(hardwareIds));
        std::wstring friendly = Wide(output.registryFriendlyName);
        friendly.push_back(L'\0');
        SetValue(key, L"FriendlyName", REG_SZ, WideBytes(friendly));
        HKEY parameters = nullptr;
        if (!output.edid.isEmpty()
            && RegCreateKeyExW(key, L"Device Parameters", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &parameters, nullptr)
                == ERROR_SUCCESS) {
            SetValue(parameters, L"EDID", REG_BINARY, output.edid);
            RegCloseKey(parameters);
        }
        RegCloseKey(key);
    }
}

std::vector<DisplaySource::Output> Read()
{
    const std::shared_ptr<const Machine> machine = Machine::Current();
    const QString file = QDir(machine->Root()).filePath(QLatin1String(DisplaySource::FileName));
    if (QFile::exists(file))
        return FromFile(file);
    if (machine->Description().value(QStringLiteral("hardwareSource")).toString() == QLatin1String("fixtures"))
        return {};
    return FromDrm(HostTree::Current());
}

} // namespace

QString DisplaySource::Output::DevicePath() const
{
    return QStringLiteral("\\\\?\\DISPLAY#%1#%2#%3").arg(pnp, instance, QLatin1String(kMonitorInterface));
}

std::shared_ptr<const std::vector<DisplaySource::Output>> DisplaySource::Refresh()
{
    auto outputs = std::make_shared<const std::vector<Output>>(Read());
    SyncRegistry(*outputs);
    std::lock_guard lock(g_mutex);
    if (g_reloadHook < 0)
        g_reloadHook = Machine::AddReloadHook([] {
            std::lock_guard hookLock(g_mutex);
            g_outputs.reset();
        });
    g_outputs = outputs;
    return outputs;
}

std::shared_ptr<const std::vector<DisplaySource::Output>> DisplaySource::Current()
{
    {
        std::lock_guard lock(g_mutex);
        if (g_outputs)
            return g_outputs;
    }
    return Refresh();
}

std::uint32_t DisplaySource::OutputTechnology(const QString& connector)
{
    const QString type = connector.toUpper();
    if (type == QLatin1String("EDP"))
        return DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DISPLAYPORT_EMBEDDED;
    if (type == QLatin1String("LVDS"))
        return DISPLAYCONFIG_OUTPUT_TECHNOLOGY_LVDS;
    if (type == QLatin1String("DSI"))
        return DISPLAYCONFIG_OUTPUT_TECHNOLOGY_INTERNAL;
    if (type == QLatin1String("DP"))
        return DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DISPLAYPORT_EXTERNAL;
    if (type.startsWith(QLatin1String("HDMI")))
        return DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HDMI;
    if (type.startsWith(QLatin1String("DVI")))
        return DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DVI;
    if (type == QLatin1String("VGA"))
        return DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HD15;
    if (type == QLatin1String("COMPOSITE"))
        return DISPLAYCONFIG_OUTPUT_TECHNOLOGY_COMPOSITE_VIDEO;
    if (type == QLatin1String("SVIDEO"))
        return DISPLAYCONFIG_OUTPUT_TECHNOLOGY_SVIDEO;
    if (type == QLatin1String("COMPONENT"))
        return DISPLAYCONFIG_OUTPUT_TECHNOLOGY_COMPONENT_VIDEO;
    if (type == QLatin1String("VIRTUAL") || type == QLatin1String("WRITEBACK"))
        return DISPLAYCONFIG_OUTPUT_TECHNOLOGY_INDIRECT_VIRTUAL;
    return DISPLAYCONFIG_OUTPUT_TECHNOLOGY_OTHER;
}

} // namespace winapi::user

#endif
