#pragma once

// The Native Wifi API (wlanapi), simulated from the machine's wlan.json:
//   {"interfaces": [{"guid": "{...}", "name": "Wi-Fi", "description": "...", "connection": "<SSID or empty>"}],
//    "networks":   [{"ssid": "Home", "signal": 80, "auth": 7, "cipher": 4, "key": "..."}],
//    "profiles":   [{"name": "Home", "interface": "Wi-Fi", "ssid": "Home", "xml": "<WLANProfile ...>"}]}
// "signal" is the 0-100 quality, "auth" and "cipher" the DOT11_AUTH_ALGORITHM and
// DOT11_CIPHER_ALGORITHM numbers. The machine's netsh adds profiles and connects.
// A machine without wlan.json has no WLAN library, as Windows PE without the package.
#ifdef _WIN32
#include <windows.h>
#include <wlanapi.h>
#else

#include "winapi/base/Errors.h"
#include "winapi/base/Types.h"

constexpr DWORD ERROR_INVALID_STATE = 5023;

constexpr DWORD WLAN_API_VERSION_2_0 = 2;
constexpr DWORD WLAN_PROFILE_GET_PLAINTEXT_KEY = 0x00000004;
constexpr int WLAN_MAX_NAME_LENGTH = 256;
constexpr int DOT11_SSID_MAX_LENGTH = 32;
constexpr int WLAN_MAX_PHY_TYPE_NUMBER = 8;

enum WLAN_INTERFACE_STATE : int {
    wlan_interface_state_not_ready = 0,
    wlan_interface_state_connected = 1,
    wlan_interface_state_ad_hoc_network_formed = 2,
    wlan_interface_state_disconnecting = 3,
    wlan_interface_state_disconnected = 4,
    wlan_interface_state_associating = 5,
    wlan_interface_state_discovering = 6,
    wlan_interface_state_authenticating = 7,
};

enum WLAN_INTF_OPCODE : int {
    wlan_intf_opcode_interface_state = 6,
    wlan_intf_opcode_current_connection = 7,
};

enum WLAN_OPCODE_VALUE_TYPE : int {
    wlan_opcode_value_type_query_only = 0,
    wlan_opcode_value_type_set_by_group_policy = 1,
    wlan_opcode_value_type_set_by_user = 2,
    wlan_opcode_value_type_invalid = 3,
};

enum WLAN_CONNECTION_MODE : int {
    wlan_connection_mode_profile = 0,
};

enum DOT11_BSS_TYPE : int {
    dot11_BSS_type_infrastructure = 1,
};

using DOT11_AUTH_ALGORITHM = int;
using DOT11_CIPHER_ALGORITHM = int;
using DOT11_PHY_TYPE = int;
using WLAN_REASON_CODE = DWORD;
using WLAN_SIGNAL_QUALITY = ULONG;

struct DOT11_SSID {
    ULONG uSSIDLength;
    UCHAR ucSSID[DOT11_SSID_MAX_LENGTH];
};
using PDOT11_SSID = DOT11_SSID*;

struct WLAN_RAW_DATA {
    DWORD dwDataSize;
    BYTE DataBlob[1];
};
using PWLAN_RAW_DATA = WLAN_RAW_DATA*;

struct WLAN_INTERFACE_INFO {
    GUID InterfaceGuid;
    WCHAR strInterfaceDescription[WLAN_MAX_NAME_LENGTH];
    WLAN_INTERFACE_STATE isState;
};

struct WLAN_INTERFACE_INFO_LIST {
    DWORD dwNumberOfItems;
    DWORD dwIndex;
    WLAN_INTERFACE_INFO InterfaceInfo[1];
};
using PWLAN_INTERFACE_INFO_LIST = WLAN_INTERFACE_INFO_LIST*;

struct WLAN_AVAILABLE_NETWORK {
    WCHAR strProfileName[WLAN_MAX_NAME_LENGTH];
    DOT11_SSID dot11Ssid;
    DOT11_BSS_TYPE dot11BssType;
    ULONG uNumberOfBssids;
    BOOL bNetworkConnectable;
    WLAN_REASON_CODE wlanNotConnectableReason;
    ULONG uNumberOfPhyTypes;
    DOT11_PHY_TYPE dot11PhyTypes[WLAN_MAX_PHY_TYPE_NUMBER];
    BOOL bMorePhyTypes;
    WLAN_SIGNAL_QUALITY wlanSignalQuality;
    BOOL bSecurityEnabled;
    DOT11_AUTH_ALGORITHM dot11DefaultAuthAlgorithm;
    DOT11_CIPHER_ALGORITHM dot11DefaultCipherAlgorithm;
    DWORD dwFlags;
    DWORD dwReserved;
};

