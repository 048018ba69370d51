#pragma once

// What every PE fixture shares. None of them is ever run: they exist for their import tables.
#define FIXTURE_IMPORT(function) __declspec(dllimport) int function(void);

// lld-link's delay-load thunks call this; a fixture brings its own in place of a run-time's.
#define FIXTURE_DELAY_HELPER                                                                                           \
    void* __stdcall __delayLoadHelper2(const void* descriptor, void** slot)                                            \
    {                                                                                                                  \
        (void)descriptor;                                                                                              \
        (void)slot;                                                                                                    \
        return 0;                                                                                                      \
    }

#define FIXTURE_ENTRY(body)                                                                                            \
    int __stdcall DllMain(void* instance, unsigned int reason, void* reserved)                                         \
    {                                                                                                                  \
        (void)instance;                                                                                                \
        (void)reason;                                                                                                  \
        (void)reserved;                                                                                                \
        return body;                                                                                                   \
    }
