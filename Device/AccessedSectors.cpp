/*
 * Keeps a sorted map of disjoint half-open sector runs. Noting a range folds in whatever it
 * overlaps or touches, so listing and counting just walk the map.
 */
#include "Device/AccessedSectors.h"

#include <algorithm>
#include <iterator>

void AccessedSectors::Note(std::uint64_t first, std::uint64_t count)
{
    if (count == 0) {
        return;
    }
    std::lock_guard lock(m_mutex);
    std::uint64_t end = first + count;
    // A pass goes on where its last chunk ended: most notes only lengthen one run.
    auto it = m_runs.upper_bound(first);
    // With 0 to 8 stored, noting 4 sectors from 8 steps back to that run, since 8 >= 8, and the
    // loop replaces it with 0 to 12.
    if (it != m_runs.begin() && std::prev(it)->second >= first) {
        --it;
    }
    while (it != m_runs.end() && it->first <= end) {
        first = std::min(first, it->first);
        end = std::max(end, it->second);
        it = m_runs.erase(it);
    }
    m_runs.emplace_hint(it, first, end);
}

std::vector<SectorRange> AccessedSectors::Runs() const
{
    std::lock_guard lock(m_mutex);
    std::vector<SectorRange> runs;
    runs.reserve(m_runs.size());
    for (const auto& [first, end] : m_runs) {
        runs.push_back({ end - first, first });
    }
    return runs;
}

std::uint64_t AccessedSectors::Count() const
{
    std::lock_guard lock(m_mutex);
    std::uint64_t count = 0;
    for (const auto& [first, end] : m_runs) {
        count += end - first;
    }
    return count;
}
