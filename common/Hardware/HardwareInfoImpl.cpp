/*
 * Reads the computer's inventory from Windows and turns it into the DataStructs records. The
 * constructor opens COM and one WMI connection; the WMI-based Gather methods share that connection
 * through services, and GatherHardware calls the gatherers one after the other. Input devices and
 * battery drivers are read through SetupAPI, microphones and speakers through the audio endpoint
 * interfaces, and monitors through the display calls and the registry. GatherBatteryInfo makes its
 * own COM set-up and connection, so it does not depend on the thread that built the object. The
 * records start with entity id -1, the value that AssignComponentIds replaces with a cached or new
 * id.
 */
#include "common/Hardware/HardwareInfoImpl.h"

#include "common/Hardware/HardwareIds.h"
#include "common/Hardware/TpmImpl.h"
#include "common/Hardware/WmiAccess.h"
#include "common/Platform/Windows/System.h"
#include "common/Utils/String.h"
#include "common/Utils/System.h"
#include "common/Utils/Uuid.h"
#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/battery/BatteryIoctl.h"
#include "winapi/com/MmDeviceApi.h"
#include "winapi/registry/Registry.h"
#include "winapi/user/DisplayApi.h"
#include "winapi/storage/FileApi.h"

#include <QLoggingCategory>

#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <regex>

Q_LOGGING_CATEGORY(lcHardware, "common.hardware")

namespace Common::Hardware {

namespace {

// The DMTF names WMI's memory classes use, indexed by the WMI value.
constexpr std::array<const char*, 24> kFormFactors = {
    "Unknown", "Other", "SIP", "DIP",  "ZIP", "SOJ",  "Proprietary", "SIMM", "DIMM", "TSOP", "PGA",   "RIMM",
    "SODIMM",  "SRIMM", "SMD", "SSMP", "QFP", "TQFP", "SOIC",        "LCC",  "PLCC", "BGA",  "FPBGA", "LGA",
};

// Indexed by SMBIOSMemoryType, so the order is fixed and the reserved places must stay: 24 gives
// "DDR3", 26 "DDR4" and 34 "DDR5". Removing one entry would shift every name after it.
constexpr std::array<const char*, 36> kMemoryTypes = {
    "",      "Other", "Unknown", "DRAM",   "EDRAM",        "VRAM",     "SRAM",     "RAM",
    "ROM",   "FLASH", "EEPROM",  "FEPROM", "EPROM",        "CDRAM",    "3DRAM",    "SDRAM",
    "SGRAM", "RDRAM", "DDR",     "DDR2",   "DDR2 FB-DIMM", "Reserved", "Reserved", "Reserved",
    "DDR3",  "FBD2",  "DDR4",    "LPDDR",  "LPDDR2",       "LPDDR3",   "LPDDR4",   "Logical non-volatile device",
    "HBM",   "HBM2",  "DDR5",    "LPDDR5",
};

// Bits 0 (reserved) and 1 (other) add no name.
constexpr std::array<const char*, 16> kTypeDetailBits = {
    nullptr,
    nullptr,
    "Unknown",
    "Fast-paged",
    "Static Column",
    "Pseudo-static",
    "RAMBUS",
    "Synchronous",
    "CMOS",
    "EDO",
    "Window DRAM",
    "Cache DRAM",
    "Non-volatile",
    "Registered (Buffered)",
    "Unbuffered (Unregistered)",
    "LRDIMM",
};

// SMBIOS chassis types 0 to 36.
constexpr std::array<const char*, 37> kChassisTypes = {
    "",
    "Other",
    "Unknown",
    "Desktop",
    "Low Profile Desktop",
    "Pizza Box",
    "Mini Tower",
    "Tower",
    "Portable",
    "Laptop",
    "Notebook",
    "Hand Held",
    "Docking Station",
    "All in One",
    "Sub Notebook",
    "Space-Saving",
    "Lunch Box",
    "Main System Chassis",
    "Expansion Chassis",
    "SubChassis",
    "Bus Expansion Chassis",
    "Peripheral Chassis",
    "Storage Chassis",
    "Rack Mount Chassis",
    "Sealed-Case PC",
    "Multi-system Chassis",
    "Compact PCI",
    "Advanced TCA",
    "Blade",
    "Blade Enclosure",
    "Tablet",
    "Convertible",
    "Detachable",
    "IoT Gateway",
    "Embedded PC",
    "Mini PC",
    "Stick PC",
};

// Indexed by VideoMemoryType of Win32_VideoController. GatherDisplayAdapters checks the size
// first, so a larger value leaves the adapter's memory type as it was.
constexpr std::array<const char*, 14> kVideoMemoryTypes = {
    "",
    "Other",
    "Unknown",
    "VRAM",
    "DRAM",
    "SRAM",
    "WRAM",
    "EDO RAM",
    "Burst Synchronous DRAM",
    "Pipelined Burst SRAM",
    "CDRAM",
    "3DRAM",
    "SDRAM",
    "SGRAM",
};

// Maps one entry of WMI's BiosCharacteristics to a short name. Null means that the characteristic
// is not reported, and GatherBios skips it, so a new name needs only a new case here.
const char* FirmwareFeature(std::int32_t characteristic)
{
    switch (characteristic) {
    case 7:
        return "PCI";
    case 9:
        return "PNP";
    case 10:
        return "APM";
    case 15:
        return "CD Boot";
    case 19:
        return "EDD";
    case 32:
        return "ACPI";
    case 33:
        return "Legacy USB";
    default:
        return nullptr;
    }
}

// Erases each occurrence from left to right, searching on from the place of the last erasure. The
// part must not be empty: an empty one is found at the same place again and the loop would never
// end.
void RemoveAll(std::string& text, const std::string& part)
{
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

// Joins the names of the set bits with single spaces, lowest bit first. For example 0x2080 has
// bits 7 and 13 set and gives "Synchronous Registered (Buffered)". A value with only bits 0 and 1
// set gives an empty text.
std::string TypeDetailText(std::uint16_t bits)
{
    std::string text;
    for (std::size_t bit = 0; bit < kTypeDetailBits.size(); ++bit) {
        if (!(bits & (1u << bit)) || !kTypeDetailBits[bit])
            continue;
        if (!text.empty())
            text += ' ';
        text += kTypeDetailBits[bit];
    }
    return text;
}

// The description only when it is not the model's text over again.
void TakeDescription(const std::string& description, const std::string& model, std::string* field)
{
    // Texts of different length differ in any case, so only those of equal length are compared.
    // Two empty texts write nothing and leave the field as the caller had it.
    if (description.size() != model.size() || (!description.empty() && description != model))
        *field = description;
}

// Keyboards and pointing devices: USB ones carry VID_ and PID_ in a hardware id and
// are external. Windows lists a built-in device twice (its port and its HID
// collection), so of the built-in ones every second is left out.
std::vector<DataStructs::Peripheral> ListInputDevices(const GUID& setupClass)
{
    std::vector<DataStructs::Peripheral> devices;
    HDEVINFO set = SetupDiGetClassDevsW(&setupClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_PROFILE);
    if (set == INVALID_HANDLE_VALUE)
        return devices;
    // Flips with each built-in entry: of built-in entries A, B and C, A and C are listed and B is
    // dropped. External entries and those without a readable hardware id do not touch it, so they
    // may stand between the two halves of a pair.
    bool builtInListed = false;
    SP_DEVINFO_DATA info {};
    // SetupAPI checks the structure's size and refuses the call when cbSize is not set.
    info.cbSize = sizeof(info);
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &info); ++index) {
        DataStructs::Peripheral device;
        device.EntityId = -1;
        device.UUID = Utils::Uuid::Create();
        device.BuiltIn = false;
        // The description is tried in four places: the registry description, the device property
        // of the same meaning, then the friendly name from the registry and from the device
        // property. The friendly names are asked for only while the description is still empty.
        if (!GetDeviceRegistryPropertyText(set, &info, SPDRP_DEVICEDESC, &device.Description))
            GetDevicePropertyText(set, &info, DEVPKEY_Device_DeviceDesc, &device.Description);
        if (device.Description.empty()
            && !GetDeviceRegistryPropertyText(set, &info, SPDRP_FRIENDLYNAME, &device.Description))
            GetDevicePropertyText(set, &info, DEVPKEY_Device_FriendlyName, &device.Description);

        BYTE buffer[4096] = {};
        DWORD type = 0;
        DWORD size = 0;
        // A device whose hardware ids cannot be read, do not fit the 4096 bytes or have another
        // type is still listed. It keeps BuiltIn false and takes no part in the pairing of
        // built-in entries.
        if (!SetupDiGetDeviceRegistryPropertyW(set, &info, SPDRP_HARDWAREID, &type, buffer, sizeof(buffer), &size)
            || type != REG_MULTI_SZ) {
            devices.push_back(std::move(device));
            continue;
        }
        // The list is read within the bytes returned, so an unterminated one ends there.
        const auto* text = reinterpret_cast<const wchar_t*>(buffer);
        const std::size_t limit = std::min<std::size_t>(size, sizeof(buffer)) / sizeof(wchar_t);
        bool external = false;
        // Walks the zero-separated list of ids. An empty string marks the end of the list, and the
        // walk stops at the first id that holds both VID_ and PID_; the two marks in different ids
        // do not count.
        for (std::size_t at = 0; at < limit && text[at] != 0 && !external;) {
            std::size_t end = at;
            while (end < limit && text[end] != 0)
                ++end;
            const std::string id = QString::fromWCharArray(text + at, static_cast<int>(end - at)).toStdString();
            external = Utils::String::ContainsIgnoreCase(id, "VID_") && Utils::String::ContainsIgnoreCase(id, "PID_");
            at = end + 1;
        }
        if (external) {
            devices.push_back(std::move(device));
            continue;
        }
        device.BuiltIn = true;
        if (!builtInListed) {
            devices.push_back(std::move(device));
            builtInListed = true;
        } else {
            builtInListed = false;
        }
    }
    SetupDiDestroyDeviceInfoList(set);
    return devices;
}

// A wide-string property value; empty for any other type or a null pointer.
std::string WideValue(const PROPVARIANT& value)
{
    // Both accepted types hold a pointer to wide characters in the same place of the union, so
    // pwszVal reads either. The text is copied, which lets the caller clear the value right
    // afterwards.
    if ((value.vt != VT_LPWSTR && value.vt != VT_BSTR) || !value.pwszVal)
        return {};
    return QString::fromWCharArray(value.pwszVal).toStdString();
}

// Microphones (capture) and speakers (render). An endpoint whose parent device is
// on USB is external; without a device node to ask, the default stays.
std::vector<DataStructs::Peripheral> ListAudioEndpoints(EDataFlow flow, bool builtInByDefault)
{
    std::vector<DataStructs::Peripheral> devices;
    ComPtr<IMMDeviceEnumerator> enumerator;
    // Needs COM to be initialised on the calling thread, which the constructor does for the thread
    // that creates the object. Any failure up to the count gives an empty list, while a failure at
    // one endpoint skips only that endpoint.
    if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_INPROC_SERVER, IID_IMMDeviceEnumerator,
                                enumerator.OutVoid()))
        || !enumerator)
        return devices;
    ComPtr<IMMDeviceCollection> collection;
    UINT count = 0;
    if (FAILED(enumerator->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, collection.Out())) || !collection
        || FAILED(collection->GetCount(&count)) || count == 0)
        return devices;
    for (UINT index = 0; index < count; ++index) {
        ComPtr<IMMDevice> endpoint;
        if (FAILED(collection->Item(index, endpoint.Out())) || !endpoint)
            continue;
        std::string id;
        LPWSTR rawId = nullptr;
        if (SUCCEEDED(endpoint->GetId(&rawId)) && rawId)
            id = QString::fromWCharArray(rawId).toStdString();
        // GetId hands over memory that the caller must free with CoTaskMemFree. The text has been
        // copied by now, and freeing a null pointer does nothing.
        CoTaskMemFree(rawId);
        ComPtr<IPropertyStore> store;
        if (FAILED(endpoint->OpenPropertyStore(STGM_READ, store.Out())) || !store)
            continue;
        std::string friendlyName;
        std::string interfaceName;
        PROPVARIANT value;
        PropVariantInit(&value);
        if (SUCCEEDED(store->GetValue(PKEY_Device_FriendlyName, &value)))
            friendlyName = WideValue(value);
        // Releases the string inside the value and resets it to empty, so the same variable can
        // take the next property without a leak. It is called after a failed read as well, which
        // does no harm to an empty value.
        PropVariantClear(&value);
        if (SUCCEEDED(store->GetValue(PKEY_DeviceInterface_FriendlyName, &value)))
            interfaceName = WideValue(value);
        PropVariantClear(&value);

        DataStructs::Peripheral device;
        device.EntityId = -1;
        device.UUID = Utils::Uuid::Create();
        // The friendly name comes first, then the name of the audio interface, and the raw
        // endpoint id only when both are empty, so that the record has some text to show.
        device.Description = !friendlyName.empty() ? friendlyName : !interfaceName.empty() ? interfaceName : id;
        device.BuiltIn = builtInByDefault;
        // Windows keeps a device node for each audio endpoint under SWD\MMDEVAPI, named after the
        // endpoint id. Through that node the parent device, and with it the bus, can be found.
        const std::wstring instance
            = QStringLiteral("SWD\\MMDEVAPI\\%1").arg(QString::fromStdString(id)).toStdWString();
        HDEVINFO set
            = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES | DIGCF_PROFILE);
        if (set != INVALID_HANDLE_VALUE) {
            SP_DEVINFO_DATA info {};
            info.cbSize = sizeof(info);
            if (SetupDiOpenDeviceInfoW(set, instance.c_str(), nullptr, 0, &info)) {
                std::string parent;
                // A parent such as USB\... makes the endpoint external and any other parent makes
                // it built in, whatever the default was. Only without a readable parent does
                // builtInByDefault stand.
                if (GetDevicePropertyText(set, &info, DEVPKEY_Device_Parent, &parent))
                    device.BuiltIn = !Utils::String::StartsWithIgnoreCase(parent, "USB\\");
                std::string nodeName;
                // The node's own name is asked for only when the endpoint had no friendly name; it
                // then takes the place of the interface name or id chosen above.
                if (friendlyName.empty() && GetDeviceRegistryPropertyText(set, &info, SPDRP_FRIENDLYNAME, &nodeName))
                    device.Description = nodeName;
            }
            SetupDiDestroyDeviceInfoList(set);
        }
        devices.push_back(std::move(device));
    }
    return devices;
}

