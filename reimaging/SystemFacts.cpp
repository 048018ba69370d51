/*
 * Reads facts about the computer from the registry and the system, and strips text down to
 * characters that can stand in a path component. A registry value that cannot be read comes back
 * as empty text, not as an error, and the sanitizer swaps empty text for its fallback.
 */
#include "reimaging/SystemFacts.h"

#include "reimaging/ImageCatalogue.h"

#ifndef _WIN32
#include "winapi/machine/SystemInfo.h"
#include "winapi/registry/RegGetValue.h"
#endif

#include <string_view>
#include <vector>

namespace tov::imaging {

namespace {

constexpr const char* SystemInformationKey = "SYSTEM\\CurrentControlSet\\Control\\SystemInformation";
constexpr std::string_view UnsafeCharacters = "<>:\"/\\|?*., ";

} // namespace

std::string read_registry_string(HKEY root, const std::string& keyPath, const std::string& valueName)
{
    // The first call only asks for the size in bytes, the second fetches the data. A value that
    // grows in between makes the second call fail and so reads as empty.
    DWORD size = 0;
    if (RegGetValueA(root, keyPath.c_str(), valueName.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS
        || size == 0)
        return {};
    std::vector<char> buffer(size);
    if (RegGetValueA(root, keyPath.c_str(), valueName.c_str(), RRF_RT_REG_SZ, nullptr, buffer.data(), &size)
        != ERROR_SUCCESS)
        return {};
    // The second call sets size to what it really wrote, which may be less than the buffer holds.
    std::string text(buffer.data(), size <= buffer.size() ? size : buffer.size());
    if (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

std::string get_system_manufacturer()
{
    return read_registry_string(HKEY_LOCAL_MACHINE, SystemInformationKey, "SystemManufacturer");
}

std::string get_system_model()
{
    return read_registry_string(HKEY_LOCAL_MACHINE, SystemInformationKey, "SystemProductName");
}

std::string get_system_architecture()
{
    // The native variant reports the machine's real processor even to a 32-bit process running on
    // 64-bit Windows.
    SYSTEM_INFO info {};
    GetNativeSystemInfo(&info);
    return architecture_name(std::to_string(info.wProcessorArchitecture));
}

std::string sanitize_path_component(const std::string& text, const std::string& fallback)
{
    std::string cleaned;
    for (const char c : text) {
        // Where char is signed, bytes above 127 would compare as less than 32 and UTF-8 letters
        // would be lost.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127 || UnsafeCharacters.find(c) != std::string_view::npos)
            continue;
        cleaned.push_back(c);
    }
    // "A/B 1.5" becomes "AB15"; ".." loses both dots and yields the fallback.
    return cleaned.empty() ? fallback : cleaned;
}

} // namespace tov::imaging
