#pragma once

#include "datastructs/ErrorCode.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

// A thread of one sector pass beside its own: the worker that fills the blocks ahead,
// or a lane that carries the transfers of blocks ahead. Jobs run one at a time in the
// order given, and their results are collected in that order; the pass collects a job
// before it uses the job's block again. Once a job of the worker fails (a result other
// than Success, or a throw) the pass ends at it, so the jobs after it are not run: a
// fill beyond the serial order's last one must not advance the pattern. A lane runs
// every job, failed or not: each transfer's result is its own chunk's.
// Each pass has its own, so drives erased at once share nothing here.
class PassWorker {
public:
    using ErrorCode = Common::DataStructs::ErrorCode;

    explicit PassWorker(bool stopAtFailure = true);
    // Drops the jobs not yet started and waits for the one running.
    ~PassWorker();

    PassWorker(const PassWorker&) = delete;
    PassWorker& operator=(const PassWorker&) = delete;

    // Queues the job behind the others.
    void Run(std::function<ErrorCode()> job);
    // The oldest uncollected job's result, once it has ended; Success when there is
    // none. A job that threw throws here.
    ErrorCode Wait();
    // Jobs given and not yet collected.
    std::size_t Outstanding() const { return m_outstanding; }

private:
    struct Done {
        ErrorCode result = ErrorCode::Success;
        std::exception_ptr failure;
    };

    void Loop();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<ErrorCode()>> m_jobs;
    std::deque<Done> m_done;
    const bool m_stopAtFailure;
    bool m_stop = false;
    bool m_failed = false;
    // Jobs may be given from another thread than the one collecting them (a worker
    // handing a filled block to a lane), each collected after it was given.
    std::atomic<std::size_t> m_outstanding { 0 };
    std::thread m_thread;
};
