#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include "winapi/base/LibraryLoader.h"
#endif

namespace tov::imaging {

// One run-time library. Always owned by a shared pointer: every function taken from it
// holds the loader, so the library stays loaded while the loader or any of them lives.
class DllLoader : public std::enable_shared_from_this<DllLoader> {
public:
    // Loads name by the system's search order; std::runtime_error "Failed to load DLL: "
    // + name when it cannot.
    explicit DllLoader(const std::string& name);
    ~DllLoader();

    DllLoader(const DllLoader&) = delete;
    DllLoader& operator=(const DllLoader&) = delete;

    // The named entry point as a function of signature R(Args...); std::runtime_error
    // "Failed to get function: " + name when the library has none, std::bad_weak_ptr when
    // this loader is not owned by a shared pointer.
    template <class Signature>
    std::function<Signature> get(const std::string& name)
    {
        return Bind<Signature>(shared_from_this(), Resolve(name));
    }

private:
    template <class Signature>
    struct Binder;

    template <class R, class... Args>
    struct Binder<R(Args...)> {
        static std::function<R(Args...)> Make(std::shared_ptr<DllLoader> owner, FARPROC entry)
        {
            // Through the generic function type, which any function pointer converts to cleanly.
            auto* function = reinterpret_cast<R (*)(Args...)>(reinterpret_cast<void (*)()>(entry));
            return [owner = std::move(owner), function](Args... arguments) -> R {
                return function(std::forward<Args>(arguments)...);
            };
        }
    };

    template <class Signature>
    static std::function<Signature> Bind(std::shared_ptr<DllLoader> owner, FARPROC entry)
    {
        return Binder<Signature>::Make(std::move(owner), entry);
    }

    FARPROC Resolve(const std::string& name) const;

    HMODULE m_module = nullptr;
};

} // namespace tov::imaging
