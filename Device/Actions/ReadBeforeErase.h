#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_set>

// What the host read before a firmware erase, kept so that the check after it never takes
// any of it for the look the erase leaves: a drive that answers with copies of the user's own
// data must not teach them as erased. Only what could be learned as that look is kept (a
// pattern of short period, see ErasedContent::Period), as a digest, each content once.
class ReadBeforeErase {
public:
    // count sectors of sectorSize bytes, as a read returned them.
    void Note(const std::uint8_t* bytes, std::uint64_t count, std::uint32_t sectorSize);
    // Whether a read before the erase returned this sector's content; every content once more
    // were seen than are kept.
    bool Holds(const std::uint8_t* sector, std::uint32_t sectorSize) const;

    static constexpr std::size_t MaximumKept = 4096;

private:
    mutable std::mutex m_digestsMutex; // guards m_digests and m_overflowed
    std::unordered_set<std::uint64_t> m_digests;
    bool m_overflowed = false;
};
