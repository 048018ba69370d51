/*
 * Builds the list of USB hubs from one of two sources and makes those hubs openable by path. Hubs
 * picks the source, and both readers deliver the same form: ports indexed by number minus one, and
 * an interface path made by PathFor from devInst. Find reads the list again and matches on that
 * path, and the opener registered here uses Find to give a hub to a UsbHubHandle. Nothing is
 * cached between calls, so devInst must come out the same each time for a listed path to stay
 * valid.
 */
#include "winapi/usb/UsbTopology.h"

#ifndef _WIN32

#include "winapi/base/Errors.h"
#include "winapi/machine/Machine.h"
#include "winapi/usb/UsbHubHandle.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <libudev.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace winapi::usb {

namespace {

// The hub answers carry the port count in one-byte fields, and 255 is the largest number that
// fits.
constexpr int kMaxPorts = 255;

// devInst is the only part that varies and so tells hubs apart; 12 gives a path with root_hub#12#
// in it. The beginning must match the prefix RegisterOpener tests for, or a hub could be listed
// but not opened.
std::string PathFor(DWORD devInst)
{
    return QStringLiteral("\\\\?\\usb#root_hub#%1#{f18a0e88-c30c-11d0-8815-00a0c906bed8}").arg(devInst).toStdString();
}

// Missing or unknown text counts as low speed, 0, just as "low" does.
UCHAR SpeedFromText(const QString& text)
{
    if (text == QLatin1String("super"))
        return 3;
    if (text == QLatin1String("high"))
        return 2;
    if (text == QLatin1String("full"))
        return 1;
    return 0;
}

std::optional<UsbTopology::Hub> HubFromJson(const QJsonValue& item)
{
    if (!item.isObject())
        return std::nullopt;
    const QJsonObject object = item.toObject();
    const QJsonValue devInst = object.value(QStringLiteral("devInst"));
    const QJsonValue ports = object.value(QStringLiteral("ports"));
    // The range is tested on the double because casting a value outside DWORD's range is
    // undefined. Zero is refused too.
    if (!devInst.isDouble() || devInst.toDouble() < 1 || devInst.toDouble() > 0xFFFFFFFFu || !ports.isArray())
        return std::nullopt;
    UsbTopology::Hub hub;
    hub.devInst = static_cast<DWORD>(devInst.toDouble());
    hub.root = object.value(QStringLiteral("root")).toBool(true);
    hub.interfacePath = PathFor(hub.devInst);
    const int hubUsb = object.value(QStringLiteral("usb")).toInt(2);
    std::map<int, UsbTopology::Port> byNumber;
    for (const QJsonValue& entry : ports.toArray()) {
        const QJsonObject port = entry.toObject();
        const int number = port.value(QStringLiteral("port")).toInt(0);
        // One bad number rejects the whole hub, not just the port. An entry that is not an object,
        // has no port number or has a fractional one reads as 0 and ends here as well. The upper
        // limit also bounds the resize below.
        if (number < 1 || number > kMaxPorts || byNumber.count(number))
            return std::nullopt;
        UsbTopology::Port read;
        read.userConnectable = port.value(QStringLiteral("userConnectable")).toBool(false);
        // Clamped before the narrowing cast: 65540 becomes 65535, which names no port, whereas a
        // bare cast would turn it into port 4.
        read.companion = static_cast<USHORT>(std::clamp(port.value(QStringLiteral("companion")).toInt(0), 0, 0xFFFF));
        read.usb = port.value(QStringLiteral("usb")).toInt(hubUsb);
        const QJsonValue device = port.value(QStringLiteral("device"));
        // The presence of a device object is what makes the port connected; its contents only
        // refine that.
        if (device.isObject()) {
            read.connected = true;
            read.speed = SpeedFromText(device.toObject().value(QStringLiteral("speed")).toString());
            read.deviceIsHub = device.toObject().value(QStringLiteral("hub")).toBool(false);
        }
        const QJsonObject fail = port.value(QStringLiteral("fail")).toObject();
        read.failingIoctl = fail.value(QStringLiteral("ioctl")).toString().toStdString();
        read.failure = static_cast<DWORD>(fail.value(QStringLiteral("error")).toInt(31));
        byNumber[number] = read;
    }
    // The map is sorted, so its last key is the highest port number. Ports 2 and 5 give an array
    // of five, in which 1, 3 and 4 stay default ports with nothing connected.
    const int count = byNumber.empty() ? 0 : byNumber.rbegin()->first;
    hub.ports.resize(static_cast<std::size_t>(count));
    for (const auto& [number, port] : byNumber) {
        // A companion that names no port of this hub makes the port unusable.
        if (port.companion != 0 && !byNumber.count(port.companion))
            continue;
        hub.ports[static_cast<std::size_t>(number - 1)] = port;
    }
    return hub;
}

// Text that is not valid JSON or has no hubs array gives an empty list. A rejected entry is
// skipped and the others are kept.
std::vector<UsbTopology::Hub> FromFile(const QString& path)
{
    std::vector<UsbTopology::Hub> hubs;
    const QJsonDocument document = QJsonDocument::fromJson(Machine::ReadOwnFile(path));
    for (const QJsonValue& item : document.object().value(QStringLiteral("hubs")).toArray())
        if (std::optional<UsbTopology::Hub> hub = HubFromJson(item))
            hubs.push_back(std::move(*hub));
    return hubs;
}

QString Attribute(udev_device* device, const char* name)
{
    const char* value = udev_device_get_sysattr_value(device, name);
    return value ? QString::fromUtf8(value).trimmed() : QString();
}

// This computer's root hubs. Linux gives an xHCI controller a USB 2 and a USB 3 root
// hub; Windows shows them as one, so the ports of all root hubs of one controller are
// numbered in turn on one hub, and each port's peer link names its companion.
std::vector<UsbTopology::Hub> FromHost()
{
    std::vector<UsbTopology::Hub> hubs;
    // The smart pointers release the libudev objects on every return path. enumerate is declared
    // after the context it came from and so is released before it.
    std::unique_ptr<udev, decltype(&udev_unref)> context(udev_new(), &udev_unref);
    if (!context)
        return hubs;
    std::unique_ptr<udev_enumerate, decltype(&udev_enumerate_unref)> enumerate(udev_enumerate_new(context.get()),
                                                                               &udev_enumerate_unref);
    // USB interfaces belong to the same subsystem; the DEVTYPE match leaves only whole devices.
    if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), "usb") < 0
        || udev_enumerate_add_match_property(enumerate.get(), "DEVTYPE", "usb_device") < 0
        || udev_enumerate_scan_devices(enumerate.get()) < 0)
        return hubs;
    struct HostPort {
        QString path; // the port node's sysfs path
        QString peer;
        UsbTopology::Port port;
    };
    // Ports are gathered per controller first, because a port's peer may be on a root hub that is
    // read later. Companions are looked up once all lists are complete.
    std::map<QString, std::vector<HostPort>> byController;
    std::map<QString, DWORD> controllerNumber;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get()))
    {
        std::unique_ptr<udev_device, decltype(&udev_device_unref)> device(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)), &udev_device_unref);
        if (!device)
            continue;
        const QString name = QString::fromUtf8(udev_device_get_sysname(device.get()));
        // Root hubs are named after their bus, such as usb1, while the devices below them have
        // names like 1-4.
        if (!name.startsWith(QLatin1String("usb")))
            continue;
        const QString sysPath = QString::fromUtf8(udev_device_get_syspath(device.get()));
        // The parent directory in sysfs is the controller, which its root hubs share. cleanPath
        // must fold the ".." before this serves as a key, since usb1/.. and usb2/.. differ as
        // text.
        const QString controller = QDir(sysPath).absoluteFilePath(QStringLiteral(".."));
        const int bus = name.mid(3).toInt();
        const double speed = Attribute(device.get(), "speed").toDouble();
        // The speed is in Mbit/s: 480 gives 2, 5000 and up gives 3, and anything lower or missing
        // gives 1.
        const int usb = speed >= 5000 ? 3 : speed >= 480 ? 2 : 1;
        const int ports = std::min(Attribute(device.get(), "maxchild").toInt(), kMaxPorts);
        auto& list = byController[QDir::cleanPath(controller)];
        auto [it, added] = controllerNumber.emplace(QDir::cleanPath(controller), static_cast<DWORD>(bus));
        // The lowest bus number stands for the controller. With buses 1 and 2 the hub is number 1
        // in whichever order udev lists them, so its path does not depend on that order.
        if (!added)
            it->second = std::min<DWORD>(it->second, static_cast<DWORD>(bus));
        for (int j = 1; j <= ports; ++j) {
            // Port 4 of bus 1 is the directory 1-0:1.0/usb1-port4 below the root hub.
            const QString portPath = QStringLiteral("%1/%2-0:1.0/usb%2-port%3").arg(sysPath).arg(bus).arg(j);
            HostPort host;
            // Resolved the same way as the peer link below, because the two are later compared as
            // text. A path that does not exist gives an empty string.
            host.path = QDir(portPath).canonicalPath();
            host.port.usb = usb;
            QFile connectType(portPath + QStringLiteral("/connect_type"));
            if (connectType.open(QIODevice::ReadOnly))
                host.port.userConnectable = connectType.readAll().trimmed() == "hotplug";
            host.peer = QDir(portPath + QStringLiteral("/peer")).canonicalPath();
            // A device on port 4 of bus 1 appears as 1-4. It can vanish before the files below are
            // opened; class and speed then keep their defaults.
            const QString child = QStringLiteral("%1/%2-%3").arg(sysPath).arg(bus).arg(j);
            if (QFile::exists(child)) {
                host.port.connected = true;
                QFile childClass(child + QStringLiteral("/bDeviceClass"));
                if (childClass.open(QIODevice::ReadOnly))
                    host.port.deviceIsHub = childClass.readAll().trimmed() == "09";
                QFile childSpeed(child + QStringLiteral("/speed"));
                if (childSpeed.open(QIODevice::ReadOnly)) {
                    const double mbps = childSpeed.readAll().trimmed().toDouble();
                    // 1.5 Mbit/s gives 0, 12 gives 1, 480 gives 2 and 10000 gives 3.
                    host.port.speed = mbps >= 5000 ? 3 : mbps >= 480 ? 2 : mbps >= 12 ? 1 : 0;
                }
            }
            list.push_back(std::move(host));
        }
    }
    for (auto& [controller, ports] : byController) {
        // The limit applies to the joined list, so a controller with too many ports is left out
        // whole rather than cut.
        if (ports.size() > static_cast<std::size_t>(kMaxPorts))
            continue;
        UsbTopology::Hub hub;
        hub.devInst = controllerNumber[controller];
        hub.interfacePath = PathFor(hub.devInst);
        for (HostPort& port : ports) {
            // The position in the joined list becomes the port number. If usb1 comes first with 12
            // ports, usb2-port1 is port 13; when it and usb1-port1 are peers, they get companions
            // 1 and 13. Without a match the companion stays 0.
            for (std::size_t k = 0; k < ports.size(); ++k)
                if (!port.peer.isEmpty() && ports[k].path == port.peer)
                    port.port.companion = static_cast<USHORT>(k + 1);
            hub.ports.push_back(port.port);
        }
        hubs.push_back(std::move(hub));
    }
    return hubs;
}

} // namespace

