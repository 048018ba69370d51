// A library the image already has: never parsed, so its missing import is never reported.
#include "fixture.h"

FIXTURE_IMPORT(nowhere_fn)

FIXTURE_ENTRY(nowhere_fn())
