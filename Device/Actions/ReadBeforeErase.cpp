#include "Device/Actions/ReadBeforeErase.h"

#include "Device/Actions/ErasedContent.h"

void ReadBeforeErase::Note(const std::uint8_t* bytes, std::uint64_t count, std::uint32_t sectorSize)
{
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint8_t* sector = bytes + i * sectorSize;
        if (ErasedContent::OneByteValue(sector, sectorSize) || ErasedContent::Period(sector, sectorSize) == 0) {
            continue; // one byte value passes anyway; anything else is never learned
        }
        const std::uint64_t digest = ErasedContent::Digest(sector, sectorSize);
        const std::lock_guard<std::mutex> lock(m_digestsMutex);
        if (m_digests.size() >= MaximumKept && !m_digests.contains(digest)) {
            m_overflowed = true;
            continue;
        }
        m_digests.insert(digest);
    }
}

bool ReadBeforeErase::Holds(const std::uint8_t* sector, std::uint32_t sectorSize) const
{
    const std::uint64_t digest = ErasedContent::Digest(sector, sectorSize);
    const std::lock_guard<std::mutex> lock(m_digestsMutex);
    return m_overflowed || m_digests.contains(digest);
}
