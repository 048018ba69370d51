#include "winapi/wmi/PeripheralClasses.h"

#ifndef _WIN32

#include "winapi/wmi/PciNames.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <initializer_list>

namespace winapi::wmi::PeripheralClasses {

namespace {

WmiValue TextOrNull(const QString& text)
{
    return text.isEmpty() ? WmiValue::Null() : WmiValue::Text(text.toStdString());
}

std::uint16_t HexValue(const QString& text)
{
    return static_cast<std::uint16_t>(text.toUInt(nullptr, 16));
}

QString Hex(uint value, int digits)
{
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0')).right(digits);
}

// A PCI function or USB device as the Windows device tree names it.
struct BusDevice {
    QString pnpDeviceId;
    QString manufacturer;
    QString name;
    QString driver;
};

BusDevice PciDevice(const HostTree& tree, const QString& folder, const QString& address)
{
    const std::uint16_t vendor = HexValue(tree.Line(folder + QStringLiteral("/vendor")));
    const std::uint16_t device = HexValue(tree.Line(folder + QStringLiteral("/device")));
    const uint subVendor = HexValue(tree.Line(folder + QStringLiteral("/subsystem_vendor")));
    const uint subDevice = HexValue(tree.Line(folder + QStringLiteral("/subsystem_device")));
    const uint revision = HexValue(tree.Line(folder + QStringLiteral("/revision")));
    BusDevice bus;
    QString instance = address.toUpper();
    instance.replace(QLatin1Char(':'), QLatin1Char('&')).replace(QLatin1Char('.'), QLatin1Char('&'));
    bus.pnpDeviceId
        = QStringLiteral("PCI\\VEN_%1&DEV_%2&SUBSYS_%3%4&REV_%5\\3&%6")
              .arg(Hex(vendor, 4), Hex(device, 4), Hex(subDevice, 4), Hex(subVendor, 4), Hex(revision, 2), instance);
    bus.manufacturer = QString::fromStdString(PciNames::Vendor(vendor));
    bus.name = QString::fromStdString(PciNames::Device(vendor, device));
    bus.driver = tree.LinkName(folder + QStringLiteral("/driver"));
    return bus;
}

BusDevice UsbDevice(const HostTree& tree, const QString& folder, const QString& node)
{
    BusDevice bus;
    const QString vendor = Hex(HexValue(tree.Line(folder + QStringLiteral("/idVendor"))), 4);
    const QString product = Hex(HexValue(tree.Line(folder + QStringLiteral("/idProduct"))), 4);
    const QString serial = tree.Line(folder + QStringLiteral("/serial"));
    bus.pnpDeviceId = QStringLiteral("USB\\VID_%1&PID_%2\\%3")
                          .arg(vendor, product, serial.isEmpty() ? QStringLiteral("5&") + node.toUpper() : serial);
    bus.manufacturer = tree.Line(folder + QStringLiteral("/manufacturer"));
    bus.name = tree.Line(folder + QStringLiteral("/product"));
    bus.driver = tree.LinkName(folder + QStringLiteral("/driver"));
    return bus;
}

// The PCI function or USB device a class device (a network interface) sits on: the
// nearest folder above its device link with PCI or USB identity files.
std::optional<BusDevice> DeviceOf(const HostTree& tree, const QString& deviceLink)
{
    const QString root = QDir::cleanPath(tree.Path(QString()));
    QString path = QFileInfo(tree.Path(deviceLink)).canonicalFilePath();
    while (!path.isEmpty() && path.startsWith(root) && path.size() > root.size() + 1) {
        QString relative = path.mid(root.size());
        if (relative.startsWith(QLatin1Char('/')))
            relative.remove(0, 1);
        const QString name = QFileInfo(path).fileName();
        if (tree.Exists(relative + QStringLiteral("/idVendor")))
            return UsbDevice(tree, relative, name);
        if (tree.Exists(relative + QStringLiteral("/vendor")) && tree.Exists(relative + QStringLiteral("/class"))
            && name.count(QLatin1Char(':')) == 2)
            return PciDevice(tree, relative, name);
        path = QFileInfo(path).path();
    }
    return std::nullopt;
}

// The PCI functions whose class code (the upper 16 bits of the class file) is listed.
std::vector<std::pair<QString, BusDevice>> PciFunctions(const HostTree& tree, std::initializer_list<uint> classes)
{
    std::vector<std::pair<QString, BusDevice>> functions;
    for (const QString& address : tree.List(QStringLiteral("sys/bus/pci/devices"))) {
        const QString folder = QStringLiteral("sys/bus/pci/devices/") + address;
        const uint classCode = tree.Line(folder + QStringLiteral("/class")).toUInt(nullptr, 16) >> 8;
        for (uint wanted : classes)
            if (classCode == wanted)
                functions.emplace_back(address, PciDevice(tree, folder, address));
    }
    return functions;
}

WmiRow ControllerRow(const BusDevice& device, const QString& fallbackName)
{
    const QString name = device.name.isEmpty() ? fallbackName : device.name;
    WmiRow row;
    SetProperty(row, "Manufacturer", TextOrNull(device.manufacturer));
    SetProperty(row, "Name", TextOrNull(name));
    SetProperty(row, "Caption", TextOrNull(name));
    SetProperty(row, "Description", TextOrNull(name));
    SetProperty(row, "PNPDeviceID", TextOrNull(device.pnpDeviceId));
    SetProperty(row, "DeviceID", TextOrNull(device.pnpDeviceId));
    SetProperty(row, "Status", WmiValue::Text("OK"));
    return row;
}

} // namespace

std::optional<std::vector<WmiRow>> SoundDevice(const HostTree& tree)
{
    std::vector<WmiRow> rows;
    for (const auto& [address, device] : PciFunctions(tree, { 0x0401, 0x0403 })) {
        WmiRow row = ControllerRow(device, QStringLiteral("High Definition Audio Device"));
        SetProperty(row, "ProductName", *FindProperty(row, "Name"));
        rows.push_back(std::move(row));
    }
    // A USB device is listed once, however many audio interfaces it has.
    QStringList listed;
    for (const QString& node : tree.List(QStringLiteral("sys/bus/usb/devices"))) {
        const QString folder = QStringLiteral("sys/bus/usb/devices/") + node;
        if (!node.contains(QLatin1Char(':')) || tree.Line(folder + QStringLiteral("/bInterfaceClass")) != "01")
            continue;
        const QString parent = node.left(node.indexOf(QLatin1Char(':')));
        if (listed.contains(parent))
            continue;
        listed << parent;
        const BusDevice device = UsbDevice(tree, QStringLiteral("sys/bus/usb/devices/") + parent, parent);
        WmiRow row = ControllerRow(device, QStringLiteral("USB Audio Device"));
        SetProperty(row, "ProductName", *FindProperty(row, "Name"));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::vector<WmiRow>> NetworkAdapter(const HostTree& tree)
{
    std::vector<WmiRow> rows;
    int index = 0;
    for (const QString& interface : tree.List(QStringLiteral("sys/class/net"))) {
        const QString folder = QStringLiteral("sys/class/net/") + interface;
        if (!tree.Exists(folder + QStringLiteral("/device")))
            continue;
        const std::optional<BusDevice> device = DeviceOf(tree, folder + QStringLiteral("/device"));
        const QString product = device && !device->name.isEmpty() ? device->name : QStringLiteral("Network adapter");
        WmiRow row;
        SetProperty(row, "DeviceID", WmiValue::Text(std::to_string(index++)));
        SetProperty(row, "Manufacturer", TextOrNull(device ? device->manufacturer : QString()));
        SetProperty(row, "Name", TextOrNull(product));
        SetProperty(row, "ProductName", TextOrNull(product));
        SetProperty(row, "Description", TextOrNull(product));
        // ARPHRD_ETHER, which Wi-Fi adapters report too, as Windows does.
        const bool ethernet = tree.Line(folder + QStringLiteral("/type")) == "1";
        SetProperty(row, "AdapterType", ethernet ? WmiValue::Text("Ethernet 802.3") : WmiValue::Null());
        SetProperty(row, "MACAddress", TextOrNull(tree.Line(folder + QStringLiteral("/address")).toUpper()));
        bool ok = false;
        const qlonglong megabits = tree.Line(folder + QStringLiteral("/speed")).toLongLong(&ok);
        SetProperty(row, "Speed",
                    ok && megabits > 0
                        ? WmiValue::Text(std::to_string(static_cast<unsigned long long>(megabits) * 1000000ull))
                        : WmiValue::Null());
        SetProperty(row, "PNPDeviceID", TextOrNull(device ? device->pnpDeviceId : QString()));
        SetProperty(row, "NetConnectionID", WmiValue::Text(interface.toStdString()));
        SetProperty(row, "PhysicalAdapter", WmiValue::Bool(true));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::vector<WmiRow>> CdromDrive(const HostTree& tree)
{
    std::vector<WmiRow> rows;
    for (const QString& block : tree.List(QStringLiteral("sys/block"))) {
        if (!block.startsWith(QLatin1String("sr")))
            continue;
        const QString folder = QStringLiteral("sys/block/") + block + QStringLiteral("/device");
        const QString vendor = tree.Line(folder + QStringLiteral("/vendor"));
        const QString model = tree.Line(folder + QStringLiteral("/model"));
        const QString name = (vendor + QLatin1Char(' ') + model).trimmed();
        WmiRow row;
        SetProperty(row, "Manufacturer", TextOrNull(vendor));
        SetProperty(row, "Name", TextOrNull(name));
        SetProperty(row, "Caption", TextOrNull(name));
        SetProperty(row, "Description", WmiValue::Text("CD-ROM Drive"));
        SetProperty(row, "DeviceID", WmiValue::Text((QStringLiteral("SCSI\\CDROM\\") + block.toUpper()).toStdString()));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::vector<WmiRow>> IdeController(const HostTree& tree)
{
    std::vector<WmiRow> rows;
    for (const auto& [address, device] : PciFunctions(tree, { 0x0101 }))
        rows.push_back(ControllerRow(device, QStringLiteral("Standard IDE Controller")));
    return rows;
}

std::optional<std::vector<WmiRow>> ScsiController(const HostTree& tree)
{
    std::vector<WmiRow> rows;
    for (const auto& [address, device] : PciFunctions(tree, { 0x0100, 0x0104, 0x0107, 0x0108 })) {
        WmiRow row = ControllerRow(device, QStringLiteral("Storage controller"));
        SetProperty(row, "DriverName", TextOrNull(device.driver));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::vector<WmiRow>> VideoController(const HostTree& tree)
{
    std::vector<WmiRow> rows;
    for (const QString& address : tree.List(QStringLiteral("sys/bus/pci/devices"))) {
        const QString folder = QStringLiteral("sys/bus/pci/devices/") + address;
        if ((tree.Line(folder + QStringLiteral("/class")).toUInt(nullptr, 16) >> 16) != 0x03)
            continue;
        const BusDevice device = PciDevice(tree, folder, address);
        // The driver's VRAM figure, else the largest prefetchable memory window; WMI's
        // field has 32 bits.
        std::uint64_t ram = tree.Line(folder + QStringLiteral("/mem_info_vram_total")).toULongLong();
        if (ram == 0) {
            const std::optional<QByteArray> resources = tree.Read(folder + QStringLiteral("/resource"));
            for (const QByteArray& line : resources.value_or(QByteArray()).split('\n')) {
                const QList<QByteArray> fields = line.simplified().split(' ');
                if (fields.size() < 3)
                    continue;
                const std::uint64_t start = fields[0].toULongLong(nullptr, 16);
                const std::uint64_t end = fields[1].toULongLong(nullptr, 16);
                const std::uint64_t flags = fields[2].toULongLong(nullptr, 16);
                constexpr std::uint64_t memory = 0x200;
                constexpr std::uint64_t prefetchable = 0x2000;
                if ((flags & memory) && (flags & prefetchable) && end > start)
                    ram = std::max(ram, end - start + 1);
            }
        }
        WmiRow row = ControllerRow(device, QStringLiteral("Video Controller"));
        SetProperty(row, "AdapterCompatibility", TextOrNull(device.manufacturer));
        SetProperty(row, "AdapterRAM",
                    ram == 0 ? WmiValue::Null()
                             : WmiValue::Int32(static_cast<std::int32_t>(std::min<std::uint64_t>(ram, 0xFFFFFFFFu))));
        SetProperty(row, "VideoMemoryType", WmiValue::Int32(2));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace winapi::wmi::PeripheralClasses

#endif
