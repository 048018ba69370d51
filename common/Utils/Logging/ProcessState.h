#pragma once

#include <new>
#include <utility>

namespace Common::Utils {

// Holds a process-wide value that is never destroyed. The logging state must outlive
// every static destructor, since any of them may still log.
template <typename T>
class ProcessState {
public:
    template <typename... Args>
    explicit ProcessState(Args&&... args)
    {
        ::new (static_cast<void*>(storage)) T(std::forward<Args>(args)...);
    }
    ProcessState(const ProcessState&) = delete;
    ProcessState& operator=(const ProcessState&) = delete;

    T& Get() { return *std::launder(reinterpret_cast<T*>(storage)); }

private:
    alignas(T) unsigned char storage[sizeof(T)];
};

} // namespace Common::Utils
