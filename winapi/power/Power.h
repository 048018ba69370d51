#pragma once

// Power management: execution state, power capabilities and schemes, suspend,
// restart and power-off. On a simulated machine each action is recorded in
// events.log and kept in state/power.json; it reaches this computer only when the
// machine description allows "power".
#ifdef _WIN32
#include <windows.h>
#include <powrprof.h>
#else

#include "winapi/base/Errors.h"
#include "winapi/base/MemoryApi.h"
#include "winapi/base/NtStatus.h"
#include "winapi/base/Types.h"
#include "winapi/registry/Registry.h"

using EXECUTION_STATE = DWORD;
constexpr EXECUTION_STATE ES_SYSTEM_REQUIRED = 0x00000001;
constexpr EXECUTION_STATE ES_DISPLAY_REQUIRED = 0x00000002;
constexpr EXECUTION_STATE ES_USER_PRESENT = 0x00000004;
constexpr EXECUTION_STATE ES_AWAYMODE_REQUIRED = 0x00000040;
constexpr EXECUTION_STATE ES_CONTINUOUS = 0x80000000;

// The calling thread's execution state; gives the previous one.
EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags);

enum POWER_INFORMATION_LEVEL {
    SystemPowerPolicyAc = 0,
    SystemPowerPolicyDc = 1,
    VerifySystemPolicyAc = 2,
    VerifySystemPolicyDc = 3,
    SystemPowerCapabilities = 4,
};

enum SYSTEM_POWER_STATE {
    PowerSystemUnspecified = 0,
    PowerSystemWorking = 1,
    PowerSystemSleeping1 = 2,
    PowerSystemSleeping2 = 3,
    PowerSystemSleeping3 = 4,
    PowerSystemHibernate = 5,
    PowerSystemShutdown = 6,
    PowerSystemMaximum = 7,
};

struct BATTERY_REPORTING_SCALE {
    DWORD Granularity;
    DWORD Capacity;
};

struct SYSTEM_POWER_CAPABILITIES {
    BOOLEAN PowerButtonPresent;
    BOOLEAN SleepButtonPresent;
    BOOLEAN LidPresent;
    BOOLEAN SystemS1;
    BOOLEAN SystemS2;
    BOOLEAN SystemS3;
    BOOLEAN SystemS4;
    BOOLEAN SystemS5;
    BOOLEAN HiberFilePresent;
    BOOLEAN FullWake;
    BOOLEAN VideoDimPresent;
    BOOLEAN ApmPresent;
    BOOLEAN UpsPresent;
    BOOLEAN ThermalControl;
    BOOLEAN ProcessorThrottle;
    BYTE ProcessorMinThrottle;
    BYTE ProcessorMaxThrottle;
    BOOLEAN FastSystemS4;
    BOOLEAN Hiberboot;
    BOOLEAN WakeAlarmPresent;
    BOOLEAN AoAc;
    BOOLEAN DiskSpinDown;
    BYTE HiberFileType;
    BOOLEAN AoAcConnectivitySupported;
    BYTE spare3[6];
    BOOLEAN SystemBatteriesPresent;
    BOOLEAN BatteriesAreShortTerm;
    BATTERY_REPORTING_SCALE BatteryScale[3];
    SYSTEM_POWER_STATE AcOnLineWake;
    SYSTEM_POWER_STATE SoftLidWake;
    SYSTEM_POWER_STATE RtcWake;
    SYSTEM_POWER_STATE MinDeviceWakeState;
    SYSTEM_POWER_STATE DefaultLowLatencyWake;
};

NTSTATUS CallNtPowerInformation(POWER_INFORMATION_LEVEL level, PVOID input, ULONG inputLength, PVOID output,
                                ULONG outputLength);

// {238C9FA8-0AAD-41ED-83F4-97BE242C8F20}
inline constexpr GUID GUID_SLEEP_SUBGROUP {
    0x238C9FA8, 0x0AAD, 0x41ED, { 0x83, 0xF4, 0x97, 0xBE, 0x24, 0x2C, 0x8F, 0x20 }
};
// {BD3B718A-0680-4D9D-8AB2-E1D2B4AC806D}
inline constexpr GUID GUID_ALLOW_RTC_WAKE {
    0xBD3B718A, 0x0680, 0x4D9D, { 0x8A, 0xB2, 0xE1, 0xD2, 0xB4, 0xAC, 0x80, 0x6D }
};
// {381B4222-F694-41F0-9685-FF5BB260DF2E}, the balanced scheme every machine starts with.
inline constexpr GUID GUID_TYPICAL_POWER_SAVINGS {
    0x381B4222, 0xF694, 0x41F0, { 0x96, 0x85, 0xFF, 0x5B, 0xB2, 0x60, 0xDF, 0x2E }
};

// The active scheme, in memory the caller frees with LocalFree.
DWORD PowerGetActiveScheme(HKEY userRootPowerKey, GUID** activePolicyGuid);
DWORD PowerWriteACValueIndex(HKEY rootPowerKey, const GUID* schemeGuid, const GUID* subGroupOfPowerSettingsGuid,
                             const GUID* powerSettingGuid, DWORD acValueIndex);
DWORD PowerReadACValueIndex(HKEY rootPowerKey, const GUID* schemeGuid, const GUID* subGroupOfPowerSettingsGuid,
                            const GUID* powerSettingGuid, LPDWORD acValueIndex);

// Returns after the machine has woken again. Needs SeShutdownPrivilege enabled.
BOOLEAN SetSuspendState(BOOLEAN hibernate, BOOLEAN force, BOOLEAN wakeupEventsDisabled);

constexpr DWORD SHTDN_REASON_FLAG_PLANNED = 0x80000000;
constexpr DWORD SHTDN_REASON_MAJOR_APPLICATION = 0x00040000;
constexpr DWORD SHTDN_REASON_MINOR_MAINTENANCE = 0x00000001;

// Needs SeShutdownPrivilege enabled.
BOOL InitiateSystemShutdownExW(LPWSTR machineName, LPWSTR message, DWORD timeout, BOOL forceAppsClosed,
                               BOOL rebootAfterShutdown, DWORD reason);

#endif
