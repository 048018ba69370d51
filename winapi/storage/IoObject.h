#pragma once

#ifndef _WIN32

#include "winapi/base/HandleObject.h"
#include "winapi/storage/FileApi.h"

#include <functional>
#include <memory>
#include <string>

namespace winapi {

// A handle object that ReadFile, WriteFile and DeviceIoControl work on. Each call sets
// the last error itself when it fails; the defaults answer ERROR_INVALID_FUNCTION as a
// Windows driver without that dispatch routine does.
class IoObject : public HandleObject {
public:
    virtual BOOL Read(void* buffer, DWORD length, DWORD* transferred, OVERLAPPED* overlapped);
    virtual BOOL Write(const void* buffer, DWORD length, DWORD* transferred, OVERLAPPED* overlapped);
    virtual BOOL Control(DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength, DWORD* returned);
    // Puts what is cached for the object onto its medium.
    virtual BOOL Flush();
    // The descriptor of an ordinary file, for its size and its mappings; -1 for anything else.
    virtual int FileDescriptor() const { return -1; }
};

// Opens a path in the device namespace (\\.\..., \\?\...) for CreateFileA. An opener
// returns null with `error` 0 when the path is not its kind, so the next one is tried.
using DeviceOpener = std::function<std::shared_ptr<IoObject>(const std::string& path, DWORD access, DWORD& error)>;
void RegisterDeviceOpener(DeviceOpener opener);

} // namespace winapi

#endif
