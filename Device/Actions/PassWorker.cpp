#include "Device/Actions/PassWorker.h"

#include <utility>

PassWorker::PassWorker(bool stopAtFailure)
    : m_stopAtFailure(stopAtFailure)
{
}

PassWorker::~PassWorker()
{
    if (!m_thread.joinable()) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_jobs.clear();
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void PassWorker::Run(std::function<ErrorCode()> job)
{
    if (!m_thread.joinable()) {
        // Started with the first job, so a pass that never overlaps costs no thread.
        m_thread = std::thread([this] {
            Loop();
        });
    }
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    ++m_outstanding;
    m_changed.notify_all();
}

PassWorker::ErrorCode PassWorker::Wait()
{
    if (m_outstanding == 0) {
        return ErrorCode::Success;
    }
    Done done;
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] {
            return !m_done.empty();
        });
        done = std::move(m_done.front());
        m_done.pop_front();
    }
    --m_outstanding;
    if (done.failure) {
        // Thrown where the job would have thrown in the serial order.
        std::rethrow_exception(done.failure);
    }
    return done.result;
}

void PassWorker::Loop()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [this] {
            return m_stop || !m_jobs.empty();
        });
        if (m_stop) {
            return;
        }
        std::function<ErrorCode()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        Done done;
        if (!m_failed) {
            try {
                done.result = job();
            } catch (...) {
                done.failure = std::current_exception();
            }
        }
        lock.lock();
        m_failed = m_stopAtFailure && (m_failed || done.result != ErrorCode::Success || done.failure);
        m_done.push_back(std::move(done));
        m_changed.notify_all();
    }
}
