#include "reimaging/ImageCatalogue.h"

#include "reimaging/DllLoader.h"
#include "reimaging/Files.h"
#include "reimaging/Logging.h"
#include "reimaging/Text.h"
#include "reimaging/WimLibrary.h"

#include "common/Trust/OwnFile.h"

#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

#ifndef _WIN32
#include "winapi/base/LastError.h"
#include "winapi/base/MemoryApi.h"
#endif

namespace fs = std::filesystem;

namespace tov::imaging {

namespace {

constexpr std::string_view DescriptorExtension = ".xml";
// A descriptor names one image in a few short elements.
constexpr std::int64_t MaxDescriptorBytes = 1024 * 1024;
// Windows 11 builds start here.
constexpr int FirstWindows11Build = 22000;

struct ArchitectureName {
    std::string_view number;
    std::string_view name;
};

constexpr std::array<ArchitectureName, 5> ArchitectureNames { {
    { "0", "x86" },
    { "5", "ARM" },
    { "6", "IA64" },
    { "9", "x64" },
    { "12", "ARM64" },
} };

using GetImageInformationFunction = BOOL(HANDLE, PVOID*, PDWORD);

std::string LowerFlags(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string EditionCode(std::string_view xml)
{
    const std::optional<int> build = read_decimal(read_xml_element(xml, "BUILD"));
    if (!build) {
        return {};
    }
    std::string flags = read_xml_element(xml, "FLAGS");
    if (flags.empty()) {
        flags = read_xml_element(xml, "EDITIONID");
    }
    const std::string generation = *build >= FirstWindows11Build ? "11" : "10";
    return generation + (LowerFlags(flags).find("professional") != std::string::npos ? "P" : "H");
}

// The file-name part of a descriptor's IMAGEFILE, or none when it names no file of the
// images folder: a drive ("D:G:" ends in "G:") would put the WIM file elsewhere.
std::optional<std::string> WimFileName(std::string_view imageFile)
{
    std::string name = file_name_part(imageFile);
    if (name.empty() || name == "." || name == ".." || name.find(':') != std::string::npos) {
        return std::nullopt;
    }
    return name;
}

} // namespace

std::string read_xml_element(std::string_view text, std::string_view element)
{
    const std::string open = std::string("<").append(element).append(">");
    const std::string close = std::string("</").append(element).append(">");
    const std::size_t start = text.find(open);
    if (start == std::string_view::npos) {
        return {};
    }
    const std::size_t from = start + open.size();
    const std::size_t end = text.find(close, from);
    if (end == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(from, end - from));
}

std::string architecture_name(std::string_view number)
{
    for (const ArchitectureName& entry : ArchitectureNames) {
        if (entry.number == number) {
            return std::string(entry.name);
        }
    }
    return "Unknown";
}

std::optional<int> read_decimal(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    const std::size_t digits = at;
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) {
            return std::nullopt;
        }
    }
    if (at == digits) {
        return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > INT_MAX || value < INT_MIN) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

DescriptorReading read_image_descriptor(std::string_view text, const std::string& folder)
{
    const std::optional<std::string> wimName = WimFileName(read_xml_element(text, "IMAGEFILE"));
    if (!wimName) {
        return { std::nullopt, "it names no WIM file" };
    }
    ImageInfo image;
    image.imageFile = join_path(folder, *wimName);
    const std::string index = read_xml_element(text, "INDEX");
    if (!index.empty()) {
        const std::optional<int> number = read_decimal(index);
        if (!number) {
            return { std::nullopt, "INDEX is not a number: " + index };
        }
        image.index = *number;
    }
    image.name = read_xml_element(text, "NAME");
    image.description = read_xml_element(text, "DESCRIPTION");
    image.arch = read_xml_element(text, "ARCH");
    image.editionId = read_xml_element(text, "EDITIONID");
    return { std::move(image), {} };
}

void read_wim_information(const void* data, std::size_t size, const std::string& wimPath, ImageInfo& info)
{
    std::u16string units(size / 2, u'\0');
    if (!units.empty()) {
        std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
    }
    const std::string xml = utf16_units_to_utf8(units);
    info.imageFile = file_name_part(wimPath);
    info.index = 1;
    info.name = read_xml_element(xml, "NAME");
    info.description = read_xml_element(xml, "DESCRIPTION");
    info.arch = architecture_name(read_xml_element(xml, "ARCH"));
    const std::string edition = EditionCode(xml);
    if (!edition.empty()) {
        info.editionId = edition;
    }
}

Result get_wim_image_info(const std::string& wimPath, ImageInfo& info)
{
    try {
        const auto wimgapi = std::make_shared<DllLoader>(WimLibrary);
        const auto createFile = wimgapi->get<CreateFileFunction>("WIMCreateFile");
        const auto closeHandle = wimgapi->get<CloseHandleFunction>("WIMCloseHandle");
        const auto getImageInformation = wimgapi->get<GetImageInformationFunction>("WIMGetImageInformation");

        DWORD creationResult = 0;
        const HANDLE wim
            = createFile(utf8_to_utf16(wimPath).c_str(), WIM_GENERIC_READ, WIM_OPEN_EXISTING, 0, 0, &creationResult);
        if (wim == nullptr || wim == INVALID_HANDLE_VALUE) {
            return result_from_system_error(GetLastError(), "Failed to open WIM file for reading");
        }
        const std::unique_ptr<void, std::function<void(void*)>> guard(wim, [&](void* handle) {
            closeHandle(handle);
        });

        PVOID buffer = nullptr;
        DWORD size = 0;
        if (!getImageInformation(wim, &buffer, &size)) {
            return result_from_system_error(GetLastError(), "Failed to get WIM image information size");
        }
        const std::unique_ptr<void, HLOCAL (*)(HLOCAL)> owned(buffer, &LocalFree);
        if (size == 0 || buffer == nullptr) {
            return { ResultCode::WimApiError, "WIM image information size is zero", {} };
        }
        read_wim_information(buffer, size, wimPath, info);
        return {};
    } catch (const std::exception& exception) {
        return { ResultCode::WimApiError, std::string("Failed to get image info: ") + exception.what(), {} };
    }
}

Result list_images(const std::string& folder, std::list<ImageInfo>& images)
{
    try {
        const fs::path native = native_path(folder);
        if (!fs::exists(native)) {
            return { ResultCode::FileSystemError, "Directory does not exist", folder };
        }
        if (!fs::is_directory(native)) {
            return { ResultCode::FileSystemError, "Path is not a directory", folder };
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(native)) {
            const std::string fileName = entry.path().filename().string();
            if (!entry.is_regular_file() || entry.path().extension().string() != DescriptorExtension) {
                continue;
            }
            const std::string descriptor = join_path(folder, fileName);
            // A descriptor chooses what is written onto a disk: read as every steering file
            // is, only this user's own that no one else may write, and bounded.
            std::string text;
            std::string why;
            if (!Common::Trust::OwnFile::ReadNamedFile(entry.path().string(), MaxDescriptorBytes, text, why)) {
                if (is_logging_enabled()) {
                    log_warning(log_text("Skipping image descriptor ", descriptor, ": ", why));
                }
                continue;
            }

            DescriptorReading reading = read_image_descriptor(text, folder);
            if (!reading.image) {
                // One damaged descriptor must not hide every other image.
                if (is_logging_enabled()) {
                    log_warning(log_text("Skipping image descriptor ", descriptor, ": ", reading.problem));
                }
                continue;
            }
            ImageInfo& image = *reading.image;

            if (!fs::exists(native_path(image.imageFile))) {
                continue;
            }
            if (image.editionId.empty() || image.description.empty()) {
                ImageInfo fromWim;
                if (get_wim_image_info(image.imageFile, fromWim).ok()) {
                    bool completed = false;
                    if (image.editionId.empty() && !fromWim.editionId.empty()) {
                        image.editionId = fromWim.editionId;
                        completed = true;
                    }
                    if (image.description.empty() && !fromWim.description.empty()) {
                        image.description = fromWim.description;
                        completed = true;
                    }
                    if (completed) {
                        write_image_descriptor(descriptor, image);
                    }
                }
            }
            images.push_back(std::move(image));
        }
        return {};
    } catch (const std::exception& exception) {
        return { ResultCode::FileSystemError, std::string("Failed to list images: ") + exception.what(), folder };
    }
}

Result write_image_descriptor(const std::string& path, const ImageInfo& info)
{
    try {
        std::ofstream file(native_path(path), std::ios::binary | std::ios::trunc);
        if (!file.is_open()) {
            return { ResultCode::FileSystemError, "Failed to create XML file", path };
        }
        // Written as Windows text mode writes it.
        constexpr std::string_view lineEnd = "\r\n";
        file << "<IMAGE>" << lineEnd;
        file << "    <IMAGEFILE>" << info.imageFile << "</IMAGEFILE>" << lineEnd;
        file << "    <INDEX>" << info.index << "</INDEX>" << lineEnd;
        file << "    <NAME>" << info.name << "</NAME>" << lineEnd;
        file << "    <ARCH>" << info.arch << "</ARCH>" << lineEnd;
        file << "    <DESCRIPTION>" << info.description << "</DESCRIPTION>" << lineEnd;
        file << "    <EDITIONID>" << info.editionId << "</EDITIONID>" << lineEnd;
        file << "</IMAGE>" << lineEnd;
        file.close();
        if (!file) {
            return { ResultCode::FileSystemError, "Failed to write XML: the file could not be written", path };
        }
        return {};
    } catch (const std::exception& exception) {
        return { ResultCode::FileSystemError, std::string("Failed to write XML: ") + exception.what(), path };
    }
}

} // namespace tov::imaging
