#include "winapi/battery/BatteryClass.h"

#ifndef _WIN32

#include "winapi/battery/BatterySource.h"

#include <algorithm>

namespace winapi::battery::BatteryClass {

namespace {

using wmi::SetProperty;
using wmi::WmiValue;

WmiValue MilliOrNull(std::optional<std::uint64_t> micro)
{
    return micro ? WmiValue::UInt32(static_cast<std::uint32_t>(std::min<std::uint64_t>(*micro / 1000, 0xFFFFFFFFu)))
                 : WmiValue::Null();
}

int StatusCode(const QString& status)
{
    if (status == QLatin1String("Discharging"))
        return 1;
    if (status == QLatin1String("Full"))
        return 3;
    if (status == QLatin1String("Charging"))
        return 6;
    return 2;
}

int ChemistryCode(const QString& technology)
{
    if (technology == QLatin1String("Li-ion"))
        return 6;
    if (technology == QLatin1String("Li-poly"))
        return 8;
    if (technology == QLatin1String("NiMH"))
        return 5;
    if (technology == QLatin1String("NiCd"))
        return 4;
    return 2;
}

} // namespace

// The source is the battery stand-in's, which reads the machine's own tree itself.
std::optional<std::vector<wmi::WmiRow>> Rows(const HostTree&)
{
    std::vector<wmi::WmiRow> rows;
    for (const BatterySource::Supply& supply : BatterySource::Supplies()) {
        if (!supply.IsSystemBattery())
            continue;
        wmi::WmiRow row;
        const QString model = supply.Text("model_name");
        SetProperty(row, "DeviceID", WmiValue::Text(supply.name.toStdString()));
        SetProperty(row, "Name", model.isEmpty() ? WmiValue::Null() : WmiValue::Text(model.toStdString()));
        SetProperty(row, "BatteryStatus", WmiValue::Int32(StatusCode(supply.Text("status"))));
        const auto capacity = supply.Number("capacity");
        SetProperty(row, "EstimatedChargeRemaining",
                    capacity ? WmiValue::Int32(static_cast<std::int32_t>(*capacity)) : WmiValue::Null());
        SetProperty(row, "DesignCapacity", MilliOrNull(supply.Number("energy_full_design")));
        SetProperty(row, "FullChargeCapacity", MilliOrNull(supply.Number("energy_full")));
        SetProperty(row, "DesignVoltage", MilliOrNull(supply.Number("voltage_min_design")));
        SetProperty(row, "Chemistry", WmiValue::Int32(ChemistryCode(supply.Text("technology"))));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace winapi::battery::BatteryClass

#endif
