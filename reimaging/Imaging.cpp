#include "reimaging/Imaging.h"

#include "reimaging/BootSetup.h"
#include "reimaging/Deployment.h"
#include "reimaging/DiskDiscovery.h"
#include "reimaging/Drivers.h"
#include "reimaging/Files.h"
#include "reimaging/ReadBack.h"
#include "reimaging/StartupProgram.h"

#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace tov::imaging {

namespace {

// Connects a share location and points path at its drive root; false when it is a share
// that cannot be mounted. A local path stays as it is.
bool MountIfShare(std::string& path, const std::string& user, const std::string& password, ShareInfo& share,
                  const char* letter)
{
    std::lock_guard lock(share_records_lock());
    if (!create_share_info(path, user, password, share))
        return true;
    if (!mount_network_share(letter, share))
        return false;
    path = share.localName + "\\";
    return true;
}

void ReportStage(const ProgressCallback& progress, RestoreStage stage, double percent, bool busy, bool* answer)
{
    ProgressInfo info;
    info.stage = static_cast<std::int32_t>(stage);
    info.percent = percent;
    info.busy = busy;
    const bool result = progress ? progress(info) : true;
    if (answer)
        *answer = result;
}

std::int32_t DismountAndReturn(DiskInfo& disk, std::int32_t code)
{
    dismount_disk(disk);
    return code;
}

} // namespace

std::int32_t validate_restore_options(RestoreOptions& options)
{
    if (options.imageName.empty()) {
        log_debug("The restore image's name cannot be empty!");
        return ResultCode::InvalidParameter;
    }
    if (options.imagesPath.empty()) {
        log_debug("Restore image's path cannot be empty!");
        return ResultCode::InvalidParameter;
    }
    try {
        if (!MountIfShare(options.imagesPath, options.imagesShareUser, options.imagesSharePassword, images_share(),
                          ImagesShareLetter)) {
            if (is_logging_enabled())
                log_debug(log_text(
                    "Restore image source appears to be on a network share, but the share failed being mounted: ",
                    options.imagesPath));
            return ResultCode::NetworkError;
        }
        if (!fs::exists(native_path(options.imagesPath))) {
            if (is_logging_enabled())
                log_debug(log_text("Restore image source directory doesn't exist: ", options.imagesPath));
            return ResultCode::PathNotFound;
        }
        const std::string file = options.image_file_path();
        if (!fs::exists(native_path(file))) {
            if (is_logging_enabled())
                log_debug(log_text("Specified restore image file doesn't exist: ", file));
            return ResultCode::PathNotFound;
        }
        if (fs::is_directory(native_path(file))) {
            if (is_logging_enabled())
                log_debug(log_text("Specified restore image isn't a file: ", file));
            return ResultCode::InvalidParameter;
        }
    } catch (const fs::filesystem_error& error) {
        if (is_logging_enabled())
            log_debug(log_text("Error encountered whilst validating the target image: ", error.what()));
        return ResultCode::FileSystemError;
    }
    if (options.driversPath.empty())
        return ResultCode::Success;
    try {
        if (!MountIfShare(options.driversPath, options.driversShareUser, options.driversSharePassword, driver_share(),
                          DriversShareLetter)) {
            if (is_logging_enabled())
                log_debug(
                    log_text("Driver source appears to be on a network share, but the share failed being mounted: ",
                             options.driversPath));
            return ResultCode::NetworkError;
        }
        if (!fs::exists(native_path(options.driversPath))) {
            if (is_logging_enabled())
                log_debug(log_text("Driver source directory doesn't exist: ", options.driversPath));
            return ResultCode::PathNotFound;
        }
        if (fs::is_directory(native_path(options.driversPath)))
            return ResultCode::Success;
        if (is_logging_enabled())
            log_debug(log_text("Driver source isn't a directory: ", options.driversPath));
        return ResultCode::InvalidParameter;
    } catch (const fs::filesystem_error& error) {
        if (is_logging_enabled())
            log_debug(log_text("Error encountered whilst validating the configured driver source: ", error.what()));
        return ResultCode::FileSystemError;
    }
}

