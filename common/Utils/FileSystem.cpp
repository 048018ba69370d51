#include "common/Utils/FileSystem.h"

#include "common/Trust/OwnFile.h"
#include "common/Utils/System.h"

#include "winapi/base/HandleApi.h"
#include "winapi/machine/PathMap.h"
#include "winapi/net/WinNetWk.h"
#include "winapi/registry/RegGetValue.h"
#include "winapi/storage/FileApi.h"
#include "winapi/storage/VolumeApi.h"
#include "winapi/storage/WinIoCtl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcUtilsFileSystem, "utils.filesystem")

namespace Common::Utils::FileSystem {

using DataStructs::ErrorCode;
namespace fs = std::filesystem;

namespace {

// Choosing a free drive letter and attaching to it happen under this lock, so two
// callers never get the same letter.
std::mutex mountPointLock;

constexpr int DriveLetterCount = 26;

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Native(const QString& path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path)).toStdString();
}

// The host path of a Windows or native path; empty for a UNC path whose share is not
// attached, which reads as "bad network path".
fs::path HostPath(const std::string& path)
{
    const QString mapped = winapi::PathMap::NativePath(FromUtf8(path));
    return fs::path(mapped.toStdString());
}

// The errors Windows reports as "not there": file or path not found, bad network path,
// network name deleted, invalid name or folder name.
bool IsNotFound(const std::error_code& error)
{
    if (error.category() != std::generic_category() && error.category() != std::system_category())
        return false;
    switch (error.value()) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ENOTCONN:
    case ENXIO:
        return true;
    default:
        return false;
    }
}

QByteArray Text(const std::string& value)
{
    return QByteArray::fromStdString(value);
}

void Warn(const char* operation, const std::string& path, const std::error_code& error)
{
    qCWarning(lcUtilsFileSystem).noquote() << operation << Text(path) << "failed" << Text(error.message());
}

// Status of the entry itself (a link counts, wherever it points).
bool EntryExists(const fs::path& host, std::error_code& error)
{
    error.clear();
    if (host.empty())
        return false;
    const fs::file_status status = fs::symlink_status(host, error);
    if (error)
        return false;
    return status.type() != fs::file_type::not_found;
}

std::string FreeMountPoint()
{
    const DWORD used = ::GetLogicalDrives();
    for (int i = DriveLetterCount - 1; i >= 0; --i)
        if (!(used & (DWORD { 1 } << i)))
            return std::string(1, static_cast<char>('A' + i)) + ":\\";
    qCDebug(lcUtilsFileSystem) << "Failed to find available mount point - all drive letters in use";
    return {};
}

// Windows PE keeps the options file and its friends on the root of its boot medium; only
// the volumes that are mounted and readable are looked at (an empty card reader is not),
// and StartMedium tells which of them may be used.
std::vector<std::string> ReadyVolumeRoots()
{
    std::vector<std::string> roots;
    const DWORD mask = ::GetLogicalDrives();
    for (int i = 0; i < DriveLetterCount; ++i) {
        if (!(mask & (DWORD { 1 } << i)))
            continue;
        const std::string root = std::string(1, static_cast<char>('A' + i)) + ":/";
        const QFileInfo folder(winapi::PathMap::NativePath(FromUtf8(root)));
        if (folder.isDir() && folder.isReadable())
            roots.push_back(root);
    }
    return roots;
}

// Where FindFileInSearchPaths looks, in order.
std::vector<std::string> SearchPathCandidates(const std::string& name)
{
    std::vector<std::string> candidates;
    if (System::IsWinPE())
        for (const std::string& root : ReadyVolumeRoots())
            candidates.push_back(root + name);
    candidates.push_back(GetHomeDirectory() + "/" + name);
    candidates.push_back(GetApplicationDirectory() + "/" + name);
    candidates.push_back(GetWorkingDirectory() + "/" + name);
    return candidates;
}

// The drive letter a path lies on, in Windows form or as the native path of a drive's
// folder; none for a path outside every drive.
std::optional<char> DriveLetterOf(const std::string& path)
{
    QString text = FromUtf8(path);
    if (!winapi::PathMap::IsDrivePath(text))
        text = winapi::PathMap::WindowsPath(text);
    if (!winapi::PathMap::IsDrivePath(text))
        return std::nullopt;
    return static_cast<char>(text.at(0).toUpper().toLatin1());
}

