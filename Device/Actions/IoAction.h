#pragma once

#include "Device/Actions/DeviceAction.h"
#include "Device/Actions/SectorMap.h"
#include "Device/Buffers/AlignedBuffer.h"
#include "Device/Buffers/IBuffer.h"

#include <chrono>
#include <cstdint>
#include <memory>

// The base of the actions that read or write the sectors of a sector map with a
// pattern buffer. It owns the sector pass that they share: chunking, the retry and
// reopen rules, the speed and the temperature watch; the subclass says what happens
// to each chunk.
class IoAction : public DeviceAction {
public:
    IoAction(device_ptr_t device, std::shared_ptr<SectorMap> sectorMap, std::shared_ptr<IBuffer> buffer);
    ~IoAction() override;

    // While in progress: the share of the sectors done (at most 100) and an estimate of
    // the seconds left (0 until a sector is done).
    bool GetProgress(double& percent, std::int32_t& secondsRemaining) const override;

    const std::shared_ptr<SectorMap>& GetSectorMap() const { return m_sectorMap; }

    // On (the default), the pattern of the blocks ahead is made on a worker of the pass's
    // own and their transfers run ahead on lanes of its own, beside the transfer and
    // check of the current block; off, every block is prepared, transferred and checked
    // in turn. Both write and check the same data at the same places, and count the same.
    void SetOverlapped(bool overlapped) { m_overlapped = overlapped; }

    // The sectors per transfer: 1024, or the device's maximum transfer when that is
    // smaller and not 0.
    static std::uint64_t ChunkLimit(IDevice& device);
    // The limit lowered to whole physical sectors when it is not a multiple of them.
    static std::uint64_t AlignToPhysical(IDevice& device, std::uint64_t limit, std::uint64_t& remainder);

    static constexpr std::uint64_t DefaultChunkSectors = 1024;
    static constexpr int ReopenWindowChunks = 5;
    static constexpr int TransferRetries = 3;
    static constexpr std::chrono::milliseconds ReopenWait { 30'000 };
    static constexpr std::chrono::milliseconds RetryWait { 500 };
    static constexpr std::chrono::milliseconds CoolingWait { 2'000 };
    static constexpr std::uint64_t SpeedInterval = 500;
    static constexpr std::uint64_t TemperatureInterval = 100;
    static constexpr double SpeedCheckSeconds = 1.5;
    // I/O blocks of an overlapped pass, one per chunk under way: at most 1024 sectors of
    // 4 KiB each, so a pass holds at most 32 MiB whatever the drive's size.
    static constexpr std::size_t OverlapBlocks = 8;
    // Chunks whose transfer may run ahead of the current one's.
    static constexpr std::size_t TransfersAhead = OverlapBlocks - 1;
    // Threads that carry those transfers, one per chunk ahead, so that each starts as
    // soon as it is given: a drive (and the loop or bus in front of it) is fastest with
    // several requests in flight, and each thread has one synchronous request.
    static constexpr std::size_t TransferLanes = TransfersAhead;

protected:
    using ErrorCode = Common::DataStructs::ErrorCode;

    struct PassSettings {
        std::uint64_t chunkLimit = DefaultChunkSectors;
        std::uint64_t speedInterval = SpeedInterval;
        bool cooling = false;
        // "Write" or "Read", for the failure log line.
        const char* transferName = "Write";
    };

    // Runs the pass over the map; the result is the pass's ErrorCode (0 success).
    ErrorCode RunSectorPass(const std::atomic<bool>& cancel, const PassSettings& settings);

    // The blocks ahead may be prepared on the pass's worker, in the map's order: only
    // for a pattern that costs time to make.
    virtual bool PreparesAhead() const { return false; }
    // The transfer only reads into its block (a fresh block then starts as a copy of the
    // chunk before, as the one reused block of the serial order would).
    virtual bool TransferReads() const { return false; }
    // Whether the next chunk's transfer may start while chunksBefore chunks before it are
    // still under way: only where no outcome of theirs could end the pass with that
    // transfer done that the serial order would not have done.
    virtual bool MayTransferAhead(std::uint64_t /*chunksBefore*/) { return false; }
    // At every pass start (again after a reopen): describe and rewind the pattern.
    virtual ErrorCode BeginPass() = 0;
    // Size and fill (or mark) the I/O buffer for the chunk. With PreparesAhead it may run
    // on the pass's worker, beside the transfer of another buffer.
    virtual ErrorCode PrepareChunk(AlignedBuffer& io, std::uint64_t start, std::uint64_t count) = 0;
    // For a chunk ahead it runs on a transfer lane, beside other chunks' transfers and
    // the current chunk's check; it touches only its block and the drive.
    virtual ErrorCode Transfer(AlignedBuffer& io, std::uint64_t start, std::uint64_t count) = 0;
    // A chunk whose retries are used up: 0 to go on with the next steps, otherwise
    // the code that ends the pass.
    virtual ErrorCode ChunkFailed(ErrorCode error) = 0;
    // After the transfer (failed or not): 0 to go on, otherwise the code that ends the pass.
    // Runs on the pass's thread, beside the transfers of the blocks ahead.
    virtual ErrorCode ChunkDone(AlignedBuffer& io, std::uint64_t start, std::uint64_t count);
    // The result once the map is exhausted; last is the last chunk's transfer result.
    virtual ErrorCode PassResult(ErrorCode last) = 0;

    // The Pattern text of the buffer's kind; with shortenLong a repeated pattern longer
    // than ShownPatternBytes shows only its start and its length.
    QString DescribePattern(bool shortenLong) const;
    static constexpr std::size_t ShownPatternBytes = 8;
    // Rewinds a BSI stream; false when the buffer has failed.
    bool RewindPattern();

    std::shared_ptr<SectorMap> m_sectorMap;
    std::shared_ptr<IBuffer> m_buffer;
    const std::uint64_t m_targetSectors;

private:
    bool m_overlapped = true;

    // Reads the temperature; with cooling, waits while the drive is overheated.
    // Canceled when the wait was cancelled, else 0.
    ErrorCode WatchTemperature(const std::atomic<bool>& cancel, bool cooling);
};
