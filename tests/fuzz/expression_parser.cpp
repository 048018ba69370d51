// libFuzzer entry of the expression parser target; the corpus in
// corpus/expression_parser/ is replayed by tests/Workflow/Utils/ExpressionFuzzReplayTest.
#include "fuzz/ExpressionParserTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzExpressionParser(data, size);
}
