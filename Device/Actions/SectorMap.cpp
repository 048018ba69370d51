#include "Device/Actions/SectorMap.h"

#include <algorithm>

namespace {

// Above this share a sample saves too little to be worth its seeks.
constexpr std::uint32_t FullSelectionPercent = 90;
constexpr std::uint64_t SliceCount = 1000;
// Each slice holds two samples, so the sample size is a 2000th of the target.
constexpr std::uint64_t SamplesPerRegion = 2 * SliceCount;
constexpr int SliceAttempts = 5;
constexpr int DrawAttempts = 20;

} // namespace

SectorMap::SectorMap(std::uint64_t total, std::uint64_t block, std::uint64_t first, std::uint64_t reserved)
    : m_generator(std::random_device {}())
    , m_total(total)
    , m_block(block == 0 ? 1 : block)
    , m_first(first)
    , m_reserved(reserved)
{
    // A region that leaves nothing usable selects nothing rather than wrapping.
    if (m_first > m_total || m_reserved > m_total - m_first) {
        m_first = m_total;
        m_reserved = 0;
    }
}

std::uint64_t SectorMap::GetUsableCount() const
{
    return m_total - m_first - m_reserved;
}

std::uint64_t SectorMap::GetSelectedCount() const
{
    std::uint64_t sum = 0;
    for (const SectorRange& range : m_ranges) {
        sum += range.count;
    }
    return sum;
}

std::uint64_t SectorMap::AlignUp(std::uint64_t sector) const
{
    const std::uint64_t remainder = sector % m_block;
    return remainder == 0 ? sector : sector + (m_block - remainder);
}

std::uint64_t SectorMap::Draw(std::uint64_t limit)
{
    std::uniform_int_distribution<std::uint64_t> distribution(0, limit);
    return distribution(m_generator);
}

void SectorMap::SelectAll()
{
    m_ranges.clear();
    const std::uint64_t usable = GetUsableCount();
    if (usable > 0) {
        m_ranges.push_back({ usable, m_first });
    }
    Reset();
}

void SectorMap::SelectBoundaries()
{
    // Two blocks that would meet or overlap are the whole region.
    if (GetUsableCount() <= 2 * m_block) {
        SelectAll();
        return;
    }
    m_ranges = { { m_block, m_first }, { m_block, UsableEnd() - m_block } };
    Reset();
}

void SectorMap::SelectPercentage(std::uint32_t percent)
{
    const std::uint64_t usable = GetUsableCount();
    if (percent > FullSelectionPercent) {
        SelectAll();
        return;
    }
    const auto target = static_cast<std::uint64_t>(static_cast<unsigned __int128>(percent) * usable / 100 + 1);
    const std::uint64_t sampleSize = std::max(m_block, target / SamplesPerRegion);
    const std::uint64_t sliceSize = usable / SliceCount;
    if (sliceSize <= 2 * (m_block + sampleSize)) {
        SelectAll();
        return;
    }

    m_ranges.clear();
    m_ranges.reserve(2 * SliceCount + 2);
    for (std::uint64_t slice = 0; slice < SliceCount; ++slice) {
        const std::uint64_t start = m_first + slice * sliceSize;
        const std::uint64_t size = slice + 1 == SliceCount ? UsableEnd() - start : sliceSize;
        for (int attempt = 0; attempt < SliceAttempts; ++attempt) {
            if (PlaceSampleBlocks(start, size, sampleSize)) {
                break;
            }
        }
    }

    // The boundary blocks are always checked. A sample that already reaches into one
    // absorbs it, so the two never overlap.
    if (m_ranges.empty() || m_ranges.front().start >= m_first + m_block) {
        m_ranges.insert(m_ranges.begin(), { m_block, m_first });
    } else if (m_ranges.front().start > m_first) {
        SectorRange& front = m_ranges.front();
        front.count += front.start - m_first;
        front.start = m_first;
    }
    const std::uint64_t end = UsableEnd();
    SectorRange& back = m_ranges.back();
    if (back.start + back.count <= end - m_block) {
        m_ranges.push_back({ m_block, end - m_block });
    } else if (back.start + back.count < end) {
        back.count = end - back.start;
    }

    // Grow ranges by a block into the gap after them until the target is met. A range
    // that meets its successor can never grow again, so once every range has met its
    // successor a further sweep would grow nothing and the sample stays as it is.
    std::vector<bool> blocked(m_ranges.size(), false);
    std::size_t blockedCount = 0;
    std::uint64_t selected = GetSelectedCount();
    while (selected < target && m_ranges.size() > 1 && blockedCount < m_ranges.size() - 1) {
        const auto j = static_cast<std::size_t>(Draw(m_ranges.size() - 2));
        SectorRange& range = m_ranges[j];
        if (range.start + range.count + m_block < m_ranges[j + 1].start) {
            range.count += m_block;
            selected += m_block;
        } else if (!blocked[j]) {
            blocked[j] = true;
            ++blockedCount;
        }
    }
    Reset();
}

