#include "winapi/battery/BatteryHandle.h"

#ifndef _WIN32

#include "winapi/base/LastError.h"
#include "winapi/battery/BatteryIoctl.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <string>

namespace winapi::battery {

namespace {

constexpr DWORD kNoSuchDevice = 433; // ERROR_NO_SUCH_DEVICE: the tag is stale

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

BOOL Done(DWORD* returned, DWORD bytes)
{
    if (returned)
        *returned = bytes;
    return TRUE;
}

ULONG Milli(std::optional<std::uint64_t> micro, ULONG unknown)
{
    if (!micro)
        return unknown;
    return static_cast<ULONG>(std::min<std::uint64_t>(*micro / 1000, 0xFFFFFFFEu));
}

// The chemistry code Windows drivers report for the kernel's technology names.
std::string ChemistryCode(const BatterySource::Supply& supply)
{
    const QString own = supply.Text("chemistry");
    if (!own.isEmpty())
        return own.left(4).toStdString();
    const QString technology = supply.Text("technology");
    if (technology == QLatin1String("Li-ion"))
        return "LION";
    if (technology == QLatin1String("Li-poly"))
        return "LiP";
    if (technology == QLatin1String("NiMH") || technology == QLatin1String("NiCd"))
        return technology.toStdString();
    return {};
}

// A text as the driver hands it: wide characters with a terminating zero when it fits;
// a text that fills the buffer exactly comes without one, as Windows drivers do.
BOOL CopyText(const QString& text, void* out, DWORD outLength, DWORD* returned)
{
    if (text.isEmpty())
        return Fail(ERROR_INVALID_FUNCTION);
    const std::wstring wide = text.toStdWString();
    const DWORD bytes = static_cast<DWORD>(wide.size() * sizeof(wchar_t));
    if (!out || outLength < bytes)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(out, wide.data(), bytes);
    if (outLength >= bytes + sizeof(wchar_t)) {
        std::memset(static_cast<char*>(out) + bytes, 0, sizeof(wchar_t));
        return Done(returned, bytes + sizeof(wchar_t));
    }
    return Done(returned, bytes);
}

} // namespace

BatteryHandle::BatteryHandle(BatterySource::Supply supply, ULONG tag)
    : m_supply(std::move(supply))
    , m_tag(tag)
{
}

BOOL BatteryHandle::Information(int level, void* out, DWORD outLength, DWORD* returned) const
{
    switch (level) {
    case BatteryInformation: {
        if (!out || outLength < sizeof(BATTERY_INFORMATION))
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        BATTERY_INFORMATION info {};
        const bool energy = m_supply.Number("energy_full_design") || m_supply.Number("energy_full");
        info.Capabilities = m_supply.IsSystemBattery() ? BATTERY_SYSTEM_BATTERY : 0;
        if (!energy)
            info.Capabilities |= BATTERY_CAPACITY_RELATIVE;
        info.Technology = 1;
        const std::string chemistry = ChemistryCode(m_supply);
        std::memcpy(info.Chemistry, chemistry.data(), std::min<std::size_t>(chemistry.size(), 4));
        const char* design = energy ? "energy_full_design" : "charge_full_design";
        const char* full = energy ? "energy_full" : "charge_full";
        info.DesignedCapacity = Milli(m_supply.Number(design), 0);
        info.FullChargedCapacity = Milli(m_supply.Number(full), 0);
        info.CycleCount = static_cast<ULONG>(m_supply.Number("cycle_count").value_or(0));
        std::memcpy(out, &info, sizeof(info));
        return Done(returned, sizeof(info));
    }
    case BatteryManufactureDate: {
        const auto year = m_supply.Number("manufacture_year");
        const auto month = m_supply.Number("manufacture_month");
        const auto day = m_supply.Number("manufacture_day");
        if (!year || !month || !day)
            return Fail(ERROR_INVALID_FUNCTION);
        if (!out || outLength < sizeof(BATTERY_MANUFACTURE_DATE))
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        BATTERY_MANUFACTURE_DATE date {};
        date.Day = static_cast<UCHAR>(*day);
        date.Month = static_cast<UCHAR>(*month);
        date.Year = static_cast<USHORT>(*year);
        std::memcpy(out, &date, sizeof(date));
        return Done(returned, sizeof(date));
    }
    case BatteryDeviceName:
        return CopyText(m_supply.Text("model_name"), out, outLength, returned);
    case BatteryManufactureName:
        return CopyText(m_supply.Text("manufacturer"), out, outLength, returned);
    case BatterySerialNumber:
        return CopyText(m_supply.Text("serial_number"), out, outLength, returned);
    case BatteryUniqueID:
        return CopyText(m_supply.Text("model_name") + m_supply.Text("serial_number"), out, outLength, returned);
    default:
        return Fail(ERROR_INVALID_FUNCTION);
    }
}

BOOL BatteryHandle::Control(DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength, DWORD* returned)
{
    switch (code) {
    case IOCTL_BATTERY_QUERY_TAG:
        if (!in || inLength < sizeof(ULONG) || !out || outLength < sizeof(ULONG))
            return Fail(ERROR_INVALID_PARAMETER);
        std::memcpy(out, &m_tag, sizeof(m_tag));
        return Done(returned, sizeof(m_tag));
    case IOCTL_BATTERY_QUERY_INFORMATION: {
        if (!in || inLength < sizeof(BATTERY_QUERY_INFORMATION))
            return Fail(ERROR_INVALID_PARAMETER);
        BATTERY_QUERY_INFORMATION query {};
        std::memcpy(&query, in, sizeof(query));
        if (query.BatteryTag != m_tag)
            return Fail(kNoSuchDevice);
        return Information(query.InformationLevel, out, outLength, returned);
    }
    case IOCTL_BATTERY_QUERY_STATUS: {
        if (!in || inLength < sizeof(BATTERY_WAIT_STATUS))
            return Fail(ERROR_INVALID_PARAMETER);
        BATTERY_WAIT_STATUS wait {};
        std::memcpy(&wait, in, sizeof(wait));
        if (wait.BatteryTag != m_tag)
            return Fail(kNoSuchDevice);
        if (!out || outLength < sizeof(BATTERY_STATUS))
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        BATTERY_STATUS status {};
        const QString state = m_supply.Text("status");
        if (state == QLatin1String("Charging"))
            status.PowerState = BATTERY_POWER_ON_LINE | BATTERY_CHARGING;
        else if (state == QLatin1String("Discharging"))
            status.PowerState = BATTERY_DISCHARGING;
        else if (state == QLatin1String("Full") || state == QLatin1String("Not charging"))
            status.PowerState = BATTERY_POWER_ON_LINE;
        const bool energy = m_supply.Number("energy_now").has_value();
        status.Capacity = Milli(m_supply.Number(energy ? "energy_now" : "charge_now"), BATTERY_UNKNOWN_CAPACITY);
        status.Voltage = Milli(m_supply.Number("voltage_now"), BATTERY_UNKNOWN_VOLTAGE);
        std::memcpy(out, &status, sizeof(status));
        return Done(returned, sizeof(status));
    }
    default:
        return Fail(ERROR_INVALID_FUNCTION);
    }
}

} // namespace winapi::battery

#endif
