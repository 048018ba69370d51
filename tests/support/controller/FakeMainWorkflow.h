#pragma once

#include "Workflow/MainWorkflow.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// A main workflow whose state and validity the test sets, recording the device events
// the Controller passes on.
class FakeMainWorkflow : public Workflows::MainWorkflow {
    Q_OBJECT

public:
    int GetState() const override { return state_; }
    void SetState(int state) override { state_ = state; }
    bool IsValid() const override { return valid_; }
    void SetValid(bool valid) { valid_ = valid; }

    void OnDeviceUpdated(device_ptr_t device) override;
    void OnDeviceRemoved(device_key_t device) override;

    std::vector<std::string> Updated() const;
    std::vector<std::string> Removed() const;

private:
    std::atomic<int> state_ { Idle };
    std::atomic<bool> valid_ { false };
    // Guards the two lists.
    mutable std::mutex eventsLock_;
    std::vector<std::string> updated_;
    std::vector<std::string> removed_;
};
