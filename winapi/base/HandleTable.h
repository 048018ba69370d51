#pragma once

#ifdef _WIN32
#include <windows.h>
#else

#include "winapi/base/HandleObject.h"
#include "winapi/base/Types.h"

#include <memory>

namespace winapi {

// The process's handle table: maps HANDLE values to the objects that areas register,
// so CloseHandle and the typed lookups work for every kind of object.
class HandleTable {
public:
    // Gives the object a fresh handle value; never null or INVALID_HANDLE_VALUE.
    static HANDLE Add(std::shared_ptr<HandleObject> object);

    // The object behind a handle, or null for an unknown or closed handle.
    static std::shared_ptr<HandleObject> Lookup(HANDLE handle);

    template <class T>
    static std::shared_ptr<T> Get(HANDLE handle)
    {
        return std::dynamic_pointer_cast<T>(Lookup(handle));
    }

    // Drops the handle and gives the object it held, or null when it was unknown.
    static std::shared_ptr<HandleObject> Remove(HANDLE handle);

    static bool IsPseudoHandle(HANDLE handle);
};

} // namespace winapi

#endif
