#include "common/Hardware/WmiAccess.h"

#include "common/Hardware/ComScope.h"
#include "common/Utils/String.h"
#include "common/Utils/Uuid.h"

#include <QString>

#include <cstring>

namespace Common::Hardware {

namespace {

constexpr std::string_view kWhiteSpace = " \n\r\t\v\f";

// The first string of a wide-character buffer, bounded by the bytes returned.
std::string FirstString(const BYTE* buffer, DWORD bytes)
{
    const auto* text = reinterpret_cast<const wchar_t*>(buffer);
    const std::size_t limit = bytes / sizeof(wchar_t);
    std::size_t length = 0;
    while (length < limit && text[length] != 0)
        ++length;
    return QString::fromWCharArray(text, static_cast<int>(length)).toStdString();
}

} // namespace

QString FormatHresult(HRESULT hr)
{
    return QString::number(static_cast<qint32>(hr), 16);
}

std::string VariantToString(VARIANT& value, VARTYPE forcedType)
{
    if (forcedType != 0)
        value.vt = forcedType;
    std::string text;
    switch (value.vt) {
    case VT_I1:
        text = std::to_string(static_cast<int>(value.cVal));
        break;
    case VT_I2:
        text = std::to_string(value.iVal);
        break;
    case VT_I4:
        text = std::to_string(value.lVal);
        break;
    case VT_INT:
        text = std::to_string(value.intVal);
        break;
    case VT_I8:
        text = std::to_string(value.llVal);
        break;
    case VT_UI1:
        text = std::to_string(value.bVal);
        break;
    case VT_UI2:
        text = std::to_string(value.uiVal);
        break;
    case VT_UI4:
        text = std::to_string(value.ulVal);
        break;
    case VT_UINT:
        text = std::to_string(value.uintVal);
        break;
    case VT_UI8:
        text = std::to_string(value.ullVal);
        break;
    case VT_BSTR:
        if (value.bstrVal)
            text = QString::fromWCharArray(value.bstrVal, static_cast<int>(SysStringLen(value.bstrVal))).toStdString();
        break;
    default:
        break;
    }
    return Utils::String::Trim(text, kWhiteSpace);
}

bool ForEachWmiObject(IWbemServices* services, const std::string& query,
                      const std::function<bool(IWbemClassObject*)>& visit)
{
    if (!services)
        return false;
    const Bstr language("WQL");
    const Bstr text(query.c_str());
    ComPtr<IEnumWbemClassObject> enumerator;
    const HRESULT hr = services->ExecQuery(
        language.Get(), text.Get(), WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, enumerator.Out());
    if (FAILED(hr) || !enumerator)
        return false;
    for (;;) {
        ComPtr<IWbemClassObject> object;
        ULONG returned = 0;
        if (FAILED(enumerator->Next(WBEM_INFINITE, 1, object.Out(), &returned)) || returned == 0 || !object)
            break;
        if (!visit(object.Get()))
            break;
    }
    return true;
}

std::string QuerySingleProperty(IWbemServices* services, const std::string& className, const std::string& property)
{
    std::string result;
    ForEachWmiObject(services, "SELECT " + property + " FROM " + className, [&](IWbemClassObject* object) {
        ReadWmiText(object, property.c_str(), &result);
        return false;
    });
    return result;
}

bool ReadWmiText(IWbemClassObject* object, const char* property, std::string* text)
{
    Variant value;
    const std::wstring name = QString::fromLatin1(property).toStdWString();
    if (FAILED(object->Get(name.c_str(), 0, value.Out(), nullptr, nullptr)))
        return false;
    *text = VariantToString(value.Value());
    return true;
}

bool ReadWmiInteger(IWbemClassObject* object, const char* property, std::int64_t* result)
{
    Variant value;
    const std::wstring name = QString::fromLatin1(property).toStdWString();
    if (FAILED(object->Get(name.c_str(), 0, value.Out(), nullptr, nullptr)))
        return false;
    const VARIANT& v = value.Value();
    switch (v.vt) {
    case VT_I1:
        *result = v.cVal;
        return true;
    case VT_I2:
        *result = v.iVal;
        return true;
    case VT_I4:
        *result = v.lVal;
        return true;
    case VT_INT:
        *result = v.intVal;
        return true;
    case VT_I8:
        *result = v.llVal;
        return true;
    case VT_UI1:
        *result = v.bVal;
        return true;
    case VT_UI2:
        *result = v.uiVal;
        return true;
    case VT_UI4:
        *result = v.ulVal;
        return true;
    case VT_UINT:
        *result = v.uintVal;
        return true;
    case VT_UI8:
        *result = static_cast<std::int64_t>(v.ullVal);
        return true;
    default:
        return false;
    }
}

bool ReadWmiIntegerArray(IWbemClassObject* object, const char* property, std::vector<std::int32_t>* values)
{
    Variant value;
    const std::wstring name = QString::fromLatin1(property).toStdWString();
    if (FAILED(object->Get(name.c_str(), 0, value.Out(), nullptr, nullptr)))
        return false;
    VARIANT& v = value.Value();
    if (v.vt != (VT_ARRAY | VT_I4) || !v.parray || SafeArrayGetDim(v.parray) != 1)
        return false;
    VARTYPE elementType = VT_EMPTY;
    LONG lower = 0;
    LONG upper = -1;
    if (FAILED(SafeArrayGetVartype(v.parray, &elementType)) || elementType != VT_I4
        || FAILED(SafeArrayGetLBound(v.parray, 1, &lower)) || FAILED(SafeArrayGetUBound(v.parray, 1, &upper)))
        return false;
    SafeArrayLock lock(v.parray);
    const auto* data = static_cast<const LONG*>(lock.Data());
    if (!data && upper >= lower)
        return false;
    std::vector<std::int32_t> read;
    for (LONG i = 0; i + lower <= upper; ++i)
        read.push_back(data[i]);
    *values = std::move(read);
    return true;
}

bool GetDeviceRegistryPropertyText(HDEVINFO deviceInfoSet, SP_DEVINFO_DATA* deviceInfo, DWORD property,
                                   std::string* text)
{
    BYTE buffer[2048] = {};
    DWORD type = 0;
    DWORD size = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(deviceInfoSet, deviceInfo, property, &type, buffer, sizeof(buffer), &size))
        return false;
    std::string value;
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)
        value = FirstString(buffer, std::min<DWORD>(size, sizeof(buffer)));
    else
        return false;
    if (value.empty())
        return false;
    if (text)
        *text = value;
    return true;
}