std::vector<UsbTopology::Hub> UsbTopology::Hubs()
{
    const std::shared_ptr<const Machine> machine = Machine::Current();
    const QString file = QDir(machine->Root()).filePath(QLatin1String(FileName));
    // An existing file settles the matter: if it holds no valid hub the list is empty, with no
    // fallback to the host.
    if (QFile::exists(file))
        return FromFile(file);
    if (machine->AllowsRealAction(QStringLiteral("usb")))
        return FromHost();
    return {};
}

// The comparison ignores case, as Windows does for such paths. The hub can be moved out because
// the list is a temporary that ends with this call.
std::optional<UsbTopology::Hub> UsbTopology::Find(const std::string& interfacePath)
{
    const QString wanted = QString::fromStdString(interfacePath);
    for (Hub& hub : Hubs())
        if (wanted.compare(QString::fromStdString(hub.interfacePath), Qt::CaseInsensitive) == 0)
            return std::move(hub);
    return std::nullopt;
}

void UsbTopology::RegisterOpener()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterDeviceOpener([](const std::string& path, DWORD, DWORD& error) -> std::shared_ptr<IoObject> {
            // A path of another kind gives null and leaves error alone; a USB path that names no
            // present hub gives null with ERROR_FILE_NOT_FOUND.
            if (!QString::fromStdString(path).startsWith(QStringLiteral("\\\\?\\usb#"), Qt::CaseInsensitive))
                return nullptr;
            std::optional<Hub> hub = Find(path);
            if (!hub) {
                error = ERROR_FILE_NOT_FOUND;
                return nullptr;
            }
            // The handle owns this copy, so a later change on the hub shows only in a handle
            // opened after it.
            return std::make_shared<UsbHubHandle>(std::move(*hub));
        });
    });
}

} // namespace winapi::usb

#endif
