#pragma once

#ifndef _WIN32

#include "winapi/storage/IoObject.h"
#include "winapi/storage/StorageMachine.h"

#include <atomic>
#include <memory>

namespace winapi::storage {

// An open volume (\\?\Volume{GUID} or \\.\X:): its extents, lock and dismount, and the
// disk queries Windows forwards to the drive beneath. A lock or dismount lasts until the
// handle that made it is closed, when the volume is unlocked and mounted again.
class VolumeHandle : public IoObject {
public:
    VolumeHandle(std::shared_ptr<StorageMachine> machine, std::shared_ptr<Volume> volume, DWORD access);
    ~VolumeHandle() override;

    BOOL Close() override;
    BOOL Read(void* buffer, DWORD length, DWORD* transferred, OVERLAPPED* overlapped) override;
    BOOL Write(const void* buffer, DWORD length, DWORD* transferred, OVERLAPPED* overlapped) override;
    BOOL Control(DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength, DWORD* returned) override;
    BOOL Flush() override;

private:
    void Release();
    BOOL Transfer(void* buffer, DWORD length, DWORD* transferred, OVERLAPPED* overlapped, bool write);

    std::shared_ptr<StorageMachine> m_machine;
    std::shared_ptr<Volume> m_volume;
    DWORD m_access;
    bool m_released = false;
    // The file pointer, relative to the start of the volume.
    std::atomic<std::uint64_t> m_position { 0 };
};

} // namespace winapi::storage

#endif