// The text of one battery string level: wide characters up to the first zero or the
// end of what the driver returned, at most the buffer's 100 characters.
bool QueryBatteryText(HANDLE battery, ULONG tag, BATTERY_QUERY_INFORMATION_LEVEL level, std::string* text)
{
    BATTERY_QUERY_INFORMATION query {};
    query.BatteryTag = tag;
    query.InformationLevel = level;
    WCHAR buffer[100] = {};
    DWORD returned = 0;
    if (!DeviceIoControl(battery, IOCTL_BATTERY_QUERY_INFORMATION, &query, sizeof(query), buffer, sizeof(buffer),
                         &returned, nullptr))
        return false;
    // The driver reports bytes, so they are turned into characters and capped at the buffer. A
    // text without a closing zero therefore ends at the last character returned: 12 bytes give at
    // most 6 characters.
    const std::size_t limit = std::min<std::size_t>(returned / sizeof(WCHAR), std::size(buffer));
    std::size_t length = 0;
    while (length < limit && buffer[length] != 0)
        ++length;
    *text = Utils::String::Trim(QString::fromWCharArray(buffer, static_cast<int>(length)).toStdString(), " \n\r\t\v\f");
    return true;
}

// One battery through the battery IOCTLs; false when it is to be skipped (no tag, no
// information, or no system battery).
bool ReadBatteryDevice(HANDLE battery, DataStructs::Battery* record)
{
    // A wait of zero makes the driver answer at once instead of holding the call until a battery
    // is inserted. The tag it returns names the battery now in the slot, and each later query has
    // to carry it; tag 0 means that there is none.
    ULONG wait = 0;
    ULONG tag = 0;
    DWORD returned = 0;
    if (!DeviceIoControl(battery, IOCTL_BATTERY_QUERY_TAG, &wait, sizeof(wait), &tag, sizeof(tag), &returned, nullptr)
        || tag == 0)
        return false;
    BATTERY_QUERY_INFORMATION query {};
    query.BatteryTag = tag;
    query.InformationLevel = BatteryInformation;
    BATTERY_INFORMATION info {};
    // The capability bit tells a battery that powers the system from others, such as the one in an
    // attached device. Nothing is written to the record before this test, so a skipped battery
    // leaves it untouched.
    if (!DeviceIoControl(battery, IOCTL_BATTERY_QUERY_INFORMATION, &query, sizeof(query), &info, sizeof(info),
                         &returned, nullptr)
        || !(info.Capabilities & BATTERY_SYSTEM_BATTERY))
        return false;
    record->CycleCount = info.CycleCount;
    record->DesignCapacity = info.DesignedCapacity;
    record->FullCapacity = info.FullChargedCapacity;
    // The chemistry field is a fixed array that need not end in a zero: "LION" fills all four
    // bytes. The length is therefore counted within the array and not with a string function.
    std::size_t chemistryLength = 0;
    while (chemistryLength < sizeof(info.Chemistry) && info.Chemistry[chemistryLength] != 0)
        ++chemistryLength;
    const std::string chemistry(reinterpret_cast<const char*>(info.Chemistry), chemistryLength);
    bool known = false;
    // The first code that matches, without regard to case, decides the name. The flag keeps later
    // entries from replacing it.
    for (const auto& [code, name] : BatteryChemistryCodes())
        if (!known && Utils::String::EqualsIgnoreCase(code, chemistry)) {
            record->Type = name;
            known = true;
        }
    // An unlisted code is kept as the battery's type and logged, so the raw text still reaches the
    // record.
    if (!known) {
        qCInfo(lcHardware).noquote() << "Unknown battery chemistry reported" << QString::fromStdString(chemistry);
        record->Type = chemistry;
    }
    // The same query structure serves the further levels, since only InformationLevel changes and
    // the tag stays. From here on each query is optional: when one fails its field keeps the
    // default, and the battery is still reported. The date is written month first without leading
    // zeros, as in "3-7-2021".
    query.InformationLevel = BatteryManufactureDate;
    BATTERY_MANUFACTURE_DATE date {};
    if (DeviceIoControl(battery, IOCTL_BATTERY_QUERY_INFORMATION, &query, sizeof(query), &date, sizeof(date), &returned,
                        nullptr))
        record->ManufactureDate
            = std::to_string(date.Month) + "-" + std::to_string(date.Day) + "-" + std::to_string(date.Year);
    // The model text matters beyond display: GatherBatteryInfo pairs this record with the WMI one
    // by comparing the two names.
    QueryBatteryText(battery, tag, BatteryDeviceName, &record->Model);
    std::string maker;
    // The maker's text is replaced by the vendor's full name when the lookup knows it, and
    // otherwise kept as the driver gave it.
    if (QueryBatteryText(battery, tag, BatteryManufactureName, &maker))
        record->Manufacturer = LookupVendorName(maker).value_or(maker);
    QueryBatteryText(battery, tag, BatterySerialNumber, &record->Serial);
    // The timeout and the power state conditions stay zero, so the driver returns the present
    // status at once instead of waiting for a change.
    BATTERY_WAIT_STATUS waitStatus {};
    waitStatus.BatteryTag = tag;
    BATTERY_STATUS status {};
    if (DeviceIoControl(battery, IOCTL_BATTERY_QUERY_STATUS, &waitStatus, sizeof(waitStatus), &status, sizeof(status),
                        &returned, nullptr)) {
        record->CurrentCapacity = status.Capacity;
        record->VoltageNow = status.Voltage;
    }
    return true;
}

