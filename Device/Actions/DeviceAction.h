#pragma once

#include "Device/Actions/ActionClock.h"
#include "Device/Actions/IAction.h"
#include "Device/Actions/ThroughputMeter.h"
#include "Device/IDevice.h"

#include <QLoggingCategory>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

Q_DECLARE_LOGGING_CATEGORY(lcDeviceActions)

// The base of every action that works on one drive: the drive, the action's details
// and a throughput meter. The progress poll reads the details from another thread
// while the action executes, so they change only under the details lock; the state,
// the sectors processed and the start time, which the poll reads most, are atomics.
class DeviceAction : public IAction {
public:
    explicit DeviceAction(device_ptr_t device);
    ~DeviceAction() override;

    DeviceAction(const DeviceAction&) = delete;
    DeviceAction& operator=(const DeviceAction&) = delete;

    Common::DataStructs::ActionState GetState() const override;
    Common::DataStructs::ActionDetails GetDetails() const override;
    Common::DataStructs::ActionState Accept(IActionVisitor& visitor) const override;
    bool GetProgress(double& percent, std::int32_t& secondsRemaining) const override;

    // The clock of every reading and wait of the action (the machine's by default).
    void SetClock(std::shared_ptr<ActionClock> clock);

protected:
    // Sets the final state and reason, stamps the end time and returns the state.
    Common::DataStructs::ActionState Finish(Common::DataStructs::ActionState state, const std::string& reason);
    // In Progress from now on.
    void Start();
    void SetState(Common::DataStructs::ActionState state);

    // Runs f on the details under the lock. ActionState, SectorsProcessed and StartTime
    // belong to the atomics below and are overwritten in every copy.
    template <class F>
    void UpdateDetails(F&& f)
    {
        std::lock_guard lock(m_detailsMutex);
        f(m_details);
    }

    // "[name]": the start of every log line about this action's drive.
    QString LogTag() const;
    // A failure text in the actions' translation context.
    static std::string Translated(const char* text);

    device_ptr_t m_device;
    std::shared_ptr<ActionClock> m_clock;
    ThroughputMeter m_meter;
    std::atomic<std::uint64_t> m_sectorsProcessed { 0 };
    std::atomic<std::int64_t> m_startTime { 0 };

private:
    std::atomic<Common::DataStructs::ActionState> m_state { Common::DataStructs::ActionState::Pending };
    mutable std::mutex m_detailsMutex;
    Common::DataStructs::ActionDetails m_details;
};
