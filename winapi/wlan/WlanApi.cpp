#include "winapi/wlan/WlanApi.h"

#ifndef _WIN32

#include "winapi/base/HandleTable.h"
#include "winapi/base/ToGuid.h"
#include "winapi/machine/Machine.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

Q_LOGGING_CATEGORY(lcWinapiWlan, "winapi.wlan")

namespace {

class WlanClient : public winapi::HandleObject {};

QString StatePath()
{
    return QDir(winapi::Machine::Current()->Root()).filePath(QString::fromLatin1(winapi::wlan::StateFile));
}

bool HasLibrary()
{
    return QFile::exists(StatePath());
}

QJsonObject ReadState()
{
    return QJsonDocument::fromJson(winapi::Machine::ReadOwnFile(StatePath())).object();
}

void WriteState(const QJsonObject& state)
{
    QSaveFile file(StatePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(state).toJson()) < 0 || !file.commit())
        qCWarning(lcWinapiWlan) << "Cannot write" << StatePath();
}

// Index of the interface with the GUID in state["interfaces"], or -1.
int FindInterface(const QJsonObject& state, const GUID* guid)
{
    if (!guid)
        return -1;
    const QJsonArray interfaces = state.value(QStringLiteral("interfaces")).toArray();
    for (int i = 0; i < interfaces.size(); ++i)
        if (ToGuid(interfaces[i].toObject().value(QStringLiteral("guid")).toString()) == *guid)
            return i;
    return -1;
}

// A pending association ("pendingPolls") completes after that many interface listings.
WLAN_INTERFACE_STATE StateOf(const QJsonObject& entry)
{
    if (entry.value(QStringLiteral("pendingPolls")).toInt() > 0)
        return wlan_interface_state_associating;
    return entry.value(QStringLiteral("connection")).toString().isEmpty() ? wlan_interface_state_disconnected
                                                                          : wlan_interface_state_connected;
}

void CopyWideTruncated(WCHAR* out, std::size_t size, const QString& text)
{
    const std::wstring wide = text.toStdWString();
    const std::size_t n = std::min(size - 1, wide.size());
    std::copy_n(wide.begin(), n, out);
    out[n] = L'\0';
}

void FillSsid(DOT11_SSID& out, const QString& ssid)
{
    const QByteArray bytes = ssid.toUtf8().left(DOT11_SSID_MAX_LENGTH);
    out.uSSIDLength = ULONG(bytes.size());
    std::memcpy(out.ucSSID, bytes.constData(), std::size_t(bytes.size()));
}

template <class T>
T* Allocate(std::size_t bytes)
{
    void* memory = std::calloc(1, std::max(bytes, sizeof(T)));
    return static_cast<T*>(memory);
}

bool ValidClient(HANDLE handle)
{
    return bool(winapi::HandleTable::Get<WlanClient>(handle));
}

// The profile stored for the interface (or for every interface) under that name or
// for that SSID.
QJsonObject FindProfile(const QJsonObject& state, const QString& interfaceName, const QString& key,
                        const QString& field)
{
    for (const QJsonValue& value : state.value(QStringLiteral("profiles")).toArray()) {
        const QJsonObject profile = value.toObject();
        const QString owner = profile.value(QStringLiteral("interface")).toString();
        if ((owner.isEmpty() || owner == interfaceName) && profile.value(field).toString() == key)
            return profile;
    }
    return {};
}

} // namespace

DWORD WlanOpenHandle(DWORD dwClientVersion, PVOID, PDWORD pdwNegotiatedVersion, PHANDLE phClientHandle)
{
    if (!pdwNegotiatedVersion || !phClientHandle || dwClientVersion == 0)
        return ERROR_INVALID_PARAMETER;
    if (!HasLibrary())
        return RPC_S_SERVER_UNAVAILABLE;
    *pdwNegotiatedVersion = std::min<DWORD>(dwClientVersion, WLAN_API_VERSION_2_0);
    *phClientHandle = winapi::HandleTable::Add(std::make_shared<WlanClient>());
    return ERROR_SUCCESS;
}

DWORD WlanCloseHandle(HANDLE hClientHandle, PVOID)
{
    if (!ValidClient(hClientHandle))
        return ERROR_INVALID_HANDLE;
    winapi::HandleTable::Remove(hClientHandle);
    return ERROR_SUCCESS;
}

void WlanFreeMemory(PVOID pMemory)
{
    std::free(pMemory);
}

