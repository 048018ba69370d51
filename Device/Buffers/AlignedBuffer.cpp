#include "Device/Buffers/AlignedBuffer.h"

#include "winapi/base/MemoryApi.h"

#include <new>
#include <utility>

namespace {

// A block of a quarter large page or more is a region of its own, of whole large pages where
// the system grants them: an unbuffered transfer then pins one page of it rather than one per
// 4 KiB, which is most of the caller's time in a fast drive's transfer. Smaller blocks come
// from the heap.
bool OwnRegion(std::uint32_t bytes)
{
    return bytes >= GetLargePageMinimum() / 4;
}

void* AllocateRegion(std::uint32_t bytes)
{
    const SIZE_T large = GetLargePageMinimum();
    const SIZE_T rounded = (SIZE_T(bytes) + large - 1) / large * large;
    void* region = VirtualAlloc(nullptr, rounded, MEM_COMMIT | MEM_RESERVE | MEM_LARGE_PAGES, PAGE_READWRITE);
    if (region == nullptr)
        region = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    return region;
}

} // namespace

AlignedBuffer::~AlignedBuffer()
{
    Release();
}

AlignedBuffer::AlignedBuffer(AlignedBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_capacity(std::exchange(other.m_capacity, 0))
    , m_firstSector(std::exchange(other.m_firstSector, 0))
    , m_sectorCount(std::exchange(other.m_sectorCount, 0))
{
}

AlignedBuffer& AlignedBuffer::operator=(AlignedBuffer&& other) noexcept
{
    if (this != &other) {
        Release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_firstSector = std::exchange(other.m_firstSector, 0);
        m_sectorCount = std::exchange(other.m_sectorCount, 0);
    }
    return *this;
}

bool AlignedBuffer::Resize(std::uint32_t n)
{
    if (m_data != nullptr && m_capacity >= n) {
        m_size = n;
        return true;
    }
    // Free before allocating: during a large growth the old and the new block
    // would otherwise be held together.
    Release();
    if (n == 0) {
        return true;
    }
    void* block = OwnRegion(n) ? AllocateRegion(n) : ::operator new (n, std::align_val_t { Alignment }, std::nothrow);
    if (block == nullptr) {
        return false;
    }
    m_data = static_cast<std::uint8_t*>(block);
    m_size = n;
    m_capacity = n;
    return true;
}

void AlignedBuffer::Release()
{
    if (m_data != nullptr) {
        // The capacity is the size the block was made for, so it tells where the block came from.
        if (OwnRegion(m_capacity)) {
            VirtualFree(m_data, 0, MEM_RELEASE);
        } else {
            ::operator delete (m_data, std::align_val_t { Alignment });
        }
    }
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}
