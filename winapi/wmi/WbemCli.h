/*
 * Gives callers one set of WMI names on both platforms: the Windows SDK header on Windows, and
 * elsewhere a reduced set of interfaces and constants with the same spelling. ConnectServer yields
 * the services object, ExecQuery an enumerator, and Next the class objects whose properties Get
 * reads. The reduced interfaces declare only some of the SDK's methods, so they match it in source
 * but not in vtable layout.
 */
#pragma once

// The WMI client interfaces the inventory and TPM readers call: the locator, a
// namespace's services, the forward-only enumerator and the class objects.
#ifdef _WIN32
#include <wbemidl.h>
#else

#include "winapi/com/OleAuto.h"

using CIMTYPE = LONG;

// IWbemContext is used only as a pointer in these signatures, so a forward declaration is enough.
struct IWbemContext;
struct IWbemCallResult;
struct IWbemServices;
struct IEnumWbemClassObject;

// Codes written as 0x8004.... have the top bit set and turn negative as an HRESULT, so FAILED
// catches them. WBEM_S_FALSE and WBEM_S_TIMEDOUT are positive and count as success; enumeration
// loops must check for them or for the returned count.
constexpr HRESULT WBEM_S_NO_ERROR = 0;
constexpr HRESULT WBEM_S_FALSE = 1;
constexpr HRESULT WBEM_S_TIMEDOUT = 0x40004;
constexpr HRESULT WBEM_E_FAILED = static_cast<HRESULT>(0x80041001);
constexpr HRESULT WBEM_E_NOT_FOUND = static_cast<HRESULT>(0x80041002);
constexpr HRESULT WBEM_E_ACCESS_DENIED = static_cast<HRESULT>(0x80041003);
constexpr HRESULT WBEM_E_INVALID_PARAMETER = static_cast<HRESULT>(0x80041008);
constexpr HRESULT WBEM_E_INVALID_NAMESPACE = static_cast<HRESULT>(0x8004100E);
constexpr HRESULT WBEM_E_INVALID_CLASS = static_cast<HRESULT>(0x80041010);
constexpr HRESULT WBEM_E_INVALID_QUERY = static_cast<HRESULT>(0x80041017);
constexpr HRESULT WBEM_E_INVALID_QUERY_TYPE = static_cast<HRESULT>(0x80041018);
constexpr HRESULT WBEM_E_INVALID_METHOD = static_cast<HRESULT>(0x8004102E);
constexpr HRESULT WBEM_E_INVALID_METHOD_PARAMETERS = static_cast<HRESULT>(0x8004102F);

constexpr LONG WBEM_FLAG_RETURN_IMMEDIATELY = 0x10;
constexpr LONG WBEM_FLAG_FORWARD_ONLY = 0x20;
// All bits set, which is -1 in a 32-bit LONG.
constexpr LONG WBEM_INFINITE = static_cast<LONG>(0xFFFFFFFF);

constexpr CIMTYPE CIM_SINT32 = 3;
constexpr CIMTYPE CIM_STRING = 8;
constexpr CIMTYPE CIM_BOOLEAN = 11;
constexpr CIMTYPE CIM_SINT64 = 20;
constexpr CIMTYPE CIM_UINT32 = 19;
// Combined by OR with an element type: an array of strings is 0x2000 | 8 = 0x2008.
constexpr CIMTYPE CIM_FLAG_ARRAY = 0x2000;

// Stands for instances, class definitions and method parameter sets alike.
struct IWbemClassObject : IUnknown {
    virtual HRESULT Get(LPCWSTR name, LONG flags, VARIANT* value, CIMTYPE* type, LONG* flavor) = 0;
    virtual HRESULT Put(LPCWSTR name, LONG flags, VARIANT* value, CIMTYPE type) = 0;
    virtual HRESULT GetMethod(LPCWSTR name, LONG flags, IWbemClassObject** inSignature, IWbemClassObject** outSignature)
        = 0;
    virtual HRESULT SpawnInstance(LONG flags, IWbemClassObject** instance) = 0;
};

struct IWbemCallResult : IUnknown {
    virtual HRESULT GetCallStatus(LONG timeout, LONG* status) = 0;
};

struct IEnumWbemClassObject : IUnknown {
    // May deliver fewer objects than asked for; only the first returned entries of the array are
    // set.
    virtual HRESULT Next(LONG timeout, ULONG count, IWbemClassObject** objects, ULONG* returned) = 0;
};

struct IWbemServices : IUnknown {
    virtual HRESULT GetObject(const BSTR objectPath, LONG flags, IWbemContext* context, IWbemClassObject** object,
                              IWbemCallResult** callResult)
        = 0;
    virtual HRESULT ExecQuery(const BSTR queryLanguage, const BSTR query, LONG flags, IWbemContext* context,
                              IEnumWbemClassObject** enumerator)
        = 0;
    virtual HRESULT ExecMethod(const BSTR objectPath, const BSTR methodName, LONG flags, IWbemContext* context,
                               IWbemClassObject* inParams, IWbemClassObject** outParams, IWbemCallResult** callResult)
        = 0;
};

struct IWbemLocator : IUnknown {
    virtual HRESULT ConnectServer(const BSTR networkResource, const BSTR user, const BSTR password, const BSTR locale,
                                  LONG securityFlags, const BSTR authority, IWbemContext* context,
                                  IWbemServices** services)
        = 0;
};

// Defined in WbemCli.cpp, which must include this header for its const definitions to get external
// linkage.
extern const CLSID CLSID_WbemLocator;
extern const IID IID_IWbemLocator;
extern const IID IID_IWbemServices;
extern const IID IID_IEnumWbemClassObject;
extern const IID IID_IWbemClassObject;
extern const IID IID_IWbemCallResult;

namespace winapi::wmi {

// The object CoCreateInstance hands out for CLSID_WbemLocator.
IWbemLocator* CreateLocator();

} // namespace winapi::wmi

#endif
