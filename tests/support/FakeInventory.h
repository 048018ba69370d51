#pragma once

#include "common/Hardware/HardwareInfo.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

// An inventory with a fixed computer record whose gathering the test can hold back;
// the disk list is the real store's.
class FakeInventory : public Common::Hardware::HardwareInfo {
public:
    FakeInventory();

    // Refresh waits until Release (or the deadline) when held.
    void Hold();
    void Release();

    void Refresh() override;
    int RefreshCount() const { return refreshes_; }

private:
    std::mutex holdLock_;
    std::condition_variable released_;
    bool held_ = false;
    std::atomic<int> refreshes_ { 0 };
};
