/*
 * Removes a volume's mount point through the Windows API, with the mountvol command as a second
 * try, and keeps the partition's mountPoints list in step.
 */
#include "reimaging/PartitionInfo.h"

#include "reimaging/Logging.h"
#include "reimaging/Process.h"
#include "reimaging/Text.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include "winapi/base/LastError.h"
#include "winapi/storage/VolumeApi.h"
#endif

namespace tov::imaging {

Result PartitionInfo::dismount(const std::string& mountPoint)
{
    // The API requires a trailing backslash, and the erase at the end compares exact text, so
    // "w:/" and "w:" both become "w:\". The letter's case is kept.
    std::string normalised = mountPoint;
    std::replace(normalised.begin(), normalised.end(), '/', '\\');
    if (!normalised.empty() && normalised.back() != '\\') {
        normalised.push_back('\\');
    }
    const std::string failure = "Failed to dismount volume from: " + normalised;
    if (!DeleteVolumeMountPointW(utf8_to_utf16(normalised).c_str())) {
        // Read at once, before another system call can overwrite it.
        const DWORD error = GetLastError();
        if (normalised.size() < 2 || normalised[1] != ':') {
            return result_from_system_error(error, failure);
        }
        const std::string letter(1, normalised[0]);
        if (is_logging_enabled()) {
            log_warning(log_text("DeleteVolumeMountPointW failed for ", normalised, " (", error,
                                 "); attempting mountvol fallback"));
        }
        std::string output;
        // A command that could not be started gives -1 and is handled as a failure like any other
        // non-zero code.
        const std::int32_t exitCode = run_command("mountvol " + letter + ": /d", &output);
        if (exitCode != 0) {
            if (is_logging_enabled()) {
                log_warning(log_text("mountvol ", letter, ": /d (exit ", exitCode, "): ", output));
            }
            return Result { ResultCode::SystemError, failure, {} };
        }
    }
    // Reached after either way of removal; a mount point that is not in the list changes nothing.
    mountPoints.erase(std::remove(mountPoints.begin(), mountPoints.end(), normalised), mountPoints.end());
    return {};
}

} // namespace tov::imaging
