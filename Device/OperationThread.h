#pragma once

#include "Device/IDeviceOperation.h"

#include "datastructs/ProgressStates.h"
#include "datastructs/WipeProgress.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

// The worker thread of one device operation and the operation it runs. The device
// operation manager makes one holder per operation, starts it once and joins it before
// dropping it; it reads the two flags from the Controller's thread. Operation is the
// device-operation interface, IDeviceOperation (anything with Run() for the bare worker).
template <class Operation>
class OperationThread {
public:
    explicit OperationThread(std::unique_ptr<Operation> operation)
        : m_operation(std::move(operation))
    {
    }

    ~OperationThread()
    {
        if (m_thread.joinable()) {
            // A holder dropped by its own worker cannot wait for itself.
            if (m_thread.get_id() == std::this_thread::get_id()) {
                m_thread.detach();
            } else {
                m_thread.join();
            }
        }
    }

    OperationThread(const OperationThread&) = delete;
    OperationThread& operator=(const OperationThread&) = delete;

    // Runs the operation on a new thread; false when the holder was started before or
    // holds no operation.
    bool Start()
    {
        if (m_thread.joinable() || m_launched || !m_operation) {
            return false;
        }
        m_launched = true;
        m_started = false;
        m_finished = false;
        std::lock_guard launch(m_launchMutex);
        m_thread = std::thread([this] {
            ThreadBody();
        });
        return true;
    }

    // Returns what the operation returns: whether it was cancelled before.
    bool Cancel(CancelSource source) { return m_operation->Cancel(source); }

    // The operation's snapshot; once its worker has returned, a state that is not terminal
    // reads Done, so an operation that never published its end is still seen to end.
    Common::DataStructs::WipeProgress GetProgress()
    {
        // Read before the snapshot: a worker that returns while the snapshot is taken may
        // not have published its end in it yet, and must not be cut short to Done.
        const bool finished = m_finished;
        Common::DataStructs::WipeProgress progress = m_operation->GetProgress();
        if (finished && !progress.IsFinished()) {
            progress.State = ProgressStates::Done;
        }
        return progress;
    }

    void GetByteDistributionStats(IDeviceOperation::ByteDistribution& counters)
    {
        m_operation->GetByteDistributionStats(counters);
    }

    // Waits for the worker when there is one. False, without waiting, when called from
    // the worker itself, which would wait for itself forever.
    bool Join()
    {
        if (!m_thread.joinable()) {
            return true;
        }
        if (m_thread.get_id() == std::this_thread::get_id()) {
            return false;
        }
        m_thread.join();
        m_thread = std::thread();
        return true;
    }

    bool IsStarted() const { return m_started; }
    bool IsFinished() const { return m_finished; }
    Operation* GetOperation() const { return m_operation.get(); }

private:
    void ThreadBody()
    {
        {
            // Start's assignment of m_thread is done before the operation runs, so a Join
            // from inside the operation sees its own worker.
            std::lock_guard launched(m_launchMutex);
        }
        m_started = true;
        m_operation->Run();
        m_finished = true;
    }

    // Held by Start while it stores the worker; the worker waits for it before running.
    std::mutex m_launchMutex;
    std::thread m_thread;
    std::atomic<bool> m_started { false };
    std::atomic<bool> m_finished { false };
    bool m_launched = false;
    std::unique_ptr<Operation> m_operation;
};
