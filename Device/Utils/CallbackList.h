#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

// Functions called in connection order with their own copy of the argument. The lock is
// held during the calls, so a callback must not connect to the list that calls it.
template <class Argument>
class CallbackList {
public:
    using Function = std::function<void(Argument)>;

    explicit CallbackList(bool threadSafe = true)
        : m_threadSafe(threadSafe)
    {
    }

    // Connection numbers start at 1.
    int Connect(Function function)
    {
        std::unique_lock<std::mutex> guard(m_callbacksLock, std::defer_lock);
        if (m_threadSafe)
            guard.lock();
        m_callbacks.emplace_back(++m_lastConnection, std::move(function));
        return m_lastConnection;
    }

    void Invoke(const Argument& argument)
    {
        std::unique_lock<std::mutex> guard(m_callbacksLock, std::defer_lock);
        if (m_threadSafe)
            guard.lock();
        for (auto& [connection, function] : m_callbacks)
            function(argument);
    }

private:
    int m_lastConnection = 0;
    std::mutex m_callbacksLock;
    bool m_threadSafe;
    std::vector<std::pair<int, Function>> m_callbacks;
};
