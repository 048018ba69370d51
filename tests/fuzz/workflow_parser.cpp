// libFuzzer entry of the workflow file parser target; the corpus in
// corpus/workflow_parser/ is replayed by tests/Workflow/WorkflowFuzzReplayTest.
#include "fuzz/WorkflowParserTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzWorkflowParser(data, size);
}