bool GetDevicePropertyText(HDEVINFO deviceInfoSet, SP_DEVINFO_DATA* deviceInfo, const DEVPROPKEY& key,
                           std::string* text)
{
    BYTE buffer[1024] = {};
    DEVPROPTYPE type = 0;
    DWORD size = 0;
    if (!SetupDiGetDevicePropertyW(deviceInfoSet, deviceInfo, &key, &type, buffer, sizeof(buffer), &size, 0))
        return false;
    if (type != DEVPROP_TYPE_STRING && type != DEVPROP_TYPE_SECURITY_DESCRIPTOR_STRING
        && type != DEVPROP_TYPE_STRING_LIST)
        return false;
    const std::string value = FirstString(buffer, std::min<DWORD>(size, sizeof(buffer)));
    if (value.empty())
        return false;
    if (text)
        *text = value;
    return true;
}

void ListDevicesOfSetupClass(std::vector<DataStructs::BasicPeripheral>& devices, const GUID& setupClass)
{
    HDEVINFO set = SetupDiGetClassDevsW(&setupClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_PROFILE);
    if (set == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA info {};
    info.cbSize = sizeof(info);
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &info); ++index) {
        DataStructs::BasicPeripheral device;
        device.EntityId = -1;
        device.UUID = Utils::Uuid::Create();
        std::string text;
        if (GetDeviceRegistryPropertyText(set, &info, SPDRP_FRIENDLYNAME, &text)
            || GetDevicePropertyText(set, &info, DEVPKEY_Device_FriendlyName, &text)
            || GetDevicePropertyText(set, &info, DEVPKEY_Device_BusReportedDeviceDesc, &text)
            || GetDeviceRegistryPropertyText(set, &info, SPDRP_DEVICEDESC, &text)
            || GetDevicePropertyText(set, &info, DEVPKEY_Device_DeviceDesc, &text))
            device.Description = text;
        devices.push_back(std::move(device));
    }
    SetupDiDestroyDeviceInfoList(set);
}

std::string FormatWmiDate(const std::string& wmiDate)
{
    if (wmiDate.size() <= 7)
        return {};
    return wmiDate.substr(4, 2) + "-" + wmiDate.substr(6, 2) + "-" + wmiDate.substr(0, 4);
}

} // namespace Common::Hardware
