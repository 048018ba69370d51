#pragma once

#include "Device/Actions/ErasedContent.h"
#include "Device/Actions/ReadPass.h"
#include "Device/Actions/ReadBeforeErase.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

// Sectors beside the sample that the marking pass writes before a firmware erase, which it
// leaves as they are: read before the erase and kept as digests, read again after it. A
// check of the marked sample alone passes on a drive whose erase clears only what was just
// written; a sector here that held data (not one byte value throughout) and reads back
// unchanged shows that the erase did not reach it. The check after the erase reads a
// sample drawn then the same way, once, for the sectors that still hold data.
class UnmarkedSample : public ReadPass {
public:
    // The map holds the sample (SectorMap::SelectOutside of the marked one, or drawn away
    // from what the host had seen).
    UnmarkedSample(device_ptr_t device, std::shared_ptr<SectorMap> sectorMap);

    // Record, as an action of its own.
    Common::DataStructs::ActionState Execute(const std::atomic<bool>& cancel) override;

    // Reads the sample and keeps its digests, before the erase. A chunk that cannot be read
    // is left out of the comparison; the result is Canceled or a failure of the pass.
    ErrorCode Record(const std::atomic<bool>& cancel);
    // Reads the sample again after the erase: unchanged counts the sectors that held data
    // and still hold it, readErrors the chunks that could not be read. Success once the
    // sample was read; InvalidParameter before any Record.
    ErrorCode Compare(const std::atomic<bool>& cancel, std::uint64_t& unchanged, std::uint64_t& readErrors);

    // Reads the sample once, after an erase, and judges each sector against what the erase
    // may leave: the sectors it kept count as holding data. Keeps no digests.
    ErrorCode Judge(const std::atomic<bool>& cancel, const ErasedContent& content);

    // After a Record: the sectors that held data (not one byte value throughout), and the
    // chunks that could not be read; after a Judge: the sectors judged kept.
    std::uint64_t GetHoldingSectors() const { return m_holding; }
    std::uint64_t GetUnreadChunks() const { return m_unread; }

    // What the host read before the erase: this sample's Record, and whatever the marking
    // pass notes here of its own reads.
    const std::shared_ptr<ReadBeforeErase>& GetReadBeforeErase() const { return m_readBefore; }

    // At most this many digests are kept; a larger sample keeps one per group of sectors
    // (a power of two of them), a group unchanged only when all its sectors are.
    static constexpr std::size_t MaximumDigests = std::size_t(1) << 20;

protected:
    bool MayTransferAhead(std::uint64_t /*chunksBefore*/) override { return true; }
    ErrorCode BeginPass() override;
    ErrorCode PrepareChunk(AlignedBuffer& io, std::uint64_t start, std::uint64_t count) override;
    ErrorCode Delivered(AlignedBuffer& io, std::uint64_t start, std::uint64_t count, ErrorCode read) override;
    ErrorCode ChunkFailed(ErrorCode error) override;
    ErrorCode ChunkDone(AlignedBuffer& io, std::uint64_t start, std::uint64_t count) override;
    ErrorCode PassResult(ErrorCode last) override;

private:
    // One group of sectors: the digest of its bytes (0: nothing to compare) and how many
    // of its sectors held data.
    struct Digest {
        std::uint64_t value = 0;
        std::uint32_t holding = 0;
    };

    ErrorCode RunPass(const std::atomic<bool>& cancel);

    const ErasedContent* m_judge = nullptr;
    const std::shared_ptr<ReadBeforeErase> m_readBefore = std::make_shared<ReadBeforeErase>();
    // While judging: the sectors judged kept of the last read into each block.
    std::mutex m_keptMutex;
    std::map<const AlignedBuffer*, std::uint64_t> m_kept;
    bool m_comparing = false;
    bool m_recorded = false;
    bool m_chunkFailed = false;
    std::uint64_t m_groupSectors = 1;
    std::vector<Digest> m_digests;
    std::size_t m_next = 0;
    std::uint64_t m_unchanged = 0;
    std::uint64_t m_readErrors = 0;
    std::uint64_t m_holding = 0;
    std::uint64_t m_unread = 0;
};