// Every system battery that the battery device interface lists (at most 100).
std::vector<DataStructs::Battery> ReadBatteryDevices()
{
    std::vector<DataStructs::Battery> batteries;
    HDEVINFO set
        = SetupDiGetClassDevsW(&GUID_DEVCLASS_BATTERY, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE)
        return batteries;
    // The fixed upper bound also ends the loop when the enumeration keeps failing with an error
    // other than "no more items". Such an index is skipped, and later ones are still tried.
    for (DWORD index = 0; index < 100; ++index) {
        SP_DEVICE_INTERFACE_DATA interfaceData {};
        interfaceData.cbSize = sizeof(interfaceData);
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVCLASS_BATTERY, index, &interfaceData)) {
            if (GetLastError() == ERROR_NO_MORE_ITEMS)
                break;
            continue;
        }
        DWORD needed = 0;
        // The first call passes no buffer and only asks for the size. It fails by design, so the
        // size it leaves in needed is looked at and not its result.
        SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, nullptr, 0, &needed, nullptr);
        // Guards the write to cbSize below: storage smaller than the fixed part of the structure
        // would be written past its end. It also catches a size query that failed and left zero.
        if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
            continue;
        std::vector<std::byte> storage(needed);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
        // cbSize takes the size of the fixed structure and not of the whole allocation, which is
        // passed separately as needed. With any other value Windows refuses the call.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail, needed, &needed, nullptr))
            continue;
        HANDLE battery = CreateFileW(detail->DevicePath, GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (battery == INVALID_HANDLE_VALUE)
            continue;
        DataStructs::Battery record;
        if (ReadBatteryDevice(battery, &record))
            batteries.push_back(std::move(record));
        // Runs whether or not the battery was accepted, as ReadBatteryDevice only borrows the
        // handle.
        CloseHandle(battery);
    }
    SetupDiDestroyDeviceInfoList(set);
    return batteries;
}

// Turns WMI's BatteryStatus into the record's own state number and sets the charger flag. The flag
// is reset first, so only the group 2 and 6 to 9 turns it on; for example status 6 gives state 1
// with the charger connected, and status 1 gives state 2 without it. A value not listed, and the 0
// of an unreadable text, gives state 0.
void BatteryState(std::uint16_t status, DataStructs::Battery* battery)
{
    battery->ChargerConnected = false;
    switch (status) {
    case 1:
    case 4:
    case 11:
        battery->State = 2;
        break;
    case 2:
    case 6:
    case 7:
    case 8:
    case 9:
        battery->State = 1;
        battery->ChargerConnected = true;
        break;
    case 3:
        battery->State = 3;
        break;
    case 5:
        battery->State = 4;
        break;
    default:
        battery->State = 0;
        break;
    }
}

// Indexed by the Chemistry value of Win32_Battery: 6 gives "Lithium-ion". The driver's own
// four-letter codes are mapped separately by BatteryChemistryCodes, and the names shared by both
// tables are spelled alike.
constexpr std::array<const char*, 9> kChemistryNames = {
    "",         "Other",           "Unknown", "Lead Acid", "Nickel Cadmium", "Nickel Metal Hydride", "Lithium-ion",
    "Zinc air", "Lithium Polymer",
};

// Takes the number from the first object whose property can be read. Returning true moves on to
// the next object and false ends the walk. The result is 0 when no object gave a text, and also
// when the text is not a number.
std::uint64_t FirstNumber(IWbemServices* services, const char* query, const char* property)
{
    std::uint64_t result = 0;
    ForEachWmiObject(services, query, [&](IWbemClassObject* object) {
        std::string text;
        if (!ReadWmiText(object, property, &text))
            return true;
        result = Utils::String::ToULongLong(text, 0);
        return false;
    });
    return result;
}

// Display inventory.

constexpr const wchar_t* kDisplayEnumKey = L"SYSTEM\\CurrentControlSet\\Enum\\DISPLAY";
constexpr const wchar_t* kDisplayEnumPrefix = L"SYSTEM\\CurrentControlSet\\Enum\\DISPLAY\\";
// GetDisplayConfigBufferSizes and QueryDisplayConfig must get the same flags, as the sizes
// answered by the first hold only for the same kind of query.
constexpr UINT32 kDisplayQueryFlags = QDC_ONLY_ACTIVE_PATHS | QDC_VIRTUAL_MODE_AWARE;
// Both limits are included. The lower one also keeps out the values 0 and 1, with which Windows
// stands for the hardware's default rate and not for a real frequency.
constexpr std::uint32_t kLowestRefreshRate = 10;
constexpr std::uint32_t kHighestRefreshRate = 500;

// A registry key closed on every path.
class OpenKey {
public:
    // Opens for reading only. On failure the handle is set to null, so the bool test is reliable
    // and the destructor closes nothing.
    OpenKey(HKEY parent, const std::wstring& path)
    {
        if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &m_key) != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~OpenKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    // A copy would close the same handle twice, so copying is ruled out.
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    explicit operator bool() const { return m_key != nullptr; }
    HKEY Get() const { return m_key; }

