#include "reimaging/Files.h"

#include "reimaging/Text.h"

#include <fstream>

#ifndef _WIN32
#include "winapi/machine/PathText.h"
#endif

namespace fs = std::filesystem;

namespace tov::imaging {

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool IsRooted(std::string_view path)
{
    if (!path.empty() && IsSeparator(path.front())) {
        return true;
    }
    return path.size() >= 2 && path[1] == ':'
        && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

} // namespace

fs::path native_path(std::string_view path)
{
#ifdef _WIN32
    return fs::path(utf8_to_utf16(path));
#else
    return fs::path(winapi::NativePathText(path));
#endif
}

std::string join_path(std::string_view folder, std::string_view name)
{
    if (folder.empty() || IsRooted(name)) {
        return std::string(name);
    }
    std::string joined(folder);
    const bool bareDrive = folder.size() == 2 && folder[1] == ':';
    if (!name.empty() && !IsSeparator(joined.back()) && !bareDrive) {
        joined += '\\';
    }
    joined += name;
    return joined;
}

std::string file_name_part(std::string_view path)
{
    const std::size_t separator = path.find_last_of("\\/");
    std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
    if (separator == std::string_view::npos && path.size() >= 2 && path[1] == ':') {
        name = path.substr(2);
    }
    return std::string(name);
}

Expected<std::string> read_file_contents(const std::string& path)
{
    try {
        const fs::path native = native_path(path);
        std::error_code error;
        const fs::file_status status = fs::status(native, error);
        if (!fs::exists(status)) {
            return Result { ResultCode::FileNotFound, "File does not exist", path };
        }
        // A folder opens here but does not read; a device or pipe would not end.
        std::ifstream file;
        if (fs::is_regular_file(status)) {
            file.open(native, std::ios::binary);
        }
        if (!file.is_open()) {
            return Result { ResultCode::AccessDenied, "Cannot open file for reading", path };
        }
        file.seekg(0, std::ios::end);
        const std::streamoff size = file.tellg();
        file.seekg(0, std::ios::beg);
        if (size < 0 || !file) {
            return Result { ResultCode::ReadError, "Failed to read file contents", path };
        }
        std::string contents(static_cast<std::size_t>(size), '\0');
        if (size > 0 && !file.read(contents.data(), size)) {
            return Result { ResultCode::ReadError, "Failed to read file contents", path };
        }
        return contents;
    } catch (const std::exception& exception) {
        return Result { ResultCode::ReadError, exception.what(), path };
    }
}

Result write_file_contents(const std::string& path, const void* data, std::size_t size)
{
    if (size == 0 || data == nullptr) {
        return { ResultCode::InvalidParameter, {}, {} };
    }
    try {
        const fs::path native = native_path(path);
        const fs::path folder = native.parent_path();
        if (!folder.empty() && !fs::exists(folder)) {
            fs::create_directories(folder);
        }
        std::ofstream file(native, std::ios::binary | std::ios::trunc);
        if (!file.is_open()) {
            return { ResultCode::AccessDenied, "Cannot open file for writing", path };
        }
        file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        file.close();
        if (!file) {
            return { ResultCode::WriteError, "Failed to write file", path };
        }
        return {};
    } catch (const std::exception& exception) {
        return { ResultCode::FileSystemError, exception.what(), path };
    }
}

} // namespace tov::imaging
