#include "reimaging/DiskInfo.h"

#include "reimaging/Logging.h"
#include "reimaging/PartitionPlan.h"
#include "reimaging/Process.h"

#include <filesystem>
#include <fstream>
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

} // namespace

Result DiskInfo::format(PartitionStyle style, const std::vector<PartitionInfo>& plan) const
{
    const bool gpt = style == PartitionStyle::GPT;
    if (is_logging_enabled()) {
        log_info("Formatting disk " + std::to_string(number) + " with " + (gpt ? "GPT" : "MBR") + " partition table");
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
    const fs::path folder = fs::temp_directory_path(error);
    if (error) {
        return Result { ResultCode::FileSystemError, error.message(), {} };
    }
    const fs::path scriptPath = folder / ("diskpart_script_" + std::to_string(number) + ".txt");
    {
        std::ofstream file(scriptPath, std::ios::binary | std::ios::trunc);
        if (!file.is_open()) {
            return Result { ResultCode::WriteError,
                            "Failed to create diskpart script file: " + scriptPath.string(),
                            {} };
        }
        file << with_crlf(script);
        file.close();
        if (file.fail()) {
            fs::remove(scriptPath, error);
            return Result { ResultCode::WriteError, "Failed to write diskpart script to file", {} };
        }
    }
    std::string output;
    const std::int32_t exitCode
        = run_command("%SystemRoot%\\System32\\diskpart.exe /s \"" + scriptPath.string() + "\"", &output);
    fs::remove(scriptPath, error);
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