    // The name of the first subkey; empty when there is none.
    std::wstring FirstSubkey() const
    {
        // Key names have at most 255 characters, so 256 with the closing zero are enough. The key
        // must be open: the callers test the object before they ask. On return the length counts
        // the characters without the zero.
        std::array<wchar_t, 256> name {};
        DWORD length = static_cast<DWORD>(name.size());
        if (RegEnumKeyExW(m_key, 0, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return {};
        return std::wstring(name.data(), std::min<std::size_t>(length, name.size()));
    }

private:
    HKEY m_key = nullptr;
};

// Reads a fixed-size text field of a Windows structure. The array size comes from the argument's
// type, and the count stops there, so a field filled to its last character is read correctly
// without a closing zero.
template <std::size_t N>
QString FieldText(const WCHAR (&field)[N])
{
    return QString::fromWCharArray(field, static_cast<qsizetype>(wcsnlen(field, N)));
}

// The maker from the first three characters of a PnP identifier.
void ApplyDisplayVendor(const QString& pnp, DataStructs::Display& display)
{
    // A text of fewer than three characters leaves the maker as it is. Otherwise "abc1234" gives
    // the code "ABC", and the code itself is stored when the lookup has no name for it. The
    // function overwrites an earlier maker, so a caller that wants to keep one must test first.
    if (pnp.size() < 3)
        return;
    const std::string code = pnp.left(3).toUpper().toStdString();
    display.Manufacturer = LookupVendorName(code).value_or(code);
}

// Only the connections used for a panel inside the device count as built in; an ordinary
// DisplayPort output, unlike the embedded kind, does not.
bool IsBuiltInOutput(DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY technology)
{
    return technology == DISPLAYCONFIG_OUTPUT_TECHNOLOGY_LVDS
        || technology == DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DISPLAYPORT_EMBEDDED
        || technology == DISPLAYCONFIG_OUTPUT_TECHNOLOGY_INTERNAL;
}

// Used for both sources of the rate, the current display mode and the display configuration, so
// the same limits hold whichever answers.
bool IsAcceptedRefreshRate(std::uint64_t hertz)
{
    return hertz >= kLowestRefreshRate && hertz <= kHighestRefreshRate;
}

// When the monitor cannot be listed: the first monitor key of the registry, whichever
// adapter this is, and the MONITOR\ entry of its hardware identifiers.
void DisplayFromRegistry(DataStructs::Display& display, QString& pnp)
{
    const OpenKey root(HKEY_LOCAL_MACHINE, kDisplayEnumKey);
    if (!root)
        return;
    const std::wstring monitorKey = root.FirstSubkey();
    if (monitorKey.empty())
        return;
    // Set before the deeper keys are opened, so the identifier is kept for the EDID lookup even
    // when the hardware ids below cannot be read.
    pnp = QString::fromStdWString(monitorKey);
    const OpenKey monitor(root.Get(), monitorKey);
    if (!monitor)
        return;
    const std::wstring instanceKey = monitor.FirstSubkey();
    if (instanceKey.empty())
        return;
    const OpenKey instance(monitor.Get(), instanceKey);
    if (!instance)
        return;
    DWORD type = 0;
    DWORD size = 0;
    // The first call only asks for type and size, and anything but a list of strings with at least
    // one character's worth of bytes is refused.
    if (RegQueryValueExW(instance.Get(), L"HardwareID", nullptr, &type, nullptr, &size) != ERROR_SUCCESS
        || type != REG_MULTI_SZ || size < 2)
        return;
    // Rounds the byte count up to whole characters: 7 bytes give room for 4, so the second read
    // never gets less room than it is told about.
    std::vector<wchar_t> buffer((size + sizeof(wchar_t) - 1) / sizeof(wchar_t), L'\0');
    if (RegQueryValueExW(instance.Get(), L"HardwareID", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size)
        != ERROR_SUCCESS)
        return;
    // The second call updates size to the bytes really read, and only whole characters within them
    // are looked at. A list without its closing zeros therefore ends at count.
    const std::size_t count = std::min<std::size_t>(buffer.size(), size / sizeof(wchar_t));
    static const QString prefix = QStringLiteral("MONITOR\\");
    for (std::size_t at = 0; at < count;) {
        std::size_t end = at;
        while (end < count && buffer[end] != L'\0')
            ++end;
        // An empty string closes the list.
        if (end == at)
            break;
        const QString entry = QString::fromWCharArray(buffer.data() + at, static_cast<qsizetype>(end - at));
        if (entry.startsWith(prefix, Qt::CaseInsensitive)) {
            QString id = entry.mid(prefix.size());
            const qsizetype slash = id.indexOf(QLatin1Char('\\'));
            if (slash >= 0)
                id.truncate(slash);
            if (pnp.isEmpty())
                pnp = id;
            ApplyDisplayVendor(id, display);
            break;
        }
        at = end + 1;
    }
}

// "@monitor.inf,...;Generic PnP Monitor" -> "Generic PnP Monitor", "(Standard monitor
// types)" -> "Standard monitor types".
QString CleanMonitorName(const QString& friendlyName)
{
    // Without a semicolon lastIndexOf returns -1, so the cut starts at 0 and the whole name is
    // kept. The brackets are removed only as a pair around the whole name.
    QString name = friendlyName.mid(friendlyName.lastIndexOf(QLatin1Char(';')) + 1).trimmed();
    if (name.size() >= 2 && name.startsWith(QLatin1Char('(')) && name.endsWith(QLatin1Char(')')))
        name = name.mid(1, name.size() - 2);
    return name;
}

// Fills in what the earlier steps left open, from the target that DisplayFromConfiguration
// matched. The built-in flag is set in any case, while the identifier, the model and the maker are
// written only when still empty. The model is the monitor's own name, or failing that the
// FriendlyName of its registry key.
void DisplayFromTargetName(const DISPLAYCONFIG_TARGET_DEVICE_NAME& target, DataStructs::Display& display, QString& pnp)
{
    display.BuiltIn = IsBuiltInOutput(target.outputTechnology);
    const QString path = FieldText(target.monitorDevicePath);
    const QString friendly = FieldText(target.monitorFriendlyDeviceName);
    if (pnp.isEmpty() && !path.isEmpty()) {
        const qsizetype first = path.indexOf(QLatin1Char('#'));
        // The identifier stands between the first two # signs of the device path:
        // \\?\DISPLAY#ABC1234#5&1&0#{...} gives "ABC1234". A missing sign makes second -1, and two
        // adjacent signs make it first + 1; both fail the test below, so pnp is never set to an
        // empty piece.
        const qsizetype second = first < 0 ? -1 : path.indexOf(QLatin1Char('#'), first + 1);
        if (second > first + 1)
            pnp = path.mid(first + 1, second - first - 1);
    }
    // With a name from the monitor itself the registry is not needed, and the function ends here.
    // The maker is then left as the earlier steps set it.
    if (display.Model.empty() && !friendly.isEmpty()) {
        display.Model = friendly.toStdString();
        return;
    }
    if (!display.Model.empty() || path.isEmpty())
        return;
    const QStringList pieces = path.split(QLatin1Char('#'));
    // All three separators are needed: the pieces after the first and second.
    if (pieces.size() < 4 || pieces[1].isEmpty() || pieces[2].isEmpty())
        return;
    const QString& deviceKey = pieces[1];
    const QString& instanceKey = pieces[2];
    if (pnp.isEmpty())
        pnp = deviceKey;
    // A maker already found from the monitor's device id is kept, since ApplyDisplayVendor would
    // overwrite it.
    if (display.Manufacturer.empty())
        ApplyDisplayVendor(deviceKey, display);
    const OpenKey instance(HKEY_LOCAL_MACHINE,
                           std::wstring(kDisplayEnumPrefix) + deviceKey.toStdWString() + L"\\"
                               + instanceKey.toStdWString());
    if (!instance)
        return;
    // 256 characters, the 512-byte buffer of two-byte characters.
    std::array<wchar_t, 256> buffer {};
    // The size goes in as bytes and comes back as the bytes written. A longer value makes the call
    // fail, and the model then stays empty.
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (RegQueryValueExW(instance.Get(), L"FriendlyName", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()),
                         &size)
        != ERROR_SUCCESS)
        return;
    // Registry strings need not end in a zero, so the text is bounded by the returned size as well
    // as by the first zero.
    const std::size_t count = std::min<std::size_t>(buffer.size(), size / sizeof(wchar_t));
    const QString name = CleanMonitorName(
        QString::fromWCharArray(buffer.data(), static_cast<qsizetype>(wcsnlen(buffer.data(), count))));
    if (display.Model.empty())
        display.Model = name.toStdString();
}

// Finds the active display path whose source is this adapter and takes the monitor's details from
// the path's target. It is called after the mode and the device id have been read and only adds to
// them, so any failure here leaves the display with what it already has.
void DisplayFromConfiguration(const DISPLAY_DEVICEW& adapter, DataStructs::Display& display, QString& pnp)
{
    UINT32 pathCount = 0;
    UINT32 modeCount = 0;
    if (GetDisplayConfigBufferSizes(kDisplayQueryFlags, &pathCount, &modeCount) != ERROR_SUCCESS || pathCount == 0
        || modeCount == 0)
        return;
    std::vector<DISPLAYCONFIG_PATH_INFO> paths(pathCount);
    std::vector<DISPLAYCONFIG_MODE_INFO> modes(modeCount);
    if (QueryDisplayConfig(kDisplayQueryFlags, &pathCount, paths.data(), &modeCount, modes.data(), nullptr)
        != ERROR_SUCCESS)
        return;
    // The query may return fewer entries than the sizes announced. The vectors are cut to the real
    // counts so that the loops below do not look at blank entries.
    paths.resize(std::min<std::size_t>(paths.size(), pathCount));
    modes.resize(std::min<std::size_t>(modes.size(), modeCount));
    const QString adapterName = FieldText(adapter.DeviceName);
    for (const DISPLAYCONFIG_PATH_INFO& path : paths) {
        DISPLAYCONFIG_SOURCE_DEVICE_NAME source {};
        source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
        source.header.size = sizeof(source);
        source.header.adapterId = path.sourceInfo.adapterId;
        source.header.id = path.sourceInfo.id;
        // The source name, such as \\.\DISPLAY1, is the link between the two interfaces: the
        // configuration knows adapter and source ids, EnumDisplayDevicesW only this name.
        if (DisplayConfigGetDeviceInfo(&source.header) != ERROR_SUCCESS
            || FieldText(source.viewGdiDeviceName).compare(adapterName, Qt::CaseInsensitive) != 0)
            continue;
        DISPLAYCONFIG_TARGET_DEVICE_NAME target {};
        target.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME;
        target.header.size = sizeof(target);
        target.header.adapterId = path.targetInfo.adapterId;
        target.header.id = path.targetInfo.id;
        if (DisplayConfigGetDeviceInfo(&target.header) == ERROR_SUCCESS)
            DisplayFromTargetName(target, display, pnp);
        // Only a fallback: a rate that the current display mode gave is not replaced.
        if (display.RefreshRate.empty()) {
            const auto mode = std::find_if(modes.begin(), modes.end(), [&](const DISPLAYCONFIG_MODE_INFO& candidate) {
                return candidate.infoType == DISPLAYCONFIG_MODE_INFO_TYPE_TARGET && candidate.id == path.targetInfo.id;
            });
            if (mode != modes.end()) {
                const DISPLAYCONFIG_RATIONAL rate = mode->targetMode.targetVideoSignalInfo.vSyncFreq;
                // The rate is a fraction, and a zero denominator means that it is unknown. For
                // 59940/1000 the sum is (119880 + 1000) / 2000 = 60. The 64-bit arithmetic keeps
                // the doubled 32-bit numerator from overflowing.
                if (rate.Denominator != 0) {
                    // Nearest whole hertz, halves up (the rate is never negative).
                    const std::uint64_t hertz = (2 * std::uint64_t(rate.Numerator) + rate.Denominator)
                        / (2 * std::uint64_t(rate.Denominator));
                    if (IsAcceptedRefreshRate(hertz))
                        display.RefreshRate = std::to_string(hertz);
                }
            }
        }
        // The first path of this adapter decides, whether or not its details could be read. When a
        // picture is cloned to several monitors, only one of them is described.
        break;
    }
}

// Year of manufacture and diagonal from the monitor's EDID in the registry.
void DisplayFromEdid(const QString& pnp, DataStructs::Display& display)
{
    // pnp is the key name under DISPLAY, as in "ABC1234", and the first instance key below it is
    // read.
    const OpenKey monitor(HKEY_LOCAL_MACHINE, std::wstring(kDisplayEnumPrefix) + pnp.toStdWString());
    if (!monitor)
        return;
    const std::wstring instance = monitor.FirstSubkey();
    if (instance.empty())
        return;
    const OpenKey parameters(monitor.Get(), instance + L"\\Device Parameters");
    if (!parameters)
        return;
    std::array<BYTE, 256> edid {};
    DWORD size = static_cast<DWORD>(edid.size());
    // The base block of an EDID has 128 bytes, so a shorter value is refused before any offset is
    // used. A value longer than the 256-byte buffer makes the query fail and is refused too.
    if (RegQueryValueExW(parameters.Get(), L"EDID", nullptr, nullptr, edid.data(), &size) != ERROR_SUCCESS
        || size < 128)
        return;
    // The byte counts years from 1990. A zero byte gives 1990 and is refused, 1 gives 1991 and 109
    // gives 2099, the last year accepted.
    const int year = edid[0x11] + 1990;
    if (year >= 1991 && year <= 2099)
        display.Year = std::to_string(year);
    // The two bytes are width and height in whole centimetres, and a zero in either means that
    // there is no usable size. For 60 by 34 cm the sides are 23.62 and 13.39 inches and the
    // diagonal is 27.15, stored as 27 with an inch mark.
    if (edid[0x15] != 0 && edid[0x16] != 0) {
        const double width = edid[0x15] / 2.54;
        const double height = edid[0x16] / 2.54;
        display.Size = std::to_string(std::lround(std::sqrt(width * width + height * height))) + "\"";
    }
}

} // namespace