std::int32_t restore_system(const RestoreOptions& given, const ProgressCallback& progress)
{
    try {
        RestoreOptions options = given;
        if (const std::int32_t code = validate_restore_options(options); code != ResultCode::Success) {
            log_warning("Failed option validation, aborting system restore");
            return code;
        }
        if (is_logging_enabled())
            log_info(log_text("Starting system restore from: ", options.image_file_path()));

        auto chosen = select_target_disk(options.targetDisk);
        if (const Result* failed = std::get_if<Result>(&chosen))
            return failed->code;
        DiskInfo target = std::get<DiskInfo>(chosen);

        if (const Result prepared = prepare_and_restore(target, options, progress); !prepared.ok())
            return DismountAndReturn(target, prepared.code);
        if (!options.driversPath.empty())
            inject_drivers(options.driversPath, progress);

        bool goOn = true;
        ReportStage(progress, RestoreStage::Finalizing, 0, true, &goOn);
        if (!goOn)
            return DismountAndReturn(target, ResultCode::OperationCancelled);
        if (const Result deployed
            = deploy_startup_files(options, embedded_startup_program(), expected_startup_digest());
            !deployed.ok())
            return DismountAndReturn(target, deployed.code);
        if (const Result checked = dismount_and_read_back(target); !checked.ok()) {
            if (is_logging_enabled())
                log_error(log_text("The restored disk does not hold what was written: ", checked.message, " (",
                                   checked.detail, ")"));
            return checked.code;
        }
        ReportStage(progress, RestoreStage::Done, 100.0, false, nullptr);
        log_info("System restore completed successfully");
        return ResultCode::Success;
    } catch (const std::exception& error) {
        if (is_logging_enabled())
            log_error(log_text("System restore failed: ", error.what()));
        return ResultCode::SystemError;
    }
}

int get_available_images(const std::string& path, const std::string& user, const std::string& password,
                         std::list<ImageInfo>& images)
{
    std::string location = path;
    if (!MountIfShare(location, user, password, images_share(), ImagesShareLetter)) {
        if (is_logging_enabled())
            log_debug(log_text("Image source appears to be on a network share, but the share failed being mounted: ",
                               location));
        return ResultCode::NetworkError;
    }
    return list_images(location, images).code;
}

Result dismount_disk(DiskInfo& disk)
{
    Result first;
    for (PartitionInfo& partition : disk.partitions) {
        const std::vector<std::string> points = partition.mountPoints;
        for (const std::string& point : points) {
            const Result result = partition.dismount(point);
            if (result.ok())
                continue;
            if (is_logging_enabled())
                log_warning(log_text("Failed to dismount ", point, ": ", result.message));
            if (first.ok())
                first = result;
        }
    }
    return first;
}

Result dismount_and_read_back(DiskInfo& disk)
{
    std::vector<VolumeContents> written;
    for (std::size_t i = 0; i < disk.partitions.size(); ++i) {
        for (const std::string& point : disk.partitions[i].mountPoints) {
            auto recorded = record_volume_contents(i, point);
            if (const Result* failed = std::get_if<Result>(&recorded)) {
                const Result unread = *failed;
                dismount_disk(disk);
                return unread;
            }
            written.push_back(std::move(std::get<VolumeContents>(recorded)));
        }
    }
    // Only the dismount writes a volume's files onto the disk.
    if (const Result dismounted = dismount_disk(disk); !dismounted.ok())
        return Result { ResultCode::WriteError, dismounted.message, dismounted.detail };
    if (Result read = read_back_restored_disk(disk, written); !read.ok())
        return read;
    log_info("Restored volumes read back from the disk as they were written");
    return {};
}

} // namespace tov::imaging
