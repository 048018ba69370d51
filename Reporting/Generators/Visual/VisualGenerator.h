#pragma once

#include "Reporting/Generators/FileGenerator.h"
#include "Reporting/Generators/Visual/VisualReportOptions.h"

namespace Reporting::Generators {

// The printable report: a document written to a temporary file that the destinations copy.
class VisualGenerator : public FileGenerator {
public:
    explicit VisualGenerator(const Visual::VisualReportOptions& options = {});

    // filePath names the written document; empty when none was written (no operation, an
    // unsupported format or a failed write).
    FileInfo Create(const Common::DataStructs::Report& report) override;

    Visual::VisualReportOptions options;
};

} // namespace Reporting::Generators
