#include "common/Platform/UsbListener.h"

#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/setupapi/SetupApi.h"
#include "winapi/storage/FileApi.h"
#include "winapi/usb/UsbIoctl.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcPlatformUsb, "platform.usb")

namespace Common::Platform {

namespace {

struct HubPortEntry {
    ULONG hub = 0;
    ULONG port = 0;
    bool connected = false;
    bool isHub = false;
    bool standalone = false;
    std::int32_t standard = 0;
    ULONG companionHub = 0;
    ULONG companionPort = 0;
};

QString PortKey(ULONG hub, ULONG port)
{
    return QStringLiteral("%1%2").arg(hub, 2, 10, QLatin1Char('0')).arg(port, 2, 10, QLatin1Char('0'));
}

bool Ioctl(HANDLE hub, DWORD code, void* buffer, DWORD size)
{
    DWORD returned = 0;
    return DeviceIoControl(hub, code, buffer, size, buffer, size, &returned, nullptr);
}

// The examined ports of one root hub; nothing when the hub cannot be read.
std::vector<HubPortEntry> ReadHub(HANDLE hub, ULONG hubNumber)
{
    std::vector<HubPortEntry> entries;
    USB_HUB_INFORMATION_EX hubInfo {};
    if (!Ioctl(hub, IOCTL_USB_GET_HUB_INFORMATION_EX, &hubInfo, sizeof(hubInfo))) {
        qCDebug(lcPlatformUsb) << "Failed to get USB_HUB_INFORMATION_EX";
        return entries;
    }
    if (hubInfo.HubType != UsbRootHub)
        return entries;
    USB_NODE_INFORMATION nodeInfo {};
    if (!Ioctl(hub, IOCTL_USB_GET_NODE_INFORMATION, &nodeInfo, sizeof(nodeInfo)))
        return entries;
    const ULONG ports = nodeInfo.u.HubInformation.HubDescriptor.bNumberOfPorts;
    for (ULONG j = 1; j <= ports; ++j) {
        USB_PORT_CONNECTOR_PROPERTIES properties {};
        properties.ConnectionIndex = j;
        if (!Ioctl(hub, IOCTL_USB_GET_PORT_CONNECTOR_PROPERTIES, &properties, sizeof(properties))) {
            qCDebug(lcPlatformUsb).nospace()
                << "DeviceIoControl Failed -- IOCTL_USB_GET_PORT_CONNECTOR_PROPERTIES -- Error code: "
                << GetLastError();
            continue;
        }
        if (!properties.UsbPortProperties.PortIsUserConnectable)
            continue;
        USB_NODE_CONNECTION_INFORMATION_EX connection {};
        connection.ConnectionIndex = j;
        if (!Ioctl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, &connection, sizeof(connection))) {
            qCDebug(lcPlatformUsb).nospace()
                << "DeviceIoControl Failed -- IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX -- Error code: "
                << GetLastError();
            continue;
        }
        std::unique_ptr<USB_NODE_CONNECTION_INFORMATION_EX_V2> v2(new (std::nothrow)
                                                                      USB_NODE_CONNECTION_INFORMATION_EX_V2 {});
        if (!v2) {
            qCDebug(lcPlatformUsb) << "Failed to allocate memory for USB_NODE_CONNECTION_INFORMATION_EX_V2";
            continue;
        }
        v2->ConnectionIndex = j;
        v2->Length = sizeof(USB_NODE_CONNECTION_INFORMATION_EX_V2);
        v2->SupportedUsbProtocols.Usb300 = 1;
        if (!Ioctl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX_V2, v2.get(), sizeof(*v2))) {
            qCDebug(lcPlatformUsb).nospace()
                << "DeviceIoControl Failed -- IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX_V2 -- Error code: "
                << GetLastError();
            continue;
        }
        HubPortEntry entry;
        entry.hub = hubNumber;
        entry.port = j;
        entry.connected = connection.ConnectionStatus == DeviceConnected;
        entry.isHub = connection.DeviceIsHub;
        const USB_PROTOCOLS protocols = v2->SupportedUsbProtocols;
        entry.standard = protocols.Usb300 ? 3 : protocols.Usb200 ? 2 : protocols.Usb110 ? 1 : 0;
        if (properties.CompanionPortNumber != 0) {
            entry.companionHub = hubNumber;
            entry.companionPort = properties.CompanionPortNumber;
        }
        entries.push_back(entry);
    }
    // Companions share the higher of their two generations.
    for (HubPortEntry& entry : entries) {
        if (entry.companionPort == 0)
            continue;
        for (HubPortEntry& other : entries) {
            if (other.hub == entry.companionHub && other.port == entry.companionPort) {
                const std::int32_t standard = std::max(entry.standard, other.standard);
                entry.standard = standard;
                other.standard = standard;
            }
        }
    }
    for (HubPortEntry& entry : entries)
        if (entry.companionPort == 0 && entry.isHub)
            entry.standalone = true;
    return entries;
}

} // namespace

