// Stands in for a system library the Bluetooth stack imports for its telemetry: nothing is collected.
#include "stubs/dravikul/dravikul.h"

int DllMain(void* instance, unsigned int reason, void* reserved)
{
    (void)instance;
    (void)reason;
    (void)reserved;
    return 1;
}

void DravikulNothing(void) {}