// Sets up COM and the WMI connection used by the other methods. A failure is logged and not
// thrown: the object still exists, and services stays empty when the locator or the connection
// fails. The WMI gathering belongs on the thread that ran this constructor, because it joins a
// single-threaded apartment.
HardwareInfoImpl::HardwareInfoImpl()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Sets the security defaults of the whole process, which COM allows once only. That is why
    // GatherBatteryInfo accepts the answer that it came too late.
    CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_IMP_LEVEL_IDENTIFY,
                         nullptr, EOAC_NONE, nullptr);
    HRESULT hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_ALL, IID_IWbemLocator, locator.OutVoid());
    if (FAILED(hr)) {
        qCWarning(lcHardware).noquote() << "Failed to create instance of CLSID_WbemLocator." << FormatHresult(hr);
        return;
    }
    const Bstr nameSpace("ROOT\\CIMV2");
    hr = locator->ConnectServer(nameSpace.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.Out());
    if (FAILED(hr)) {
        qCWarning(lcHardware).noquote() << "Failed to connect to server." << FormatHresult(hr);
        return;
    }
    // WMI acts in the caller's name, so its proxy must allow impersonation; the process default
    // set above allows identification only. A failure here is logged, but the connection is kept.
    hr = CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                           RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    if (FAILED(hr))
        qCWarning(lcHardware).noquote() << "CoSetProxyBlanket failed." << FormatHresult(hr);
}

// The interface pointers are released by hand because members are destroyed only after this body.
// Without the resets they would be released after CoUninitialize had closed COM for the thread. It
// has to run on the thread that ran the constructor, since COM counts its set-up per thread.
HardwareInfoImpl::~HardwareInfoImpl()
{
    locator.Reset();
    services.Reset();
    CoUninitialize();
}

// Runs the gatherers in turn on the caller's thread and returns a record of its own. No step looks
// at the result of another, so a part that cannot be read stays empty or at its defaults without
// stopping the rest.
DataStructs::Hardware HardwareInfoImpl::GatherHardware()
{
    DataStructs::Hardware hardware;
    hardware.Computer = GatherComputer();
    hardware.Motherboard = GatherMotherboard();
    hardware.Processors = GatherProcessors();
    hardware.RamSticks = GatherRamSticks();
    hardware.DisplayAdapters = GatherDisplayAdapters();
    hardware.Displays = GatherDisplays();
    hardware.BIOS = GatherBios();
    hardware.NICS = GatherNics();
    hardware.OpticalDrives = GatherOpticalDrives();
    hardware.MultimediaCards = GatherMultimediaCards();
    hardware.StorageControllers = GatherStorageControllers();
    hardware.PointingDevices = GatherPointingDevices();
    hardware.Keyboards = GatherKeyboards();
    hardware.Batteries = GatherBatteryInfo();
    hardware.Microphones = GatherMicrophones();
    hardware.Speakers = GatherSpeakers();
    // Cameras are registered under the camera class or under the older imaging class, so both are
    // read into the same list.
    ListDevicesOfSetupClass(hardware.Webcams, GUID_DEVCLASS_CAMERA);
    ListDevicesOfSetupClass(hardware.Webcams, GUID_DEVCLASS_IMAGE);
    return hardware;
}

