// A driver staged beside the program: not queued for its suffix, only when imported.
#include "fixture.h"

FIXTURE_IMPORT(epsilon_fn)

FIXTURE_ENTRY(epsilon_fn())
