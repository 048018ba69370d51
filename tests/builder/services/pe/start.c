// A product's start item: it needs one library the build computer has.
#include "fixture.h"

FIXTURE_IMPORT(helper_fn)

int start(void)
{
    return helper_fn();
}
