#include "common/Hardware/HardwareInfoImpl.h"

#include "common/Hardware/HardwareIds.h"
#include "common/Hardware/TpmImpl.h"
#include "common/Hardware/WmiAccess.h"
#include "common/Platform/Windows/System.h"
#include "common/Utils/String.h"
#include "common/Utils/Uuid.h"

#include <QLoggingCategory>

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstdio>

Q_LOGGING_CATEGORY(lcHardware, "common.hardware")

namespace Common::Hardware {

namespace {

// The DMTF names WMI's memory classes use, indexed by the WMI value.
constexpr std::array<const char*, 24> kFormFactors = {
    "Unknown", "Other", "SIP", "DIP",  "ZIP", "SOJ",  "Proprietary", "SIMM", "DIMM", "TSOP", "PGA",   "RIMM",
    "SODIMM",  "SRIMM", "SMD", "SSMP", "QFP", "TQFP", "SOIC",        "LCC",  "PLCC", "BGA",  "FPBGA", "LGA",
};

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

void RemoveAll(std::string& text, const std::string& part)
{
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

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

} // namespace

HardwareInfoImpl::HardwareInfoImpl()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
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
    hr = CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                           RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    if (FAILED(hr))
        qCWarning(lcHardware).noquote() << "CoSetProxyBlanket failed." << FormatHresult(hr);
}

HardwareInfoImpl::~HardwareInfoImpl()
{
    locator.Reset();
    services.Reset();
    CoUninitialize();
}

DataStructs::Hardware HardwareInfoImpl::GatherHardware()
{
    DataStructs::Hardware hardware;
    hardware.Computer = GatherComputer();
    hardware.Motherboard = GatherMotherboard();
    hardware.Processors = GatherProcessors();
    hardware.RamSticks = GatherRamSticks();
    hardware.DisplayAdapters = GatherDisplayAdapters();
    hardware.BIOS = GatherBios();
    ListDevicesOfSetupClass(hardware.Webcams, GUID_DEVCLASS_CAMERA);
    ListDevicesOfSetupClass(hardware.Webcams, GUID_DEVCLASS_IMAGE);
    return hardware;
}

DataStructs::Computer HardwareInfoImpl::GatherComputer()
{
    DataStructs::Computer computer;
    computer.EntityId = -1;
    computer.UUID = QuerySingleProperty(services.Get(), "Win32_ComputerSystemProduct", "UUID");
    if (computer.UUID.empty()) {
        static const QRegularExpression uuidForm(
            QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
        const QString machine = Utils::Uuid::GetMachineUuid().toUpper();
        computer.UUID
            = uuidForm.match(machine).hasMatch() ? machine.toStdString() : Utils::Uuid::CreateUpper().toStdString();
    }
    if (!services)
        return computer;
    ForEachWmiObject(services.Get(), "SELECT SMBIOSAssetTag, SerialNumber, ChassisTypes FROM Win32_SystemEnclosure",
                     [&](IWbemClassObject* object) {
                         if (ReadWmiText(object, "SMBIOSAssetTag", &computer.AssetTag))
                             Utils::String::RemoveNonPrintable(computer.AssetTag);
                         std::string serial;
                         if (ReadWmiText(object, "SerialNumber", &serial)) {
                             if (serial.empty() || serial == "Not Specified")
                                 serial = QuerySingleProperty(services.Get(), "Win32_BIOS", "SerialNumber");
                             computer.Serial = serial;
                         }
                         std::vector<std::int32_t> chassis;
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
            if (ReadWmiIntegerArray(object, "ConnectorType", &types)
                && std::find(types.begin(), types.end(), 100) != types.end())
                ++expressSlots;
            return true;
        }))
        computer.PCIExpressSlots = expressSlots;
    {
        TpmImpl tpm({});
        if (tpm.IsPresent())
            computer.TPM = 3;
    }
    return computer;
}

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
    if (!uefi)
        bios.SecurityPolicy = 1;
    else if (Platform::IsSecuredCoreEnabled())
        bios.SecurityPolicy = 3;
    else
        bios.SecurityPolicy = Platform::IsSecureBootEnabled() ? 2 : 0;
    return bios;
}

std::vector<DataStructs::Processor> HardwareInfoImpl::GatherProcessors()
{
    std::vector<DataStructs::Processor> processors;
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
            const std::string l1
                = QuerySingleProperty(services.Get(), "Win32_CacheMemory WHERE Purpose = \"L1 Cache\"", "MaxCacheSize");
            if (!l1.empty())
                processor.L1Cache = l1 + " kB";
            processors.push_back(std::move(processor));
            return processors.size() < kMaxWmiRecords;
        });
    return processors;
}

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
            if (SUCCEEDED(object->Get(L"AdapterRAM", 0, ram.Out(), nullptr, nullptr))) {
                // AdapterRAM is an unsigned 32-bit count that WMI hands out as VT_I4.
                const bool isNull = ram.Value().vt == VT_NULL || ram.Value().vt == VT_EMPTY;
                const std::string bytes = isNull ? std::string() : VariantToString(ram.Value(), VT_UINT);
                adapter.VideoMemory = Utils::String::FormatByteSize(Utils::String::ToULongLong(bytes, 0));
            }
            std::int64_t type = 0;
            if (ReadWmiInteger(object, "VideoMemoryType", &type)) {
                const auto memoryType = static_cast<std::uint16_t>(type);
                if (memoryType < kVideoMemoryTypes.size())
                    adapter.MemoryType = kVideoMemoryTypes[memoryType];
            }
            const bool known = std::any_of(adapters.begin(), adapters.end(), [&](const auto& listed) {
                return listed.PciId == adapter.PciId;
            });
            if (!known)
                adapters.push_back(std::move(adapter));
            return adapters.size() < kMaxWmiRecords;
        });
    return adapters;
}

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
                         if (ReadWmiInteger(object, "FormFactor", &value)) {
                             const auto formFactor = static_cast<std::uint16_t>(value);
                             stick.FormFactor
                                 = formFactor < kFormFactors.size() ? kFormFactors[formFactor] : std::string();
                         }
                         if (ReadWmiInteger(object, "SMBIOSMemoryType", &value)) {
                             const auto type = static_cast<std::uint32_t>(value);
                             stick.Type = type < kMemoryTypes.size() ? kMemoryTypes[type] : std::string();
                         }
                         if (ReadWmiInteger(object, "TypeDetail", &value))
                             stick.TypeDetail = TypeDetailText(static_cast<std::uint16_t>(value));
                         sticks.push_back(std::move(stick));
                         return sticks.size() < kMaxWmiRecords;
                     });
    return sticks;
}

DataStructs::Motherboard HardwareInfoImpl::GatherMotherboard()
{
    DataStructs::Motherboard board;
    board.EntityId = -1;
    board.UUID = Utils::Uuid::Create();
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

std::uint64_t HardwareInfoImpl::GetFreePhysicalMemory()
{
    return FirstNumber(services.Get(), "SELECT FreePhysicalMemory FROM Win32_OperatingSystem", "FreePhysicalMemory")
        * 1024;
}

std::uint64_t HardwareInfoImpl::GetTotalPhysicalMemory()
{
    return FirstNumber(services.Get(), "SELECT TotalPhysicalMemory FROM Win32_ComputerSystem", "TotalPhysicalMemory");
}

} // namespace Common::Hardware
