#pragma once

#ifndef _WIN32

#include "winapi/base/HandleObject.h"

namespace winapi {

// A kernel object that WaitForSingleObject can wait on.
class Waitable : public HandleObject {
public:
    // WAIT_OBJECT_0 when signalled within the time, WAIT_TIMEOUT otherwise.
    virtual DWORD Wait(DWORD milliseconds) = 0;
};

} // namespace winapi

#endif
