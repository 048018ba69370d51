#pragma once

#include <cstdint>

// The block through which sector data travels to and from devices opened without
// system buffering: it always starts on a 4096-byte boundary, and it keeps its
// block when asked for the same or a smaller size, so a pass that reuses one
// buffer allocates once.
class AlignedBuffer {
public:
    static constexpr std::uint32_t Alignment = 4096;

    AlignedBuffer() = default;
    ~AlignedBuffer();

    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    AlignedBuffer(AlignedBuffer&& other) noexcept;
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept;

    // Makes the buffer hold n bytes. Within the capacity the block and its contents
    // stay; beyond it the old block is released first and a new one of exactly n
    // bytes (contents undefined) is allocated. False when that allocation fails,
    // and the buffer is then empty.
    [[nodiscard]] bool Resize(std::uint32_t n);

    std::uint8_t* Data() { return m_data; }
    const std::uint8_t* Data() const { return m_data; }
    std::uint32_t Size() const { return m_size; }
    std::uint32_t Capacity() const { return m_capacity; }

    // Where on the device the block goes or comes from: the first logical sector and
    // the number of sectors. Resize leaves both as they are.
    std::uint64_t FirstSector() const { return m_firstSector; }
    void SetFirstSector(std::uint64_t sector) { m_firstSector = sector; }
    std::uint32_t SectorCount() const { return m_sectorCount; }
    void SetSectorCount(std::uint32_t count) { m_sectorCount = count; }

private:
    void Release();

    std::uint8_t* m_data = nullptr;
    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = 0;
    std::uint64_t m_firstSector = 0;
    std::uint32_t m_sectorCount = 0;
};
