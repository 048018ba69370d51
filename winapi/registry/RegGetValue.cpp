#include "winapi/registry/RegGetValue.h"

#ifndef _WIN32

#include "winapi/base/LastError.h"
#include "winapi/machine/HostTree.h"

#include <QByteArray>
#include <QString>

#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr DWORD ErrorUnsupportedType = 1630; // ERROR_UNSUPPORTED_TYPE

// Windows keeps the firmware's maker and model under this key from the first boot.
constexpr const char* SystemInformationKey = "SYSTEM\\CurrentControlSet\\Control\\SystemInformation";

struct DmiFallback {
    const char* value;
    const char* attribute;
};
constexpr DmiFallback dmiFallbacks[] = {
    { "SystemManufacturer", "sys_vendor" },
    { "SystemProductName", "product_name" },
};

std::optional<std::string> FromDmi(HKEY key, LPCSTR subKey, LPCSTR value)
{
    if (key != HKEY_LOCAL_MACHINE || !subKey || !value
        || QString::fromLatin1(subKey).compare(QLatin1String(SystemInformationKey), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    for (const DmiFallback& fallback : dmiFallbacks)
        if (QString::fromLatin1(value).compare(QLatin1String(fallback.value), Qt::CaseInsensitive) == 0) {
            const QString text = winapi::HostTree::Current().Line(QStringLiteral("sys/class/dmi/id/")
                                                                  + QLatin1String(fallback.attribute));
            if (text.isEmpty())
                return std::nullopt;
            return text.toLocal8Bit().toStdString();
        }
    return std::nullopt;
}

// The stored value as RegQueryValueExA gives it, with one NUL at its end for a string.
LSTATUS ReadStored(HKEY key, LPCSTR subKey, LPCSTR value, DWORD& storedType, std::string& bytes)
{
    HKEY opened = key;
    if (subKey && *subKey) {
        const LSTATUS status = RegOpenKeyExA(key, subKey, 0, KEY_QUERY_VALUE, &opened);
        if (status != ERROR_SUCCESS)
            return status;
    }
    DWORD size = 0;
    LSTATUS status = RegQueryValueExA(opened, value, nullptr, &storedType, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        bytes.assign(size, '\0');
        status = RegQueryValueExA(opened, value, nullptr, &storedType, reinterpret_cast<LPBYTE>(bytes.data()), &size);
        bytes.resize(size);
    }
    if (opened != key)
        RegCloseKey(opened);
    if (status == ERROR_SUCCESS && (storedType == REG_SZ || storedType == REG_EXPAND_SZ)) {
        while (!bytes.empty() && bytes.back() == '\0')
            bytes.pop_back();
        bytes.push_back('\0');
    }
    return status;
}

DWORD FlagOf(DWORD type)
{
    switch (type) {
    case REG_NONE:
        return RRF_RT_REG_NONE;
    case REG_SZ:
        return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ:
        return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY:
        return RRF_RT_REG_BINARY;
    case REG_DWORD:
        return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ:
        return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD:
        return RRF_RT_REG_QWORD;
    default:
        return 0;
    }
}

LSTATUS FinishRegistryCall(LSTATUS status)
{
    SetLastError(static_cast<DWORD>(status));
    return status;
}

} // namespace

LSTATUS RegGetValueA(HKEY key, LPCSTR subKey, LPCSTR value, DWORD flags, LPDWORD type, PVOID data, LPDWORD size)
{
    if ((flags & RRF_RT_ANY) == 0 || (data && !size))
        return FinishRegistryCall(ERROR_INVALID_PARAMETER);
    DWORD storedType = REG_NONE;
    std::string bytes;
    LSTATUS status = ReadStored(key, subKey, value, storedType, bytes);
    if (status == ERROR_FILE_NOT_FOUND)
        if (const auto dmi = FromDmi(key, subKey, value)) {
            storedType = REG_SZ;
            bytes = *dmi + '\0';
            status = ERROR_SUCCESS;
        }
    if (status != ERROR_SUCCESS)
        return FinishRegistryCall(status);
    if ((FlagOf(storedType) & flags) == 0)
        return FinishRegistryCall(ErrorUnsupportedType);
    if (type)
        *type = storedType;
    if (!size)
        return FinishRegistryCall(ERROR_SUCCESS);
    const DWORD available = *size;
    *size = static_cast<DWORD>(bytes.size());
    if (!data)
        return FinishRegistryCall(ERROR_SUCCESS);
    if (available < bytes.size())
        return FinishRegistryCall(ERROR_MORE_DATA);
    std::memcpy(data, bytes.data(), bytes.size());
    return FinishRegistryCall(ERROR_SUCCESS);
}

LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, LPDWORD type, PVOID data, LPDWORD size)
{
    if ((flags & RRF_RT_ANY) == 0 || (data && !size))
        return FinishRegistryCall(ERROR_INVALID_PARAMETER);
    const std::string narrowKey = subKey ? QString::fromWCharArray(subKey).toStdString() : std::string();
    const std::string narrowValue = value ? QString::fromWCharArray(value).toStdString() : std::string();
    DWORD storedType = REG_NONE;
    DWORD narrowSize = 0;
    LSTATUS status = RegGetValueA(key, subKey ? narrowKey.c_str() : nullptr, value ? narrowValue.c_str() : nullptr,
                                  flags, &storedType, nullptr, &narrowSize);
    if (status != ERROR_SUCCESS)
        return FinishRegistryCall(status);
    std::string bytes(narrowSize, '\0');
    status = RegGetValueA(key, subKey ? narrowKey.c_str() : nullptr, value ? narrowValue.c_str() : nullptr, flags,
                          &storedType, bytes.data(), &narrowSize);
    if (status != ERROR_SUCCESS)
        return FinishRegistryCall(status);
    bytes.resize(narrowSize);
    QByteArray wide;
    if (storedType == REG_SZ || storedType == REG_EXPAND_SZ) {
        while (!bytes.empty() && bytes.back() == '\0')
            bytes.pop_back();
        const std::u16string text = QString::fromStdString(bytes).toStdU16String() + u'\0';
        wide = QByteArray(reinterpret_cast<const char*>(text.data()), qsizetype(text.size() * sizeof(char16_t)));
    } else {
        wide = QByteArray(bytes.data(), qsizetype(bytes.size()));
    }
    if (type)
        *type = storedType;
    if (!size)
        return FinishRegistryCall(ERROR_SUCCESS);
    const DWORD available = *size;
    *size = static_cast<DWORD>(wide.size());
    if (!data)
        return FinishRegistryCall(ERROR_SUCCESS);
    if (available < DWORD(wide.size()))
        return FinishRegistryCall(ERROR_MORE_DATA);
    std::memcpy(data, wide.constData(), std::size_t(wide.size()));
    return FinishRegistryCall(ERROR_SUCCESS);
}

#endif
