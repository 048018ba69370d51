#include "reimaging/BootSetup.h"

#include "reimaging/Files.h"
#include "reimaging/Logging.h"
#include "reimaging/PartitionPlan.h"
#include "reimaging/Process.h"
#include "reimaging/WimApply.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include "winapi/base/Errors.h"
#include "winapi/base/LastError.h"
#include "winapi/firmware/Firmware.h"
#endif

namespace fs = std::filesystem;

namespace tov::imaging {

namespace {

constexpr const wchar_t* WindowsTarget = L"W:\\";
constexpr const char* UefiBcdboot = "%SystemRoot%\\System32\\bcdboot.exe W:\\Windows";
constexpr const char* BiosBcdboot = "%SystemRoot%\\System32\\bcdboot.exe W:\\Windows /s s: /f BIOS";
constexpr const char* RecoverySource = "W:\\Windows\\System32\\Recovery\\Winre.wim";
constexpr const char* RecoveryFolder = "R:\\Recovery\\WindowsRE";
constexpr const char* RecoveryFile = "Winre.wim";

// false when the callback asked to stop.
bool report_stage(const ProgressCallback& progress, RestoreStage stage)
{
    if (!progress) {
        return true;
    }
    ProgressInfo info;
    info.stage = static_cast<std::int32_t>(stage);
    info.busy = true;
    return progress(info);
}

Result cancelled()
{
    return Result { ResultCode::OperationCancelled, {}, {} };
}

void install_recovery_environment()
{
    std::error_code error;
    const fs::path source = native_path(RecoverySource);
    if (!fs::exists(source, error)) {
        log_warning("Winre.wim not found in the applied image. The recovery environment will not be available");
        return;
    }
    const fs::path folder = native_path(RecoveryFolder);
    const bool created = fs::create_directories(folder, error);
    if (error) {
        if (is_logging_enabled())
            log_warning(log_text("Failed to install Windows recovery environment: ", error.message()));
        return;
    }
    if (!created) {
        log_warning("Failed to install Windows recovery environment, couldn't create destination directory");
        return;
    }
    fs::copy_file(source, folder / RecoveryFile, error);
    if (error) {
        if (is_logging_enabled())
            log_warning(log_text("Failed to install Windows recovery environment: ", error.message()));
        return;
    }
    log_info("Windows recovery environment successfully installed");
}

} // namespace

bool is_uefi_firmware()
{
    SetLastError(ERROR_SUCCESS);
    GetFirmwareEnvironmentVariableW(L"", L"{00000000-0000-0000-0000-000000000000}", nullptr, 0);
    return GetLastError() != ERROR_INVALID_FUNCTION;
}

Result prepare_and_restore(DiskInfo& target, const RestoreOptions& options, const ProgressCallback& progress)
{
    const bool uefi = is_uefi_firmware();
    if (is_logging_enabled()) {
        log_info(log_text("Preparing disk for restore (firmware: ", uefi ? "UEFI" : "BIOS", ")"));
    }
    const PartitionStyle style = uefi ? PartitionStyle::GPT : PartitionStyle::MBR;
    std::vector<PartitionInfo> plan = uefi ? uefi_partition_plan(target.size) : bios_partition_plan(target.size);

    if (!report_stage(progress, RestoreStage::Partitioning)) {
        return cancelled();
    }
    if (Result formatted = target.format(style, plan); !formatted.ok()) {
        return formatted;
    }
    target.partitions = std::move(plan);

    if (Result applied = apply_wim_image(WindowsTarget, options, progress); !applied.ok()) {
        return applied;
    }

    if (!report_stage(progress, RestoreStage::InstallingBootloader)) {
        return cancelled();
    }
    std::string output;
    if (run_command(uefi ? UefiBcdboot : BiosBcdboot, &output) != 0) {
        return Result { ResultCode::SystemError, "bcdboot failed: " + output, {} };
    }

    if (!report_stage(progress, RestoreStage::InstallingRecovery)) {
        return cancelled();
    }
    install_recovery_environment();
    return {};
}

} // namespace tov::imaging