// The disks the volume at the letter lies on; none for a letter that is no disk's volume
// (a RAM disk, a share, an empty reader).
std::set<DWORD> DisksOfLetter(char letter)
{
    std::set<DWORD> disks;
    const std::string device = std::string("\\\\.\\") + letter + ':';
    HANDLE volume
        = ::CreateFileA(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (volume == INVALID_HANDLE_VALUE)
        return disks;
    constexpr std::size_t bufferBytes = 4096;
    std::vector<std::uint64_t> buffer(bufferBytes / sizeof(std::uint64_t));
    DWORD returned = 0;
    if (::DeviceIoControl(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer.data(),
                          static_cast<DWORD>(bufferBytes), &returned, nullptr)) {
        const auto& extents = *reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buffer.data());
        const DWORD count = std::min<DWORD>(
            extents.NumberOfDiskExtents,
            static_cast<DWORD>((bufferBytes - offsetof(VOLUME_DISK_EXTENTS, Extents)) / sizeof(DISK_EXTENT)));
        for (DWORD i = 0; i < count; ++i)
            disks.insert(extents.Extents[i].DiskNumber);
    }
    ::CloseHandle(volume);
    return disks;
}

// The drive Windows PE was started from, as the system records it ("E:\"); none when it
// records none.
std::optional<char> BootSourceLetter()
{
    char value[64] {};
    DWORD size = sizeof value;
    if (::RegGetValueA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control", "PEBootRamdiskSourceDrive",
                       RRF_RT_REG_SZ, nullptr, value, &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    return DriveLetterOf(std::string(value, strnlen(value, sizeof value)));
}

// In Windows PE the disks the program offers to erase or restore are mounted beside its
// own medium: a steering file on one of their volumes would let that disk choose how it is
// erased. Only the medium the program was started from counts: the volume of its own
// folder and the other volumes of that disk, and the drive Windows PE was booted from and
// the other volumes of its disk. A path outside every drive is no disk's.
class StartMedium {
public:
    StartMedium()
    {
        for (const std::optional<char>& letter : { DriveLetterOf(GetApplicationDirectory()), BootSourceLetter() }) {
            if (!letter)
                continue;
            m_letters.insert(*letter);
            const std::set<DWORD> disks = DisksOfLetter(*letter);
            m_disks.insert(disks.begin(), disks.end());
        }
    }
    // Why a file at path is not taken; empty when it may be.
    std::string Refusal(const std::string& path) const
    {
        const std::optional<char> letter = DriveLetterOf(path);
        if (!letter || m_letters.count(*letter))
            return {};
        const std::set<DWORD> disks = DisksOfLetter(*letter);
        if (!disks.empty() && std::all_of(disks.begin(), disks.end(), [&](DWORD disk) {
                return m_disks.count(disk) > 0;
            }))
            return {};
        return std::string("it lies on ") + *letter + ":, not on the medium the program was started from";
    }

private:
    std::set<char> m_letters;
    std::set<DWORD> m_disks;
};

bool IsDriveLetter(char c)
{
    return c >= 'A' && c <= 'Z';
}

const char* OrNull(const char* text)
{
    return text ? text : "null";
}

std::string RemoteName(const NetworkShareConfig& config)
{
    std::string remote = "\\\\" + config.Server;
    if (config.Directory.empty())
        return remote;
    std::string directory = config.Directory;
    if (directory.front() == '/' || directory.front() == '\\')
        directory.front() = '\\';
    else
        directory.insert(directory.begin(), '\\');
    for (char& c : directory)
        if (c == '/')
            c = '\\';
    return remote + directory;
}

ErrorCode Mount(const NetworkShareConfig& config)
{
    std::string remote = RemoteName(config);
    if (config.MountPoint.empty()) {
        qCWarning(lcUtilsFileSystem) << "MountNetworkShare: Empty mount point provided";
        return ErrorCode::Unknown;
    }
    std::string local = std::string(1, config.MountPoint.front()) + ":";
    if (!IsDriveLetter(config.MountPoint.front())) {
        qCWarning(lcUtilsFileSystem).noquote() << "MountNetworkShare: Invalid drive letter:" << Text(local);
        return ErrorCode::Unknown;
    }
    std::string user;
    if (!config.User.empty())
        user = config.Domain.empty() ? config.User : config.Domain + "\\" + config.User;
    const char* userPassed = config.User.empty() ? nullptr : user.c_str();
    const char* passwordPassed = config.Password.empty() ? nullptr : config.Password.c_str();

    NETRESOURCEA resource {};
    resource.dwType = RESOURCETYPE_DISK;
    resource.lpLocalName = local.data();
    resource.lpRemoteName = remote.data();
    resource.lpProvider = nullptr;
    DWORD result = WNetAddConnection2A(&resource, passwordPassed, userPassed, 0);
    if (result == ERROR_ALREADY_ASSIGNED || result == ERROR_BAD_DEVICE)
        result = WNetAddConnection2A(&resource, passwordPassed, userPassed, CONNECT_UPDATE_PROFILE);
    if (result == ERROR_SUCCESS)
        return ErrorCode::Success;

    const QString localText = QString::fromStdString(local);
    const QString remoteText = QString::fromStdString(remote);
    const QString userText = QString::fromUtf8(OrNull(userPassed));
    QString warning;
    switch (result) {
    case ERROR_ACCESS_DENIED:
        warning = QStringLiteral("Access denied. Check credentials for user: %1").arg(userText);
        break;
    case ERROR_BAD_NET_NAME:
        warning = QStringLiteral("Network path not found. Path: %1").arg(remoteText);
        break;
    case ERROR_ALREADY_ASSIGNED:
        warning = QStringLiteral("Drive letter already assigned. Drive: %1").arg(localText);
        break;
    case ERROR_BAD_DEVICE:
        warning = QStringLiteral("Invalid device name or drive letter already in use. Drive: %1 Path: %2")
                      .arg(localText, remoteText);
        break;
    case ERROR_NETWORK_UNREACHABLE:
        warning = QStringLiteral("Network unreachable. Check network connectivity to: %1").arg(FromUtf8(config.Server));
        break;
    case ERROR_LOGON_FAILURE:
        warning = QStringLiteral("Logon failure. Invalid credentials for user: %1").arg(userText);
        break;
    case RPC_S_SERVER_UNAVAILABLE:
        warning = QStringLiteral("RPC server unavailable. Network service may be down. Path: %1").arg(remoteText);
        break;
    default:
        warning = QStringLiteral("%1 Drive: %2 Path: %3 User: %4")
                      .arg(QString::number(result), localText, remoteText, userText);
        break;
    }
    qCWarning(lcUtilsFileSystem).noquote() << warning;
    return ErrorCode::Unknown;
}

} // namespace