// Builds the computer's own record from several WMI classes, the TPM and the MDM state. Each query
// fills its own fields, so one that fails leaves just those at their defaults.
DataStructs::Computer HardwareInfoImpl::GatherComputer()
{
    DataStructs::Computer computer;
    computer.EntityId = -1;
    computer.UUID = QuerySingleProperty(services.Get(), "Win32_ComputerSystemProduct", "UUID");
    // Without a UUID from the firmware, the system's machine id stands in if it has the usual
    // 8-4-4-4-12 form in upper case. Only when that does not match either is a UUID created.
    if (computer.UUID.empty()) {
        static const QRegularExpression uuidForm(
            QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
        const QString machine = Utils::Uuid::GetMachineUuid().toUpper();
        computer.UUID
            = uuidForm.match(machine).hasMatch() ? machine.toStdString() : Utils::Uuid::CreateUpper().toStdString();
    }
    // Without a WMI connection only the identifier is returned; the TPM and MDM questions further
    // down are not asked either.
    if (!services)
        return computer;
    ForEachWmiObject(services.Get(), "SELECT SMBIOSAssetTag, SerialNumber, ChassisTypes FROM Win32_SystemEnclosure",
                     [&](IWbemClassObject* object) {
                         if (ReadWmiText(object, "SMBIOSAssetTag", &computer.AssetTag))
                             Utils::String::RemoveNonPrintable(computer.AssetTag);
                         std::string serial;
                         if (ReadWmiText(object, "SerialNumber", &serial)) {
                             // Some makers leave the enclosure's serial blank or at the
                             // placeholder text. The serial in Win32_BIOS is then taken instead,
                             // whatever it holds.
                             if (serial.empty() || serial == "Not Specified")
                                 serial = QuerySingleProperty(services.Get(), "Win32_BIOS", "SerialNumber");
                             computer.Serial = serial;
                         }
                         std::vector<std::int32_t> chassis;
                         // Only the first chassis type counts, and it is checked against the table
                         // at both ends because WMI hands out signed numbers. For example {10}
                         // gives "Notebook".
                         if (ReadWmiIntegerArray(object, "ChassisTypes", &chassis) && !chassis.empty()
                             && chassis[0] >= 0 && chassis[0] < static_cast<std::int32_t>(kChassisTypes.size()))
                             computer.ChassisType = kChassisTypes[static_cast<std::size_t>(chassis[0])];
                         return true;
                     });
    ForEachWmiObject(services.Get(), "SELECT Model, Manufacturer, SystemSKUNumber FROM Win32_ComputerSystem",
                     [&](IWbemClassObject* object) {
                         ReadWmiText(object, "Model", &computer.Model);
                         ReadWmiText(object, "Manufacturer", &computer.Manufacturer);
                         ReadWmiText(object, "SystemSKUNumber", &computer.SKU);
                         return true;
                     });
    // Counted in local variables and stored only when the query succeeded. A count of zero in the
    // record after a successful query thus means that no such connector was listed.
    std::uint64_t usb = 0;
    std::uint64_t firewire = 0;
    if (ForEachWmiObject(services.Get(), "SELECT PortType FROM Win32_PortConnector", [&](IWbemClassObject* object) {
            std::int64_t type = 0;
            if (ReadWmiInteger(object, "PortType", &type)) {
                const auto portType = static_cast<std::uint16_t>(type);
                usb += portType == 16;
                firewire += portType == 17;
            }
            return true;
        })) {
        computer.USBPorts = usb;
        computer.FirewirePorts = firewire;
    }
    std::uint64_t expressSlots = 0;
    if (ForEachWmiObject(services.Get(), "SELECT ConnectorType FROM Win32_SystemSlot", [&](IWbemClassObject* object) {
            std::vector<std::int32_t> types;
            // A slot adds one however many types it lists: {5, 100} counts once and {5} not at
            // all.
            if (ReadWmiIntegerArray(object, "ConnectorType", &types)
                && std::find(types.begin(), types.end(), 100) != types.end())
                ++expressSlots;
            return true;
        }))
        computer.PCIExpressSlots = expressSlots;
    {
        // The block ends the TPM object's life before the MDM question, which may take up to two
        // minutes.
        TpmImpl tpm({});
        if (tpm.IsPresent())
            computer.TPM = 3;
    }
    computer.MDM = GetMdmState();
    return computer;
}

// Reads the firmware's texts from Win32_BIOS and adds the boot mode and security policy from the
// platform functions. Those two are set even when WMI gives nothing.
DataStructs::Bios HardwareInfoImpl::GatherBios()
{
    DataStructs::Bios bios;
    bios.EntityId = -1;
    bios.UUID = Utils::Uuid::Create();
    ForEachWmiObject(services.Get(),
                     "SELECT Manufacturer, ReleaseDate, SMBIOSBIOSVersion, EmbeddedControllerMajorVersion, "
                     "EmbeddedControllerMinorVersion, BiosCharacteristics FROM Win32_BIOS",
                     [&](IWbemClassObject* object) {
                         ReadWmiText(object, "Manufacturer", &bios.Manufacturer);
                         // The major number must be read before the minor one is appended: 1 and
                         // 23 give "1.23". Without a readable minor number the major one stands
                         // alone.
                         ReadWmiText(object, "EmbeddedControllerMajorVersion", &bios.FirmwareRevision);
                         std::string minor;
                         if (ReadWmiText(object, "EmbeddedControllerMinorVersion", &minor))
                             bios.FirmwareRevision += "." + minor;
                         ReadWmiText(object, "SMBIOSBIOSVersion", &bios.Version);
                         std::string date;
                         if (ReadWmiText(object, "ReleaseDate", &date))
                             bios.Date = FormatWmiDate(date);
                         std::vector<std::int32_t> characteristics;
                         if (ReadWmiIntegerArray(object, "BiosCharacteristics", &characteristics))
                             for (std::int32_t characteristic : characteristics)
                                 if (const char* feature = FirmwareFeature(characteristic))
                                     bios.Features.push_back(feature);
                         return true;
                     });
    const bool uefi = Platform::IsEFI();
    bios.Mode = uefi ? 2 : 1;
    // The policy is chosen from the strongest answer down: 1 without UEFI, 3 for a secured core, 2
    // for secure boot alone and 0 for UEFI with neither. Secure boot is asked about only when
    // there is no secured core.
    if (!uefi)
        bios.SecurityPolicy = 1;
    else if (Platform::IsSecuredCoreEnabled())
        bios.SecurityPolicy = 3;
    else
        bios.SecurityPolicy = Platform::IsSecureBootEnabled() ? 2 : 0;
    return bios;
}

// Gives one record per row of Win32_Processor, that is per socket and not per core. Units are
// appended only after a successful read, so an unknown size or speed stays free of a bare " kB" or
// " MHz".
std::vector<DataStructs::Processor> HardwareInfoImpl::GatherProcessors()
{
    std::vector<DataStructs::Processor> processors;
    std::string l1;
    // Kept apart from the text, because an empty answer is an answer too. Testing l1 itself would
    // repeat the query for each processor on a machine that reports no cache.
    bool l1Read = false;
    ForEachWmiObject(
        services.Get(),
        "SELECT AssetTag, OtherFamilyDescription, CurrentVoltage, Manufacturer, Name, NumberOfCores, ThreadCount, "
        "L2CacheSize, L3CacheSize, ProcessorId, CurrentClockSpeed, MaxClockSpeed, SerialNumber, ExtClock FROM "
        "Win32_Processor",
        [&](IWbemClassObject* object) {
            DataStructs::Processor processor;
            processor.EntityId = -1;
            processor.UUID = Utils::Uuid::Create();
            std::string text;
            ReadWmiText(object, "Manufacturer", &processor.Manufacturer);
            // Strips the trade marks and fillers from the name: "Example(R) Chip(TM) 8 CPU @
            // 3.20GHz" becomes "Example Chip 8" and "3.20GHz" with the spaces around the removed
            // words still between them. Trimming touches only the ends.
            if (ReadWmiText(object, "Name", &text)) {
                for (const char* mark : { "CPU", "@", "(TM)", "(R)" })
                    RemoveAll(text, mark);
                processor.Model = Utils::String::Trim(text, " \n\r\t\v\f");
            }
            if (ReadWmiText(object, "NumberOfCores", &text))
                processor.Cores = Utils::String::ToULongLong(text, 0);
            if (ReadWmiText(object, "ThreadCount", &text))
                processor.Threads = Utils::String::ToULongLong(text, 0);
            if (ReadWmiText(object, "L2CacheSize", &processor.L2Cache))
                processor.L2Cache += " kB";
            if (ReadWmiText(object, "L3CacheSize", &processor.L3Cache))
                processor.L3Cache += " kB";
            ReadWmiText(object, "ProcessorId", &processor.ID);
            ReadWmiText(object, "AssetTag", &processor.AssetTag);
            ReadWmiText(object, "OtherFamilyDescription", &processor.Family);
            // WMI gives the voltage in tenths of a volt: 12 becomes "1.2". snprintf keeps within
            // the buffer whatever the number is.
            if (ReadWmiText(object, "CurrentVoltage", &text)) {
                char voltage[32];
                std::snprintf(voltage, sizeof(voltage), "%.1f", Utils::String::ToDouble(text, 0) / 10.0);
                processor.Voltage = voltage;
            }
            if (ReadWmiText(object, "CurrentClockSpeed", &processor.Speed))
                processor.Speed += " MHz";
            if (ReadWmiText(object, "MaxClockSpeed", &processor.MaxSpeed))
                processor.MaxSpeed += " MHz";
            ReadWmiText(object, "SerialNumber", &processor.Serial);
            if (ReadWmiText(object, "ExtClock", &processor.ExternalClock))
                processor.ExternalClock += " MHz";
            // Every processor gets the same answer: ask once.
            if (!l1Read) {
                l1 = QuerySingleProperty(services.Get(), "Win32_CacheMemory WHERE Purpose = \"L1 Cache\"",
                                         "MaxCacheSize");
                l1Read = true;
            }
            if (!l1.empty())
                processor.L1Cache = l1 + " kB";
            processors.push_back(std::move(processor));
            // The record is added before the test, so the walk ends as soon as the limit is
            // reached and the list never exceeds it. The other gatherers that stop at
            // kMaxWmiRecords work alike.
            return processors.size() < kMaxWmiRecords;
        });
    return processors;
}

// Builds one record for each adapter output that is part of the desktop. The sources are asked in
// a fixed order, and later ones mostly fill gaps: the monitor's device id or the registry, the
// current mode, the display configuration, and last the EDID. The identifier pnp is passed from
// step to step and must be known before the EDID can be found.
std::vector<DataStructs::Display> HardwareInfoImpl::GatherDisplays() const
{
    // Captures the identifier from a monitor's device id: MONITOR\ABC1234\{...}\0001 gives
    // "ABC1234". It is static because building a regular expression is costly, and it is not
    // changed after that.
    static const std::wregex monitorId(L"MONITOR\\\\([^\\\\]+)\\\\");
    std::vector<DataStructs::Display> displays;
    for (DWORD index = 0;; ++index) {
        DISPLAY_DEVICEW adapter {};
        adapter.cb = sizeof(adapter);
        if (!EnumDisplayDevicesW(nullptr, index, &adapter, 0))
            break;
        // Outputs without a desktop area are passed over with continue and not break, since an
        // attached one may follow.
        if (!(adapter.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP))
            continue;
        DataStructs::Display display;
        display.EntityId = -1;
        display.UUID = Utils::Uuid::Create();
        display.Adapter = FieldText(adapter.DeviceString).toStdString();
        QString pnp;

        DISPLAY_DEVICEW monitor {};
        monitor.cb = sizeof(monitor);
        // With the adapter's name and index 0 the same function lists the first monitor on that
        // output.
        if (EnumDisplayDevicesW(adapter.DeviceName, 0, &monitor, 0)) {
            const std::wstring deviceId = FieldText(monitor.DeviceID).toStdWString();
            std::wsmatch match;
            if (std::regex_search(deviceId, match, monitorId) && match[1].matched) {
                const QString captured = QString::fromStdWString(match[1].str());
                if (pnp.isEmpty())
                    pnp = captured;
                ApplyDisplayVendor(captured, display);
            }
        } else {
            DisplayFromRegistry(display, pnp);
        }

        DEVMODEW mode {};
        mode.dmSize = sizeof(mode);
        if (EnumDisplaySettingsW(adapter.DeviceName, ENUM_CURRENT_SETTINGS, &mode)) {
            display.Resolution = std::to_string(mode.dmPelsWidth) + "x" + std::to_string(mode.dmPelsHeight);
            // A refused rate leaves the field empty, which is the sign for
            // DisplayFromConfiguration to work it out from the signal timing.
            if (IsAcceptedRefreshRate(mode.dmDisplayFrequency))
                display.RefreshRate = std::to_string(mode.dmDisplayFrequency);
        }

        DisplayFromConfiguration(adapter, display, pnp);
        if (!pnp.isEmpty())
            DisplayFromEdid(pnp, display);
        displays.push_back(std::move(display));
    }
    return displays;
}

// Gives one record per video controller, with the PCI id also serving as the key against
// duplicates.
std::vector<DataStructs::DisplayAdapter> HardwareInfoImpl::GatherDisplayAdapters()
{
    std::vector<DataStructs::DisplayAdapter> adapters;
    ForEachWmiObject(
        services.Get(),
        "SELECT Name, AdapterCompatibility, PNPDeviceID, AdapterRAM, VideoMemoryType FROM Win32_VideoController",
        [&](IWbemClassObject* object) {
            DataStructs::DisplayAdapter adapter;
            adapter.EntityId = -1;
            adapter.UUID = Utils::Uuid::Create();
            ReadWmiText(object, "Name", &adapter.Model);
            ReadWmiText(object, "AdapterCompatibility", &adapter.Manufacturer);
            std::string text;
            if (ReadWmiText(object, "PNPDeviceID", &text))
                adapter.PciId = FormatPciId(text);
            Variant ram;
            // Read as a raw variant because the number needs its sign undone: 2147483648 bytes
            // arrive as -2147483648. A null or empty value is turned into an empty text and so
            // counts as 0 bytes.
            if (SUCCEEDED(object->Get(L"AdapterRAM", 0, ram.Out(), nullptr, nullptr))) {
                // AdapterRAM is an unsigned 32-bit count that WMI hands out as VT_I4.
                const bool isNull = ram.Value().vt == VT_NULL || ram.Value().vt == VT_EMPTY;
                const std::string bytes = isNull ? std::string() : VariantToString(ram.Value(), VT_UINT);
                adapter.VideoMemory = Utils::String::FormatByteSize(Utils::String::ToULongLong(bytes, 0));
            }
            std::int64_t type = 0;
            if (ReadWmiInteger(object, "VideoMemoryType", &type)) {
                // Cut to 16 bits without a sign, so one comparison with the table size is enough
                // to keep the index in range.
                const auto memoryType = static_cast<std::uint16_t>(type);
                if (memoryType < kVideoMemoryTypes.size())
                    adapter.MemoryType = kVideoMemoryTypes[memoryType];
            }
            // The first adapter with a given PCI id stays, and a later one with the same id is
            // dropped. The check has to come before the move, which may empty the record's texts.
            const bool known = std::any_of(adapters.begin(), adapters.end(), [&](const auto& listed) {
                return listed.PciId == adapter.PciId;
            });
            if (!known)
                adapters.push_back(std::move(adapter));
            return adapters.size() < kMaxWmiRecords;
        });
    return adapters;
}

// Gives one record per memory module that WMI lists. The three coded values go through the tables
// at the top, and a code beyond a table gives an empty text instead of a read past its end.
std::vector<DataStructs::RamStick> HardwareInfoImpl::GatherRamSticks()
{
    std::vector<DataStructs::RamStick> sticks;
    ForEachWmiObject(services.Get(),
                     "SELECT Manufacturer, Speed, Capacity, PartNumber, SerialNumber, FormFactor, SMBIOSMemoryType, "
                     "TypeDetail FROM Win32_PhysicalMemory",
                     [&](IWbemClassObject* object) {
                         DataStructs::RamStick stick;
                         stick.EntityId = -1;
                         stick.UUID = Utils::Uuid::Create();
                         ReadWmiText(object, "Manufacturer", &stick.Manufacturer);
                         if (ReadWmiText(object, "Speed", &stick.Speed))
                             stick.Speed += " MHz";
                         std::string capacity;
                         if (ReadWmiText(object, "Capacity", &capacity))
                             stick.Capacity = Utils::String::FormatByteSize(Utils::String::ToULongLong(capacity, 0));
                         ReadWmiText(object, "PartNumber", &stick.PartNumber);
                         ReadWmiText(object, "SerialNumber", &stick.Serial);
                         std::int64_t value = 0;
                         // The same variable takes all three numbers, so each use stands behind
                         // the success of its own read; otherwise the previous property's number
                         // would be used again. Form factor 8 gives "DIMM" and 12 gives "SODIMM".
                         if (ReadWmiInteger(object, "FormFactor", &value)) {
                             const auto formFactor = static_cast<std::uint16_t>(value);
                             stick.FormFactor
                                 = formFactor < kFormFactors.size() ? kFormFactors[formFactor] : std::string();
                         }
                         if (ReadWmiInteger(object, "SMBIOSMemoryType", &value)) {
                             const auto type = static_cast<std::uint32_t>(value);
                             stick.Type = type < kMemoryTypes.size() ? kMemoryTypes[type] : std::string();
                         }
                         // This property is a set of bits and not an index: 128 has only bit 7 set
                         // and gives "Synchronous".
                         if (ReadWmiInteger(object, "TypeDetail", &value))
                             stick.TypeDetail = TypeDetailText(static_cast<std::uint16_t>(value));
                         sticks.push_back(std::move(stick));
                         return sticks.size() < kMaxWmiRecords;
                     });
    return sticks;
}

// Combines the slot count of the memory array with the texts of the base board. If WMI lists
// several boards, each readable value replaces the one before it in the same record.
DataStructs::Motherboard HardwareInfoImpl::GatherMotherboard()
{
    DataStructs::Motherboard board;
    board.EntityId = -1;
    board.UUID = Utils::Uuid::Create();
    // An empty answer turns into 0, so zero slots means that the number is not known.
    board.TotalRamSlots = Utils::String::ToULongLong(
        QuerySingleProperty(services.Get(), "Win32_PhysicalMemoryArray", "MemoryDevices"), 0);
    ForEachWmiObject(services.Get(), "SELECT Manufacturer, Product, SerialNumber, Version, Tag FROM Win32_BaseBoard",
                     [&](IWbemClassObject* object) {
                         ReadWmiText(object, "Manufacturer", &board.Manufacturer);
                         ReadWmiText(object, "Product", &board.Model);
                         ReadWmiText(object, "SerialNumber", &board.Serial);
                         ReadWmiText(object, "Tag", &board.AssetTag);
                         ReadWmiText(object, "Version", &board.Version);
                         return true;
                     });
    return board;
}

// The chemistry codes that battery drivers report, with the names used in the records.
// ReadBatteryDevice compares them without regard to case and takes the first match. The list is
// built once, on the first call, which C++ makes safe when several threads call at the same time.
const std::vector<std::pair<std::string, std::string>>& BatteryChemistryCodes()
{
    static const std::vector<std::pair<std::string, std::string>> codes = {
        { "PbAc", "Lead Acid" },      { "LION", "Lithium-ion" },
        { "Li-I", "Lithium-ion" },    { "LiP", "Lithium-ion" },
        { "NiCd", "Nickel Cadmium" }, { "NiMH", "Nickel Metal Hydride" },
        { "NiZn", "Nickel Zinc" },    { "RAM", "Rechargeable Alkaline-Manganese" },
        { "VBOX", "Virtual" },
    };
    return codes;
}

// Joins two views of the same batteries. The drivers know serial, maker and cycle count, and WMI
// knows the status and the charge in percent. WMI decides which batteries are listed: a driver
// record whose name matches no WMI battery is not returned.
std::vector<DataStructs::Battery> HardwareInfoImpl::GatherBatteryInfo()
{
    const std::vector<DataStructs::Battery> devices = ReadBatteryDevices();
    std::vector<DataStructs::Battery> batteries;
    // The battery workers call this on threads of their own, so the WMI pass sets up COM and
    // its own connection on the calling thread; any failure there gives no batteries at all.
    const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // RPC_E_CHANGED_MODE means that the thread already runs COM in the other threading mode. COM
    // is usable then, so the work goes on.
    if (FAILED(initialised) && initialised != RPC_E_CHANGED_MODE) {
        qCWarning(lcHardware).noquote() << "CoInitializeEx failed:" << FormatHresult(initialised);
        return batteries;
    }
    // Only a successful initialisation may be undone, and S_FALSE, for a thread that was already
    // set up, counts as one. The guard is declared before the interface pointers and so runs after
    // them, which releases them while COM is still open on every return path.
    const auto uninitialise = qScopeGuard([initialised] {
        if (SUCCEEDED(initialised))
            CoUninitialize();
    });
    HRESULT hr = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                                      RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    // The process-wide security can be set only once, so RPC_E_TOO_LATE is normal when the
    // constructor or a library has done it already.
    if (FAILED(hr) && hr != RPC_E_TOO_LATE) {
        qCWarning(lcHardware).noquote() << "CoInitializeSecurity failed:" << FormatHresult(hr);
        return batteries;
    }
    ComPtr<IWbemLocator> batteryLocator;
    hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, batteryLocator.OutVoid());
    if (FAILED(hr)) {
        qCWarning(lcHardware).noquote() << "Failed to create IWbemLocator:" << FormatHresult(hr);
        return batteries;
    }
    ComPtr<IWbemServices> batteryServices;
    const Bstr nameSpace("ROOT\\CIMV2");
    hr = batteryLocator->ConnectServer(nameSpace.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                       batteryServices.Out());
    if (FAILED(hr)) {
        qCWarning(lcHardware).noquote() << "Failed to connect to WMI server:" << FormatHresult(hr);
        return batteries;
    }
    hr = CoSetProxyBlanket(batteryServices.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                           RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    // Unlike the constructor, this gives up when the proxy cannot be set, and returns an empty
    // list.
    if (FAILED(hr)) {
        qCWarning(lcHardware).noquote() << "CoSetProxyBlanket failed:" << FormatHresult(hr);
        return batteries;
    }
    ForEachWmiObject(batteryServices.Get(),
                     "SELECT BatteryStatus, Name, DesignCapacity, DesignVoltage, EstimatedChargeRemaining, "
                     "FullChargeCapacity, Chemistry FROM Win32_Battery",
                     [&](IWbemClassObject* object) {
                         DataStructs::Battery battery;
                         battery.EntityId = -1;
                         battery.UUID = Utils::Uuid::Create();
                         ReadWmiText(object, "Name", &battery.Model);
                         std::string text;
                         if (ReadWmiText(object, "DesignCapacity", &text))
                             battery.DesignCapacity = Utils::String::ToULongLong(text, 0);
                         if (ReadWmiText(object, "DesignVoltage", &text))
                             battery.VoltageMaxDesign = Utils::String::ToULongLong(text, 0);
                         if (ReadWmiText(object, "EstimatedChargeRemaining", &text))
                             battery.Capacity = Utils::String::ToULongLong(text, 0);
                         if (ReadWmiText(object, "FullChargeCapacity", &text))
                             battery.FullCapacity = Utils::String::ToULongLong(text, 0);
                         std::int64_t chemistry = 0;
                         if (ReadWmiInteger(object, "Chemistry", &chemistry)) {
                             const auto index = static_cast<std::uint16_t>(chemistry);
                             // A code beyond the table gives an empty type. Both that and the
                             // table's "Unknown" are replaced further down by the type the driver
                             // reports.
                             battery.Type = index < kChemistryNames.size() ? kChemistryNames[index] : "";
                         }
                         if (ReadWmiText(object, "BatteryStatus", &text))
                             BatteryState(Utils::String::ToUShort(text, 0), &battery);
                         // The driver's records of the same name fill what WMI left
                         // empty, earlier matches first.
                         for (const DataStructs::Battery& device : devices) {
                             // The names must be equal to the letter. Without a match the battery
                             // keeps just what WMI gave.
                             if (device.Model != battery.Model)
                                 continue;
                             // A text counts as missing when it is empty or "Unknown", and a
                             // number when it is 0. Once filled it is no longer missing, so a
                             // second driver record of the same name cannot replace it.
                             const auto fillText = [](std::string& field, const std::string& value) {
                                 if (field.empty() || field == "Unknown")
                                     field = value;
                             };
                             const auto fillNumber = [](std::uint64_t& field, std::uint64_t value) {
                                 if (field == 0)
                                     field = value;
                             };
                             fillText(battery.Manufacturer, device.Manufacturer);
                             fillText(battery.Serial, device.Serial);
                             fillText(battery.ManufactureDate, device.ManufactureDate);
                             fillText(battery.Type, device.Type);
                             fillNumber(battery.CycleCount, device.CycleCount);
                             fillNumber(battery.Capacity, device.Capacity);
                             fillNumber(battery.FullCapacity, device.FullCapacity);
                             fillNumber(battery.DesignCapacity, device.DesignCapacity);
                             fillNumber(battery.CurrentCapacity, device.CurrentCapacity);
                             fillNumber(battery.VoltageNow, device.VoltageNow);
                             fillNumber(battery.VoltageMinDesign, device.VoltageMinDesign);
                             fillNumber(battery.VoltageMaxDesign, device.VoltageMaxDesign);
                         }
                         batteries.push_back(std::move(battery));
                         return batteries.size() < kMaxWmiRecords;
                     });
    return batteries;
}

std::vector<DataStructs::Peripheral> HardwareInfoImpl::GatherKeyboards()
{
    return ListInputDevices(GUID_DEVCLASS_KEYBOARD);
}

std::vector<DataStructs::Peripheral> HardwareInfoImpl::GatherPointingDevices()
{
    return ListInputDevices(GUID_DEVCLASS_MOUSE);
}

// A microphone is taken as built in unless its parent device shows that it is on USB.
std::vector<DataStructs::Peripheral> HardwareInfoImpl::GatherMicrophones()
{
    return ListAudioEndpoints(eCapture, true);
}

// For speakers the default is the other way round: one without a parent to ask counts as external.
std::vector<DataStructs::Peripheral> HardwareInfoImpl::GatherSpeakers()
{
    return ListAudioEndpoints(eRender, false);
}

// Gives one record per sound device, which is the card or codec itself; the microphones and
// speakers attached to it come from the audio endpoints instead.
std::vector<DataStructs::MultimediaCard> HardwareInfoImpl::GatherMultimediaCards()
{
    std::vector<DataStructs::MultimediaCard> cards;
    ForEachWmiObject(services.Get(), "SELECT Manufacturer, Name, PNPDeviceID FROM Win32_SoundDevice",
                     [&](IWbemClassObject* object) {
                         DataStructs::MultimediaCard card;
                         card.EntityId = -1;
                         card.UUID = Utils::Uuid::Create();
                         ReadWmiText(object, "Manufacturer", &card.Manufacturer);
                         ReadWmiText(object, "Name", &card.Model);
                         std::string text;
                         if (ReadWmiText(object, "PNPDeviceID", &text))
                             card.PciId = FormatPciId(text);
                         cards.push_back(std::move(card));
                         return cards.size() < kMaxWmiRecords;
                     });
    return cards;
}

// Whole units only, with the rest cut off: 2500000000 bits per second gives "2 gbps", 100000000
// gives "100 mbps" and 999 gives "0 kbps". The upper limit is still a valid speed, "1000 gbps".
// Anything above it, such as the 9223372036854775807 of an adapter without a link, gives "N/A".
std::string HardwareInfoImpl::FormatNicSpeed(std::uint64_t bits)
{
    if (bits > 1000000000000ull)
        return "N/A";
    if (bits >= 1000000000ull)
        return std::to_string(bits / 1000000000ull) + " gbps";
    if (bits >= 1000000ull)
        return std::to_string(bits / 1000000ull) + " mbps";
    return std::to_string(bits / 1000ull) + " kbps";
}

// Lists the network adapters that Windows marks as physical. The name filter in the query also
// drops virtual ones that carry that mark.
std::vector<DataStructs::Nic> HardwareInfoImpl::GatherNics()
{
    std::vector<DataStructs::Nic> nics;
    ForEachWmiObject(services.Get(),
                     "SELECT Manufacturer, ProductName, Speed, AdapterType, MACAddress, PNPDeviceID, Description FROM "
                     "Win32_NetworkAdapter WHERE PhysicalAdapter = True AND NOT ProductName LIKE '%Virtual%'",
                     [&](IWbemClassObject* object) {
                         DataStructs::Nic nic;
                         nic.EntityId = -1;
                         nic.UUID = Utils::Uuid::Create();
                         ReadWmiText(object, "Manufacturer", &nic.Manufacturer);
                         ReadWmiText(object, "ProductName", &nic.Model);
                         ReadWmiText(object, "AdapterType", &nic.Interface);
                         std::string text;
                         if (ReadWmiText(object, "Speed", &text))
                             nic.Speed = FormatNicSpeed(Utils::String::ToULongLong(text, 0));
                         ReadWmiText(object, "MACAddress", &nic.MACAddress);
                         if (ReadWmiText(object, "PNPDeviceID", &text))
                             nic.PciId = FormatPciId(text);
                         // The model must have been read by now, since the description is kept
                         // only when it differs from it.
                         if (ReadWmiText(object, "Description", &text))
                             TakeDescription(text, nic.Model, &nic.Description);
                         nics.push_back(std::move(nic));
                         return nics.size() < kMaxWmiRecords;
                     });
    return nics;
}

// Gives one record per optical drive. The name serves as the model, and the description is kept
// only when it says something else.
std::vector<DataStructs::OpticalDrive> HardwareInfoImpl::GatherOpticalDrives()
{
    std::vector<DataStructs::OpticalDrive> drives;
    ForEachWmiObject(services.Get(), "SELECT Manufacturer, Name, Description FROM Win32_CDROMDrive",
                     [&](IWbemClassObject* object) {
                         DataStructs::OpticalDrive drive;
                         drive.EntityId = -1;
                         drive.UUID = Utils::Uuid::Create();
                         ReadWmiText(object, "Manufacturer", &drive.Manufacturer);
                         ReadWmiText(object, "Name", &drive.Model);
                         std::string text;
                         if (ReadWmiText(object, "Description", &text))
                             TakeDescription(text, drive.Model, &drive.Description);
                         drives.push_back(std::move(drive));
                         return drives.size() < kMaxWmiRecords;
                     });
    return drives;
}

// Reads two WMI classes into one list, IDE controllers before SCSI ones, through one shared
// function. The limit on records holds for both together.
std::vector<DataStructs::StorageController> HardwareInfoImpl::GatherStorageControllers()
{
    std::vector<DataStructs::StorageController> controllers;
    const auto readRows = [&](const std::string& query, bool scsi) {
        // Needed because a row is added before the limit is tested: with the list already full,
        // the second query would still add one more.
        if (controllers.size() >= kMaxWmiRecords)
            return;
        ForEachWmiObject(services.Get(), query, [&](IWbemClassObject* object) {
            DataStructs::StorageController controller;
            controller.EntityId = -1;
            controller.UUID = Utils::Uuid::Create();
            ReadWmiText(object, "Manufacturer", &controller.Manufacturer);
            ReadWmiText(object, "Name", &controller.Model);
            std::string text;
            if (ReadWmiText(object, "Description", &text))
                TakeDescription(text, controller.Model, &controller.Description);
            if (ReadWmiText(object, "PNPDeviceID", &text))
                controller.PciId = FormatPciId(text);
            // Only the SCSI class has a DriverName property. Naming it in the IDE query would make
            // that query invalid, so both the query text and this read depend on the flag.
            if (scsi)
                ReadWmiText(object, "DriverName", &controller.DriverName);
            controllers.push_back(std::move(controller));
            return controllers.size() < kMaxWmiRecords;
        });
    };
    readRows("SELECT Manufacturer, Name, Description, PNPDeviceID FROM Win32_IDEController", false);
    readRows("SELECT Manufacturer, Name, Description, PNPDeviceID, DriverName FROM Win32_SCSIController WHERE NOT "
             "PNPDeviceID LIKE \"%SPACEPORT%\"",
             true);
    return controllers;
}

// Allows the tool two minutes. The call blocks the thread for that long in the worst case, and
// with it the rest of GatherComputer.
std::int32_t HardwareInfoImpl::GetMdmState()
{
    return GetMdmState(120000);
}

// Asks Windows' dsregcmd tool for the device's registration and looks for a management address.
// Returns 1 when one is set, 2 when the tool ran but showed none, and 0 when it gave no usable
// answer, so 0 does not mean "not managed".
std::int32_t HardwareInfoImpl::GetMdmState(int timeoutMs)
{
    int exitCode = 0;
    const std::string output = Utils::System::ExecuteCommand("dsregcmd", { "/status" }, true, &exitCode, timeoutMs);
    // A tool that timed out or never started has a non-zero code of the runner's own.
    if (output.empty() || exitCode != 0)
        return 0;
    // The line is a copy because the carriage return that Windows tools write before each line
    // feed is cut off. Left in place, it would make an empty value look filled.
    for (std::string line : Utils::String::Split(output, '\n')) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Splits at the first colon only, so a value that holds colons itself, as a web address
        // does, stays whole. Headings and rulers without a colon are skipped.
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = Utils::String::Trim(line.substr(0, colon), " :");
        const std::string value = Utils::String::Trim(line.substr(colon + 1), " :");
        // The key has to match exactly, case included. An MdmUrl line with no value does not
        // settle the matter, and the search goes on.
        if (key == "MdmUrl" && !value.empty())
            return 1;
    }
    return 2;
}

// WMI gives this figure in kilobytes, hence the factor; 0 stays 0 and means that it could not be
// read.
std::uint64_t HardwareInfoImpl::GetFreePhysicalMemory()
{
    return FirstNumber(services.Get(), "SELECT FreePhysicalMemory FROM Win32_OperatingSystem", "FreePhysicalMemory")
        * 1024;
}

// Already in bytes, unlike the free memory, so the two methods return the same unit.
std::uint64_t HardwareInfoImpl::GetTotalPhysicalMemory()
{
    return FirstNumber(services.Get(), "SELECT TotalPhysicalMemory FROM Win32_ComputerSystem", "TotalPhysicalMemory");
}

} // namespace Common::Hardware
