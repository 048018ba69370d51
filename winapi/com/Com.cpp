#include "winapi/com/Com.h"

#ifndef _WIN32

#include "winapi/com/MmDeviceApi.h"
#include "winapi/com/ShlObj.h"
#include "winapi/imapi/Imapi2Fs.h"
#include "winapi/wmi/WbemCli.h"

#include <atomic>

const IID IID_IUnknown = { 0x00000000, 0x0000, 0x0000, { 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } };

namespace {

// COM is set up per thread; a call that needs it on a thread that never initialised
// fails as it does on Windows.
thread_local int t_initialisations = 0;
thread_local DWORD t_model = COINIT_APARTMENTTHREADED;
thread_local winapi::com::ApartmentCounts t_counts;
thread_local bool t_failing = false;
thread_local winapi::com::Call t_failingCall = winapi::com::Call::Initialize;
thread_local HRESULT t_failingCode = S_OK;
std::atomic<bool> g_securitySet { false };

} // namespace

namespace winapi::com {

ApartmentCounts ThreadCounts()
{
    return t_counts;
}

void ResetThreadCounts()
{
    t_counts = {};
}

void FailNext(Call call, HRESULT code)
{
    t_failing = true;
    t_failingCall = call;
    t_failingCode = code;
}

bool TakeFailure(Call call, HRESULT& code)
{
    if (!t_failing || t_failingCall != call)
        return false;
    t_failing = false;
    code = t_failingCode;
    return true;
}

} // namespace winapi::com

HRESULT CoInitializeEx(LPVOID, DWORD coInit)
{
    if (HRESULT code = S_OK; winapi::com::TakeFailure(winapi::com::Call::Initialize, code))
        return code;
    const DWORD model = coInit & COINIT_APARTMENTTHREADED;
    if (t_initialisations > 0 && model != t_model)
        return RPC_E_CHANGED_MODE;
    t_model = model;
    ++t_counts.initialised;
    return t_initialisations++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(LPVOID reserved)
{
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize()
{
    // Counted even when unbalanced, so that a test sees one too many.
    ++t_counts.uninitialised;
    if (t_initialisations > 0)
        --t_initialisations;
}

HRESULT CoInitializeSecurity(PVOID, LONG, PVOID, PVOID, DWORD, DWORD, PVOID, DWORD, PVOID)
{
    if (HRESULT code = S_OK; winapi::com::TakeFailure(winapi::com::Call::Security, code))
        return code;
    if (t_initialisations == 0)
        return CO_E_NOTINITIALIZED;
    // Process-wide and settable once, as on Windows.
    return g_securitySet.exchange(true) ? RPC_E_TOO_LATE : S_OK;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID riid, LPVOID* object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (t_initialisations == 0)
        return CO_E_NOTINITIALIZED;
    if (HRESULT code = S_OK; winapi::com::TakeFailure(winapi::com::Call::CreateInstance, code))
        return code;
    if (outer)
        return static_cast<HRESULT>(0x80040110); // CLASS_E_NOAGGREGATION
    if ((clsContext & CLSCTX_ALL) == 0)
        return E_INVALIDARG;
    IUnknown* created = nullptr;
    if (clsid == CLSID_WbemLocator)
        created = winapi::wmi::CreateLocator();
    else if (clsid == CLSID_MMDeviceEnumerator)
        created = winapi::com::CreateDeviceEnumerator();
    else if (clsid == CLSID_ShellLink)
        created = winapi::com::CreateShellLink();
    else if (clsid == CLSID_MsftFileSystemImage)
        created = winapi::imapi::CreateFileSystemImage();
    else if (clsid == CLSID_BootOptions)
        created = winapi::imapi::CreateBootOptions();
    if (!created)
        return REGDB_E_CLASSNOTREG;
    const HRESULT hr = created->QueryInterface(riid, object);
    created->Release();
    return hr;
}

HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD, DWORD, LPWSTR, DWORD, DWORD, PVOID, DWORD)
{
    if (HRESULT code = S_OK; winapi::com::TakeFailure(winapi::com::Call::ProxyBlanket, code))
        return code;
    // In-process objects have no proxy whose security could be set; the call still
    // checks its argument as callers rely on.
    return proxy ? S_OK : E_INVALIDARG;
}

#endif
