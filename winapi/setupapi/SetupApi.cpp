#include "winapi/setupapi/SetupApi.h"

#ifndef _WIN32

#include "winapi/base/FailWithLastError.h"
#include "winapi/base/HandleTable.h"
#include "winapi/base/LastError.h"
#include "winapi/battery/BatteryIoctl.h"
#include "winapi/battery/BatterySource.h"
#include "winapi/setupapi/DevPropKey.h"
#include "winapi/setupapi/DeviceCatalog.h"
#include "winapi/setupapi/DeviceTree.h"
#include "winapi/storage/StorageMachine.h"
#include "winapi/storage/WinIoCtl.h"
#include "winapi/usb/UsbIoctl.h"
#include "winapi/usb/UsbTopology.h"

#include <QString>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Devices of a set: the disks of the machine, and the devices of other setup classes
// that the device catalog lists.
class DeviceInfoSet : public winapi::HandleObject {
public:
    struct Member {
        DWORD devInst = 0;
        GUID classGuid {};
        std::string instanceId;
        std::string interfacePath;
        std::optional<std::string> friendlyName;
        std::optional<std::string> description;
        std::optional<std::string> busReportedDescription;
        std::string parent;
        std::optional<DWORD> address;
        std::vector<std::string> hardwareIds;
    };

    bool interfaces = false;
    GUID interfaceClass {};
    std::vector<Member> members;
};

constexpr const char* kDiskDescription = "Disk drive";

std::shared_ptr<DeviceInfoSet> SetOf(HDEVINFO handle)
{
    auto set = winapi::HandleTable::Get<DeviceInfoSet>(handle);
    if (!set)
        SetLastError(ERROR_INVALID_HANDLE);
    return set;
}

std::string Trimmed(const std::optional<std::string>& text)
{
    return text ? QString::fromStdString(*text).trimmed().toStdString() : std::string();
}

