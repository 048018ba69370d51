// A library importing nothing.
#include "fixture.h"

FIXTURE_ENTRY(1)
