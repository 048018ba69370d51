#pragma once

#ifndef _WIN32

#include "winapi/storage/IoObject.h"

#include <memory>
#include <string>

namespace winapi::storage {

// CreateFileA for the storage paths: \\.\PhysicalDriveN (N 0 to 127), disk device-interface
// paths, \\?\Volume{GUID} and \\.\X:. Null with `error` 0 for any other path.
std::shared_ptr<IoObject> OpenStoragePath(const std::string& path, DWORD access, DWORD& error);

} // namespace winapi::storage

#endif
