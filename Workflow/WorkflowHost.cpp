#include "Workflow/WorkflowHost.h"
