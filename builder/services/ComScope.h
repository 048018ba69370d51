#pragma once

// COM on the thread that made the scope, for the build thread's COM interfaces. The
// scope's end calls CoUninitialize only when its own initialisation counted.
class ComScope {
public:
    ComScope() = default;
    ComScope(ComScope&& other) noexcept;
    ComScope& operator=(ComScope&&) = delete;
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope();

    bool initialized = false;         // this scope's CoInitializeEx counted
    bool available = false;           // COM usable here, in this scope's apartment or another
    bool securityInitialized = false; // process-wide COM security is in place
};

// Joins the multithreaded apartment (or finds the thread in another one) and sets the
// process's COM security, which counts as done when it was set before.
ComScope initializeCom();
