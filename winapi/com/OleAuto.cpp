#include "winapi/com/OleAuto.h"

#ifndef _WIN32

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

namespace {

// A BSTR is preceded by its length in bytes and followed by a NUL character.
constexpr std::size_t kPrefix = sizeof(std::uint32_t);

// The element type of an array sits beside it, as FADF_HAVEVARTYPE arrays keep it.
struct ArrayHolder {
    SAFEARRAY array;
    VARTYPE vt;
};

ArrayHolder* HolderOf(SAFEARRAY* array)
{
    return reinterpret_cast<ArrayHolder*>(array);
}

ULONG ElementSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
        return 8;
    case VT_BSTR:
        return sizeof(BSTR);
    case VT_VARIANT:
        return sizeof(VARIANT);
    case VT_UNKNOWN:
        return sizeof(IUnknown*);
    default:
        return 0;
    }
}

} // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
    const std::size_t bytes = static_cast<std::size_t>(length) * sizeof(OLECHAR);
    if (bytes > 0xFFFFFFF0u)
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const std::uint32_t byteLength = static_cast<std::uint32_t>(bytes);
    std::memcpy(block, &byteLength, kPrefix);
    BSTR result = reinterpret_cast<BSTR>(block + kPrefix);
    if (text)
        std::memcpy(result, text, bytes);
    else
        std::memset(result, 0, bytes);
    result[length] = 0;
    return result;
}

BSTR SysAllocString(const OLECHAR* text)
{
    if (!text)
        return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(std::wcslen(text)));
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(reinterpret_cast<unsigned char*>(text) - kPrefix);
}

UINT SysStringByteLen(BSTR text)
{
    if (!text)
        return 0;
    std::uint32_t byteLength = 0;
    std::memcpy(&byteLength, reinterpret_cast<unsigned char*>(text) - kPrefix, kPrefix);
    return byteLength;
}

UINT SysStringLen(BSTR text)
{
    return SysStringByteLen(text) / sizeof(OLECHAR);
}

void VariantInit(VARIANT* value)
{
    if (!value)
        return;
    std::memset(value, 0, sizeof(VARIANT));
    value->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* value)
{
    if (!value)
        return E_INVALIDARG;
    if (value->vt & VT_ARRAY) {
        const HRESULT hr = SafeArrayDestroy(value->parray);
        if (FAILED(hr))
            return hr;
    } else if (value->vt == VT_BSTR) {
        SysFreeString(value->bstrVal);
    } else if (value->vt == VT_UNKNOWN || value->vt == VT_DISPATCH) {
        if (value->punkVal)
            value->punkVal->Release();
    }
    VariantInit(value);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* destination, const VARIANT* source)
{
    if (!destination || !source)
        return E_INVALIDARG;
    if (destination == source)
        return S_OK;
    const HRESULT cleared = VariantClear(destination);
    if (FAILED(cleared))
        return cleared;
    VARIANT copy = *source;
    if (source->vt & VT_ARRAY) {
        const HRESULT hr = SafeArrayCopy(source->parray, &copy.parray);
        if (FAILED(hr))
            return hr;
    } else if (source->vt == VT_BSTR && source->bstrVal) {
        copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        if (!copy.bstrVal)
            return E_OUTOFMEMORY;
    } else if ((source->vt == VT_UNKNOWN || source->vt == VT_DISPATCH) && source->punkVal) {
        source->punkVal->AddRef();
    }
    *destination = copy;
    return S_OK;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements)
{
    const ULONG size = ElementSize(vt);
    if (size == 0)
        return nullptr;
    auto* holder = new (std::nothrow) ArrayHolder {};
    if (!holder)
        return nullptr;
    holder->vt = vt;
    holder->array.cDims = 1;
    holder->array.cbElements = size;
    holder->array.rgsabound[0] = { elements, lowerBound };
    holder->array.pvData = std::calloc(elements ? elements : 1, size);
    if (!holder->array.pvData) {
        delete holder;
        return nullptr;
    }
    return &holder->array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array)
{
    if (!array)
        return S_OK;
    if (array->cLocks)
        return DISP_E_ARRAYISLOCKED;
    ArrayHolder* holder = HolderOf(array);
    const ULONG count = array->rgsabound[0].cElements;
    if (holder->vt == VT_BSTR)
        for (ULONG i = 0; i < count; ++i)
            SysFreeString(static_cast<BSTR*>(array->pvData)[i]);
    else if (holder->vt == VT_VARIANT)
        for (ULONG i = 0; i < count; ++i)
            VariantClear(&static_cast<VARIANT*>(array->pvData)[i]);
    else if (holder->vt == VT_UNKNOWN)
        for (ULONG i = 0; i < count; ++i)
            if (IUnknown* item = static_cast<IUnknown**>(array->pvData)[i])
                item->Release();
    std::free(array->pvData);
    delete holder;
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt)
{
    if (!array || !vt)
        return E_INVALIDARG;
    *vt = HolderOf(array)->vt;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array)
{
    return array ? array->cDims : 0;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound)
{
    if (!array || !bound)
        return E_INVALIDARG;
    if (dim != 1)
        return DISP_E_BADINDEX;
    *bound = array->rgsabound[0].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound)
{
    if (!array || !bound)
        return E_INVALIDARG;
    if (dim != 1)
        return DISP_E_BADINDEX;
    *bound = array->rgsabound[0].lLbound + static_cast<LONG>(array->rgsabound[0].cElements) - 1;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data)
{
    if (!array || !data)
        return E_INVALIDARG;
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array)
{
    if (!array)
        return E_INVALIDARG;
    if (array->cLocks == 0)
        return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** destination)
{
    if (!source || !destination)
        return E_INVALIDARG;
    const VARTYPE vt = HolderOf(source)->vt;
    const ULONG count = source->rgsabound[0].cElements;
    SAFEARRAY* copy = SafeArrayCreateVector(vt, source->rgsabound[0].lLbound, count);
    if (!copy)
        return E_OUTOFMEMORY;
    if (vt == VT_BSTR) {
        for (ULONG i = 0; i < count; ++i) {
            BSTR item = static_cast<BSTR*>(source->pvData)[i];
            static_cast<BSTR*>(copy->pvData)[i] = item ? SysAllocStringLen(item, SysStringLen(item)) : nullptr;
        }
    } else if (vt == VT_VARIANT) {
        for (ULONG i = 0; i < count; ++i) {
            VariantInit(&static_cast<VARIANT*>(copy->pvData)[i]);
            VariantCopy(&static_cast<VARIANT*>(copy->pvData)[i], &static_cast<VARIANT*>(source->pvData)[i]);
        }
    } else if (vt == VT_UNKNOWN) {
        for (ULONG i = 0; i < count; ++i) {
            IUnknown* item = static_cast<IUnknown**>(source->pvData)[i];
            if (item)
                item->AddRef();
            static_cast<IUnknown**>(copy->pvData)[i] = item;
        }
    } else {
        std::memcpy(copy->pvData, source->pvData, static_cast<std::size_t>(count) * source->cbElements);
    }
    *destination = copy;
    return S_OK;
}

#endif
