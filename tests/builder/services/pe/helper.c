// A library staged beside the program: it requires what the program already judged.
#include "fixture.h"

FIXTURE_IMPORT(missing_fn)
FIXTURE_IMPORT(later_fn)

FIXTURE_ENTRY(missing_fn() + later_fn())