HDEVINFO ClassDevs(const GUID* classGuid, DWORD flags)
{
    if (!classGuid && !(flags & DIGCF_ALLCLASSES)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto set = std::make_shared<DeviceInfoSet>();
    set->interfaces = flags & DIGCF_DEVICEINTERFACE;
    if (classGuid)
        set->interfaceClass = *classGuid;
    const bool disks = (flags & DIGCF_ALLCLASSES)
        || (set->interfaces ? *classGuid == GUID_DEVINTERFACE_DISK : *classGuid == GUID_DEVCLASS_DISKDRIVE);
    if (disks) {
        for (const auto& drive : winapi::storage::StorageMachine::Current()->Drives()) {
            if ((flags & DIGCF_PRESENT) && !drive->Present())
                continue;
            DeviceInfoSet::Member member;
            member.classGuid = GUID_DEVCLASS_DISKDRIVE;
            member.description = kDiskDescription;
            member.parent = drive->parentId;
            member.devInst = winapi::setupapi::DeviceTree::DevInstFor(drive->instanceId);
            member.instanceId = drive->instanceId;
            member.interfacePath = winapi::storage::StorageMachine::InterfacePath(*drive);
            const std::string vendor = Trimmed(drive->vendorId);
            const std::string product = Trimmed(drive->productId);
            member.friendlyName = vendor.empty() ? product : vendor + " " + product;
            const std::string busPrefix = drive->busType == BusTypeUsb ? "USBSTOR\\Disk" : "SCSI\\Disk";
            member.hardwareIds = { busPrefix + vendor + product, busPrefix, "GenDisk" };
            set->members.push_back(std::move(member));
        }
    }
    if (set->interfaces && *classGuid == GUID_DEVCLASS_BATTERY) {
        winapi::battery::BatterySource::RegisterOpener();
        const auto supplies = winapi::battery::BatterySource::Supplies();
        for (std::size_t index = 0; index < supplies.size(); ++index) {
            DeviceInfoSet::Member member;
            member.classGuid = GUID_DEVCLASS_BATTERY;
            member.instanceId = "ACPI\\PNP0C0A\\" + std::to_string(index + 1);
            member.devInst = winapi::setupapi::DeviceTree::DevInstFor(member.instanceId);
            member.interfacePath = winapi::battery::BatterySource::InterfacePath(index);
            member.description = "Microsoft ACPI-Compliant Control Method Battery";
            set->members.push_back(std::move(member));
        }
    }
    if (set->interfaces && *classGuid == GUID_DEVINTERFACE_USB_HUB) {
        winapi::usb::UsbTopology::RegisterOpener();
        for (const auto& hub : winapi::usb::UsbTopology::Hubs()) {
            DeviceInfoSet::Member member;
            member.classGuid = GUID_DEVINTERFACE_USB_HUB;
            member.devInst = hub.devInst;
            member.instanceId = QStringLiteral("USB\\ROOT_HUB30\\%1").arg(hub.devInst).toStdString();
            member.interfacePath = hub.interfacePath;
            set->members.push_back(std::move(member));
        }
    }
    if (!set->interfaces) {
        for (const auto& device : winapi::setupapi::DeviceCatalog::Devices()) {
            if ((!(flags & DIGCF_ALLCLASSES) && !(device.classGuid == *classGuid)) || !device.deviceNode)
                continue;
            DeviceInfoSet::Member member;
            member.devInst = winapi::setupapi::DeviceTree::DevInstFor(device.instanceId);
            member.classGuid = device.classGuid;
            member.instanceId = device.instanceId;
            member.friendlyName = device.friendlyName;
            member.description = device.description;
            member.busReportedDescription = device.busReportedDescription;
            member.parent = device.parent;
            member.address = device.address;
            member.hardwareIds = device.hardwareIds;
            set->members.push_back(std::move(member));
        }
    }
    return winapi::HandleTable::Add(std::move(set));
}

bool FillInfo(const DeviceInfoSet::Member& member, PSP_DEVINFO_DATA data)
{
    if (!data)
        return true;
    if (data->cbSize != sizeof(SP_DEVINFO_DATA))
        return false;
    data->ClassGuid = member.classGuid;
    data->DevInst = member.devInst;
    data->Reserved = 0;
    return true;
}

const DeviceInfoSet::Member* MemberOf(const DeviceInfoSet& set, const SP_DEVINFO_DATA* data)
{
    if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA))
        return nullptr;
    for (const auto& member : set.members)
        if (member.devInst == data->DevInst)
            return &member;
    return nullptr;
}

const DeviceInfoSet::Member* InterfaceOf(const DeviceInfoSet& set, const SP_DEVICE_INTERFACE_DATA* data)
{
    if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) || data->Reserved == 0
        || data->Reserved > set.members.size())
        return nullptr;
    return &set.members[data->Reserved - 1];
}

