#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include "winapi/registry/Registry.h"
#endif

#include <string>

// What the restore knows of the computer it runs on, to choose its drivers.
namespace tov::imaging {

// The string value, without its NUL; empty when it is missing, not a string or unreadable.
std::string read_registry_string(HKEY root, const std::string& keyPath, const std::string& valueName);
// The firmware's maker and model as Windows records them; empty when unknown.
std::string get_system_manufacturer();
std::string get_system_model();
// "x86", "ARM", "IA64", "x64", "ARM64" or "Unknown".
std::string get_system_architecture();
// text without control characters, blanks and < > : " / \ | ? * . , (bytes above 127
// stay); fallback when nothing is left.
std::string sanitize_path_component(const std::string& text, const std::string& fallback);

} // namespace tov::imaging
