#include "winapi/battery/BatterySource.h"

#ifndef _WIN32

#include "winapi/base/Errors.h"
#include "winapi/battery/BatteryHandle.h"
#include "winapi/machine/HostTree.h"
#include "winapi/machine/Machine.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <mutex>

namespace winapi::battery {

namespace {

constexpr const char* kPathPrefix = "\\\\?\\acpi#pnp0c0a#";
constexpr const char* kPathSuffix = "#{72631e54-78a4-11d0-bcf7-00aa00b7b32a}";

bool Listed(const BatterySource::Supply& supply)
{
    const QString type = supply.Text("type");
    return type == QLatin1String("Battery") || type == QLatin1String("UPS");
}

std::vector<BatterySource::Supply> FromFile(const QString& path)
{
    std::vector<BatterySource::Supply> supplies;
    for (const QJsonValue& item : QJsonDocument::fromJson(Machine::ReadOwnFile(path)).array()) {
        if (!item.isObject())
            continue;
        BatterySource::Supply supply;
        const QJsonObject object = item.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.value().isString())
                supply.attributes.insert(it.key(), it.value().toString());
            else if (it.value().isDouble())
                supply.attributes.insert(it.key(), QString::number(it.value().toDouble(), 'f', 0));
        }
        supply.name = supply.attributes.value(QStringLiteral("name"));
        if (!supply.name.isEmpty() && Listed(supply))
            supplies.push_back(std::move(supply));
    }
    return supplies;
}

std::vector<BatterySource::Supply> FromHost(const HostTree& tree)
{
    std::vector<BatterySource::Supply> supplies;
    const QString base = QStringLiteral("sys/class/power_supply");
    for (const QString& name : tree.List(base)) {
        BatterySource::Supply supply;
        supply.name = name;
        const QString folder = base + QLatin1Char('/') + name;
        for (const QString& attribute : tree.List(folder)) {
            if (attribute == QLatin1String("uevent") || attribute == QLatin1String("device")
                || attribute == QLatin1String("subsystem"))
                continue;
            const std::optional<QByteArray> content = tree.Read(folder + QLatin1Char('/') + attribute);
            if (content && !content->contains('\0'))
                supply.attributes.insert(attribute, QString::fromUtf8(*content).trimmed());
        }
        if (Listed(supply))
            supplies.push_back(std::move(supply));
    }
    return supplies;
}

} // namespace

std::optional<std::uint64_t> BatterySource::Supply::Number(const char* attribute) const
{
    bool ok = false;
    const qlonglong value = Text(attribute).toLongLong(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(value);
}

bool BatterySource::Supply::IsSystemBattery() const
{
    return Text("type") == QLatin1String("Battery") && Text("scope") != QLatin1String("Device");
}

std::vector<BatterySource::Supply> BatterySource::Supplies()
{
    const std::shared_ptr<const Machine> machine = Machine::Current();
    const QString file = QDir(machine->Root()).filePath(QLatin1String(FileName));
    if (QFile::exists(file))
        return FromFile(file);
    if (machine->Description().value(QStringLiteral("hardwareSource")).toString() == QLatin1String("fixtures"))
        return {};
    return FromHost(HostTree::Current());
}

std::string BatterySource::InterfacePath(std::size_t index)
{
    return std::string(kPathPrefix) + std::to_string(index + 1) + kPathSuffix;
}

void BatterySource::RegisterOpener()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterDeviceOpener([](const std::string& path, DWORD, DWORD& error) -> std::shared_ptr<IoObject> {
            const QString text = QString::fromStdString(path);
            if (!text.startsWith(QLatin1String(kPathPrefix), Qt::CaseInsensitive)
                || !text.endsWith(QLatin1String(kPathSuffix), Qt::CaseInsensitive))
                return nullptr;
            bool ok = false;
            const int number
                = text.mid(int(std::strlen(kPathPrefix))).chopped(int(std::strlen(kPathSuffix))).toInt(&ok);
            std::vector<Supply> supplies = Supplies();
            if (!ok || number < 1 || static_cast<std::size_t>(number) > supplies.size()) {
                error = ERROR_FILE_NOT_FOUND;
                return nullptr;
            }
            return std::make_shared<BatteryHandle>(std::move(supplies[static_cast<std::size_t>(number - 1)]),
                                                   static_cast<ULONG>(number));
        });
    });
}

} // namespace winapi::battery

#endif
