#pragma once

#include "Workflow/ClonableItem.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

class CorvaneManagementConsole;

namespace Workflows {

// Asks the management portal whether this computer is still enrolled for automatic
// device set-up, polling while the portal validates, for one hour at most. The answer's
// name goes into a workflow variable; the item succeeds only for NOT_ENROLLED.
class AutoPilotCheck : public ClonableItem<AutoPilotCheck> {
    Q_OBJECT
public:
    static constexpr std::int64_t LimitSeconds = 3600;
    static constexpr std::int64_t DefaultWaitSeconds = 300;
    static constexpr std::int64_t RevalidateAfterSeconds = 4 * 3600;

    // The one clock of the check: the hour's limit, the waits and the answer's age.
    struct Clock {
        virtual ~Clock() = default;
        // Seconds since the epoch.
        virtual std::int64_t Now() = 0;
        // Lets the seconds pass (the thread's events are processed meanwhile).
        virtual void Wait(std::int64_t seconds) = 0;
    };
    // Tests put a clock of their own in place, and a client whose time-outs they set;
    // null gives back the real ones.
    static void SetClock(Clock* clock);
    static void SetClientSetup(std::function<void(CorvaneManagementConsole&)> setup);

    AutoPilotCheck(const rapidjson::Value& item, MainWorkflow* owner);
    explicit AutoPilotCheck(MainWorkflow* owner);

    bool Run() override;

private:
    std::string enrollmentReturnCode;
};

} // namespace Workflows