DWORD WlanEnumInterfaces(HANDLE hClientHandle, PVOID, PWLAN_INTERFACE_INFO_LIST* ppInterfaceList)
{
    if (!ppInterfaceList)
        return ERROR_INVALID_PARAMETER;
    if (!ValidClient(hClientHandle))
        return ERROR_INVALID_HANDLE;
    QJsonObject state = ReadState();
    QJsonArray interfaces = state.value(QStringLiteral("interfaces")).toArray();
    const std::size_t count = std::size_t(interfaces.size());
    auto* list
        = Allocate<WLAN_INTERFACE_INFO_LIST>(sizeof(WLAN_INTERFACE_INFO_LIST) + sizeof(WLAN_INTERFACE_INFO) * count);
    if (!list)
        return ERROR_NOT_ENOUGH_MEMORY;
    list->dwNumberOfItems = DWORD(count);
    bool changed = false;
    for (qsizetype i = 0; i < interfaces.size(); ++i) {
        QJsonObject entry = interfaces[i].toObject();
        WLAN_INTERFACE_INFO& info = list->InterfaceInfo[i];
        info.InterfaceGuid = ToGuid(entry.value(QStringLiteral("guid")).toString());
        CopyWideTruncated(info.strInterfaceDescription, WLAN_MAX_NAME_LENGTH,
                          entry.value(QStringLiteral("description")).toString());
        info.isState = StateOf(entry);
        if (const int polls = entry.value(QStringLiteral("pendingPolls")).toInt(); polls > 0) {
            entry.insert(QStringLiteral("pendingPolls"), polls - 1);
            interfaces[i] = entry;
            changed = true;
        }
    }
    if (changed) {
        state.insert(QStringLiteral("interfaces"), interfaces);
        WriteState(state);
    }
    *ppInterfaceList = list;
    return ERROR_SUCCESS;
}

DWORD WlanScan(HANDLE hClientHandle, const GUID* pInterfaceGuid, const DOT11_SSID*, const WLAN_RAW_DATA*, PVOID)
{
    if (!ValidClient(hClientHandle))
        return ERROR_INVALID_HANDLE;
    if (!pInterfaceGuid)
        return ERROR_INVALID_PARAMETER;
    if (FindInterface(ReadState(), pInterfaceGuid) < 0)
        return ERROR_NOT_FOUND;
    return ERROR_SUCCESS;
}

DWORD WlanGetAvailableNetworkList(HANDLE hClientHandle, const GUID* pInterfaceGuid, DWORD, PVOID,
                                  PWLAN_AVAILABLE_NETWORK_LIST* ppAvailableNetworkList)
{
    if (!ppAvailableNetworkList || !pInterfaceGuid)
        return ERROR_INVALID_PARAMETER;
    if (!ValidClient(hClientHandle))
        return ERROR_INVALID_HANDLE;
    const QJsonObject state = ReadState();
    const int index = FindInterface(state, pInterfaceGuid);
    if (index < 0)
        return ERROR_NOT_FOUND;
    const QString interfaceName = state.value(QStringLiteral("interfaces"))
                                      .toArray()[index]
                                      .toObject()
                                      .value(QStringLiteral("name"))
                                      .toString();
    const QJsonArray networks = state.value(QStringLiteral("networks")).toArray();
    const std::size_t count = std::size_t(networks.size());
    auto* list = Allocate<WLAN_AVAILABLE_NETWORK_LIST>(sizeof(WLAN_AVAILABLE_NETWORK_LIST)
                                                       + sizeof(WLAN_AVAILABLE_NETWORK) * count);
    if (!list)
        return ERROR_NOT_ENOUGH_MEMORY;
    list->dwNumberOfItems = DWORD(count);
    for (qsizetype i = 0; i < networks.size(); ++i) {
        const QJsonObject entry = networks[i].toObject();
        WLAN_AVAILABLE_NETWORK& network = list->Network[i];
        const QString ssid = entry.value(QStringLiteral("ssid")).toString();
        const QJsonObject profile = FindProfile(state, interfaceName, ssid, QStringLiteral("ssid"));
        CopyWideTruncated(network.strProfileName, WLAN_MAX_NAME_LENGTH,
                          profile.value(QStringLiteral("name")).toString());
        FillSsid(network.dot11Ssid, ssid);
        network.dot11BssType = dot11_BSS_type_infrastructure;
        network.uNumberOfBssids = 1;
        network.bNetworkConnectable = TRUE;
        network.wlanSignalQuality = ULONG(std::clamp(entry.value(QStringLiteral("signal")).toInt(), 0, 100));
        network.dot11DefaultAuthAlgorithm = entry.value(QStringLiteral("auth")).toInt(1);
        network.dot11DefaultCipherAlgorithm = entry.value(QStringLiteral("cipher")).toInt(0);
        network.bSecurityEnabled = network.dot11DefaultCipherAlgorithm != 0;
    }
    *ppAvailableNetworkList = list;
    return ERROR_SUCCESS;
}

