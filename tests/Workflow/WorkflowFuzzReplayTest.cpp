/*
 * Runs the workflow_parser corpus through its fuzz target as a test.
 */
#include "fuzz/CorpusReplay.h"
#include "fuzz/WorkflowParserTarget.h"

TEST(WorkflowFuzzReplay, EveryCorpusInputRunsThrough)
{
    ReplayCorpus(QStringLiteral("workflow_parser"), FuzzWorkflowParser);
}
