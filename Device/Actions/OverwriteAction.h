#pragma once

#include "Device/Actions/IoAction.h"

#include <utility>
#include <vector>

// Writes one pattern over the sectors of its map: one pass of an erasure standard.
// Chunks are whole physical sectors; with write-same they are as large as the drive
// allows. Failed chunks are tolerated up to maxDeviceErrors (negative: no limit).
class OverwriteAction : public IoAction {
public:
    OverwriteAction(device_ptr_t device, std::shared_ptr<SectorMap> sectorMap, std::shared_ptr<IBuffer> buffer,
                    bool cooling, bool useWriteSame, std::int32_t maxDeviceErrors);

    Common::DataStructs::ActionState Execute(const std::atomic<bool>& cancel) override;
    // The pass alone, without the action's state bookkeeping.
    ErrorCode OverwriteSectors(const std::atomic<bool>& cancel);

    // Status code of the finding that the write errors passed the threshold.
    static constexpr std::uint64_t WriteSameSpeedInterval = 10;

protected:
    bool PreparesAhead() const override;
    bool MayTransferAhead(std::uint64_t chunksBefore) override;
    ErrorCode BeginPass() override;
    ErrorCode PrepareChunk(AlignedBuffer& io, std::uint64_t start, std::uint64_t count) override;
    ErrorCode Transfer(AlignedBuffer& io, std::uint64_t start, std::uint64_t count) override;
    ErrorCode ChunkFailed(ErrorCode error) override;
    ErrorCode PassResult(ErrorCode last) override;

private:
    const bool m_cooling;
    const bool m_useWriteSame;
    const std::int32_t m_maxDeviceErrors;
    bool m_writeSame = false;
    // A single-byte pattern is written into each I/O block once per pass and again only
    // when the block had to grow: the blocks (start and capacity) that hold it.
    std::vector<std::pair<const std::uint8_t*, std::uint32_t>> m_patternBlocks;
};
