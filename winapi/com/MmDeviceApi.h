#pragma once

// Core Audio endpoint enumeration: the device enumerator, its collections, the endpoint
// devices and their property stores, with the property value type they hand out.
#ifdef _WIN32
#include <functiondiscoverykeys_devpkey.h>
#include <mmdeviceapi.h>
#include <propsys.h>
#else

#include "winapi/com/OleAuto.h"

constexpr DWORD DEVICE_STATE_ACTIVE = 0x00000001;
constexpr DWORD DEVICE_STATE_DISABLED = 0x00000002;
constexpr DWORD DEVICE_STATE_NOTPRESENT = 0x00000004;
constexpr DWORD DEVICE_STATE_UNPLUGGED = 0x00000008;
constexpr DWORD DEVICE_STATEMASK_ALL = 0x0000000F;
constexpr DWORD STGM_READ = 0x00000000;

constexpr HRESULT E_NOTFOUND = static_cast<HRESULT>(0x80070490);

enum EDataFlow : int { eRender, eCapture, eAll };
enum ERole : int { eConsole, eMultimedia, eCommunications };

struct PROPERTYKEY {
    GUID fmtid;
    DWORD pid;
};
using REFPROPERTYKEY = const PROPERTYKEY&;

inline bool operator==(const PROPERTYKEY& a, const PROPERTYKEY& b)
{
    return a.fmtid == b.fmtid && a.pid == b.pid;
}

struct PROPVARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG hVal;
        ULONG ulVal;
        LPWSTR pwszVal;
        BSTR bstrVal;
    };
};

void PropVariantInit(PROPVARIANT* value);
// Frees what the value holds (a CoTaskMem string, a BSTR) and empties it.
HRESULT PropVariantClear(PROPVARIANT* value);
LPVOID CoTaskMemAlloc(SIZE_T size);
void CoTaskMemFree(LPVOID memory);

struct IPropertyStore : IUnknown {
    virtual HRESULT GetCount(DWORD* count) = 0;
    virtual HRESULT GetAt(DWORD index, PROPERTYKEY* key) = 0;
    virtual HRESULT GetValue(REFPROPERTYKEY key, PROPVARIANT* value) = 0;
    virtual HRESULT SetValue(REFPROPERTYKEY key, const PROPVARIANT* value) = 0;
    virtual HRESULT Commit() = 0;
};

struct IMMDevice : IUnknown {
    virtual HRESULT Activate(REFIID iid, DWORD clsContext, PROPVARIANT* activationParams, void** interface) = 0;
    virtual HRESULT OpenPropertyStore(DWORD access, IPropertyStore** properties) = 0;
    // The identifier is a CoTaskMem string the caller frees.
    virtual HRESULT GetId(LPWSTR* id) = 0;
    virtual HRESULT GetState(DWORD* state) = 0;
};

struct IMMDeviceCollection : IUnknown {
    virtual HRESULT GetCount(UINT* count) = 0;
    virtual HRESULT Item(UINT index, IMMDevice** device) = 0;
};

struct IMMNotificationClient;

struct IMMDeviceEnumerator : IUnknown {
    virtual HRESULT EnumAudioEndpoints(EDataFlow dataFlow, DWORD stateMask, IMMDeviceCollection** devices) = 0;
    virtual HRESULT GetDefaultAudioEndpoint(EDataFlow dataFlow, ERole role, IMMDevice** endpoint) = 0;
    virtual HRESULT GetDevice(LPCWSTR id, IMMDevice** device) = 0;
    virtual HRESULT RegisterEndpointNotificationCallback(IMMNotificationClient* client) = 0;
    virtual HRESULT UnregisterEndpointNotificationCallback(IMMNotificationClient* client) = 0;
};

extern const CLSID CLSID_MMDeviceEnumerator;
extern const IID IID_IMMDeviceEnumerator;
extern const IID IID_IMMDeviceCollection;
extern const IID IID_IMMDevice;
extern const IID IID_IPropertyStore;

inline constexpr PROPERTYKEY PKEY_Device_FriendlyName
    = { { 0xA45C254E, 0xDF1C, 0x4EFD, { 0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0 } }, 14 };
inline constexpr PROPERTYKEY PKEY_DeviceInterface_FriendlyName
    = { { 0x026E516E, 0xB814, 0x414B, { 0x83, 0xCD, 0x85, 0x6D, 0x6F, 0xEF, 0x48, 0x22 } }, 2 };

namespace winapi::com {
// The enumerator CoCreateInstance hands out for CLSID_MMDeviceEnumerator.
IUnknown* CreateDeviceEnumerator();
} // namespace winapi::com

#endif
