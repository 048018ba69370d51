#pragma once

#ifndef _WIN32

#include "winapi/storage/IoObject.h"
#include "winapi/storage/StorageMachine.h"

#include <atomic>
#include <memory>

namespace winapi::storage {

// An open \\.\PhysicalDriveN (or its device-interface path): sector I/O at byte offsets
// and the storage, disk and pass-through IOCTLs, answered from the drive behind it.
class DiskHandle : public IoObject {
public:
    DiskHandle(std::shared_ptr<StorageMachine> machine, std::shared_ptr<Drive> drive, DWORD access);

    BOOL Read(void* buffer, DWORD length, DWORD* transferred, OVERLAPPED* overlapped) override;
    BOOL Write(const void* buffer, DWORD length, DWORD* transferred, OVERLAPPED* overlapped) override;
    BOOL Control(DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength, DWORD* returned) override;

    // The answers a volume handle forwards to the disk it lies on.
    static BOOL QueryProperty(Drive& drive, const void* in, DWORD inLength, void* out, DWORD outLength,
                              DWORD* returned);
    static BOOL GetGeometry(Drive& drive, void* out, DWORD outLength, DWORD* returned);

private:
    BOOL AtaPassThrough(const void* in, DWORD inLength, void* out, DWORD outLength, DWORD* returned);
    BOOL ScsiPassThrough(bool extended, const void* in, DWORD inLength, void* out, DWORD outLength, DWORD* returned);
    // Decoded from the drive's sectors on every call, so a table just written is seen at once.
    BOOL GetDriveLayout(void* out, DWORD outLength, DWORD* returned);
    BOOL ProtocolCommand(const void* in, DWORD inLength, void* out, DWORD outLength, DWORD* returned);
    // The sector-alignment and range rules of an unbuffered handle; 0 when the transfer may go.
    DWORD CheckTransfer(std::uint64_t offset, DWORD length) const;

    std::shared_ptr<StorageMachine> m_machine;
    std::shared_ptr<Drive> m_drive;
    DWORD m_access;
    // The file pointer: where a transfer without an OVERLAPPED starts; every transfer moves it.
    std::atomic<std::uint64_t> m_position { 0 };
};

} // namespace winapi::storage

#endif
