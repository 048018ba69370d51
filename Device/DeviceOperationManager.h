#pragma once

#include "Device/OperationThread.h"
#include "Device/IDeviceOperation.h"

#include "datastructs/WipeProgress.h"

#include <QLoggingCategory>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcDeviceOperations)

// Runs every long device operation on a thread of its own, one per key (a device
// identifier, or a key the caller chooses), forwards cancellation, hands out their
// progress for the once-a-second poll, and joins and drops them when asked. The map's
// mutex is never held while an operation runs or a worker is joined.
class DeviceOperationManager {
public:
    DeviceOperationManager() = default;
    // Waits for every worker; cancels nothing (the owner cancels first when it wants).
    ~DeviceOperationManager();

    DeviceOperationManager(const DeviceOperationManager&) = delete;
    DeviceOperationManager& operator=(const DeviceOperationManager&) = delete;

    // False, with the operation dropped unrun, when the key is taken (or there is no
    // operation). A thread that
    // cannot be started throws std::system_error and leaves the key free.
    bool AddOperation(const std::string& key, std::unique_ptr<IDeviceOperation> operation, bool start);
    // False when the key is unknown or its worker has finished.
    bool Cancel(const std::string& key, CancelSource source);
    void CancelAll(CancelSource source);
    // Takes the entry out, cancels it (the device went away) when it still runs, and
    // returns once its worker has ended.
    void RemoveOperation(const std::string& key);
    // Finished operations count until they are removed.
    bool HasOperation(const std::string& key) const;
    std::vector<std::string> GetActiveDeviceIds() const;
    // One snapshot per key, in key order; finished workers read as terminal.
    std::vector<Common::DataStructs::WipeProgress> GetAllProgress() const;
    void GetByteDistributionStats(const std::string& key, IDeviceOperation::ByteDistribution& counters) const;

private:
    using Thread = OperationThread<IDeviceOperation>;

    // Guards the map only; workers never take it.
    mutable std::mutex m_operationsMutex;
    std::map<std::string, std::unique_ptr<Thread>> m_operations;
};
