#pragma once

#include "reimaging/DiskInfo.h"
#include "reimaging/ImageCatalogue.h"
#include "reimaging/Logging.h"
#include "reimaging/NetworkShares.h"
#include "reimaging/Progress.h"
#include "reimaging/RestoreOptions.h"
#include "reimaging/Result.h"

#include <cstdint>
#include <list>
#include <string>

// The imaging library's entry points: a whole restore, and the images of a location.
namespace tov::imaging {

// Restores the image of options onto the target disk, adds this computer's drivers and
// leaves the start-up program's files on the new Windows; runs to its end on the caller's
// thread. 0 only once the disk has been read back holding what was written, else the
// result code of the step that failed.
std::int32_t restore_system(const RestoreOptions& options, const ProgressCallback& progress);

// Checks the options and mounts their shares; on success a share's path in imagesPath or
// driversPath is the drive root of its connection (I:\, L:\).
std::int32_t validate_restore_options(RestoreOptions& options);

// Appends the WIM images found at path (a folder, or a network share mounted with user and
// password) to images. 0 on success; ResultCode::NetworkError when the share cannot be
// mounted.
int get_available_images(const std::string& path, const std::string& user, const std::string& password,
                         std::list<ImageInfo>& images);

// Removes every mount point of the disk's partitions. Each failure is logged; the first
// is returned.
Result dismount_disk(DiskInfo& disk);

// The end of a restore: records what the disk's mounted volumes show, dismounts them
// (4001 when one cannot be, as its files did not reach the disk), and reads each back from
// the disk through a fresh mount (read_back_restored_disk's codes).
Result dismount_and_read_back(DiskInfo& disk);

} // namespace tov::imaging
