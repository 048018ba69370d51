#pragma once

#include "datastructs/Json.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Common::DataStructs {

class WorkflowBlob;

// One run of a workflow with one record per item that ran.
class Workflow {
public:
    // The report form leaves out StartTime, EndTime and ReportBlobsAtSystemLevel.
    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;

    std::int32_t Id = 0;
    std::string Name;
    std::string Version;
    std::string Result;
    std::string StartTime;
    std::string EndTime;
    std::vector<std::shared_ptr<WorkflowBlob>> Blobs;
    // The item records belong to the computer as a whole rather than to one drive.
    bool ReportBlobsAtSystemLevel = false;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
