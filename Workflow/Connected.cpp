/*
 * Succeeds at once on every run, without checking any connection.
 */
#include "Workflow/Connected.h"

namespace Workflows {

bool Connected::Run()
{
    SetStatus("success");
    return true;
}

} // namespace Workflows
