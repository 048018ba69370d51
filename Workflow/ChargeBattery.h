#pragma once

#include "Workflow/WorkflowItem.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Workflows {

// The "Charge battery" item: waits until the batteries' average charge reaches a
// threshold, within a time limit. Not run per drive: a drive's copy gets an
// unsupported item in its place.
class ChargeBattery : public WorkflowItem {
    Q_OBJECT
public:
    // The monotonic clock and the pause between checks; tests replace both.
    struct Clock {
        std::function<std::int64_t()> elapsedMilliseconds;
        std::function<void()> pause;
    };
    // A clock that starts at 0 now; without a replacement the real monotonic one.
    static void SetClockFactory(std::function<Clock()> factory);

    ChargeBattery(const rapidjson::Value& item, MainWorkflow* owner);
    explicit ChargeBattery(MainWorkflow* owner);

    bool Run() override;
    std::shared_ptr<WorkflowItem> Clone(MainWorkflow* owner) override;

private:
    std::int32_t m_threshold = 0;
    std::int32_t m_timeout = 0;
};

} // namespace Workflows
