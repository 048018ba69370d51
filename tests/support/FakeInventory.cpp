#include "FakeInventory.h"

FakeInventory::FakeInventory()
{
    hardware.Computer.UUID = "4C4C4544-0000-1000-8000-00000000C0DE";
    hardware.Computer.EntityId = 7;
}

void FakeInventory::Hold()
{
    std::lock_guard<std::mutex> guard(holdLock_);
    held_ = true;
}

void FakeInventory::Release()
{
    std::lock_guard<std::mutex> guard(holdLock_);
    held_ = false;
    released_.notify_all();
}

void FakeInventory::Refresh()
{
    std::unique_lock<std::mutex> guard(holdLock_);
    released_.wait_for(guard, std::chrono::seconds(30), [this] {
        return !held_;
    });
    ++refreshes_;
}
