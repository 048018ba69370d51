// Stands in for a system library the Bluetooth stack imports for its trace log: no log is
// ever opened. The handle is pointer-sized, so the whole 64-bit value is zero.
#include "stubs/quenbyra/quenbyra.h"

int DllMain(void* instance, unsigned int reason, void* reserved)
{
    (void)instance;
    (void)reason;
    (void)reserved;
    return 1;
}

void* QuenbyraNullHandle(void)
{
    return 0;
}

void QuenbyraNothing(void) {}
