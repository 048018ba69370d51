/*
 * Runs the expression_parser corpus through the parser's fuzz target as a test.
 */
#include "fuzz/CorpusReplay.h"
#include "fuzz/ExpressionParserTarget.h"

TEST(ExpressionFuzzReplay, EveryCorpusInputRunsThrough)
{
    ReplayCorpus(QStringLiteral("expression_parser"), FuzzExpressionParser);
}
