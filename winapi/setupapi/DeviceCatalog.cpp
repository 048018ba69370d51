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
#include <QUuid>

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

} // namespace

std::optional<GUID> DeviceCatalog::ClassFromText(const std::string& text)
{
    const QString name = QString::fromStdString(text);
    static const std::pair<const char*, GUID> named[] = {
        { "Camera", GUID_DEVCLASS_CAMERA },     { "Image", GUID_DEVCLASS_IMAGE },
        { "Keyboard", GUID_DEVCLASS_KEYBOARD }, { "Mouse", GUID_DEVCLASS_MOUSE },
        { "Monitor", GUID_DEVCLASS_MONITOR },   { "Media", GUID_DEVCLASS_MEDIA },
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
    QFile file(QDir(machine->Root()).filePath(QLatin1String(FileName)));
    if (!file.exists()) {
        if (machine->Description().value(QStringLiteral("hardwareSource")).toString() == QLatin1String("fixtures"))
            return {};
        return HostCameras(HostTree::Current());
    }
    std::vector<Device> devices;
    if (!file.open(QIODevice::ReadOnly))
        return devices;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    for (const QJsonValue& item : document.array())
        if (std::optional<Device> device = FromJson(item))
            devices.push_back(std::move(*device));
    return devices;
}

} // namespace winapi::setupapi

#endif
