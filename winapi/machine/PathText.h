#pragma once

#include <string>
#include <string_view>

namespace winapi {

// PathMap::NativePath for UTF-8 text, for callers that keep no Qt types: the native path
// of a Windows path, empty where PathMap gives none (an unattached share, a device path).
std::string NativePathText(std::string_view windowsPath);

} // namespace winapi