struct WLAN_AVAILABLE_NETWORK_LIST {
    DWORD dwNumberOfItems;
    DWORD dwIndex;
    WLAN_AVAILABLE_NETWORK Network[1];
};
using PWLAN_AVAILABLE_NETWORK_LIST = WLAN_AVAILABLE_NETWORK_LIST*;

struct WLAN_ASSOCIATION_ATTRIBUTES {
    DOT11_SSID dot11Ssid;
    DOT11_BSS_TYPE dot11BssType;
    UCHAR dot11Bssid[6];
    DOT11_PHY_TYPE dot11PhyType;
    ULONG uDot11PhyIndex;
    WLAN_SIGNAL_QUALITY wlanSignalQuality;
    ULONG ulRxRate;
    ULONG ulTxRate;
};

struct WLAN_SECURITY_ATTRIBUTES {
    BOOL bSecurityEnabled;
    BOOL bOneXEnabled;
    DOT11_AUTH_ALGORITHM dot11AuthAlgorithm;
    DOT11_CIPHER_ALGORITHM dot11CipherAlgorithm;
};

struct WLAN_CONNECTION_ATTRIBUTES {
    WLAN_INTERFACE_STATE isState;
    WLAN_CONNECTION_MODE wlanConnectionMode;
    WCHAR strProfileName[WLAN_MAX_NAME_LENGTH];
    WLAN_ASSOCIATION_ATTRIBUTES wlanAssociationAttributes;
    WLAN_SECURITY_ATTRIBUTES wlanSecurityAttributes;
};
using PWLAN_CONNECTION_ATTRIBUTES = WLAN_CONNECTION_ATTRIBUTES*;

struct WLAN_PROFILE_INFO {
    WCHAR strProfileName[WLAN_MAX_NAME_LENGTH];
    DWORD dwFlags;
};

struct WLAN_PROFILE_INFO_LIST {
    DWORD dwNumberOfItems;
    DWORD dwIndex;
    WLAN_PROFILE_INFO ProfileInfo[1];
};
using PWLAN_PROFILE_INFO_LIST = WLAN_PROFILE_INFO_LIST*;

DWORD WlanOpenHandle(DWORD dwClientVersion, PVOID pReserved, PDWORD pdwNegotiatedVersion, PHANDLE phClientHandle);
DWORD WlanCloseHandle(HANDLE hClientHandle, PVOID pReserved);
void WlanFreeMemory(PVOID pMemory);
DWORD WlanEnumInterfaces(HANDLE hClientHandle, PVOID pReserved, PWLAN_INTERFACE_INFO_LIST* ppInterfaceList);
// Asks for a scan; the simulated radio always has a fresh list.
DWORD WlanScan(HANDLE hClientHandle, const GUID* pInterfaceGuid, const DOT11_SSID* pDot11Ssid,
               const WLAN_RAW_DATA* pIeData, PVOID pReserved);
DWORD WlanGetAvailableNetworkList(HANDLE hClientHandle, const GUID* pInterfaceGuid, DWORD dwFlags, PVOID pReserved,
                                  PWLAN_AVAILABLE_NETWORK_LIST* ppAvailableNetworkList);
// wlan_intf_opcode_current_connection answers ERROR_INVALID_STATE when not connected.
DWORD WlanQueryInterface(HANDLE hClientHandle, const GUID* pInterfaceGuid, WLAN_INTF_OPCODE OpCode, PVOID pReserved,
                         PDWORD pdwDataSize, PVOID* ppData, WLAN_OPCODE_VALUE_TYPE* pWlanOpcodeValueType);
// Without WLAN_PROFILE_GET_PLAINTEXT_KEY in *pdwFlags the key comes back protected.
DWORD WlanGetProfile(HANDLE hClientHandle, const GUID* pInterfaceGuid, LPCWSTR strProfileName, PVOID pReserved,
                     LPWSTR* pstrProfileXml, DWORD* pdwFlags, DWORD* pdwGrantedAccess);

// The profiles stored for the interface (and those for every interface), in the order
// wlan.json lists them.
DWORD WlanGetProfileList(HANDLE hClientHandle, const GUID* pInterfaceGuid, PVOID pReserved,
                         PWLAN_PROFILE_INFO_LIST* ppProfileList);

namespace winapi::wlan {

inline constexpr const char* LibraryName = "wlanapi";
inline constexpr const char* StateFile = "wlan.json";

// The address of an exported function of the WLAN library, as GetProcAddress gives
// it; null when the machine has no WLAN library or the library has no such export.
void* Resolve(const char* function);

} // namespace winapi::wlan

#endif
