#include "winapi/setupapi/DeviceCatalog.h"

#ifndef _WIN32

#include "winapi/machine/HostTree.h"
#include "winapi/machine/Machine.h"
#include "winapi/setupapi/DevPropKey.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cstring>

namespace winapi::setupapi {

namespace {

std::optional<std::string> OptionalText(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString().toStdString();
}

std::optional<DeviceCatalog::Device> FromJson(const QJsonValue& item)
{
    if (!item.isObject())
        return std::nullopt;
    const QJsonObject object = item.toObject();
    DeviceCatalog::Device device;
    const std::optional<GUID> classGuid
        = DeviceCatalog::ClassFromText(object.value(QStringLiteral("class")).toString().toStdString());
    const QString instanceId = object.value(QStringLiteral("instanceId")).toString();
    if (!classGuid || instanceId.isEmpty())
        return std::nullopt;
    device.classGuid = *classGuid;
    device.instanceId = instanceId.toStdString();
    const QJsonValue ids = object.value(QStringLiteral("hardwareIds"));
    if (!ids.isUndefined() && !ids.isArray())
        return std::nullopt;
    for (const QJsonValue& id : ids.toArray()) {
        if (!id.isString() || id.toString().isEmpty())
            return std::nullopt;
        device.hardwareIds.push_back(id.toString().toStdString());
    }
    device.friendlyName = OptionalText(object, "friendlyName");
    device.description = OptionalText(object, "description");
    device.busReportedDescription = OptionalText(object, "busReportedDescription");
    device.parent = object.value(QStringLiteral("parent")).toString().toStdString();
    const QJsonValue address = object.value(QStringLiteral("address"));
    if (address.isDouble() && address.toDouble() >= 0 && address.toDouble() <= 0xFFFFFFFFu)
        device.address = static_cast<DWORD>(address.toDouble());
    if (device.classGuid == GUID_DEVCLASS_AUDIOENDPOINT) {
        const QString flow = object.value(QStringLiteral("flow")).toString();
        if (!instanceId.startsWith(QLatin1String(DeviceCatalog::AudioEndpointPrefix), Qt::CaseInsensitive)
            || instanceId.size() == int(std::strlen(DeviceCatalog::AudioEndpointPrefix))
            || (flow != QLatin1String("render") && flow != QLatin1String("capture")))
            return std::nullopt;
        device.audioFlow = flow == QLatin1String("capture") ? 1 : 0;
        const QString state = object.value(QStringLiteral("state")).toString(QStringLiteral("active"));
        device.audioState = state == QLatin1String("disabled") ? 2 : state == QLatin1String("unplugged") ? 8 : 1;
        device.interfaceFriendlyName = OptionalText(object, "interfaceFriendlyName");
        device.storeNames = object.value(QStringLiteral("storeNames")).toBool(true);
        device.deviceNode = object.value(QStringLiteral("deviceNode")).toBool(true);
    }
    return device;
}

QString Hex4(const QString& text)
{
    return text.trimmed().toUpper().rightJustified(4, QLatin1Char('0')).right(4);
}

// Cameras: the first capture node of each video4linux device, named as the USB video
// class driver names it on Windows.
std::vector<DeviceCatalog::Device> HostCameras(const HostTree& tree)
{
    std::vector<DeviceCatalog::Device> devices;
    for (const QString& node : tree.List(QStringLiteral("sys/class/video4linux"))) {
        const QString base = QStringLiteral("sys/class/video4linux/") + node;
        const QString index = tree.Line(base + QStringLiteral("/index"));
        if (!index.isEmpty() && index != QLatin1String("0"))
            continue;
        const QString usbDevice = base + QStringLiteral("/device/..");
        const QString vendor = tree.Line(usbDevice + QStringLiteral("/idVendor"));
        const QString product = tree.Line(usbDevice + QStringLiteral("/idProduct"));
        DeviceCatalog::Device device;
        device.classGuid = GUID_DEVCLASS_CAMERA;
        const QString name = tree.Line(base + QStringLiteral("/name"));
        if (!name.isEmpty())
            device.friendlyName = name.toStdString();
        device.description = "USB Video Device";
        if (!vendor.isEmpty() && !product.isEmpty()) {
            const QString ids = QStringLiteral("USB\\VID_%1&PID_%2").arg(Hex4(vendor), Hex4(product));
            device.hardwareIds = { (ids + QStringLiteral("&MI_00")).toStdString(), ids.toStdString() };
            device.instanceId = (ids + QStringLiteral("&MI_00\\") + node.toUpper()).toStdString();
            device.parent = (ids + QStringLiteral("\\") + node.toUpper()).toStdString();
        } else {
            device.instanceId = (QStringLiteral("ROOT\\CAMERA\\") + node.toUpper()).toStdString();
        }
        devices.push_back(std::move(device));
    }
    return devices;
}

// One capability bitmap of an input device: hexadecimal words of the kernel's long,
// the most significant first.
std::vector<std::uint64_t> CapabilityWords(const QString& line)
{
    std::vector<std::uint64_t> words;
    const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (auto it = parts.crbegin(); it != parts.crend(); ++it)
        words.push_back(it->toULongLong(nullptr, 16));
    return words;
}

bool HasBit(const std::vector<std::uint64_t>& words, unsigned bit)
{
    const std::size_t word = bit / 64;
    return word < words.size() && (words[word] >> (bit % 64)) & 1u;
}

// Keyboards and pointing devices from /sys/class/input. A keyboard has the keys Esc to
// S (codes 1 to 31), as udev decides; a pointing device moves on relative X and Y, or
// is a touchpad (absolute X and Y with a finger tool). USB and Bluetooth devices get
// hardware ids with their vendor and product; the others (i8042, platform) get the
// PnP ids of built-in ones.
std::vector<DeviceCatalog::Device> HostInputDevices(const HostTree& tree)
{
    std::vector<DeviceCatalog::Device> devices;
    for (const QString& node : tree.List(QStringLiteral("sys/class/input"))) {
        if (!node.startsWith(QLatin1String("input")))
            continue;
        const QString base = QStringLiteral("sys/class/input/") + node;
        const auto keys = CapabilityWords(tree.Line(base + QStringLiteral("/capabilities/key")));
        const auto rel = CapabilityWords(tree.Line(base + QStringLiteral("/capabilities/rel")));
        const auto abs = CapabilityWords(tree.Line(base + QStringLiteral("/capabilities/abs")));
        bool keyboard = true;
        for (unsigned key = 1; key <= 31 && keyboard; ++key)
            keyboard = HasBit(keys, key);
        const bool pointer
            = (HasBit(rel, 0) && HasBit(rel, 1)) || (HasBit(abs, 0) && HasBit(abs, 1) && HasBit(keys, 0x145));
        if (!keyboard && !pointer)
            continue;
        const uint bus = tree.Line(base + QStringLiteral("/id/bustype")).toUInt(nullptr, 16);
        const QString vendor = Hex4(tree.Line(base + QStringLiteral("/id/vendor")));
        const QString product = Hex4(tree.Line(base + QStringLiteral("/id/product")));
        DeviceCatalog::Device device;
        device.classGuid = keyboard ? GUID_DEVCLASS_KEYBOARD : GUID_DEVCLASS_MOUSE;
        const QString name = tree.Line(base + QStringLiteral("/name"));
        device.description
            = name.isEmpty() ? (keyboard ? "HID Keyboard Device" : "HID-compliant mouse") : name.toStdString();
        if (bus == 0x03 || bus == 0x05) {
            const QString ids
                = QStringLiteral("%1\\VID_%2&PID_%3")
                      .arg(bus == 0x03 ? QStringLiteral("USB") : QStringLiteral("BTHENUM"), vendor, product);
            device.hardwareIds = { ids.toStdString() };
            device.instanceId
                = (QStringLiteral("HID\\VID_%1&PID_%2\\").arg(vendor, product) + node.toUpper()).toStdString();
        } else {
            const char* pnp = keyboard ? "PNP0303" : "PNP0F13";
            device.hardwareIds = { std::string("ACPI\\") + pnp, std::string("*") + pnp };
            device.instanceId = (QStringLiteral("ACPI\\%1\\").arg(QLatin1String(pnp)) + node.toUpper()).toStdString();
        }
        devices.push_back(std::move(device));
    }
    return devices;
}

// The instance identifier of the PCI function or USB device a sysfs device sits on.
QString BusInstanceOf(const HostTree& tree, const QString& deviceLink)
{
    const QString root = QDir::cleanPath(tree.Path(QString()));
    QString path = QFileInfo(tree.Path(deviceLink)).canonicalFilePath();
    while (!path.isEmpty() && path.startsWith(root) && path.size() > root.size() + 1) {
        QString relative = path.mid(root.size());
        if (relative.startsWith(QLatin1Char('/')))
            relative.remove(0, 1);
        const QString name = QFileInfo(path).fileName();
        if (tree.Exists(relative + QStringLiteral("/idVendor")))
            return QStringLiteral("USB\\VID_%1&PID_%2\\%3")
                .arg(Hex4(tree.Line(relative + QStringLiteral("/idVendor"))),
                     Hex4(tree.Line(relative + QStringLiteral("/idProduct"))), name.toUpper());
        if (tree.Exists(relative + QStringLiteral("/vendor")) && tree.Exists(relative + QStringLiteral("/class")))
            return QStringLiteral("PCI\\VEN_%1&DEV_%2\\%3")
                .arg(Hex4(tree.Line(relative + QStringLiteral("/vendor")).mid(2)),
                     Hex4(tree.Line(relative + QStringLiteral("/device")).mid(2)), name.toUpper());
        path = QFileInfo(path).path();
    }
    return {};
}

// One render and one capture endpoint per ALSA card that has such PCM devices, named as
// Windows names them ("Speakers (card)", "Microphone (card)"), each with a device node
// whose parent is the card's PCI or USB device.
std::vector<DeviceCatalog::Device> HostAudioEndpoints(const HostTree& tree)
{
    std::vector<DeviceCatalog::Device> devices;
    const std::optional<QByteArray> cards = tree.Read(QStringLiteral("proc/asound/cards"));
    if (!cards)
        return devices;
    const QByteArray pcm = tree.Read(QStringLiteral("proc/asound/pcm")).value_or(QByteArray());
    static const QRegularExpression cardLine(QStringLiteral("^\\s*(\\d+)\\s+\\[[^\\]]*\\]:\\s*\\S+\\s+-\\s+(.*)$"));
    for (const QByteArray& raw : cards->split('\n')) {
        const QRegularExpressionMatch match = cardLine.match(QString::fromUtf8(raw));
        if (!match.hasMatch())
            continue;
        const int card = match.captured(1).toInt();
        const QString name = match.captured(2).trimmed();
        bool playback = false;
        bool capture = false;
        const QByteArray prefix = QStringLiteral("%1-").arg(card, 2, 10, QLatin1Char('0')).toLatin1();
        for (const QByteArray& line : pcm.split('\n')) {
            if (!line.startsWith(prefix))
                continue;
            playback = playback || line.contains(": playback ");
            capture = capture || line.contains(": capture ");
        }
        const QString parent = BusInstanceOf(tree, QStringLiteral("sys/class/sound/card%1/device").arg(card));
        for (int flow : { 0, 1 }) {
            if (!(flow ? capture : playback))
                continue;
            DeviceCatalog::Device device;
            device.classGuid = GUID_DEVCLASS_AUDIOENDPOINT;
            const QString id = QStringLiteral("{0.0.%1.00000000}.{%2-0000-0000-0000-000000000000}")
                                   .arg(flow)
                                   .arg(card, 8, 16, QLatin1Char('0'));
            device.instanceId = (QLatin1String(DeviceCatalog::AudioEndpointPrefix) + id).toStdString();
            device.friendlyName = QStringLiteral("%1 (%2)")
                                      .arg(flow ? QStringLiteral("Microphone") : QStringLiteral("Speakers"), name)
                                      .toStdString();
            device.description = flow ? "Microphone" : "Speakers";
            device.interfaceFriendlyName = name.toStdString();
            device.parent = parent.toStdString();
            device.audioFlow = flow;
            devices.push_back(std::move(device));
        }
    }
    return devices;
}

} // namespace

std::optional<GUID> DeviceCatalog::ClassFromText(const std::string& text)
{
    const QString name = QString::fromStdString(text);
    static const std::pair<const char*, GUID> named[] = {
        { "Camera", GUID_DEVCLASS_CAMERA },
        { "Image", GUID_DEVCLASS_IMAGE },
        { "Keyboard", GUID_DEVCLASS_KEYBOARD },
        { "Mouse", GUID_DEVCLASS_MOUSE },
        { "Monitor", GUID_DEVCLASS_MONITOR },
        { "Media", GUID_DEVCLASS_MEDIA },
        { "AudioEndpoint", GUID_DEVCLASS_AUDIOENDPOINT },
    };
    for (const auto& [label, guid] : named)
        if (name.compare(QLatin1String(label), Qt::CaseInsensitive) == 0)
            return guid;
    const QUuid uuid(name);
    if (uuid.isNull())
        return std::nullopt;
    GUID guid {};
    guid.Data1 = uuid.data1;
    guid.Data2 = uuid.data2;
    guid.Data3 = uuid.data3;
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = uuid.data4[i];
    return guid;
}

std::vector<DeviceCatalog::Device> DeviceCatalog::Devices()
{
    const std::shared_ptr<const Machine> machine = Machine::Current();
    const QString path = QDir(machine->Root()).filePath(QLatin1String(FileName));
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        if (machine->Description().value(QStringLiteral("hardwareSource")).toString() == QLatin1String("fixtures"))
            return {};
        const HostTree tree = HostTree::Current();
        std::vector<Device> devices = HostCameras(tree);
        for (Device& device : HostInputDevices(tree))
            devices.push_back(std::move(device));
        for (Device& device : HostAudioEndpoints(tree))
            devices.push_back(std::move(device));
        return devices;
    }
    std::vector<Device> devices;
    const QJsonDocument document = QJsonDocument::fromJson(Machine::ReadOwnFile(path));
    for (const QJsonValue& item : document.array())
        if (std::optional<Device> device = FromJson(item))
            devices.push_back(std::move(*device));
    return devices;
}

} // namespace winapi::setupapi

#endif
