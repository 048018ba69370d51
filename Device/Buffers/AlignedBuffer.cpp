#include "Device/Buffers/AlignedBuffer.h"

#include <new>
#include <utility>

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
    void* block = ::operator new (n, std::align_val_t { Alignment }, std::nothrow);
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
        ::operator delete (m_data, std::align_val_t { Alignment });
    }
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}