// Both detail calls: the path, NUL-terminated, after the cbSize field.
template <class Detail, class Char>
BOOL InterfaceDetail(HDEVINFO handle, PSP_DEVICE_INTERFACE_DATA interfaceData, Detail* detail, DWORD detailSize,
                     PDWORD requiredSize, PSP_DEVINFO_DATA infoData,
                     const std::basic_string<Char>& (*pathOf)(const DeviceInfoSet::Member&, std::basic_string<Char>&))
{
    const auto set = SetOf(handle);
    if (!set)
        return FALSE;
    const DeviceInfoSet::Member* member = InterfaceOf(*set, interfaceData);
    if (!member)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    std::basic_string<Char> storage;
    const std::basic_string<Char>& path = pathOf(*member, storage);
    const DWORD needed = static_cast<DWORD>(offsetof(Detail, DevicePath) + (path.size() + 1) * sizeof(Char));
    if (requiredSize)
        *requiredSize = needed;
    if (!detail)
        return FailWithLastError(detailSize ? ERROR_INVALID_USER_BUFFER : ERROR_INSUFFICIENT_BUFFER);
    if (detail->cbSize != sizeof(Detail))
        return FailWithLastError(ERROR_INVALID_USER_BUFFER);
    if (detailSize < needed)
        return FailWithLastError(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(detail->DevicePath, path.c_str(), (path.size() + 1) * sizeof(Char));
    if (!FillInfo(*member, infoData))
        return FailWithLastError(ERROR_INVALID_USER_BUFFER);
    return TRUE;
}

const std::string& NarrowPath(const DeviceInfoSet::Member& member, std::string&)
{
    return member.interfacePath;
}

const std::wstring& WidePath(const DeviceInfoSet::Member& member, std::wstring& storage)
{
    storage = QString::fromStdString(member.interfacePath).toStdWString();
    return storage;
}

BOOL CopyOut(const std::string& value, DWORD type, PDWORD regType, BYTE* buffer, DWORD size, PDWORD requiredSize)
{
    if (regType)
        *regType = type;
    if (requiredSize)
        *requiredSize = static_cast<DWORD>(value.size());
    if (!buffer || size < value.size())
        return FailWithLastError(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(buffer, value.data(), value.size());
    return TRUE;
}

} // namespace

HDEVINFO SetupDiGetClassDevsA(const GUID* classGuid, LPCSTR, HWND, DWORD flags)
{
    return ClassDevs(classGuid, flags);
}

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR, HWND, DWORD flags)
{
    return ClassDevs(classGuid, flags);
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO deviceInfoSet)
{
    if (!SetOf(deviceInfoSet))
        return FALSE;
    winapi::HandleTable::Remove(deviceInfoSet);
    return TRUE;
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO deviceInfoSet, DWORD memberIndex, PSP_DEVINFO_DATA deviceInfoData)
{
    const auto set = SetOf(deviceInfoSet);
    if (!set)
        return FALSE;
    if (!deviceInfoData || deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA))
        return FailWithLastError(ERROR_INVALID_USER_BUFFER);
    if (memberIndex >= set->members.size())
        return FailWithLastError(ERROR_NO_MORE_ITEMS);
    FillInfo(set->members[memberIndex], deviceInfoData);
    return TRUE;
}

BOOL SetupDiOpenDeviceInfoW(HDEVINFO deviceInfoSet, LPCWSTR deviceInstanceId, HWND, DWORD,
                            PSP_DEVINFO_DATA deviceInfoData)
{
    const auto set = SetOf(deviceInfoSet);
    if (!set)
        return FALSE;
    if (!deviceInstanceId)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    if (deviceInfoData && deviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA))
        return FailWithLastError(ERROR_INVALID_USER_BUFFER);
    const QString wanted = QString::fromWCharArray(deviceInstanceId);
    for (const auto& member : set->members) {
        if (wanted.compare(QString::fromStdString(member.instanceId), Qt::CaseInsensitive) == 0) {
            FillInfo(member, deviceInfoData);
            return TRUE;
        }
    }
    return FailWithLastError(ERROR_NO_SUCH_DEVINST);
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfoData,
                                 const GUID* interfaceClassGuid, DWORD memberIndex,
                                 PSP_DEVICE_INTERFACE_DATA deviceInterfaceData)
{
    const auto set = SetOf(deviceInfoSet);
    if (!set)
        return FALSE;
    if (!interfaceClassGuid)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    if (!deviceInterfaceData || deviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
        return FailWithLastError(ERROR_INVALID_USER_BUFFER);
    // A set of hub or battery interfaces lists those; every other set its disks.
    const bool own = set->interfaces
        && (set->interfaceClass == GUID_DEVINTERFACE_USB_HUB || set->interfaceClass == GUID_DEVCLASS_BATTERY);
    if (!(*interfaceClassGuid == (own ? set->interfaceClass : GUID_DEVINTERFACE_DISK)))
        return FailWithLastError(ERROR_NO_MORE_ITEMS);
    // With a device given, the index counts that device's interfaces: a disk has one.
    std::size_t index = memberIndex;
    if (deviceInfoData) {
        const DeviceInfoSet::Member* member = MemberOf(*set, deviceInfoData);
        if (!member)
            return FailWithLastError(ERROR_INVALID_PARAMETER);
        if (memberIndex != 0)
            return FailWithLastError(ERROR_NO_MORE_ITEMS);
        index = static_cast<std::size_t>(member - set->members.data());
    }
    if (index >= set->members.size())
        return FailWithLastError(ERROR_NO_MORE_ITEMS);
    deviceInterfaceData->InterfaceClassGuid = *interfaceClassGuid;
    deviceInterfaceData->Flags = SPINT_ACTIVE;
    deviceInterfaceData->Reserved = index + 1;
    return TRUE;
}

BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO deviceInfoSet, PSP_DEVICE_INTERFACE_DATA deviceInterfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_A deviceInterfaceDetailData,
                                      DWORD deviceInterfaceDetailDataSize, PDWORD requiredSize,
                                      PSP_DEVINFO_DATA deviceInfoData)
{
    return InterfaceDetail<SP_DEVICE_INTERFACE_DETAIL_DATA_A, char>(
        deviceInfoSet, deviceInterfaceData, deviceInterfaceDetailData, deviceInterfaceDetailDataSize, requiredSize,
        deviceInfoData, &NarrowPath);
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO deviceInfoSet, PSP_DEVICE_INTERFACE_DATA deviceInterfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W deviceInterfaceDetailData,
                                      DWORD deviceInterfaceDetailDataSize, PDWORD requiredSize,
                                      PSP_DEVINFO_DATA deviceInfoData)
{
    return InterfaceDetail<SP_DEVICE_INTERFACE_DETAIL_DATA_W, wchar_t>(
        deviceInfoSet, deviceInterfaceData, deviceInterfaceDetailData, deviceInterfaceDetailDataSize, requiredSize,
        deviceInfoData, &WidePath);
}

