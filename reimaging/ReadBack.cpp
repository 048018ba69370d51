/*
 * Checks that a restored disk really holds what was written. record_volume_contents lists a
 * mounted volume's files with their sizes and digests a sample of them; once the volumes are
 * dismounted, read_back_restored_disk finds the disk again, mounts each volume at its former path
 * and has compare_volume_contents check it against the record. Volumes are matched by partition
 * index and files by their path below the mount point. The first failure ends the work.
 */
#include "reimaging/ReadBack.h"

#include "reimaging/Deployment.h"
#include "reimaging/DiskDiscovery.h"
#include "reimaging/Files.h"
#include "reimaging/Text.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include "winapi/base/LastError.h"
#include "winapi/storage/VolumeApi.h"
#endif

namespace fs = std::filesystem;

namespace tov::imaging {

namespace {

// Points spread evenly over the volume's bytes, and over its files in name order; the file
// at each is digested. A volume of few files is checked whole.
constexpr std::uint64_t SamplePoints = 64;
constexpr const char* HiveFolder = "windows\\system32\\config\\";

std::string LowerPath(std::string text)
{
    // Changes ASCII letters only, whatever the locale, so the bytes of other UTF-8 characters stay
    // intact.
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    });
    return text;
}

// A path below the mount point as the volume names it ("TovStartup.exe" for W:\TovStartup.exe).
std::string BelowMountPoint(std::string_view path)
{
    return std::string(path.substr(path.find('\\') + 1));
}

// The start-up program's files and the registry hives are always checked: a Windows
// without them does not start, or starts without running the start-up program.
bool AlwaysChecked(const std::string& path)
{
    static const std::string named[] = {
        LowerPath(BelowMountPoint(StartupProgramPath)),
        LowerPath(BelowMountPoint(StartupOptionsPath)),
        LowerPath(BelowMountPoint(UnattendPath)),
        LowerPath(BelowMountPoint(FirstBootScriptPath)),
    };
    const std::string lower = LowerPath(path);
    if (std::find(std::begin(named), std::end(named), lower) != std::end(named))
        return true;
    // Only files directly in the folder count: windows\system32\config\system qualifies, while
    // windows\system32\config\regback\system has a further backslash and does not.
    return lower.starts_with(HiveFolder) && lower.find('\\', std::string_view(HiveFolder).size()) == std::string::npos;
}

// Ends the mount point with the backslash that SetVolumeMountPointW requires and that lets
// relative paths be appended directly; an empty one stays empty.
std::string Root(const std::string& mountPoint)
{
    return mountPoint.empty() || mountPoint.back() == '\\' ? mountPoint : mountPoint + "\\";
}

Result Digest(const std::string& mountPoint, const std::string& path, std::vector<std::uint8_t>& digest)
{
    Result read = compute_file_sha256(Root(mountPoint) + path, digest);
    // Whatever code the hashing failed with, callers see ReadError, with the message and detail
    // kept.
    if (!read.ok())
        return Result { ResultCode::ReadError, read.message, read.detail };
    return {};
}

} // namespace

