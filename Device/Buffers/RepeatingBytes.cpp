#include "Device/Buffers/RepeatingBytes.h"

#include "Device/Buffers/SectorCompare.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include <string.h>

namespace Buffers {

namespace {

// Enough for a block to be written in large copies and for any sector to be
// compared in one go.
constexpr std::uint32_t kMinimumWindow = 64 * 1024;

} // namespace

RepeatingBytes::RepeatingBytes(const std::uint8_t* bytes, std::uint32_t length)
{
    Initialize(bytes, length);
}

void RepeatingBytes::Initialize(const std::uint8_t* bytes, std::uint32_t length)
{
    if (length == 0) {
        return;
    }
    // Whole copies of the pattern, so that copying a window leaves the phase as it was.
    const std::uint64_t window = std::max<std::uint64_t>(length, (kMinimumWindow / length) * length);
    const std::uint64_t total = length + window;
    // Built aside and swapped in, so that a failed allocation leaves the old pattern.
    AlignedBuffer repeated;
    if (total > UINT32_MAX || !repeated.Resize(static_cast<std::uint32_t>(total))) {
        throw std::bad_alloc();
    }
    std::uint8_t* out = repeated.Data();
    std::memcpy(out, bytes, length);
    for (std::uint64_t filled = length; filled < total;) {
        const std::uint64_t chunk = std::min(filled, total - filled);
        std::memcpy(out + filled, out, chunk);
        filled += chunk;
    }
    m_repeated = std::move(repeated);
    m_length = length;
    m_window = static_cast<std::uint32_t>(window);
    m_phase = 0;
    m_verifyPhase = 0;
    m_initialized = true;
}

std::vector<std::uint8_t> RepeatingBytes::GetPattern() const
{
    if (!m_initialized) {
        return {};
    }
    return std::vector<std::uint8_t>(m_repeated.Data(), m_repeated.Data() + m_length);
}

bool RepeatingBytes::Fill(std::uint8_t* data, std::uint32_t length)
{
    if (!m_initialized) {
        return false;
    }
    const std::uint8_t* repeated = m_repeated.Data();
    std::uint32_t offset = 0;
    while (length - offset >= m_window) {
        std::memcpy(data + offset, repeated + m_phase, m_window);
        offset += m_window;
    }
    const std::uint32_t rest = length - offset;
    std::memcpy(data + offset, repeated + m_phase, rest);
    m_phase = static_cast<std::uint32_t>((static_cast<std::uint64_t>(m_phase) + rest) % m_length);
    return true;
}

bool RepeatingBytes::Matches(const std::uint8_t* data, std::uint32_t bytes, std::uint32_t phase) const
{
    const std::uint8_t* repeated = m_repeated.Data();
    while (bytes > 0) {
        const std::uint32_t piece = std::min(bytes, m_window);
        if (std::memcmp(data, repeated + phase, piece) != 0) {
            return false;
        }
        data += piece;
        bytes -= piece;
    }
    return true;
}

std::uint32_t RepeatingBytes::FindPhase(const std::uint8_t* data, std::uint32_t bytes) const
{
    // A phase that matches puts the sector's bytes at that offset of the repetition,
    // so the search is a substring search: linear in the pattern and the sector,
    // however alike the two are (a zero sector against a mostly zero pattern).
    const std::uint8_t* repeated = m_repeated.Data();
    const std::uint32_t needle = std::min(bytes, m_window);
    const std::size_t haystack = static_cast<std::size_t>(m_length) - 1 + needle;
    for (std::size_t from = 0; from < m_length;) {
        const void* hit = memmem(repeated + from, haystack - from, data, needle);
        if (hit == nullptr) {
            break;
        }
        const auto phase = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(hit) - repeated);
        // Only a sector longer than the window needs its remainder checked.
        if (needle == bytes || Matches(data, bytes, phase)) {
            return phase;
        }
        from = static_cast<std::size_t>(phase) + 1;
    }
    return m_length;
}

bool RepeatingBytes::Verify(const std::uint8_t* data, std::uint32_t length, std::uint32_t sectorSize,
                            std::int32_t* mismatchedSectors)
{
    if (sectorSize == 0 || !m_initialized) {
        return false;
    }
    // The block's phase is the one carried over from the previous block until a
    // sector proves otherwise: the first sector that matches under some phase fixes
    // it for the rest of the block, so a read that jumped, or that starts inside the
    // pattern, is still compared in phase.
    std::uint32_t blockPhase = m_verifyPhase;
    bool phaseConfirmed = false;
    const std::int32_t bad
        = SectorCompare::CountBadSectors(length, sectorSize, [&](std::uint32_t offset, std::uint32_t bytes) {
              const std::uint32_t offsetPhase = offset % m_length;
              const std::uint32_t phase = (blockPhase + offsetPhase) % m_length;
              if (Matches(data + offset, bytes, phase)) {
                  phaseConfirmed = true;
                  return true;
              }
              if (phaseConfirmed) {
                  return false;
              }
              const std::uint32_t found = FindPhase(data + offset, bytes);
              if (found == m_length) {
                  return false;
              }
              blockPhase = (found + m_length - offsetPhase) % m_length;
              phaseConfirmed = true;
              return true;
          });
    m_verifyPhase = static_cast<std::uint32_t>((static_cast<std::uint64_t>(blockPhase) + length) % m_length);
    if (mismatchedSectors != nullptr) {
        *mismatchedSectors = bad;
    }
    return bad == 0;
}

} // namespace Buffers
