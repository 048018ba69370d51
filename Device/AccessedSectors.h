#pragma once

#include "Device/Actions/SectorMap.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

// The sectors the host read or wrote through one device object, as runs that neither
// overlap nor touch. A drive may treat those sectors differently from the rest (erase only
// them, say), so a check that must not be predictable draws its sample elsewhere. A pass
// transfers on several threads at once, so every call takes the lock.
class AccessedSectors {
public:
    void Note(std::uint64_t first, std::uint64_t count);
    // Ascending, merged.
    std::vector<SectorRange> Runs() const;
    std::uint64_t Count() const;

private:
    mutable std::mutex m_mutex;
    // First sector to one past the last.
    std::map<std::uint64_t, std::uint64_t> m_runs;
};