Expected<VolumeContents> record_volume_contents(std::size_t partition, const std::string& mountPoint)
{
    VolumeContents contents;
    contents.partition = partition;
    contents.mountPoint = Root(mountPoint);
    try {
        const fs::path root = native_path(contents.mountPoint);
        std::error_code error;
        // Errors of the iteration itself land in error, end the loop and are reported after it.
        // The calls in the body take no error code and throw instead, which the catch below turns
        // into the same ReadError.
        for (auto it = fs::recursive_directory_iterator(root, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (!it->is_regular_file())
                continue;
            std::string relative = fs::relative(it->path(), root).generic_string();
            // The recorded paths use backslashes, as AlwaysChecked compares them in that form and
            // they are later appended to the mount point.
            std::replace(relative.begin(), relative.end(), '/', '\\');
            contents.sizes[relative] = it->file_size();
        }
        if (error)
            return Result { ResultCode::ReadError, "Cannot list the restored volume: " + error.message(),
                            contents.mountPoint };
    } catch (const std::exception& failure) {
        return Result { ResultCode::ReadError, failure.what(), contents.mountPoint };
    }
    std::uint64_t total = 0;
    for (const auto& [path, size] : contents.sizes)
        total += size;
    // With 6400 bytes in total the stride is 100 and the points lie at 50, 150 and so on up to
    // 6350, 64 in all. The minimum of 1 keeps the loop over the points moving when the total is
    // below 64.
    const std::uint64_t stride = std::max<std::uint64_t>(1, total / SamplePoints);
    const std::uint64_t files = contents.sizes.size();
    std::uint64_t next = stride / 2;
    std::uint64_t start = 0;
    std::uint64_t index = 0;
    std::uint64_t nextFile = 0;
    for (const auto& [path, size] : contents.sizes) {
        const std::uint64_t end = start + size;
        bool sampled = false;
        // Moves past all points inside this file, so a large file holding several is still
        // digested once. An empty file has end equal to start and holds none.
        for (; next < end; next += stride)
            sampled = true;
        start = end;
        // The file of the next point in name order: index k * files / SamplePoints.
        if (index == nextFile * files / SamplePoints) {
            sampled = true;
            // With fewer files than points, several points share an index and are skipped
            // together: for 3 files, points 0 to 21 fall on index 0, and nextFile moves on to 22,
            // which gives 22 * 3 / 64 = 1. Thus a volume of up to 64 files is digested whole,
            // empty files included.
            while (nextFile < SamplePoints && nextFile * files / SamplePoints <= index)
                ++nextFile;
        }
        ++index;
        if (!sampled && !AlwaysChecked(path))
            continue;
        // The lookup creates the entry that Digest fills; if the digest fails, the whole record is
        // given up.
        if (Result read = Digest(contents.mountPoint, path, contents.digests[path]); !read.ok())
            return read;
    }
    return contents;
}

Result compare_volume_contents(const VolumeContents& contents)
{
    // Presence and size are checked for every recorded file before any content is read, so a
    // missing or truncated file is found without hashing.
    for (const auto& [path, size] : contents.sizes) {
        const std::string full = contents.mountPoint + path;
        std::error_code error;
        const fs::path file = native_path(full);
        if (!fs::is_regular_file(file, error))
            return Result { ResultCode::SizeValidationFailed, "File missing on the disk", full };
        // On failure file_size returns no usable size, so error is tested first and the message
        // shows 0.
        if (const std::uint64_t now = fs::file_size(file, error); error || now != size)
            return Result { ResultCode::SizeValidationFailed,
                            "File size on the disk " + std::to_string(error ? 0 : now) + " instead of "
                                + std::to_string(size),
                            full };
    }
    for (const auto& [path, digest] : contents.digests) {
        std::vector<std::uint8_t> now;
        if (Result read = Digest(contents.mountPoint, path, now); !read.ok())
            return read;
        if (now != digest)
            return Result { ResultCode::ChecksumMismatch, "File content on the disk differs from what was written",
                            contents.mountPoint + path };
    }
    return {};
}

Result read_back_restored_disk(const DiskInfo& target, const std::vector<VolumeContents>& written)
{
    // The disks are listed anew, so the volume names used below come from the disk as it is now
    // and not from target, which supplies only the number and the path for messages.
    auto listed = enumerate_disks();
    if (const Result* failed = std::get_if<Result>(&listed))
        return Result { ResultCode::ReadError, "The disks cannot be listed: " + failed->message, target.path };
    const std::vector<DiskInfo>& disks = std::get<std::vector<DiskInfo>>(listed);
    const auto disk = std::find_if(disks.begin(), disks.end(), [&](const DiskInfo& found) {
        return found.number == target.number;
    });
    if (disk == disks.end())
        return Result { ResultCode::ReadError, "The restored disk is not found", target.path };
    for (const VolumeContents& contents : written) {
        // The layout read from the medium lists the partitions in the order they were made.
        if (contents.partition >= disk->partitions.size() || disk->partitions[contents.partition].volume.empty())
            return Result { ResultCode::ReadError, "The restored volume is not found on the disk",
                            contents.mountPoint };
        // A copy, because the listing is const and dismount edits the partition's mountPoints.
        PartitionInfo partition = disk->partitions[contents.partition];
        // Mounting at the recorded path keeps the paths built from contents valid. That path must
        // be free, so the volumes have to be dismounted before this function is called.
        if (!SetVolumeMountPointW(utf8_to_utf16(contents.mountPoint).c_str(),
                                  utf8_to_utf16(partition.volume).c_str())) {
            const Result failed = result_from_system_error(GetLastError(), contents.mountPoint);
            return Result { ResultCode::ReadError, "The restored volume cannot be mounted again: " + failed.message,
                            contents.mountPoint };
        }
        partition.mountPoints.push_back(contents.mountPoint);
        const Result compared = compare_volume_contents(contents);
        // Removed before the comparison is judged, so that a mismatch does not leave the volume
        // mounted. If both fail, the comparison's result is the one returned.
        const Result removed = partition.dismount(contents.mountPoint);
        if (!compared.ok())
            return compared;
        if (!removed.ok())
            return Result { ResultCode::WriteError, removed.message, contents.mountPoint };
    }
    return {};
}

} // namespace tov::imaging