void SectorMap::SelectOutside(const SectorMap& taken)
{
    SelectAwayFrom(taken.GetRanges(), taken.GetSelectedCount(), taken.GetRanges().size());
}

void SectorMap::SelectAwayFrom(const std::vector<SectorRange>& avoid, std::uint64_t wanted, std::uint64_t runCount)
{
    m_ranges.clear();
    // The usable sectors that avoid leaves out, in order.
    const std::uint64_t end = UsableEnd();
    std::vector<SectorRange> gaps;
    std::uint64_t at = m_first;
    for (const SectorRange& range : avoid) {
        const std::uint64_t start = std::clamp(range.start, m_first, end);
        const std::uint64_t stop = std::clamp(range.start + range.count, m_first, end);
        if (start > at) {
            gaps.push_back({ start - at, at });
        }
        at = std::max(at, stop);
    }
    if (end > at) {
        gaps.push_back({ end - at, at });
    }
    std::uint64_t free = 0;
    for (const SectorRange& gap : gaps) {
        free += gap.count;
    }
    if (wanted >= free) {
        m_ranges = std::move(gaps);
        Reset();
        return;
    }
    if (wanted == 0) {
        Reset();
        return;
    }

    // The free sectors counted as one line: run i starts after the runs before it and a
    // share of the slack drawn for it, the shares in ascending order, so that no two runs
    // overlap and the last ends inside the line.
    const std::uint64_t runs = std::clamp<std::uint64_t>(runCount, 1, wanted);
    std::vector<std::uint64_t> shifts(runs);
    for (std::uint64_t& shift : shifts) {
        shift = Draw(free - wanted);
    }
    std::sort(shifts.begin(), shifts.end());
    m_ranges.reserve(runs);
    std::uint64_t placed = 0;
    std::size_t gap = 0;
    std::uint64_t beforeGap = 0;
    for (std::uint64_t run = 0; run < runs; ++run) {
        std::uint64_t size = wanted / runs + (run < wanted % runs ? 1 : 0);
        std::uint64_t offset = placed + shifts[run];
        placed += size;
        // The run on the line, laid onto the gaps: split where it crosses a taken range.
        while (size > 0) {
            while (offset >= beforeGap + gaps[gap].count) {
                beforeGap += gaps[gap].count;
                ++gap;
            }
            const std::uint64_t within = offset - beforeGap;
            const std::uint64_t count = std::min(size, gaps[gap].count - within);
            const std::uint64_t start = gaps[gap].start + within;
            if (!m_ranges.empty() && m_ranges.back().start + m_ranges.back().count == start) {
                m_ranges.back().count += count;
            } else {
                m_ranges.push_back({ count, start });
            }
            offset += count;
            size -= count;
        }
    }
    Reset();
}

bool SectorMap::PlaceSampleBlocks(std::uint64_t sliceStart, std::uint64_t sliceSize, std::uint64_t sampleSize)
{
    const std::uint64_t size = AlignUp(sampleSize);
    // Room for two samples and a block of slack each, or the slice cannot hold them.
    if (sliceSize < 2 * (size + m_block)) {
        return false;
    }
    const std::uint64_t span1 = sliceSize - 2 * (size + m_block);
    std::uint64_t a = AlignUp(sliceStart + Draw(span1));
    for (int attempt = 0; a > sliceStart + span1; ++attempt) {
        if (attempt == DrawAttempts) {
            return false;
        }
        a = AlignUp(sliceStart + Draw(span1));
    }
    const std::uint64_t e = AlignUp(a + size);
    const std::uint64_t span2 = sliceStart + sliceSize - e - size;
    std::uint64_t b = AlignUp(e + Draw(span2));
    for (int attempt = 0; b > e + span2; ++attempt) {
        if (attempt == DrawAttempts) {
            return false;
        }
        b = AlignUp(e + Draw(span2));
    }
    m_ranges.push_back({ size, a });
    m_ranges.push_back({ size, b });
    return true;
}

void SectorMap::Reset()
{
    m_range = 0;
    m_position = 0;
}

bool SectorMap::NextChunk(std::uint64_t limit, std::uint64_t& start, std::uint64_t& count)
{
    if (limit == 0 || m_range >= m_ranges.size()) {
        return false;
    }
    const SectorRange& range = m_ranges[m_range];
    start = m_position == 0 ? range.start : m_position;
    const std::uint64_t remaining = range.start + range.count - start;
    if (limit < remaining) {
        count = limit;
        m_position = start + limit;
    } else {
        count = remaining;
        ++m_range;
        m_position = 0;
    }
    return true;
}