DWORD WlanQueryInterface(HANDLE hClientHandle, const GUID* pInterfaceGuid, WLAN_INTF_OPCODE OpCode, PVOID,
                         PDWORD pdwDataSize, PVOID* ppData, WLAN_OPCODE_VALUE_TYPE* pWlanOpcodeValueType)
{
    if (!pInterfaceGuid || !pdwDataSize || !ppData)
        return ERROR_INVALID_PARAMETER;
    if (!ValidClient(hClientHandle))
        return ERROR_INVALID_HANDLE;
    const QJsonObject state = ReadState();
    const int index = FindInterface(state, pInterfaceGuid);
    if (index < 0)
        return ERROR_NOT_FOUND;
    const QJsonObject entry = state.value(QStringLiteral("interfaces")).toArray()[index].toObject();
    if (pWlanOpcodeValueType)
        *pWlanOpcodeValueType = wlan_opcode_value_type_query_only;
    if (OpCode == wlan_intf_opcode_interface_state) {
        auto* value = Allocate<WLAN_INTERFACE_STATE>(sizeof(WLAN_INTERFACE_STATE));
        *value = StateOf(entry);
        *pdwDataSize = sizeof(WLAN_INTERFACE_STATE);
        *ppData = value;
        return ERROR_SUCCESS;
    }
    if (OpCode != wlan_intf_opcode_current_connection)
        return ERROR_NOT_SUPPORTED;
    if (StateOf(entry) != wlan_interface_state_connected)
        return ERROR_INVALID_STATE;
    const QString ssid = entry.value(QStringLiteral("connection")).toString();
    auto* attributes = Allocate<WLAN_CONNECTION_ATTRIBUTES>(sizeof(WLAN_CONNECTION_ATTRIBUTES));
    attributes->isState = wlan_interface_state_connected;
    attributes->wlanConnectionMode = wlan_connection_mode_profile;
    CopyWideTruncated(attributes->strProfileName, WLAN_MAX_NAME_LENGTH,
                      entry.value(QStringLiteral("profile")).toString());
    FillSsid(attributes->wlanAssociationAttributes.dot11Ssid, ssid);
    attributes->wlanAssociationAttributes.dot11BssType = dot11_BSS_type_infrastructure;
    for (const QJsonValue& value : state.value(QStringLiteral("networks")).toArray()) {
        const QJsonObject network = value.toObject();
        if (network.value(QStringLiteral("ssid")).toString() != ssid)
            continue;
        attributes->wlanAssociationAttributes.wlanSignalQuality
            = ULONG(network.value(QStringLiteral("signal")).toInt());
        attributes->wlanSecurityAttributes.dot11AuthAlgorithm = network.value(QStringLiteral("auth")).toInt(1);
        attributes->wlanSecurityAttributes.dot11CipherAlgorithm = network.value(QStringLiteral("cipher")).toInt(0);
        attributes->wlanSecurityAttributes.bSecurityEnabled
            = attributes->wlanSecurityAttributes.dot11CipherAlgorithm != 0;
        break;
    }
    *pdwDataSize = sizeof(WLAN_CONNECTION_ATTRIBUTES);
    *ppData = attributes;
    return ERROR_SUCCESS;
}

