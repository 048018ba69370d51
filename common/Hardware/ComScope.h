#pragma once

// Scope-bound owners of COM resources, so that every path out of a reader, an
// exception included, releases what it took.
#include "winapi/com/OleAuto.h"

#include <QString>

#include <stdexcept>
#include <string>
#include <utility>

namespace Common::Hardware {

// Raised where building a BSTR runs out of memory.
class ComError : public std::runtime_error {
public:
    explicit ComError(HRESULT hr)
        : std::runtime_error("COM error " + std::to_string(hr))
        , result(hr)
    {
    }
    HRESULT result;
};

// Owns one reference to an interface; Release at the end of the scope.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { Reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept
        : m_pointer(std::exchange(other.m_pointer, nullptr))
    {
    }
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_pointer = std::exchange(other.m_pointer, nullptr);
        }
        return *this;
    }

    void Reset()
    {
        if (m_pointer)
            std::exchange(m_pointer, nullptr)->Release();
    }
    // For out parameters: releases what is held first.
    T** Out()
    {
        Reset();
        return &m_pointer;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    T* Get() const { return m_pointer; }
    T* operator->() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }

private:
    T* m_pointer = nullptr;
};

// A BSTR made from ASCII or UTF-8 text; SysFreeString at the end of the scope.
class Bstr {
public:
    explicit Bstr(const QString& text)
    {
        const std::wstring wide = text.toStdWString();
        m_text = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        if (!m_text)
            throw ComError(E_OUTOFMEMORY);
    }
    explicit Bstr(const char* text)
        : Bstr(QString::fromLocal8Bit(text))
    {
    }
    ~Bstr() { SysFreeString(m_text); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    BSTR Get() const { return m_text; }

private:
    BSTR m_text = nullptr;
};

// A VARIANT cleared at the end of the scope.
class Variant {
public:
    Variant() { VariantInit(&m_value); }
    ~Variant() { VariantClear(&m_value); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;

    VARIANT* Out()
    {
        VariantClear(&m_value);
        return &m_value;
    }
    VARIANT& Value() { return m_value; }
    const VARIANT& Value() const { return m_value; }

private:
    VARIANT m_value;
};

// Access to a safe array's elements, released at the end of the scope.
class SafeArrayLock {
public:
    explicit SafeArrayLock(SAFEARRAY* array)
        : m_array(array)
    {
        if (m_array && FAILED(SafeArrayAccessData(m_array, &m_data)))
            m_array = nullptr;
    }
    ~SafeArrayLock()
    {
        if (m_array)
            SafeArrayUnaccessData(m_array);
    }
    SafeArrayLock(const SafeArrayLock&) = delete;
    SafeArrayLock& operator=(const SafeArrayLock&) = delete;

    void* Data() const { return m_array ? m_data : nullptr; }

private:
    SAFEARRAY* m_array = nullptr;
    void* m_data = nullptr;
};

} // namespace Common::Hardware