std::string GetApplicationDirectory()
{
    if (QCoreApplication::instance())
        return Native(QCoreApplication::applicationDirPath());
    // Options are read before the application object exists; a short-lived one answers.
    int argc = 0;
    char* argv[] = { nullptr };
    QCoreApplication application(argc, argv);
    return Native(QCoreApplication::applicationDirPath());
}

std::string GetHomeDirectory()
{
    return Native(QDir::homePath());
}

std::string GetTempDirectory()
{
    return Native(QDir::tempPath());
}

std::string GetWorkingDirectory()
{
    return Native(QDir::currentPath());
}

bool Exists(const std::string& path)
{
    std::error_code error;
    const bool exists = EntryExists(HostPath(path), error);
    if (error && !IsNotFound(error))
        Warn("Exists", path, error);
    return exists;
}

bool CreateDirectories(const std::string& path)
{
    if (Exists(path))
        return true;
    const fs::path host = HostPath(path);
    std::error_code error = std::make_error_code(std::errc::no_such_file_or_directory);
    const bool created = !host.empty() && fs::create_directories(host, error);
    if (!created)
        Warn("CreateDirectories", path, error);
    return created;
}

bool Copy(const std::string& from, const std::string& to)
{
    const fs::path source = HostPath(from);
    const fs::path target = HostPath(to);
    std::error_code error = std::make_error_code(std::errc::no_such_file_or_directory);
    if (!source.empty() && !target.empty()) {
        error.clear();
        fs::copy(source, target, fs::copy_options::none, error);
    }
    if (error) {
        qCWarning(lcUtilsFileSystem).noquote() << "Copy" << Text(from) << Text(to) << "failed" << Text(error.message());
        return false;
    }
    return true;
}

bool Remove(const std::string& path)
{
    const fs::path host = HostPath(path);
    if (host.empty())
        return false;
    std::error_code error;
    const bool removed = fs::remove(host, error);
    if (error) {
        if (!IsNotFound(error))
            Warn("Remove", path, error);
        return false;
    }
    return removed;
}

bool RemoveAll(const std::string& path)
{
    const fs::path host = HostPath(path);
    if (host.empty())
        return true;
    std::error_code error;
    fs::remove_all(host, error);
    if (error && !IsNotFound(error)) {
        Warn("RemoveAll", path, error);
        return false;
    }
    return true;
}

