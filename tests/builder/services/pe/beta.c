// A library of the build machine importing the one that imports it: the scan must end.
#include "fixture.h"

FIXTURE_IMPORT(alpha_upper_fn)

FIXTURE_ENTRY(alpha_upper_fn())
