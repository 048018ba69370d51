#include "reimaging/DiskInfo.h"

#include "reimaging/Logging.h"
#include "reimaging/PartitionPlan.h"
#include "reimaging/Process.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace tov::imaging {

namespace {

// The file holds CR LF pairs, as a text-mode write on Windows leaves it, on every host.
std::string with_crlf(const std::string& text)
{
    std::string converted;
    converted.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') {
            converted.push_back('\r');
        }
        converted.push_back(c);
    }
    return converted;
}

// A new folder for one script. Other restores, and tests run beside each other, share the
// temporary folder; under one fixed name there, one format ran or deleted another's script.
// A name already taken, by anything, is never used.
std::optional<fs::path> new_script_folder(const fs::path& parent, std::error_code& error)
{
    static std::atomic<unsigned> made { 0 };
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path folder = parent / ("diskpart-" + std::to_string(random()) + "-" + std::to_string(++made));
        if (fs::create_directory(folder, error))
            return folder;
        if (error && error != std::errc::file_exists)
            return std::nullopt;
    }
    error = std::make_error_code(std::errc::file_exists);
    return std::nullopt;
}

} // namespace

Result DiskInfo::format(PartitionStyle style, const std::vector<PartitionInfo>& plan) const
{
    const bool gpt = style == PartitionStyle::GPT;
    if (is_logging_enabled()) {
        log_info(log_text("Formatting disk ", number, " with ", (gpt ? "GPT" : "MBR"), " partition table"));
    }
    // The plan's Windows partition is the disk less a fixed part; without a MiB left
    // there is no sound layout, and its size would wrap round.
    const std::uint64_t fixed = gpt ? GptFixedBytes : MbrFixedBytes;
    if (size < fixed + (1ull << 20)) {
        return Result { ResultCode::PartitioningFailed,
                        "Disk of " + std::to_string(size) + " bytes is too small for a layout that needs "
                            + std::to_string(fixed) + " bytes besides the Windows partition",
                        {} };
    }
    const std::string script = build_diskpart_script(number, style, plan);

    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (error) {
        return Result { ResultCode::FileSystemError, error.message(), {} };
    }
    const std::optional<fs::path> folder = new_script_folder(temporary, error);
    if (!folder) {
        return Result { ResultCode::WriteError,
                        "Failed to create a folder for the diskpart script in " + temporary.string() + ": "
                            + error.message(),
                        {} };
    }
    const fs::path scriptPath = *folder / ("diskpart_script_" + std::to_string(number) + ".txt");
    {
        std::ofstream file(scriptPath, std::ios::binary | std::ios::trunc);
        if (!file.is_open()) {
            fs::remove_all(*folder, error);
            return Result { ResultCode::WriteError,
                            "Failed to create diskpart script file: " + scriptPath.string(),
                            {} };
        }
        file << with_crlf(script);
        file.close();
        if (file.fail()) {
            fs::remove_all(*folder, error);
            return Result { ResultCode::WriteError, "Failed to write diskpart script to file", {} };
        }
    }
    std::string output;
    const std::int32_t exitCode
        = run_command("%SystemRoot%\\System32\\diskpart.exe /s \"" + scriptPath.string() + "\"", &output);
    fs::remove_all(*folder, error);
    if (error) {
        return Result { ResultCode::FileSystemError, error.message(), {} };
    }
    if (exitCode != 0) {
        std::string message = "Diskpart failed with exit code " + std::to_string(exitCode);
        if (!output.empty()) {
            message += ": " + output;
        }
        return Result { ResultCode::FormatFailed, message, {} };
    }
    return {};
}

} // namespace tov::imaging
