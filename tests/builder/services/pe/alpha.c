// A library of the build machine that imports another one, and one the image has.
#include "fixture.h"

FIXTURE_IMPORT(beta_fn)
FIXTURE_IMPORT(imaged_fn)

FIXTURE_ENTRY(beta_fn() + imaged_fn())
