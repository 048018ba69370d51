#pragma once

#include "Device/Actions/IoAction.h"

// Reads back the sectors of its map and checks them against the pattern that the
// overwrite before it wrote: every sector (a full verification) or a sample (partial).
// Counts the sectors that do not hold the pattern and the chunks that cannot be read.
class VerifyAction : public IoAction {
public:
    VerifyAction(device_ptr_t device, std::shared_ptr<SectorMap> sectorMap, std::shared_ptr<IBuffer> buffer,
                 bool cooling, bool stopOnDirty, std::int32_t maxDeviceErrors);

    Common::DataStructs::ActionState Execute(const std::atomic<bool>& cancel) override;
    // The pass alone, without the action's state bookkeeping.
    ErrorCode VerifySectors(const std::atomic<bool>& cancel);

    // Status code of the finding that the read errors passed the threshold.
    // Written at the start of every fourth sector before a read: a read that reports
    // success without delivering data leaves them behind, and they never match.
    static constexpr std::uint8_t Canary[4] = { 0x04, 0x03, 0x02, 0x01 };
    static constexpr std::uint64_t CanaryStride = 4;
    // Where the operating system puts its disk signature in sector 0.
    static constexpr std::uint32_t DiskSignatureOffset = 440;
    static constexpr std::uint32_t DiskSignatureLength = 4;
    static constexpr std::uint32_t MbrLength = 512;

protected:
    bool TransferReads() const override { return true; }
    // A read changes nothing on the drive, so reads may run ahead of every outcome;
    // the reads already running when the pass ends are not counted.
    bool MayTransferAhead(std::uint64_t /*chunksBefore*/) override { return true; }
    ErrorCode BeginPass() override;
    ErrorCode PrepareChunk(AlignedBuffer& io, std::uint64_t start, std::uint64_t count) override;
    ErrorCode Transfer(AlignedBuffer& io, std::uint64_t start, std::uint64_t count) override;
    ErrorCode ChunkFailed(ErrorCode error) override;
    ErrorCode ChunkDone(AlignedBuffer& io, std::uint64_t start, std::uint64_t count) override;
    ErrorCode PassResult(ErrorCode last) override;

private:
    // Gives a repeated-bytes buffer without a pattern the content of sector 0.
    ErrorCode LearnPattern();
    // An erased sector 0 with a fresh disk signature counts as erased.
    void OverrideDiskSignature(std::uint8_t* sector, std::uint32_t length) const;

    const bool m_cooling;
    const bool m_stopOnDirty;
    const std::int32_t m_maxDeviceErrors;
};