DWORD WlanGetProfile(HANDLE hClientHandle, const GUID* pInterfaceGuid, LPCWSTR strProfileName, PVOID,
                     LPWSTR* pstrProfileXml, DWORD* pdwFlags, DWORD* pdwGrantedAccess)
{
    if (!pInterfaceGuid || !strProfileName || !pstrProfileXml)
        return ERROR_INVALID_PARAMETER;
    if (!ValidClient(hClientHandle))
        return ERROR_INVALID_HANDLE;
    const QJsonObject state = ReadState();
    const int index = FindInterface(state, pInterfaceGuid);
    if (index < 0)
        return ERROR_NOT_FOUND;
    const QString interfaceName = state.value(QStringLiteral("interfaces"))
                                      .toArray()[index]
                                      .toObject()
                                      .value(QStringLiteral("name"))
                                      .toString();
    const QJsonObject profile
        = FindProfile(state, interfaceName, QString::fromWCharArray(strProfileName), QStringLiteral("name"));
    if (profile.isEmpty())
        return ERROR_NOT_FOUND;
    QString xml = profile.value(QStringLiteral("xml")).toString();
    const bool plain = pdwFlags && (*pdwFlags & WLAN_PROFILE_GET_PLAINTEXT_KEY);
    if (!plain) {
        // Windows hands out the key only encrypted for the machine; a hex blob stands in.
        static const QRegularExpression keyMaterial(QStringLiteral("<keyMaterial>([^<]*)</keyMaterial>"));
        static const QRegularExpression unprotected(QStringLiteral("<protected>false</protected>"));
        QRegularExpressionMatch match = keyMaterial.match(xml);
        if (match.hasMatch()) {
            const QString blob
                = QString::fromLatin1(QByteArray("protected:").append(match.captured(1).toUtf8()).toHex().toUpper());
            xml.replace(match.capturedStart(1), match.capturedLength(1), blob);
            xml.replace(unprotected, QStringLiteral("<protected>true</protected>"));
        }
    }
    if (pdwFlags)
        *pdwFlags = plain ? WLAN_PROFILE_GET_PLAINTEXT_KEY : 0;
    if (pdwGrantedAccess)
        *pdwGrantedAccess = 0x00020000 | 0x00000001; // read and execute
    const std::wstring wide = xml.toStdWString();
    auto* text = Allocate<WCHAR>(sizeof(WCHAR) * (wide.size() + 1));
    std::copy(wide.begin(), wide.end(), text);
    *pstrProfileXml = text;
    return ERROR_SUCCESS;
}

DWORD WlanGetProfileList(HANDLE hClientHandle, const GUID* pInterfaceGuid, PVOID,
                         PWLAN_PROFILE_INFO_LIST* ppProfileList)
{
    if (!pInterfaceGuid || !ppProfileList)
        return ERROR_INVALID_PARAMETER;
    if (!ValidClient(hClientHandle))
        return ERROR_INVALID_HANDLE;
    const QJsonObject state = ReadState();
    const int index = FindInterface(state, pInterfaceGuid);
    if (index < 0)
        return ERROR_NOT_FOUND;
    const QString interfaceName = state.value(QStringLiteral("interfaces"))
                                      .toArray()[index]
                                      .toObject()
                                      .value(QStringLiteral("name"))
                                      .toString();
    QStringList names;
    for (const QJsonValue& value : state.value(QStringLiteral("profiles")).toArray()) {
        const QJsonObject profile = value.toObject();
        const QString owner = profile.value(QStringLiteral("interface")).toString();
        if (owner.isEmpty() || owner == interfaceName)
            names.append(profile.value(QStringLiteral("name")).toString());
    }
    auto* list = Allocate<WLAN_PROFILE_INFO_LIST>(sizeof(WLAN_PROFILE_INFO_LIST)
                                                  + sizeof(WLAN_PROFILE_INFO) * std::size_t(names.size()));
    if (!list)
        return ERROR_NOT_ENOUGH_MEMORY;
    list->dwNumberOfItems = DWORD(names.size());
    for (qsizetype i = 0; i < names.size(); ++i)
        CopyWideTruncated(list->ProfileInfo[i].strProfileName, WLAN_MAX_NAME_LENGTH, names.at(i));
    *ppProfileList = list;
    return ERROR_SUCCESS;
}

namespace winapi::wlan {

void* Resolve(const char* function)
{
    if (!function || !HasLibrary())
        return nullptr;
    static const std::map<std::string, void*> exports = {
        { "WlanOpenHandle", reinterpret_cast<void*>(&WlanOpenHandle) },
        { "WlanCloseHandle", reinterpret_cast<void*>(&WlanCloseHandle) },
        { "WlanFreeMemory", reinterpret_cast<void*>(&WlanFreeMemory) },
        { "WlanEnumInterfaces", reinterpret_cast<void*>(&WlanEnumInterfaces) },
        { "WlanScan", reinterpret_cast<void*>(&WlanScan) },
        { "WlanGetAvailableNetworkList", reinterpret_cast<void*>(&WlanGetAvailableNetworkList) },
        { "WlanQueryInterface", reinterpret_cast<void*>(&WlanQueryInterface) },
        { "WlanGetProfile", reinterpret_cast<void*>(&WlanGetProfile) },
        { "WlanGetProfileList", reinterpret_cast<void*>(&WlanGetProfileList) },
    };
    const auto it = exports.find(function);
    return it == exports.end() ? nullptr : it->second;
}

} // namespace winapi::wlan

#endif
