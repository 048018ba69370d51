#pragma once

#include <string>
#include <vector>

class Options;

// The workflow the eraser runs unattended without a workflow file: a start item, one
// item per step word, and a Finalize item that every failing step jumps to.
namespace Workflows::GeneratedWorkflow {

// The document as compact JSON text. Step words compare with letter case; an unknown
// word gives an "Unsupported" item.
std::string Write(const std::vector<std::string>& steps, const Options& options);

} // namespace Workflows::GeneratedWorkflow
