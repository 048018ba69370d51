#pragma once

namespace Workflows {

// The longest workflow name a collect or sub-workflow item accepts.
inline constexpr int maxWorkflowNameLength = 255;

} // namespace Workflows
