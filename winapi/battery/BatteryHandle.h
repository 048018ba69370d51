#pragma once

#ifndef _WIN32

#include "winapi/battery/BatterySource.h"
#include "winapi/storage/IoObject.h"

namespace winapi::battery {

// An open battery: answers the battery IOCTLs from the supply as it was when it was
// opened. Energies become mWh and voltages mV; a battery that only knows its charge
// reports mAh and says its capacities are relative.
class BatteryHandle : public IoObject {
public:
    BatteryHandle(BatterySource::Supply supply, ULONG tag);

    BOOL Control(DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength, DWORD* returned) override;

private:
    BOOL Information(int level, void* out, DWORD outLength, DWORD* returned) const;

    BatterySource::Supply m_supply;
    ULONG m_tag;
};

} // namespace winapi::battery

#endif
