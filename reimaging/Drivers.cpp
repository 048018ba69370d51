#include "reimaging/Drivers.h"

#include "reimaging/DllLoader.h"
#include "reimaging/Files.h"
#include "reimaging/Logging.h"
#include "reimaging/SystemFacts.h"
#include "reimaging/Text.h"

#ifdef _WIN32
#include <dismapi.h>
#else
#include "winapi/dism/DismApi.h"
#endif

#include <exception>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace tov::imaging {

namespace {

constexpr const char* DriversMountPoint = "W:\\";

using InitializeFunction = HRESULT(DismLogLevel, PCWSTR, PCWSTR);
using ShutdownFunction = HRESULT();
using OpenSessionFunction = HRESULT(PCWSTR, PCWSTR, PCWSTR, DismSession*);
using CloseSessionFunction = HRESULT(DismSession);
using AddDriverFunction = HRESULT(DismSession, PCWSTR, BOOL);
using DeleteFunction = HRESULT(const void*);
using LastErrorFunction = HRESULT(DismErrorMessage**);

bool ReportDriverProgress(const ProgressCallback& progress, double percent)
{
    if (!progress)
        return true;
    ProgressInfo info;
    info.stage = static_cast<std::int32_t>(RestoreStage::InstallingDrivers);
    info.percent = percent;
    return progress(info);
}

Result Cancelled()
{
    return Result { ResultCode::OperationCancelled, {}, {} };
}

} // namespace

std::vector<std::string> find_driver_files(const std::string& folder)
{
    std::vector<std::string> found;
    if (folder.empty()) {
        log_debug("No driver source path specified");
        return found;
    }
    try {
        const fs::path root = native_path(folder);
        if (!fs::exists(root)) {
            if (is_logging_enabled())
                log_warning(log_text("Driver source path does not exist: ", folder));
            return found;
        }
        if (!fs::is_directory(root)) {
            if (is_logging_enabled())
                log_warning(log_text("Driver source path is not a directory: ", folder));
            return found;
        }
        if (is_logging_enabled())
            log_info(log_text("Scanning for driver .inf files in: ", folder));
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
            if (!it->is_regular_file() || it->path().extension() != ".inf")
                continue;
            std::string relative = fs::relative(it->path(), root).generic_string();
            for (char& c : relative)
                if (c == '/')
                    c = '\\';
            const std::string path = join_path(folder, relative);
            if (is_logging_enabled())
                log_debug(log_text("Found driver: ", path));
            found.push_back(path);
        }
        if (is_logging_enabled())
            log_info(log_text("Found ", found.size(), " driver(s)"));
    } catch (const std::exception& error) {
        if (is_logging_enabled())
            log_error(log_text("Error scanning driver directory: ", error.what()));
    }
    return found;
}

Result install_drivers(const std::string& mountPoint, const std::string& driverFolder, ProgressCallback progress)
{
    const std::vector<std::string> drivers = find_driver_files(driverFolder);
    if (drivers.empty()) {
        log_info("No driver paths provided, skipping driver installation");
        return {};
    }
    if (is_logging_enabled()) {
        log_info(log_text("Installing drivers to mount point: ", mountPoint));
        log_debug(log_text("Driver count: ", drivers.size()));
    }
    if (!ReportDriverProgress(progress, 0))
        return Cancelled();
    try {
        const auto dism = std::make_shared<DllLoader>(DismLibrary);
        const auto initialize = dism->get<InitializeFunction>("DismInitialize");
        const auto shutdown = dism->get<ShutdownFunction>("DismShutdown");
        const auto openSession = dism->get<OpenSessionFunction>("DismOpenSession");
        const auto closeSession = dism->get<CloseSessionFunction>("DismCloseSession");
        const auto addDriver = dism->get<AddDriverFunction>("DismAddDriver");
        const auto deleteRecord = dism->get<DeleteFunction>("DismDelete");
        const auto lastError = dism->get<LastErrorFunction>("DismGetLastErrorMessage");

        HRESULT status = initialize(DismLogErrorsWarningsInfo, nullptr, nullptr);
        if (status < 0)
            return result_from_system_error(static_cast<std::uint32_t>(status), "Failed to initialize DISM");
        DismSession session = 0;
        const WideString image = utf8_to_utf16(mountPoint);
        status = openSession(image.c_str(), nullptr, nullptr, &session);
        if (status < 0) {
            shutdown();
            return result_from_system_error(static_cast<std::uint32_t>(status),
                                            "Failed to open DISM session on mount point");
        }
        std::size_t succeeded = 0;
        std::size_t failed = 0;
        for (std::size_t i = 1; i <= drivers.size(); ++i) {
            const std::string& path = drivers[i - 1];
            if (is_logging_enabled())
                log_info(log_text("Installing driver: ", path));
            const WideString wide = utf8_to_utf16(path);
            if (addDriver(session, wide.c_str(), FALSE) >= 0) {
                if (is_logging_enabled())
                    log_info(log_text("Successfully installed driver: ", path));
                ++succeeded;
            } else {
                DismErrorMessage* message = nullptr;
                if (lastError(&message) >= 0 && message) {
                    // The system's words are wanted only for the log line.
                    if (is_logging_enabled())
                        log_warning(log_text("Failed to install driver '", path, "': ",
                                             message->ErrorMessage ? utf16_to_utf8(message->ErrorMessage)
                                                                   : std::string("Unknown error")));
                    deleteRecord(message);
                } else if (is_logging_enabled()) {
                    log_warning(log_text("Failed to install driver '", path, "': Unknown error"));
                }
                ++failed;
            }
            if (!ReportDriverProgress(progress, double(i) / double(drivers.size()) * 100.0)) {
                closeSession(session);
                shutdown();
                return Cancelled();
            }
        }
        if (is_logging_enabled())
            log_info(log_text("Driver installation completed: ", succeeded, " succeeded, ", failed, " failed"));
        closeSession(session);
        shutdown();
        return {};
    } catch (const std::exception& error) {
        return Result { ResultCode::NotInitialized, std::string("DISM API error: ") + error.what(), {} };
    }
}

void inject_drivers(const std::string& driversRoot, const ProgressCallback& progress)
{
    log_info("Driver installation requested");
    const std::string manufacturer = sanitize_path_component(get_system_manufacturer(), UnnamedFolder);
    const std::string model = sanitize_path_component(get_system_model(), UnnamedFolder);
    const std::string architecture = get_system_architecture();
    if (is_logging_enabled())
        log_info(log_text("System information - Manufacturer: ", manufacturer, ", Model: ", model,
                          ", Architecture: ", architecture));
    const std::string folder = join_path(join_path(join_path(driversRoot, manufacturer), model), architecture);
    if (is_logging_enabled())
        log_info(log_text("Looking for drivers in: ", folder));
    const Result result = install_drivers(DriversMountPoint, folder, progress);
    if (!result.ok() && is_logging_enabled())
        log_warning(log_text("Driver installation completed with errors: ", result.message));
}

} // namespace tov::imaging
