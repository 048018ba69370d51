#pragma once

#ifndef _WIN32

#include "winapi/base/Types.h"

namespace winapi {

// One kernel object behind a HANDLE. Each area (files, timers, tokens, ...) derives
// its own kind and registers instances with the HandleTable.
class HandleObject {
public:
    virtual ~HandleObject() = default;

    // Called once when the last handle to the object is closed; FALSE (with the last
    // error set) when the close itself fails, as flushing a file can.
    virtual BOOL Close() { return TRUE; }
};

} // namespace winapi

#endif
