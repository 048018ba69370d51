#include "Device/Actions/PassWorker.h"

#include <utility>

PassWorker::PassWorker() = default;

PassWorker::~PassWorker()
{
    if (!m_thread.joinable()) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void PassWorker::Run(std::function<ErrorCode()> job)
{
    Wait();
    if (!m_thread.joinable()) {
        // Started with the first job, so a pass that never overlaps costs no thread.
        m_thread = std::thread([this] {
            Loop();
        });
    }
    {
        std::lock_guard lock(m_mutex);
        m_job = std::move(job);
        m_running = true;
    }
    m_busy = true;
    m_changed.notify_all();
}

PassWorker::ErrorCode PassWorker::Wait()
{
    if (!m_busy) {
        return ErrorCode::Success;
    }
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] {
        return !m_running;
    });
    m_busy = false;
    if (m_failure) {
        // Thrown where the job would have thrown in the serial order.
        std::rethrow_exception(std::exchange(m_failure, nullptr));
    }
    return m_result;
}

void PassWorker::Loop()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [this] {
            return m_stop || m_running;
        });
        if (m_running) {
            std::function<ErrorCode()> job = std::move(m_job);
            lock.unlock();
            ErrorCode result = ErrorCode::Success;
            std::exception_ptr failure;
            try {
                result = job();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            m_result = result;
            m_failure = failure;
            m_running = false;
            m_changed.notify_all();
        } else if (m_stop) {
            return;
        }
    }
}