BOOL SetupDiGetDeviceInstanceIdA(HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfoData, LPSTR deviceInstanceId,
                                 DWORD deviceInstanceIdSize, PDWORD requiredSize)
{
    const auto set = SetOf(deviceInfoSet);
    if (!set)
        return FALSE;
    const DeviceInfoSet::Member* member = MemberOf(*set, deviceInfoData);
    if (!member)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    std::string value = member->instanceId;
    value.push_back('\0');
    return CopyOut(value, REG_SZ, nullptr, reinterpret_cast<BYTE*>(deviceInstanceId), deviceInstanceIdSize,
                   requiredSize);
}

namespace {

// A registry property as its type and its strings (one for REG_SZ, the list for
// REG_MULTI_SZ); false when the device has no such property.
bool RegistryProperty(const DeviceInfoSet::Member& member, DWORD property, DWORD* type,
                      std::vector<std::string>* strings, DWORD* number)
{
    *type = REG_SZ;
    switch (property) {
    case SPDRP_DEVICEDESC:
        if (!member.description)
            return false;
        strings->push_back(*member.description);
        return true;
    case SPDRP_FRIENDLYNAME:
        if (!member.friendlyName)
            return false;
        strings->push_back(*member.friendlyName);
        return true;
    case SPDRP_HARDWAREID:
        if (member.hardwareIds.empty())
            return false;
        *type = REG_MULTI_SZ;
        *strings = member.hardwareIds;
        return true;
    case SPDRP_ADDRESS:
        if (!member.address)
            return false;
        *type = REG_DWORD;
        *number = *member.address;
        return true;
    default:
        return false;
    }
}

template <class Char>
std::basic_string<Char> Encode(const std::string& utf8);

template <>
std::string Encode<char>(const std::string& utf8)
{
    return utf8;
}

template <>
std::wstring Encode<wchar_t>(const std::string& utf8)
{
    return QString::fromStdString(utf8).toStdWString();
}

// The bytes of a property as Windows lays them out: strings NUL-terminated, a list with
// a second NUL at its end, a DWORD in its four bytes.
template <class Char>
std::string PropertyBytes(DWORD type, const std::vector<std::string>& strings, DWORD number)
{
    if (type == REG_DWORD)
        return std::string(reinterpret_cast<const char*>(&number), sizeof(number));
    std::basic_string<Char> text;
    for (const std::string& item : strings) {
        text += Encode<Char>(item);
        text.push_back(Char(0));
    }
    if (type == REG_MULTI_SZ)
        text.push_back(Char(0));
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(Char));
}

