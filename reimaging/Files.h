#pragma once

#include "reimaging/Result.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tov::imaging {

// The one way from the library's path texts (UTF-8, Windows form) to the file system:
// UTF-16 on Windows, the machine's path map here. Every file-system call goes through it.
std::filesystem::path native_path(std::string_view path);

// Windows path texts, whatever the host: "D:\images" and "win11" give "D:\images\win11";
// an absolute or rooted name ("C:\x", "\\server\share", "\x") stands alone.
std::string join_path(std::string_view folder, std::string_view name);
// What follows the last '\' or '/'; empty for a text ending in a separator.
std::string file_name_part(std::string_view path);

// The whole file, byte for byte: 4004 "File does not exist" when there is none, 4003
// when it cannot be opened (a folder, a device, no permission), 4000 when reading fails.
Expected<std::string> read_file_contents(const std::string& path);

// Writes the bytes (creating the missing folders): 2000 for no bytes, touching nothing;
// 4003 when the file cannot be opened, 4001 when writing fails, 5005 when the folders
// cannot be made.
Result write_file_contents(const std::string& path, const void* data, std::size_t size);

} // namespace tov::imaging
