#include "common/Hardware/HardwareInfoImpl.h"

#include "common/Hardware/WmiAccess.h"
#include "common/Utils/String.h"
#include "common/Utils/Uuid.h"

#include <QLoggingCategory>

#include <array>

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

QString HexCode(HRESULT hr)
{
    return QString::number(static_cast<qint32>(hr), 16);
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
        qCWarning(lcHardware).noquote() << "Failed to create instance of CLSID_WbemLocator." << HexCode(hr);
        return;
    }
    const Bstr nameSpace("ROOT\\CIMV2");
    hr = locator->ConnectServer(nameSpace.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.Out());
    if (FAILED(hr)) {
        qCWarning(lcHardware).noquote() << "Failed to connect to server." << HexCode(hr);
        return;
    }
    hr = CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                           RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    if (FAILED(hr))
        qCWarning(lcHardware).noquote() << "CoSetProxyBlanket failed." << HexCode(hr);
}

HardwareInfoImpl::~HardwareInfoImpl()
{
    locator.Reset();
    services.Reset();
    CoUninitialize();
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
