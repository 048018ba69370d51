#pragma once

#ifndef _WIN32

#include "winapi/com/Com.h"

#include <atomic>
#include <initializer_list>

namespace winapi::com {

// The reference count and QueryInterface of the stand-in's own COM objects. Interface
// is the one interface the object implements besides IUnknown.
template <class Interface>
class ComObject : public Interface {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (!(riid == IID_IUnknown) && !(riid == InterfaceId()))
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<Interface*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual const IID& InterfaceId() const = 0;

private:
    std::atomic<ULONG> m_references { 1 };
};

} // namespace winapi::com

#endif
