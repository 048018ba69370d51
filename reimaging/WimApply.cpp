/*
 * Applies the first image of a WIM file to a target folder through the WIM API, whose functions
 * are looked up by name in a library loaded at run time. The apply opens the file, gives it a
 * scratch folder, loads the image and registers a callback, which turns the API's messages into
 * progress reports while the apply call runs. The two share a context on the apply's stack that
 * holds the stage, the counters and the cancel flag. Cleanup order matters: image handle first,
 * then file handle, then scratch folder.
 */
#include "reimaging/WimApply.h"

#include "reimaging/DllLoader.h"
#include "reimaging/Logging.h"
#include "reimaging/WimLibrary.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#ifndef _WIN32
#include "winapi/base/LastError.h"
#endif

namespace fs = std::filesystem;

namespace tov::imaging {

namespace {

constexpr DWORD MessageSuccess = 0;
// As a DWORD this is 0xFFFFFFFF, the answer by which a callback tells the WIM API to stop.
constexpr DWORD MessageAbort = static_cast<DWORD>(-1);

using LoadImageFunction = HANDLE(HANDLE, DWORD);
using ApplyImageFunction = BOOL(HANDLE, LPCWSTR, DWORD);
using RegisterCallbackFunction = DWORD(HANDLE, FARPROC, PVOID);
using UnregisterCallbackFunction = BOOL(HANDLE, FARPROC);
using SetTemporaryPathFunction = BOOL(HANDLE, LPCWSTR);

// Closes a WIM API handle when the apply leaves.
class WimHandleGuard {
public:
    WimHandleGuard(HANDLE handle, std::function<CloseHandleFunction> close)
        : m_handle(handle)
        , m_close(std::move(close))
    {
    }
    ~WimHandleGuard()
    {
        if (m_handle) {
            m_close(m_handle);
        }
    }
    // Not copyable, since two guards on one handle would close it twice.
    WimHandleGuard(const WimHandleGuard&) = delete;
    WimHandleGuard& operator=(const WimHandleGuard&) = delete;

private:
    HANDLE m_handle;
    std::function<CloseHandleFunction> m_close;
};

// The WIM API's scratch folder for one apply: fresh, uniquely named, in the machine's
// temporary folder, so that it is never a folder of the image (whose own "temp" is data to
// keep). Only this folder is removed, once the handles are closed, whatever the outcome.
class ScratchFolder {
public:
    // Empty when every name tried was taken; file-system failures raise.
    static std::optional<fs::path> Make()
    {
        // Shared by all applies in this process, so two of them get different names even if their
        // random numbers agree.
        static std::atomic<unsigned> made { 0 };
        const fs::path parent = fs::temp_directory_path();
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            fs::path folder = parent / ("wim-apply-" + std::to_string(random()) + "-" + std::to_string(++made));
            std::error_code error;
            // For a folder that already exists this returns false without setting an error. That
            // counts as a taken name and leads to another attempt, while any error other than
            // file_exists ends the search at once.
            if (fs::create_directory(folder, error)) {
                return folder;
            }
            if (error && error != std::errc::file_exists) {
                throw fs::filesystem_error("Failed to create a temporary directory", folder, error);
            }
        }
        return std::nullopt;
    }

