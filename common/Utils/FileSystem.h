#pragma once

#include "common/Utils/NetworkShareConfig.h"
#include "datastructs/ErrorCode.h"

#include <string>
#include <vector>

// Paths, folders and files, the program's search folders, and network shares and
// volumes on drive letters. Paths are UTF-8 in Windows or native form; every access
// goes through the machine's path mapping. Nothing here throws: failures come back as
// false, an empty text or an ErrorCode, with a warning naming the operation.
namespace Common::Utils::FileSystem {

// Folders, in native form, without a trailing separator.
std::string GetApplicationDirectory();
std::string GetHomeDirectory();
std::string GetTempDirectory();
std::string GetWorkingDirectory();

// True for an existing file, folder or link. Not found is a quiet false.
bool Exists(const std::string& path);
// Creates the folder and its missing parents; true at once when it exists.
bool CreateDirectories(const std::string& path);
// A file to a target that must not exist yet; a folder's files (not its subfolders)
// into the target folder, created when missing.
bool Copy(const std::string& from, const std::string& to);
// One file or empty folder; false when nothing was there.
bool Remove(const std::string& path);
// A folder with everything in it, or one file; true also when nothing was there.
bool RemoveAll(const std::string& path);
// Whether any of the names, joined onto path, exists (marker files of a drive).
bool PathContainsAtLeastOneOf(const std::string& path, const std::vector<std::string>& names);
// stem.ext, or the first of stem-1.ext, stem-2.ext, ... that does not exist.
std::string GetUniqueFilePath(const std::string& stem, std::string extension);
// The first existing copy of the file in the search folders (in Windows PE the roots
// of the ready volumes first, then home, application and current folder); empty when
// there is none. In Windows PE a copy on a volume of another disk than the medium the
// program was started from (the disks it may erase) is passed over, logged with why.
std::string FindFileInSearchPaths(const std::string& name);
// The first copy in the same folders that this user's own settings may come from: in a
// folder of this user's own that no one else may write, this user's own regular file, not
// reached through a link, and in Windows PE on the medium the program was started from.
// Every copy passed over on the way is named in skipped, with why.
std::string FindOwnFileInSearchPaths(const std::string& name, std::vector<std::string>& skipped);
// The same copy, opened for reading (the descriptor is the caller's to close), its path in
// found; -1 and found empty when there is none.
int OpenOwnFileInSearchPaths(const std::string& name, std::string& found, std::vector<std::string>& skipped);

// The highest free drive letter as "Z:\"; empty when all 26 are in use.
std::string GetAvailableMountPoint();
// Attaches the share to config.MountPoint. The two flags (from samba-security) do not
// change how the connection is made. Success, or Unknown with a warning.
DataStructs::ErrorCode MountNetworkShare(const NetworkShareConfig& config, bool ntlmV2, bool ntlmV2i);
DataStructs::ErrorCode MountNetworkShare(const NetworkShareConfig& config);
// Chooses a free drive letter and attaches the share to it in one step, so that
// concurrent callers never get the same letter; the letter lands in config.MountPoint
// (left empty on failure).
DataStructs::ErrorCode MountNetworkShareOnAvailableMountPoint(NetworkShareConfig& config, bool ntlmV2, bool ntlmV2i);
// Detaches the share even with files open on it; clears config.MountPoint on success.
DataStructs::ErrorCode UnmountNetworkShare(NetworkShareConfig& config, const bool updateProfile);

// Gives the volume ("\\?\Volume{GUID}") the drive root mountPoint ("Y:\"), and takes it
// away again. Success or ReportingError; the caller logs the result.
DataStructs::ErrorCode MountReportingVolume(const std::string& mountPoint, const std::string& volumeName);
DataStructs::ErrorCode DeleteMountPoint(const std::string& mountPoint);

} // namespace Common::Utils::FileSystem
