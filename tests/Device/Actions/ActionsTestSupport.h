#pragma once

#include "Device/Buffers/IBuffer.h"

#include <functional>
#include <memory>

namespace ActionsTestSupport {

// A pattern the tests write, with the name their failures report.
struct KindCase {
    const char* name;
    std::function<std::shared_ptr<IBuffer>()> make;
};

} // namespace ActionsTestSupport
