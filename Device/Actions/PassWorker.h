#pragma once

#include "datastructs/ErrorCode.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

// The second thread of one sector pass: it fills the next block, or checks the block
// before, while the pass's own thread does the drive's I/O. One job at a time; the
// pass waits for it before it uses the job's block or the pattern again. Each pass has
// its own, so drives erased at once share nothing here.
class PassWorker {
public:
    using ErrorCode = Common::DataStructs::ErrorCode;

    PassWorker();
    ~PassWorker();

    PassWorker(const PassWorker&) = delete;
    PassWorker& operator=(const PassWorker&) = delete;

    // Starts the job; a job still running is waited for first and its result dropped.
    void Run(std::function<ErrorCode()> job);
    // The running job's result once it has ended; Success when there is none. A job
    // that threw throws here.
    ErrorCode Wait();
    bool Busy() const { return m_busy; }

private:
    void Loop();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<ErrorCode()> m_job;
    ErrorCode m_result = ErrorCode::Success;
    std::exception_ptr m_failure;
    // Set by Run, cleared by Wait: touched by the pass's thread only.
    bool m_busy = false;
    bool m_running = false;
    bool m_stop = false;
    std::thread m_thread;
};
