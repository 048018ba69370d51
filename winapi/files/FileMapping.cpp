#include "winapi/files/FileMapping.h"

#ifndef _WIN32

#include "winapi/base/HandleTable.h"
#include "winapi/base/LastError.h"
#include "winapi/storage/ErrorMap.h"
#include "winapi/storage/IoObject.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace winapi {

namespace {

// A mapping holds its own descriptor, so closing the file's handle leaves it usable.
class FileMappingObject : public HandleObject {
public:
    FileMappingObject(int fd, std::uint64_t size)
        : m_fd(fd)
        , m_size(size)
    {
    }
    ~FileMappingObject() override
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

    int Descriptor() const { return m_fd; }
    std::uint64_t Size() const { return m_size; }

private:
    int m_fd;
    std::uint64_t m_size;
};

struct Views {
    // Guards the lengths of the mapped views, which munmap needs.
    std::mutex viewsLock;
    std::map<const void*, std::size_t> lengths;
};

Views& TheViews()
{
    static Views views;
    return views;
}

std::uint64_t Join(DWORD high, DWORD low)
{
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

} // namespace

} // namespace winapi

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name)
{
    auto object = winapi::HandleTable::Get<winapi::IoObject>(file);
    if (!object || object->FileDescriptor() < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (attributes || name || protect != PAGE_READONLY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const int flags = ::fcntl(object->FileDescriptor(), F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_WRONLY) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    struct stat status {};
    if (::fstat(object->FileDescriptor(), &status) != 0) {
        winapi::storage::FailWithErrno(errno);
        return nullptr;
    }
    const auto fileSize = static_cast<std::uint64_t>(status.st_size);
    const std::uint64_t wanted = winapi::Join(maximumSizeHigh, maximumSizeLow);
    if (wanted == 0 && fileSize == 0) {
        SetLastError(ERROR_FILE_INVALID);
        return nullptr;
    }
    if (wanted > fileSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const int fd = ::fcntl(object->FileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        winapi::storage::FailWithErrno(errno);
        return nullptr;
    }
    return winapi::HandleTable::Add(std::make_shared<winapi::FileMappingObject>(fd, wanted ? wanted : fileSize));
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes)
{
    auto object = winapi::HandleTable::Get<winapi::FileMappingObject>(mapping);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (desiredAccess != FILE_MAP_READ) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const std::uint64_t offset = winapi::Join(offsetHigh, offsetLow);
    if (offset % FileMappingAllocationGranularity != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    if (offset >= object->Size() || bytes > object->Size() - offset) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const std::size_t length = bytes ? bytes : static_cast<std::size_t>(object->Size() - offset);
    void* view = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, object->Descriptor(), static_cast<off_t>(offset));
    if (view == MAP_FAILED) {
        SetLastError(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : winapi::storage::FromErrno(errno));
        return nullptr;
    }
    winapi::Views& views = winapi::TheViews();
    std::lock_guard<std::mutex> guard(views.viewsLock);
    views.lengths[view] = length;
    return view;
}

BOOL UnmapViewOfFile(LPCVOID baseAddress)
{
    std::size_t length = 0;
    {
        winapi::Views& views = winapi::TheViews();
        std::lock_guard<std::mutex> guard(views.viewsLock);
        const auto found = views.lengths.find(baseAddress);
        if (found == views.lengths.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        length = found->second;
        views.lengths.erase(found);
    }
    ::munmap(const_cast<void*>(baseAddress), length);
    return TRUE;
}

#endif
