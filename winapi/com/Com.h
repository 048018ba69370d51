#pragma once

// The COM calls the system makes to reach WMI: apartment set-up, process security,
// object creation, proxy security, and the IUnknown every interface starts with.
#ifdef _WIN32
#include <objbase.h>
#include <windows.h>
#else

#include "winapi/base/Types.h"

using HRESULT = LONG;
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT RPC_E_TOO_LATE = static_cast<HRESULT>(0x80010119);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106);

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

constexpr DWORD RPC_C_AUTHN_NONE = 0;
constexpr DWORD RPC_C_AUTHN_WINNT = 10;
constexpr DWORD RPC_C_AUTHN_DEFAULT = 0xFFFFFFFF;
constexpr DWORD RPC_C_AUTHZ_NONE = 0;
constexpr DWORD RPC_C_AUTHN_LEVEL_DEFAULT = 0;
constexpr DWORD RPC_C_AUTHN_LEVEL_CALL = 3;
constexpr DWORD RPC_C_AUTHN_LEVEL_PKT_PRIVACY = 6;
constexpr DWORD RPC_C_IMP_LEVEL_DEFAULT = 0;
constexpr DWORD RPC_C_IMP_LEVEL_IDENTIFY = 2;
constexpr DWORD RPC_C_IMP_LEVEL_IMPERSONATE = 3;
constexpr DWORD EOAC_NONE = 0;

// Every interface starts with these three; objects free themselves at the last Release.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

extern const IID IID_IUnknown;

HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
// A single-threaded apartment.
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
HRESULT CoInitializeSecurity(PVOID securityDescriptor, LONG authServices, PVOID authServiceList, PVOID reserved1,
                             DWORD authnLevel, DWORD impLevel, PVOID authList, DWORD capabilities, PVOID reserved3);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID riid, LPVOID* object);
HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD authnSvc, DWORD authzSvc, LPWSTR serverPrincipalName, DWORD authnLevel,
                          DWORD impLevel, PVOID authInfo, DWORD capabilities);

// The stand-in's own controls, for tests of the callers' COM bookkeeping.
namespace winapi::com {

// The calls of the calling thread so far: successful initialisations (S_OK or S_FALSE) and
// uninitialisations.
struct ApartmentCounts {
    int initialised = 0;
    int uninitialised = 0;
};
ApartmentCounts ThreadCounts();
void ResetThreadCounts();

// The COM and WMI calls a connection makes, in its order.
enum class Call { Initialize, Security, CreateInstance, ConnectServer, ProxyBlanket };
// The next such call on the calling thread fails with code instead of doing its work.
void FailNext(Call call, HRESULT code);
// True (and the switch cleared) when call was set to fail; code is then its result.
bool TakeFailure(Call call, HRESULT& code);

} // namespace winapi::com

#endif
