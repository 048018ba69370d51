// A program staged into the image: required imports of every kind the scanner judges, and
// two delay-loaded libraries.
#include "fixture.h"

FIXTURE_IMPORT(alpha_upper_fn)
FIXTURE_IMPORT(driver_fn)
FIXTURE_IMPORT(imaged_fn)
FIXTURE_IMPORT(synch_fn)
FIXTURE_IMPORT(fixture_set_fn)
FIXTURE_IMPORT(missing_fn)
FIXTURE_IMPORT(later_fn)
FIXTURE_IMPORT(delta_fn)
FIXTURE_DELAY_HELPER

int start(void)
{
    return alpha_upper_fn() + driver_fn() + imaged_fn() + synch_fn() + fixture_set_fn() + missing_fn() + later_fn()
        + delta_fn();
}
