#pragma once

#include <dlfcn.h>

// Mesa's software driver is unloaded when the last GL context goes, and the leak check at
// exit then finds what the driver keeps in its own globals but cannot tell whose it is.
// Kept loaded, the driver's memory stays reachable, while our own leaks still fail the run.
inline void pinMesaDriver()
{
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
}
