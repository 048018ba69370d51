#pragma once

#include "Device/Actions/ReadPass.h"

#include <map>
#include <mutex>

// Reads back the sectors of its map and checks them against the pattern that the
// overwrite before it wrote: every sector (a full verification) or a sample (partial).
// Counts the sectors that do not hold the pattern and the chunks that cannot be read.
class VerifyAction : public ReadPass {
public:
    VerifyAction(device_ptr_t device, std::shared_ptr<SectorMap> sectorMap, std::shared_ptr<IBuffer> buffer,
                 bool cooling, bool stopOnDirty, std::int32_t maxDeviceErrors);

    Common::DataStructs::ActionState Execute(const std::atomic<bool>& cancel) override;
    // The pass alone, without the action's state bookkeeping.
    ErrorCode VerifySectors(const std::atomic<bool>& cancel);

    // Where the operating system puts its disk signature in sector 0.
    static constexpr std::uint32_t DiskSignatureOffset = 440;
    static constexpr std::uint32_t DiskSignatureLength = 4;
    static constexpr std::uint32_t MbrLength = 512;

protected:
    // A read changes nothing on the drive, so reads may run ahead of every outcome;
    // the reads already running when the pass ends are not counted.
    bool MayTransferAhead(std::uint64_t /*chunksBefore*/) override { return true; }
    ErrorCode BeginPass() override;
    ErrorCode PrepareChunk(AlignedBuffer& io, std::uint64_t start, std::uint64_t count) override;
    ErrorCode Delivered(AlignedBuffer& io, std::uint64_t start, std::uint64_t count, ErrorCode read) override;
    ErrorCode ChunkFailed(ErrorCode error) override;
    ErrorCode ChunkDone(AlignedBuffer& io, std::uint64_t start, std::uint64_t count) override;
    ErrorCode PassResult(ErrorCode last) override;

private:
    // Gives a repeated-bytes buffer without a pattern the content of sector 0.
    ErrorCode LearnPattern();
    // An erased sector 0 with a fresh disk signature counts as erased.
    void OverrideDiskSignature(std::uint8_t* sector, std::uint32_t length) const;
    // The buffer's check of a block read, with the disk-signature rule for sector 0.
    // The count is negative when the block could not be checked.
    std::int32_t CheckBlock(AlignedBuffer& io, std::uint64_t start) const;

    // A check made where the read landed, on the thread that read the block, while the
    // data is still in that processor's cache; ChunkDone takes it in the pass's order.
    struct EarlyCheck {
        std::uint64_t start = 0;
        std::uint64_t count = 0;
        std::int32_t mismatched = -1;
    };
    // Whether the buffer's check keeps no state, so that blocks may be checked on the
    // transfer lanes in any order (a stream or a learned phase must go in turn).
    bool m_checksOnLanes = false;
    std::mutex m_earlyMutex;
    std::map<const AlignedBuffer*, EarlyCheck> m_early;

    const bool m_cooling;
    const bool m_stopOnDirty;
    const std::int32_t m_maxDeviceErrors;
};
