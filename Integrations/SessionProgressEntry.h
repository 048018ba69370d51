#pragma once

#include "datastructs/WipeProgress.h"

// The latest progress of one device in a console session, and whether the console gets
// its details (set and cleared by the session worker).
struct SessionProgressEntry {
    Common::DataStructs::WipeProgress Progress;
    bool Details = false;
};
