#include "eraser/FrontEnds.h"

#include "eraser/FrontEndRegistry.h"

void RegisterFrontEnds(FrontEndRegistry&) {}
