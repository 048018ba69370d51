#include "winapi/base/MemoryApi.h"

#ifndef _WIN32

#include "winapi/base/LastError.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace {

constexpr SIZE_T kLargePage = SIZE_T(2) << 20;

// Where each region starts and how long it is: munmap needs the length, which Windows
// keeps for the caller. Taken only when a region is made or released.
std::mutex& RegionsLock()
{
    static std::mutex lock;
    return lock;
}

std::unordered_map<void*, SIZE_T>& Regions()
{
    static std::unordered_map<void*, SIZE_T> regions;
    return regions;
}

// A mapping of size bytes starting on an alignment boundary: a larger one, trimmed.
void* MapAligned(SIZE_T size, SIZE_T alignment)
{
    const SIZE_T span = size + alignment;
    void* mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (begin + alignment - 1) / alignment * alignment;
    if (aligned > begin)
        ::munmap(mapped, aligned - begin);
    const std::uintptr_t end = aligned + size;
    if (begin + span > end)
        ::munmap(reinterpret_cast<void*>(end), begin + span - end);
    return reinterpret_cast<void*>(aligned);
}

} // namespace

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect)
{
    const bool large = (type & MEM_LARGE_PAGES) != 0;
    if (address != nullptr || size == 0 || (type & ~MEM_LARGE_PAGES) != (MEM_COMMIT | MEM_RESERVE)
        || protect != PAGE_READWRITE || (large && size % kLargePage != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const auto page = static_cast<SIZE_T>(::sysconf(_SC_PAGESIZE));
    const SIZE_T length = (size + page - 1) / page * page;
    void* region = large ? MapAligned(length, kLargePage)
                         : ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == nullptr || region == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (large)
        ::madvise(region, length, MADV_HUGEPAGE);
    std::lock_guard<std::mutex> guard(RegionsLock());
    Regions()[region] = length;
    return region;
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD type)
{
    if (size != 0 || type != MEM_RELEASE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SIZE_T length = 0;
    {
        std::lock_guard<std::mutex> guard(RegionsLock());
        const auto found = Regions().find(address);
        if (found == Regions().end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        length = found->second;
        Regions().erase(found);
    }
    ::munmap(address, length);
    return TRUE;
}

SIZE_T GetLargePageMinimum()
{
    return kLargePage;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes)
{
    if (flags & ~LMEM_ZEROINIT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* block = (flags & LMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
    if (!block)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

HLOCAL LocalFree(HLOCAL block)
{
    std::free(block);
    return nullptr;
}

#endif
