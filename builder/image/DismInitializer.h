#pragma once

#include <QString>

// Initialises the DISM API for one build and shuts it down at the end; a failure is
// only logged, the calls after it fail on their own.
class DismInitializer {
public:
    // An empty path leaves DISM's log at its default place.
    explicit DismInitializer(const QString& logFilePath);
    ~DismInitializer();

    DismInitializer(const DismInitializer&) = delete;
    DismInitializer& operator=(const DismInitializer&) = delete;

    bool initialized() const { return m_initialized; }

private:
    bool m_initialized = false;
};
