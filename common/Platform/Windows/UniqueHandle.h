#pragma once

#include "winapi/base/HandleApi.h"
#include "winapi/base/Types.h"

#include <utility>

namespace Common::Platform {

// Owns one Windows handle and closes it once, when dropped or reset. Null and
// INVALID_HANDLE_VALUE, the two "no handle" values Windows calls return, own nothing.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle)
        : m_handle(handle)
    {
    }
    ~UniqueHandle() { Reset(); }

    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept
        : m_handle(other.Release())
    {
    }
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }

    HANDLE Get() const { return m_handle; }
    bool IsValid() const { return Owns(m_handle); }
    explicit operator bool() const { return IsValid(); }

    // Gives the handle up without closing it.
    HANDLE Release() { return std::exchange(m_handle, INVALID_HANDLE_VALUE); }
    // Closes the handle held, if any, and takes `handle`.
    void Reset(HANDLE handle = INVALID_HANDLE_VALUE)
    {
        const HANDLE previous = std::exchange(m_handle, handle);
        if (Owns(previous)) {
            ::CloseHandle(previous);
        }
    }

private:
    static bool Owns(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

} // namespace Common::Platform
