/*
 * Notes each device event under eventsLock_ and hands out copies, so a test can read while other
 * threads report.
 */
#include "FakeMainWorkflow.h"

void FakeMainWorkflow::OnDeviceUpdated(device_ptr_t device)
{
    std::lock_guard<std::mutex> guard(eventsLock_);
    // A null device is noted as an empty string, so the event still counts.
    updated_.push_back(device ? device->GetUuid() : std::string());
}

void FakeMainWorkflow::OnDeviceRemoved(device_key_t device)
{
    std::lock_guard<std::mutex> guard(eventsLock_);
    removed_.push_back(device);
}

std::vector<std::string> FakeMainWorkflow::Updated() const
{
    std::lock_guard<std::mutex> guard(eventsLock_);
    return updated_;
}

std::vector<std::string> FakeMainWorkflow::Removed() const
{
    std::lock_guard<std::mutex> guard(eventsLock_);
    return removed_;
}
