// Stands in for a system library the Bluetooth stack imports for its policy values. No export reads its
// arguments or writes through them, so any argument list a caller passes is harmless.
#include "stubs/ostrelvane/ostrelvane.h"

#include "stubs/common/LocalServiceHost.h"

int DllMain(void* instance, unsigned int reason, void* reserved)
{
    (void)instance;
    (void)reason;
    (void)reserved;
    return 1;
}

void OstrelvaneFreeStringValue(void) {}

int OstrelvanePolicyAnswer(void)
{
    return isLocalServiceHost() ? OSTRELVANE_POLICY_NOT_FOUND : OSTRELVANE_POLICY_DEFAULT;
}
