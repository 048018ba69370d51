#pragma once

#include "Device/IDevice.h"
#include "Reporting/ReportingOperation.h"
#include "datastructs/Operation.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Workflows {

class MainWorkflow;
class WorkflowHost;

// The drives an erase or self-test step started and the results their operations
// ended with. The step's thread waits here while the back end's notifications, from
// other threads, fill the results; it wakes on each of them and looks at least every
// few seconds, so a drive that goes away or a back end that shuts down never leaves
// the step waiting.
class OperationWait {
public:
    explicit OperationWait(Common::DataStructs::OperationType type);
    // A wait of the same type that has started nothing: the copy of a step waits for
    // its own drives.
    OperationWait(const OperationWait& other);
    OperationWait& operator=(const OperationWait&) = delete;

    // Forgets the last run: no drives, no results.
    void Reset();
    void SetDevices(const std::vector<device_key_t>& ids);
    std::vector<device_key_t> GetDevices() const;
    bool IsWaitedFor(const device_key_t& id) const;

    // A finished operation of the watched type for one of the drives counts once.
    void OnOperationFinished(const Common::DataStructs::Operation& operation);
    // A drive that will never report: its result counts as a failure.
    void MarkFailed(const device_key_t& id);

    // Returns once every drive has a result. A drive that present() no longer finds
    // and every drive still open when shuttingDown() holds count as failures.
    void Wait(const std::function<bool(const device_key_t&)>& present, const std::function<bool()>& shuttingDown,
              std::chrono::milliseconds cap = std::chrono::seconds(3));

    // The part an erase and a self-test step share once their drives are chosen: the
    // drives disabled in the front ends and selected, the operation started, the wait,
    // the drives enabled again and the report merged, completed and handed back. False
    // when the back end refused the start (nothing to wait for then).
    using Start = std::function<Reporting::ReportingOperation(WorkflowHost& host)>;
    bool StartAndWait(MainWorkflow& owner, const std::vector<device_key_t>& ids, const Start& start);

    bool AllFinished() const;
    // The results in the order they came.
    std::vector<std::int32_t> GetResults() const;
    // At least one result, and every result a success.
    bool AllSucceeded() const;

private:
    bool AllFinishedLocked() const;

    const std::int32_t m_type;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<device_key_t> m_devices;
    std::map<device_key_t, std::int32_t> m_resultByDevice;
    std::vector<std::int32_t> m_results;
};

} // namespace Workflows
