// A 32-bit library with an import and a delay-loaded import.
#include "fixture.h"

FIXTURE_IMPORT(alpha_upper_fn)
FIXTURE_IMPORT(later_fn)
FIXTURE_DELAY_HELPER

FIXTURE_ENTRY(alpha_upper_fn() + later_fn())