UsbListener::UsbListener(QObject* parent)
    : QThread(parent)
{
    qRegisterMetaType<Common::Platform::UsbPort>();
}

void UsbListener::run()
{
    QList<UsbPort> known;
    QHash<QString, std::pair<ULONG, ULONG>> companions;
    while (!isInterruptionRequested()) {
        HDEVINFO set
            = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USB_HUB, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set == INVALID_HANDLE_VALUE) {
            qCDebug(lcPlatformUsb) << "Failed to get handle on USB Hubs.";
            Pause();
            continue;
        }
        std::vector<HubPortEntry> hubList;
        std::vector<HubPortEntry> portList;
        SP_DEVICE_INTERFACE_DATA interfaceData {};
        interfaceData.cbSize = sizeof(interfaceData);
        for (DWORD index = 0;
             SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USB_HUB, index, &interfaceData); ++index) {
            DWORD needed = 0;
            SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, nullptr, 0, &needed, nullptr);
            if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
                continue;
            std::vector<std::byte> storage(needed);
            auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
            SP_DEVINFO_DATA info {};
            info.cbSize = sizeof(info);
            if (!SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail, needed, nullptr, &info))
                continue;
            HANDLE hub = CreateFileW(detail->DevicePath, GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
            if (hub == INVALID_HANDLE_VALUE)
                continue;
            for (const HubPortEntry& entry : ReadHub(hub, info.DevInst)) {
                if (!entry.connected)
                    continue;
                (entry.standalone ? hubList : portList).push_back(entry);
            }
            CloseHandle(hub);
        }
        SetupDiDestroyDeviceInfoList(set);

        // An external hub on a port without a companion is remembered as the first
        // USB 3 hub port of the scan, so the hub's two halves count as one port.
        for (const HubPortEntry& entry : hubList) {
            const QString key = PortKey(entry.hub, entry.port);
            if (companions.contains(key))
                continue;
            for (const HubPortEntry& port : portList) {
                if (port.isHub && !port.standalone && port.standard > 2) {
                    companions.insert(key, { port.hub, port.port });
                    break;
                }
            }
        }
        for (UsbPort& port : known)
            port.attached = false;
        QList<UsbPort> added;
        for (HubPortEntry entry : portList) {
            const QString key = PortKey(entry.hub, entry.port);
            if (const auto it = companions.constFind(key); it != companions.constEnd()) {
                entry.companionHub = it->first;
                entry.companionPort = it->second;
            }
            const QString key2 = PortKey(entry.companionHub, entry.companionPort);
            bool isNew = true;
            for (const UsbPort& port : added)
                if (port.portId == key || port.portId == key2)
                    isNew = false;
            for (UsbPort& port : known) {
                if (port.portId == key || port.portId == key2) {
                    port.attached = true;
                    isNew = false;
                }
            }
            if (isNew) {
                UsbPort port;
                port.portId = key;
                port.standard = entry.standard;
                port.attached = true;
                added.append(port);
            }
        }
        for (const UsbPort& port : known)
            emit portInfoUpdated(port);
        for (const UsbPort& port : added) {
            emit portInfoAdded(port);
            known.append(port);
        }
        Pause();
    }
}

void UsbListener::Pause()
{
    // In slices, so that a stop request does not wait for the rest of the pause.
    QDeadlineTimer deadline(m_pause);
    while (!isInterruptionRequested() && !deadline.hasExpired())
        msleep(static_cast<unsigned long>(std::clamp<qint64>(deadline.remainingTime(), 1, 10)));
}

} // namespace Common::Platform