    explicit ScratchFolder(fs::path path)
        : m_path(std::move(path))
    {
    }
    ~ScratchFolder()
    {
        std::error_code error;
        // A count of 0 means the folder was already gone, which is logged just like an error. The
        // error_code overload keeps a file-system failure from being thrown out of the destructor.
        if ((fs::remove_all(m_path, error) == 0 || error) && is_logging_enabled()) {
            log_warning("Failed to clean up temp directory");
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    WideString Text() const
    {
#ifdef _WIN32
        return m_path.wstring();
#else
        return utf8_to_utf16(m_path.string());
#endif
    }

private:
    fs::path m_path;
};

bool IsValid(HANDLE handle)
{
    // Windows calls signal a failed open with either null or INVALID_HANDLE_VALUE, so both are
    // refused before a guard takes the handle.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// For these messages wParam is read as a pointer to a wide path and lParam as an error number. A
// null path is logged as empty text.
void LogFileMessage(LogLevel level, const char* kind, const char* subject, WPARAM wParam, LPARAM lParam)
{
    if (!is_logging_enabled()) {
        return;
    }
    const auto* path = reinterpret_cast<const wchar_t*>(wParam);
    log_message(level,
                log_text(kind, " - ", subject, ": ", (path ? utf16_to_utf8(path) : std::string()),
                         " Error: ", static_cast<std::uint32_t>(lParam)));
}

std::uint64_t FileSize(LPARAM lParam)
{
    const auto* data = reinterpret_cast<const WIN32_FIND_DATAW*>(lParam);
    if (!data) {
        return 0;
    }
    // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296 bytes. The widening
    // must come before the shift, or the high half would be lost.
    return (static_cast<std::uint64_t>(data->nFileSizeHigh) << 32) | data->nFileSizeLow;
}

} // namespace

// The WIM API calls this for its messages while the apply runs, and the return value decides
// whether it goes on. A cancel request is answered before any state changes, so no report follows
// it.
DWORD WINAPI wim_message_callback(DWORD messageId, WPARAM wParam, LPARAM lParam, PVOID userData)
{
    auto* context = static_cast<WimProgressContext*>(userData);
    if (!context) {
        return MessageSuccess;
    }
    if (context->cancelled.load()) {
        return MessageAbort;
    }
    const auto now = std::chrono::steady_clock::now();
    bool changed = false;
    // Stage 0 means that no message has been seen yet. Whatever its kind, the first one starts the
    // clock, because the elapsed time below needs a valid start.
    if (context->stage == 0) {
        context->stage = static_cast<std::uint32_t>(RestoreStage::Analyzing);
        context->stageStart = now;
        changed = true;
    }
    switch (messageId) {
    case WIM_MSG_PROGRESS:
        // Here wParam carries the percentage and lParam the estimated milliseconds left.
        context->percent = static_cast<double>(static_cast<std::uint64_t>(wParam));
        context->msRemaining = static_cast<std::int64_t>(lParam);
        changed = true;
        break;
    case WIM_MSG_SETRANGE:
        // Real work starts here. Clock and byte count restart together, so that the rate computed
        // below covers the applying alone and not the analysis before it.
        context->stage = static_cast<std::uint32_t>(RestoreStage::Applying);
        context->bytesProcessed = 0;
        context->stageStart = now;
        changed = true;
        break;
    case WIM_MSG_FILEINFO:
        // Does not set changed: with many small files, a report for each would flood the receiver,
        // so these wait for the time test below.
        context->bytesProcessed += FileSize(lParam);
        break;
    case WIM_MSG_ERROR:
        LogFileMessage(LogLevel::Error, "WIM_MSG_ERROR", "File", wParam, lParam);
        break;
    case WIM_MSG_RETRY:
        LogFileMessage(LogLevel::Warning, "WIM_MSG_RETRY", "File", wParam, lParam);
        break;
    case WIM_MSG_INFO:
        LogFileMessage(LogLevel::Info, "WIM_MSG_INFO", "File", wParam, lParam);
        break;
    case WIM_MSG_WARNING:
        LogFileMessage(LogLevel::Warning, "WIM_MSG_WARNING", "File", wParam, lParam);
        break;
    case WIM_MSG_TEXT:
        if (is_logging_enabled() && wParam) {
            log_warning(log_text("WIM_MSG_TEXT - ", utf16_to_utf8(reinterpret_cast<const wchar_t*>(wParam))));
        }
        break;
    case WIM_MSG_WARNING_OBJECTID:
        LogFileMessage(LogLevel::Warning, "WIM_MSG_WARNING_OBJECTID", "Object", wParam, lParam);
        break;
    default:
        break;
    }

    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - context->stageStart).count();
    // Messages that changed nothing pass only while the whole seconds since the stage began divide
    // by 3. At 4.2 seconds 4 % 3 is 1 and the message is dropped; during the whole of second 3
    // each one is reported.
    if (elapsed % 3 != 0 && !changed) {
        return MessageSuccess;
    }
    if (!context->progress) {
        return MessageSuccess;
    }
    ProgressInfo report;
    report.stage = static_cast<std::int32_t>(context->stage);
    if (context->stage == static_cast<std::uint32_t>(RestoreStage::Applying)) {
        report.percent = context->percent;
        report.msRemaining = context->msRemaining;
        report.bytesProcessed = context->bytesProcessed;
        const double seconds = std::chrono::duration<double>(now - context->stageStart).count();
        // The rate is an average since applying began: 300000000 bytes in 20 seconds give
        // 15000000. Without an estimate of the time left, or before any bytes are counted, it
        // keeps its default.
        if (context->msRemaining > 0 && seconds > 0 && context->bytesProcessed != 0) {
            report.bytesPerSecond = static_cast<std::uint64_t>(static_cast<double>(context->bytesProcessed) / seconds);
        }
    } else {
        report.busy = true;
    }
    if (!context->progress(report)) {
        // The flag outlives this one answer: later messages are aborted at the top, and the apply
        // can see that a cancel was asked for.
        context->cancelled.exchange(true);
        return MessageAbort;
    }
    return MessageSuccess;
}

Result apply_wim_image(const WideString& target, const RestoreOptions& options, const ProgressCallback& progress)
{
    const std::string imagePath = options.image_file_path();
    if (is_logging_enabled()) {
        log_info(log_text("Restoring WIM to mount point: ", utf16_to_utf8(target)));
        log_debug(log_text("Image source: ", imagePath));
    }
    try {
        // The library has to stay loaded while the guards below still hold its closing function.
        // Being declared before them, this pointer is released after them.
        const auto wimgapi = std::make_shared<DllLoader>(WimLibrary);
        const auto createFile = wimgapi->get<CreateFileFunction>("WIMCreateFile");
        const auto closeHandle = wimgapi->get<CloseHandleFunction>("WIMCloseHandle");
        const auto loadImage = wimgapi->get<LoadImageFunction>("WIMLoadImage");
        const auto applyImage = wimgapi->get<ApplyImageFunction>("WIMApplyImage");
        const auto registerCallback = wimgapi->get<RegisterCallbackFunction>("WIMRegisterMessageCallback");
        const auto unregisterCallback = wimgapi->get<UnregisterCallbackFunction>("WIMUnregisterMessageCallback");
        const auto setTemporaryPath = wimgapi->get<SetTemporaryPathFunction>("WIMSetTemporaryPath");

        // Declared first, so that it goes after both handles are closed.
        std::optional<ScratchFolder> scratch;
        DWORD creationResult = 0;
        const HANDLE wim
            = createFile(utf8_to_utf16(imagePath).c_str(), WIM_GENERIC_READ, WIM_OPEN_EXISTING, 0, 0, &creationResult);
        if (!IsValid(wim)) {
            return result_from_system_error(GetLastError(), "Failed to open WIM file for restore");
        }
        const WimHandleGuard wimGuard(wim, closeHandle);

        // Made only once the file is open, so a wrong image path leaves no folder to clean up.
        std::optional<fs::path> scratchPath = ScratchFolder::Make();
        if (!scratchPath) {
            return result_from_system_error(ERROR_ALREADY_EXISTS,
                                            "Failed to create a temporary directory for the restore operation");
        }
        scratch.emplace(std::move(*scratchPath));
        // The WIM API wants its temporary path set before an image is loaded, so this has to
        // precede loadImage.
        if (!setTemporaryPath(wim, scratch->Text().c_str())) {
            return result_from_system_error(GetLastError(),
                                            "Failed to set a temporary directory for the restore operation");
        }
        // Images in a WIM file are numbered from 1; this takes the first, however many there are.
        const HANDLE image = loadImage(wim, 1);
        if (!IsValid(image)) {
            return result_from_system_error(GetLastError(), "Failed to load WIM image");
        }
        const WimHandleGuard imageGuard(image, closeHandle);

        // The API keeps this address until the callback is unregistered, so the context must live
        // beyond that point.
        WimProgressContext context(progress);
        const auto callback = reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&wim_message_callback));
        if (registerCallback(wim, callback, &context) == INVALID_CALLBACK_VALUE) {
            return result_from_system_error(GetLastError(), "Failed to register progress callback");
        }
        // The FILEINFO flag makes the API send the per-file messages from which the callback
        // counts bytes.
        const BOOL applied = applyImage(image, target.c_str(), WIM_FLAG_FILEINFO);
        // Saved before unregistering, which may overwrite the last error.
        const DWORD applyError = GetLastError();
        unregisterCallback(wim, callback);
        if (!applied) {
            return result_from_system_error(applyError, "Failed to apply WIM image");
        }
        // Success from the call is not enough: a restore whose cancel flag is set must not pass
        // for a finished one.
        if (context.cancelled.load()) {
            return { ResultCode::OperationCancelled, "Restore operation was cancelled", {} };
        }
        return {};
    } catch (const std::exception& exception) {
        // Standard exceptions raised anywhere in the block end here as code 2007, including a
        // failure to create the scratch folder.
        return { ResultCode::NotInitialized, std::string("Wimgapi: ") + exception.what(), {} };
    }
}

} // namespace tov::imaging
