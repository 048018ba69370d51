#pragma once

// The two kernel functions the stubs call, declared in C for both builds: the DLLs import
// them from KERNEL32.dll, and the native test build of the same sources supplies them.
// Characters are UTF-16 code units and DWORD is 32 bits, as on Windows.
#ifdef _WIN32
#define STUB_KERNEL_IMPORT __declspec(dllimport)
#else
#define STUB_KERNEL_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned short StubChar;

STUB_KERNEL_IMPORT unsigned int GetModuleFileNameW(void* module, StubChar* fileName, unsigned int size);
STUB_KERNEL_IMPORT StubChar* GetCommandLineW(void);

#ifdef __cplusplus
}
#endif
