#pragma once

#include "Workflow/MainWorkflow.h"

#include <cstddef>
#include <cstdint>
#include <string>

// One fuzzer input: a workflow file. It is built into a root workflow; a workflow that
// parsed is copied as for a drive, and both are emptied again by a second build.
inline int FuzzWorkflowParser(const std::uint8_t* data, std::size_t size)
{
    Workflows::MainWorkflow workflow(nullptr);
    workflow.BuildFromText(std::string(reinterpret_cast<const char*>(data), size), QStringLiteral("fuzz"));
    if (workflow.IsParsed()) {
        auto copy = workflow.Clone(nullptr);
        workflow.BuildFromText("{}", QStringLiteral("again"));
    }
    return 0;
}
