#pragma once

#include "Reporting/Generators/FileGenerator.h"

namespace Reporting::Generators {

// The report's own JSON form as one file held in memory.
class JsonGenerator : public FileGenerator {
public:
    FileInfo Create(const Common::DataStructs::Report& report) override;
};

} // namespace Reporting::Generators
