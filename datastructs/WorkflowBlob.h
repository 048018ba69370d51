#pragma once

#include "datastructs/Json.h"
#include "datastructs/KeyValueEntry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Common::DataStructs {

class Workflow;

// The record of one workflow item that ran.
class WorkflowBlob {
public:
    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    std::int32_t ItemId = 0;
    std::string Type;
    // "running" while the item runs, then its outcome.
    std::string Result;
    std::vector<KeyValueEntry> Parameters;
    std::shared_ptr<Workflow> SubWorkflow;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
