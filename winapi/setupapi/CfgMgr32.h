#pragma once

// The configuration manager's device-tree calls.
#ifdef _WIN32
#include <windows.h>
#include <cfgmgr32.h>
#else

#include "winapi/base/Types.h"

using DEVINST = DWORD;
using PDEVINST = DEVINST*;
using CONFIGRET = DWORD;

constexpr CONFIGRET CR_SUCCESS = 0x00000000;
constexpr CONFIGRET CR_INVALID_POINTER = 0x00000003;
constexpr CONFIGRET CR_INVALID_FLAG = 0x00000004;
constexpr CONFIGRET CR_INVALID_DEVNODE = 0x00000005;
constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0x0000000D;
constexpr CONFIGRET CR_BUFFER_SMALL = 0x0000001A;

constexpr ULONG MAX_DEVICE_ID_LEN = 200;

CONFIGRET CM_Get_Parent(PDEVINST parent, DEVINST device, ULONG flags);
CONFIGRET CM_Get_Device_IDA(DEVINST device, LPSTR buffer, ULONG bufferLength, ULONG flags);
CONFIGRET CM_Get_Device_ID_Size(PULONG length, DEVINST device, ULONG flags);

#endif
