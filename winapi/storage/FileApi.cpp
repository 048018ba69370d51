#include "winapi/storage/FileApi.h"

#ifndef _WIN32

#include "winapi/base/HandleTable.h"
#include "winapi/base/LastError.h"
#include "winapi/machine/Machine.h"
#include "winapi/machine/PathMap.h"
#include "winapi/storage/ErrorMap.h"
#include "winapi/storage/IoObject.h"
#include "winapi/storage/StorageMachine.h"
#include "winapi/storage/StorageOpen.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace winapi {

namespace {

struct Openers {
    std::mutex openersLock;
    std::vector<DeviceOpener> list;
};

Openers& TheOpeners()
{
    static Openers openers;
    return openers;
}

// \\?\X:\... and \\?\UNC\... are long forms of file paths, not devices.
bool IsDeviceNamespace(const std::string& path)
{
    return path.size() >= 4 && path[0] == '\\' && path[1] == '\\' && (path[2] == '.' || path[2] == '?')
        && path[3] == '\\' && !PathMap::IsLongFilePath(QString::fromStdString(path));
}

std::uint64_t OffsetOf(const OVERLAPPED* overlapped)
{
    return (static_cast<std::uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset;
}

// An ordinary file of the machine, reached through the Windows path map.
class NativeFile : public IoObject {
public:
    NativeFile(int fd, DWORD access)
        : m_fd(fd)
        , m_access(access)
    {
    }
    ~NativeFile() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    BOOL Close() override
    {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            return storage::FailWithErrno(errno);
        return TRUE;
    }

    BOOL Read(void* buffer, DWORD length, DWORD* transferred, OVERLAPPED* overlapped) override
    {
        if (!(m_access & (GENERIC_READ | GENERIC_ALL))) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        const ssize_t n = overlapped ? ::pread(m_fd, buffer, length, static_cast<off_t>(OffsetOf(overlapped)))
                                     : ::read(m_fd, buffer, length);
        if (n < 0)
            return storage::FailWithErrno(errno);
        *transferred = static_cast<DWORD>(n);
        return TRUE;
    }

    BOOL Write(const void* buffer, DWORD length, DWORD* transferred, OVERLAPPED* overlapped) override
    {
        if (!(m_access & (GENERIC_WRITE | GENERIC_ALL))) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        const ssize_t n = overlapped ? ::pwrite(m_fd, buffer, length, static_cast<off_t>(OffsetOf(overlapped)))
                                     : ::write(m_fd, buffer, length);
        if (n < 0)
            return storage::FailWithErrno(errno);
        *transferred = static_cast<DWORD>(n);
        return TRUE;
    }

    BOOL Flush() override
    {
        if (!(m_access & (GENERIC_WRITE | GENERIC_ALL))) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (::fsync(m_fd) != 0)
            return storage::FailWithErrno(errno);
        return TRUE;
    }

    int FileDescriptor() const override { return m_fd; }

private:
    int m_fd;
    DWORD m_access;
};

// X:\... or \\server\share\...: a path the machine maps into its own folders.
bool IsMachinePath(const std::string& path)
{
    const bool letter = path.size() >= 2 && path[1] == ':'
        && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    const bool unc = path.size() >= 3 && path[0] == '\\' && path[1] == '\\';
    return letter || unc;
}

// Whether a path of this computer is a real drive that the machine description names;
// nothing else of this computer is opened for the system.
bool IsNamedRealDrive(const QString& native)
{
    const QString wanted = QFileInfo(native).canonicalFilePath();
    if (wanted.isEmpty())
        return false;
    const QString root = Machine::Current()->Root();
    for (const auto& drive : storage::StorageMachine::Current()->Drives())
        if (drive->real && QFileInfo(QDir(root).absoluteFilePath(drive->spec.realPath)).canonicalFilePath() == wanted)
            return true;
    return false;
}

bool IsInside(const QString& path, const QString& folder)
{
    return !folder.isEmpty() && folder != QLatin1String("/")
        && (path == folder || path.startsWith(folder + QLatin1Char('/')));
}

// Whether a path of this computer lies in the process's temporary folder, where Windows
// programs keep their scratch files (the builder's working image among them), and not in
// the machine's own folder, whose files are reached by their machine paths.
bool IsInTemporaryFolder(const QString& native)
{
    const QFileInfo file(native);
    // A file still to be made is judged by its folder.
    const QString path = file.exists() ? file.canonicalFilePath() : file.absoluteDir().canonicalPath();
    if (path.isEmpty() || !IsInside(path, QFileInfo(QDir::tempPath()).canonicalFilePath()))
        return false;
    return !IsInside(path, QFileInfo(Machine::Current()->Root()).canonicalFilePath());
}

HANDLE OpenNativeFile(const std::string& path, DWORD access, DWORD disposition, DWORD flagsAndAttributes)
{
    const QString native = PathMap::NativePath(QString::fromStdString(path));
    if (native.isEmpty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (!IsMachinePath(path) && !IsNamedRealDrive(native) && !IsInTemporaryFolder(native)) {
        qCWarning(lcWinapiStorage).noquote() << "CreateFile refused" << QString::fromStdString(path)
                                             << ": a file of this computer that the machine description does not name";
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // Windows opens a folder only for a caller that asks for backup semantics.
    if (!(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) && QFileInfo(native).isDir()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    const bool reads = access & (GENERIC_READ | GENERIC_ALL);
    const bool writes = access & (GENERIC_WRITE | GENERIC_ALL);
    int flags = O_CLOEXEC | (reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY);
    switch (disposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        flags |= O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const int fd = ::open(native.toLocal8Bit().constData(), flags, 0644);
    if (fd < 0) {
        // Windows names a missing file differently from an existing one that CREATE_NEW refuses.
        SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : storage::FromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    return HandleTable::Add(std::make_shared<NativeFile>(fd, access));
}

std::shared_ptr<IoObject> Lookup(HANDLE handle)
{
    auto object = HandleTable::Get<IoObject>(handle);
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

} // namespace

BOOL IoObject::Read(void*, DWORD, DWORD*, OVERLAPPED*)
{
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
}

BOOL IoObject::Write(const void*, DWORD, DWORD*, OVERLAPPED*)
{
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
}

BOOL IoObject::Control(DWORD, const void*, DWORD, void*, DWORD, DWORD*)
{
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
}

BOOL IoObject::Flush()
{
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
}

void RegisterDeviceOpener(DeviceOpener opener)
{
    Openers& openers = TheOpeners();
    std::lock_guard<std::mutex> guard(openers.openersLock);
    openers.list.push_back(std::move(opener));
}

} // namespace winapi

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE)
{
    if (!fileName || !*fileName) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const std::string path(fileName);
    if (!winapi::IsDeviceNamespace(path))
        return winapi::OpenNativeFile(path, desiredAccess, creationDisposition, flagsAndAttributes);
    if (creationDisposition != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    DWORD storageError = ERROR_SUCCESS;
    if (auto object = winapi::storage::OpenStoragePath(path, desiredAccess, storageError))
        return winapi::HandleTable::Add(std::move(object));
    if (storageError != ERROR_SUCCESS) {
        SetLastError(storageError);
        return INVALID_HANDLE_VALUE;
    }
    std::vector<winapi::DeviceOpener> openers;
    {
        winapi::Openers& all = winapi::TheOpeners();
        std::lock_guard<std::mutex> guard(all.openersLock);
        openers = all.list;
    }
    for (const winapi::DeviceOpener& opener : openers) {
        DWORD error = ERROR_SUCCESS;
        std::shared_ptr<winapi::IoObject> object = opener(path, desiredAccess, error);
        if (object)
            return winapi::HandleTable::Add(std::move(object));
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
}

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile)
{
    const std::string path = fileName ? QString::fromWCharArray(fileName).toStdString() : std::string();
    return CreateFileA(path.c_str(), desiredAccess, shareMode, securityAttributes, creationDisposition,
                       flagsAndAttributes, templateFile);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped)
{
    DWORD done = 0;
    if (bytesRead)
        *bytesRead = 0;
    auto object = winapi::Lookup(file);
    if (!object)
        return FALSE;
    if (!buffer && bytesToRead) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    const BOOL ok = object->Read(buffer, bytesToRead, &done, overlapped);
    if (bytesRead)
        *bytesRead = done;
    if (overlapped)
        overlapped->InternalHigh = done;
    return ok;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped)
{
    DWORD done = 0;
    if (bytesWritten)
        *bytesWritten = 0;
    auto object = winapi::Lookup(file);
    if (!object)
        return FALSE;
    if (!buffer && bytesToWrite) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    const BOOL ok = object->Write(buffer, bytesToWrite, &done, overlapped);
    if (bytesWritten)
        *bytesWritten = done;
    if (overlapped)
        overlapped->InternalHigh = done;
    return ok;
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size)
{
    auto object = winapi::Lookup(file);
    if (!object)
        return FALSE;
    if (!size) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    const int fd = object->FileDescriptor();
    if (fd < 0) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return winapi::storage::FailWithErrno(errno);
    size->QuadPart = static_cast<LONGLONG>(status.st_size);
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file)
{
    auto object = winapi::Lookup(file);
    if (!object)
        return FALSE;
    return object->Flush();
}

BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize, LPVOID outBuffer,
                     DWORD outBufferSize, LPDWORD bytesReturned, LPOVERLAPPED overlapped)
{
    DWORD returned = 0;
    if (bytesReturned)
        *bytesReturned = 0;
    auto object = winapi::Lookup(device);
    if (!object)
        return FALSE;
    if (!bytesReturned && !overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((!inBuffer && inBufferSize) || (!outBuffer && outBufferSize)) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    const BOOL ok = object->Control(ioControlCode, inBuffer, inBufferSize, outBuffer, outBufferSize, &returned);
    if (bytesReturned)
        *bytesReturned = returned;
    if (overlapped)
        overlapped->InternalHigh = returned;
    return ok;
}

#endif
