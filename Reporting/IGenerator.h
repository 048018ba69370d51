#pragma once

#include "Reporting/FileInfo.h"
#include "datastructs/Report.h"

namespace Reporting {

// Makes one report file from a finished report; never writes to a destination.
class IGenerator {
public:
    virtual ~IGenerator() = default;
    virtual FileInfo Create(const Common::DataStructs::Report& report) = 0;
};

} // namespace Reporting
