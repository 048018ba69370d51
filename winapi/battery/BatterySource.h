#pragma once

#ifndef _WIN32

#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace winapi::battery {

// The power supplies the battery interface and Win32_Battery answer from, with the
// attributes of /sys/class/power_supply/<name>/ (type, scope, status, technology,
// model_name, manufacturer, serial_number, energy_* in µWh, charge_* in µAh, voltage_*
// in µV, capacity, cycle_count, manufacture_year/month/day). The source is
// batteries.json in the machine folder ([{"name": "BAT0", "type": "Battery", ...}], the
// same attribute names, numbers as JSON numbers or texts), else this computer's
// /sys/class/power_supply unless the machine takes its hardware from fixtures.
// Only supplies of type Battery or UPS are listed.
class BatterySource {
public:
    struct Supply {
        QString name;
        QMap<QString, QString> attributes;

        QString Text(const char* attribute) const { return attributes.value(QLatin1String(attribute)).trimmed(); }
        std::optional<std::uint64_t> Number(const char* attribute) const;
        // A system battery: type Battery with a scope other than Device.
        bool IsSystemBattery() const;
    };

    static constexpr const char* FileName = "batteries.json";

    static std::vector<Supply> Supplies();
    static std::string InterfacePath(std::size_t index);
    // Makes CreateFileW open battery interface paths; called before batteries are listed.
    static void RegisterOpener();
};

} // namespace winapi::battery

#endif