template <class Char>
BOOL RegistryPropertyCall(HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfoData, DWORD property,
                          PDWORD propertyRegDataType, BYTE* propertyBuffer, DWORD propertyBufferSize,
                          PDWORD requiredSize)
{
    const auto set = SetOf(deviceInfoSet);
    if (!set)
        return FALSE;
    const DeviceInfoSet::Member* member = MemberOf(*set, deviceInfoData);
    if (!member)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    DWORD type = REG_SZ;
    std::vector<std::string> strings;
    DWORD number = 0;
    if (!RegistryProperty(*member, property, &type, &strings, &number))
        return FailWithLastError(ERROR_INVALID_DATA);
    return CopyOut(PropertyBytes<Char>(type, strings, number), type, propertyRegDataType, propertyBuffer,
                   propertyBufferSize, requiredSize);
}

} // namespace

BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfoData, DWORD property,
                                       PDWORD propertyRegDataType, BYTE* propertyBuffer, DWORD propertyBufferSize,
                                       PDWORD requiredSize)
{
    return RegistryPropertyCall<char>(deviceInfoSet, deviceInfoData, property, propertyRegDataType, propertyBuffer,
                                      propertyBufferSize, requiredSize);
}

BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfoData, DWORD property,
                                       PDWORD propertyRegDataType, BYTE* propertyBuffer, DWORD propertyBufferSize,
                                       PDWORD requiredSize)
{
    return RegistryPropertyCall<wchar_t>(deviceInfoSet, deviceInfoData, property, propertyRegDataType, propertyBuffer,
                                         propertyBufferSize, requiredSize);
}

BOOL SetupDiGetDevicePropertyW(HDEVINFO deviceInfoSet, PSP_DEVINFO_DATA deviceInfoData, const DEVPROPKEY* propertyKey,
                               DEVPROPTYPE* propertyType, BYTE* propertyBuffer, DWORD propertyBufferSize,
                               PDWORD requiredSize, DWORD flags)
{
    const auto set = SetOf(deviceInfoSet);
    if (!set)
        return FALSE;
    if (!propertyKey || !propertyType || flags != 0)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    const DeviceInfoSet::Member* member = MemberOf(*set, deviceInfoData);
    if (!member)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    std::optional<std::string> text;
    std::vector<std::string> list;
    if (*propertyKey == DEVPKEY_Device_FriendlyName)
        text = member->friendlyName;
    else if (*propertyKey == DEVPKEY_Device_DeviceDesc)
        text = member->description;
    else if (*propertyKey == DEVPKEY_Device_BusReportedDeviceDesc)
        text = member->busReportedDescription;
    else if (*propertyKey == DEVPKEY_Device_InstanceId)
        text = member->instanceId;
    else if (*propertyKey == DEVPKEY_Device_Parent && !member->parent.empty())
        text = member->parent;
    else if (*propertyKey == DEVPKEY_Device_HardwareIds)
        list = member->hardwareIds;
    if (!text && list.empty())
        return FailWithLastError(ERROR_NOT_FOUND);
    if (text) {
        *propertyType = DEVPROP_TYPE_STRING;
        return CopyOut(PropertyBytes<wchar_t>(REG_SZ, { *text }, 0), REG_SZ, nullptr, propertyBuffer,
                       propertyBufferSize, requiredSize);
    }
    *propertyType = DEVPROP_TYPE_STRING_LIST;
    return CopyOut(PropertyBytes<wchar_t>(REG_MULTI_SZ, list, 0), REG_MULTI_SZ, nullptr, propertyBuffer,
                   propertyBufferSize, requiredSize);
}

#endif