bool PathContainsAtLeastOneOf(const std::string& path, const std::vector<std::string>& names)
{
    const bool windowsForm = winapi::PathMap::IsDrivePath(FromUtf8(path)) || winapi::PathMap::IsUncPath(FromUtf8(path));
    for (const std::string& name : names) {
        const bool absolute = (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
            || (!name.empty() && (name[0] == '/' || name[0] == '\\'));
        std::string joined = name;
        if (!absolute) {
            joined = path;
            if (!joined.empty() && joined.back() != '/' && joined.back() != '\\')
                joined += windowsForm ? '\\' : '/';
            joined += name;
        }
        std::error_code error;
        if (EntryExists(HostPath(joined), error))
            return true;
        if (error && !IsNotFound(error))
            qCWarning(lcUtilsFileSystem).noquote()
                << "PathContainsAtLeastOneOf" << Text(path) << Text(name) << "failed" << Text(error.message());
    }
    return false;
}

std::string GetUniqueFilePath(const std::string& stem, std::string extension)
{
    if (!extension.empty() && extension.front() != '.')
        extension.insert(extension.begin(), '.');
    std::string candidate = stem + extension;
    for (unsigned long long counter = 1; Exists(candidate); ++counter)
        candidate = stem + "-" + std::to_string(counter) + extension;
    return candidate;
}

std::string FindFileInSearchPaths(const std::string& name)
{
    std::optional<StartMedium> medium;
    if (System::IsWinPE())
        medium.emplace();
    for (const std::string& candidate : SearchPathCandidates(name)) {
        if (!Exists(candidate))
            continue;
        if (const std::string why = medium ? medium->Refusal(candidate) : std::string(); !why.empty()) {
            qCWarning(lcUtilsFileSystem).noquote() << "Passed over" << Text(candidate) << "-" << Text(why);
            continue;
        }
        return candidate;
    }
    return {};
}

std::string FindOwnFileInSearchPaths(const std::string& name, std::vector<std::string>& skipped)
{
    std::string found;
    const int fd = OpenOwnFileInSearchPaths(name, found, skipped);
    if (fd >= 0)
        ::close(fd);
    return found;
}

int OpenOwnFileInSearchPaths(const std::string& name, std::string& found, std::vector<std::string>& skipped)
{
    found.clear();
    std::optional<StartMedium> medium;
    if (System::IsWinPE())
        medium.emplace();
    for (const std::string& candidate : SearchPathCandidates(name)) {
        if (!Exists(candidate))
            continue;
        if (const std::string off = medium ? medium->Refusal(candidate) : std::string(); !off.empty()) {
            skipped.push_back(candidate + " - " + off);
            continue;
        }
        QString why;
        const int fd
            = Trust::OwnFile::OpenForReadInOwnFolder(QString::fromStdString(HostPath(candidate).string()), &why);
        if (fd >= 0) {
            found = candidate;
            return fd;
        }
        skipped.push_back(candidate + " - " + why.toStdString());
    }
    return -1;
}

std::string GetAvailableMountPoint()
{
    std::lock_guard<std::mutex> guard(mountPointLock);
    return FreeMountPoint();
}

ErrorCode MountNetworkShare(const NetworkShareConfig& config, bool ntlmV2, bool ntlmV2i)
{
    // The authentication level is negotiated with the server; the flags select nothing.
    (void)ntlmV2;
    (void)ntlmV2i;
    std::lock_guard<std::mutex> guard(mountPointLock);
    return Mount(config);
}

ErrorCode MountNetworkShare(const NetworkShareConfig& config)
{
    return MountNetworkShare(config, false, false);
}

ErrorCode MountNetworkShareOnAvailableMountPoint(NetworkShareConfig& config, bool ntlmV2, bool ntlmV2i)
{
    (void)ntlmV2;
    (void)ntlmV2i;
    std::lock_guard<std::mutex> guard(mountPointLock);
    config.MountPoint = FreeMountPoint();
    const ErrorCode result = Mount(config);
    if (result != ErrorCode::Success)
        config.MountPoint.clear();
    return result;
}

ErrorCode UnmountNetworkShare(NetworkShareConfig& config, const bool updateProfile)
{
    if (config.MountPoint.empty()) {
        qCWarning(lcUtilsFileSystem) << "UnmountNetworkShare: Empty mount point provided";
        return ErrorCode::Unknown;
    }
    const std::string local = std::string(1, config.MountPoint.front()) + ":";
    if (!IsDriveLetter(config.MountPoint.front())) {
        qCWarning(lcUtilsFileSystem).noquote() << "UnmountNetworkShare: Invalid drive letter:" << Text(local);
        return ErrorCode::Unknown;
    }
    const DWORD result = WNetCancelConnection2A(local.c_str(), updateProfile ? CONNECT_UPDATE_PROFILE : 0, TRUE);
    if (result != ERROR_SUCCESS) {
        qCWarning(lcUtilsFileSystem) << "WNetCancelConnection2A failed with error:" << result;
        return ErrorCode::Unknown;
    }
    config.MountPoint.clear();
    return ErrorCode::Success;
}

ErrorCode MountReportingVolume(const std::string& mountPoint, const std::string& volumeName)
{
    // Volume names are listed with or without their closing backslash; the call wants
    // exactly one.
    std::string name = volumeName;
    if (name.empty() || name.back() != '\\')
        name += '\\';
    return ::SetVolumeMountPointA(mountPoint.c_str(), name.c_str()) ? ErrorCode::Success : ErrorCode::ReportingError;
}

ErrorCode DeleteMountPoint(const std::string& mountPoint)
{
    return ::DeleteVolumeMountPointA(mountPoint.c_str()) ? ErrorCode::Success : ErrorCode::ReportingError;
}

} // namespace Common::Utils::FileSystem
