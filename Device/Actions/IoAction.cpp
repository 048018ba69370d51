#include "Device/Actions/IoAction.h"

#include "Device/Actions/PassWorker.h"

#include "Device/Buffers/BsiRandom.h"
#include "Device/Buffers/RepeatingByte.h"
#include "Device/Buffers/RepeatingBytes.h"

#include "common/Utils/String.h"

#include "datastructs/ActionDetails.h"
#include "datastructs/ProgressStates.h"
#include "datastructs/Ticks.h"

#include <algorithm>
#include <array>
#include <deque>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ErrorCode;

namespace {

// The counters a pass restores when it starts over after a reopen, so that chunks
// done again are not counted twice.
struct PassCounters {
    std::uint64_t sectorsProcessed = 0;
    std::uint64_t bytes = 0;
    std::uint64_t dirtySectors = 0;
    std::uint64_t readErrors = 0;
    std::uint64_t writeErrors = 0;
};

} // namespace

IoAction::IoAction(device_ptr_t device, std::shared_ptr<SectorMap> sectorMap, std::shared_ptr<IBuffer> buffer)
    : DeviceAction(std::move(device))
    , m_sectorMap(std::move(sectorMap))
    , m_buffer(std::move(buffer))
    , m_targetSectors(m_sectorMap ? m_sectorMap->GetSelectedCount() : 0)
{
    const std::uint64_t deviceSectors = m_device ? m_device->GetSectorCount() : 0;
    UpdateDetails([&](ActionDetails& details) {
        details.State = ProgressStates::Unknown;
        details.Error = ErrorCode::Unknown;
        details.DeviceSectors = deviceSectors;
        details.TargetSectorsToProcess = m_targetSectors;
        details.Buffer = m_buffer;
    });
}

IoAction::~IoAction() = default;

bool IoAction::GetProgress(double& percent, std::int32_t& secondsRemaining) const
{
    if (GetState() != ActionState::InProgress || m_targetSectors == 0) {
        return false;
    }
    const double target = static_cast<double>(m_targetSectors);
    const double processed = std::min(static_cast<double>(m_sectorsProcessed.load()), target);
    percent = processed / target * 100.0;
    if (processed <= 0.0) {
        secondsRemaining = 0;
        return true;
    }
    const double elapsedTicks = std::max(0.0, static_cast<double>(m_clock->Now() - m_startTime.load()));
    const double elapsed = std::floor(elapsedTicks / static_cast<double>(Common::DataStructs::TicksPerSecond));
    const double remaining = elapsed / processed * (target - processed);
    secondsRemaining
        = static_cast<std::int32_t>(std::min(remaining, static_cast<double>(std::numeric_limits<std::int32_t>::max())));
    return true;
}

std::uint64_t IoAction::ChunkLimit(IDevice& device)
{
    const std::uint32_t maximum = device.GetMaxTransferSectors();
    return maximum == 0 || maximum >= DefaultChunkSectors ? DefaultChunkSectors : maximum;
}

std::uint64_t IoAction::AlignToPhysical(IDevice& device, std::uint64_t limit, std::uint64_t& remainder)
{
    remainder = 0;
    const std::uint32_t logical = device.GetLogicalSectorSize();
    const std::uint32_t physical = device.GetPhysicalSectorSize();
    if (logical == 0 || logical >= physical) {
        return limit;
    }
    const std::uint64_t perPhysical = physical / logical;
    if (perPhysical > 1 && perPhysical < limit && limit % perPhysical != 0) {
        remainder = limit % perPhysical;
        return limit - remainder;
    }
    return limit;
}

QString IoAction::DescribePattern(bool shortenLong) const
{
    using namespace Common::Utils::String;
    if (!m_buffer) {
        return {};
    }
    switch (m_buffer->GetKind()) {
    case IBuffer::KindBsiRandom:
        return QStringLiteral("aperiodic random");
    case IBuffer::KindVerifiableRandom:
        return QStringLiteral("random");
    case IBuffer::KindRepeatingByte:
        return QStringLiteral("periodic byte [%1]")
            .arg(ByteToHex(static_cast<const Buffers::RepeatingByte&>(*m_buffer).GetValue()));
    case IBuffer::KindRepeatingBytes: {
        const std::vector<std::uint8_t> pattern = static_cast<const Buffers::RepeatingBytes&>(*m_buffer).GetPattern();
        if (shortenLong && pattern.size() > ShownPatternBytes) {
            const std::vector<std::uint8_t> head(pattern.begin(), pattern.begin() + ShownPatternBytes);
            return QStringLiteral("periodic byte [%1..] with %2 byte period").arg(BytesToHex(head)).arg(pattern.size());
        }
        return QStringLiteral("periodic byte [%1]").arg(BytesToHex(pattern));
    }
    default:
        return {};
    }
}

bool IoAction::RewindPattern()
{
    if (m_buffer && m_buffer->GetKind() == IBuffer::KindBsiRandom) {
        return static_cast<Buffers::BsiRandom&>(*m_buffer).Reset();
    }
    return true;
}

ErrorCode IoAction::ChunkDone(AlignedBuffer& /*io*/, std::uint64_t /*start*/, std::uint64_t /*count*/)
{
    return ErrorCode::Success;
}

ErrorCode IoAction::WatchTemperature(const std::atomic<bool>& cancel, bool cooling)
{
    Common::DataStructs::DeviceTemperature reading = m_device->GetTemperature();
    ErrorCode result = ErrorCode::Success;
    if (cooling && reading.IsOverheated) {
        std::uint32_t saved = 0;
        UpdateDetails([&](ActionDetails& details) {
            saved = details.State;
            details.State = ProgressStates::Cooling;
        });
        qCInfo(lcDeviceActions).noquote() << LogTag() << "Device overheated, cooling down";
        while (true) {
            m_clock->Sleep(CoolingWait);
            if (cancel) {
                result = ErrorCode::Canceled;
                break;
            }
            reading = m_device->GetTemperature();
            if (!reading.IsOverheated) {
                break;
            }
        }
        UpdateDetails([&](ActionDetails& details) {
            details.State = saved;
        });
    }
    UpdateDetails([&](ActionDetails& details) {
        details.Temperature = reading;
    });
    return result;
}

ErrorCode IoAction::RunSectorPass(const std::atomic<bool>& cancel, const PassSettings& settings)
{
    const std::uint64_t sectorSize = m_device->GetLogicalSectorSize();
    if (sectorSize == 0 || settings.chunkLimit == 0 || !m_sectorMap) {
        return ErrorCode::InvalidParameter;
    }
    ErrorCode result = m_device->Open();
    if (result != ErrorCode::Success) {
        return result;
    }

    PassCounters atStart;
    UpdateDetails([&](ActionDetails& details) {
        atStart.dirtySectors = details.DirtySectors;
        atStart.readErrors = details.ReadErrors;
        atStart.writeErrors = details.WriteErrors;
    });
    atStart.sectorsProcessed = m_sectorsProcessed.load();

    // A ring of blocks: while the drive transfers one, the worker fills the ones ahead
    // or checks the ones behind, so that neither side waits for the other's every
    // block. Chunk k of an overlapped pass uses block k % OverlapBlocks, of a serial
    // one always the first. The worker is declared
    // after the blocks, so that a job still running when the pass ends is waited for
    // before its block goes.
    std::array<AlignedBuffer, OverlapBlocks> blocks;
    PassWorker worker;
    // Chunk k read ahead is read by reader k % ReadsAhead; every read runs, failed or not.
    PassWorker readerEven(false);
    PassWorker readerOdd(false);
    PassWorker* const readers[ReadsAhead] = { &readerEven, &readerOdd };
    const Overlap overlap = m_overlapped ? PassOverlap() : Overlap::None;
    const bool readAhead = m_overlapped && overlap != Overlap::PrepareAhead && TransfersReadAhead();
    std::uint64_t chunkIndex = 0;
    std::uint64_t bytes = 0;
    bool reopenUsed = false;
    // CheckBehind: the blocks read into so far, and the last one.
    std::array<bool, OverlapBlocks> blockUsed {};
    const AlignedBuffer* lastRead = nullptr;

    const std::size_t ring = overlap == Overlap::None && !readAhead ? 1 : OverlapBlocks;

    struct Chunk {
        std::uint64_t start = 0;
        std::uint64_t count = 0;
    };
    struct Early {
        Chunk chunk;
        // Its read is running on a reader; else it is read in turn.
        bool reading = false;
    };
    // The chunk's bookkeeping neither reads the temperature nor updates the speed.
    const auto quietAt = [&](std::uint64_t index) {
        return index % settings.speedInterval != 0 && index % TemperatureInterval != 0;
    };

restart:
    m_meter.Reset();
    result = BeginPass();
    if (result != ErrorCode::Success) {
        return result;
    }
    m_sectorMap->Reset();

    ErrorCode last = ErrorCode::Success;
    ErrorCode pending = ErrorCode::Success;
    std::uint64_t start = 0;
    std::uint64_t count = 0;
    // Chunks of this pass taken from the map so far; the current one is ordinal - 1.
    std::uint64_t ordinal = 0;
    // PrepareAhead: chunks after the current one, taken from the map, being filled.
    std::deque<Chunk> ahead;
    // CheckBehind: chunks before the current one being checked; their bookkeeping
    // waits for that.
    std::deque<Chunk> behind;
    // Chunks after the current one, taken from the map to be read ahead, in order.
    std::deque<Early> early;

    // What follows a chunk's check in the serial order: the speed, the temperature and
    // the progress.
    const auto bookkeeping = [&](std::uint64_t done) {
        if (chunkIndex % settings.speedInterval == 0) {
            if (m_meter.ElapsedSeconds() > SpeedCheckSeconds) {
                double speed = 0.0;
                m_meter.Update(bytes, speed);
                UpdateDetails([&](ActionDetails& details) {
                    details.Speed = speed;
                });
            }
            m_clock->Yield();
        }
        if (chunkIndex % TemperatureInterval == 0) {
            pending = WatchTemperature(cancel, settings.cooling);
        }
        m_sectorsProcessed += done;
        ++chunkIndex;
    };
    // Collects the checks behind, oldest first, until at most keep are left, and does
    // their bookkeeping; the first failed check's result comes first, as it would in
    // the serial order.
    const auto collectBehind = [&](std::size_t keep) {
        while (behind.size() > keep) {
            const ErrorCode checked = worker.Wait();
            const Chunk done = behind.front();
            behind.pop_front();
            if (checked != ErrorCode::Success) {
                return checked;
            }
            bookkeeping(done.count);
        }
        return ErrorCode::Success;
    };
    const auto nextChunk = [&]() {
        if (!early.empty()) {
            start = early.front().chunk.start;
            count = early.front().chunk.count;
            ++ordinal;
            return true;
        }
        if (!ahead.empty()) {
            start = ahead.front().start;
            count = ahead.front().count;
            ++ordinal;
            return true;
        }
        if (!m_sectorMap->NextChunk(settings.chunkLimit, start, count)) {
            return false;
        }
        ++ordinal;
        return true;
    };

    // Starts the reads of the chunks after the current one, up to ReadsAhead of them,
    // while every chunk before each has quiet bookkeeping: a read the serial order
    // does after a temperature reading or a cooling wait must not come before it. A
    // block read into for the first time is read in turn (it starts as a copy of the
    // chunk before, which may still be being read).
    const auto startReadsAhead = [&]() {
        const std::uint64_t index = chunkIndex + behind.size();
        while (early.size() < ReadsAhead && (early.empty() || early.back().reading)) {
            bool quiet = true;
            for (std::uint64_t j = 0; j <= early.size(); ++j) {
                quiet = quiet && quietAt(index + j);
            }
            const std::uint64_t later = ordinal + early.size();
            const std::size_t slot = later % ring;
            if (!quiet || !blockUsed[slot]) {
                break;
            }
            // The block's last chunk must be checked before it is read into again.
            const ErrorCode checked = collectBehind(OverlapBlocks - 2 - early.size());
            if (checked != ErrorCode::Success) {
                return checked;
            }
            Chunk next;
            if (!m_sectorMap->NextChunk(settings.chunkLimit, next.start, next.count)) {
                break;
            }
            AlignedBuffer& block = blocks[slot];
            const bool prepared = PrepareChunk(block, next.start, next.count) == ErrorCode::Success;
            early.push_back({ next, prepared });
            if (prepared) {
                readers[later % ReadsAhead]->Run([this, &block, next] {
                    return Transfer(block, next.start, next.count);
                });
            }
        }
        return ErrorCode::Success;
    };

    while (nextChunk()) {
        if (cancel || pending != ErrorCode::Success) {
            const ErrorCode checked = collectBehind(0);
            return checked != ErrorCode::Success ? checked : ErrorCode::Canceled;
        }
        AlignedBuffer& io = blocks[(ordinal - 1) % ring];
        bool readEarly = false;
        if (!early.empty()) {
            readEarly = early.front().reading;
            early.pop_front();
        }
        if (readEarly) {
            // Prepared when its read started.
            result = ErrorCode::Success;
        } else if (!ahead.empty()) {
            ahead.pop_front();
            result = worker.Wait();
        } else {
            // The block's last chunk must be checked before it is read into again.
            const ErrorCode checked = collectBehind(OverlapBlocks - 1);
            if (checked != ErrorCode::Success) {
                return checked;
            }
            result = ErrorCode::Success;
            const std::size_t slot = (ordinal - 1) % ring;
            if ((overlap == Overlap::CheckBehind || readAhead) && !blockUsed[slot] && lastRead != nullptr) {
                // A read that delivers nothing leaves the buffer as it was, which in the
                // serial order is the chunk before: a fresh block starts as a copy of it.
                // (The check beside it only reads that block.)
                if (io.Resize(lastRead->Size())) {
                    std::memcpy(io.Data(), lastRead->Data(), lastRead->Size());
                } else {
                    result = ErrorCode::OutOfMemory;
                }
            }
            blockUsed[slot] = true;
            if (result == ErrorCode::Success) {
                result = PrepareChunk(io, start, count);
            }
        }
        if (result != ErrorCode::Success) {
            const ErrorCode checked = collectBehind(0);
            return checked != ErrorCode::Success ? checked : result;
        }
        // A transfer that may still lead to a reopen must find the pattern where the
        // serial order leaves it, so the fills ahead wait until that cannot happen.
        const bool mayReopen = chunkIndex < ReopenWindowChunks && !reopenUsed;
        if (overlap == Overlap::PrepareAhead && !mayReopen) {
            Chunk next;
            while (ahead.size() < OverlapBlocks - 1
                   && m_sectorMap->NextChunk(settings.chunkLimit, next.start, next.count)) {
                AlignedBuffer& block = blocks[(ordinal + ahead.size()) % ring];
                ahead.push_back(next);
                worker.Run([this, &block, next] {
                    return PrepareChunk(block, next.start, next.count);
                });
            }
        }
        if (readAhead && !mayReopen) {
            const ErrorCode checked = startReadsAhead();
            if (checked != ErrorCode::Success) {
                return checked;
            }
        }
        result = readEarly ? readers[(ordinal - 1) % ReadsAhead]->Wait() : Transfer(io, start, count);
        lastRead = &io;
        if (result != ErrorCode::Success) {
            // Failure handling reads the counters of every chunk before this one.
            const ErrorCode checked = collectBehind(0);
            if (checked != ErrorCode::Success) {
                return checked;
            }
            if (chunkIndex < ReopenWindowChunks && !reopenUsed) {
                m_clock->Sleep(ReopenWait);
                qCDebug(lcDeviceActions).noquote() << LogTag() << "Attempting to reopen device";
                reopenUsed = true;
                result = m_device->Open();
                if (result != ErrorCode::Success) {
                    return result;
                }
                m_sectorsProcessed = atStart.sectorsProcessed;
                bytes = atStart.bytes;
                UpdateDetails([&](ActionDetails& details) {
                    details.DirtySectors = atStart.dirtySectors;
                    details.ReadErrors = atStart.readErrors;
                    details.WriteErrors = atStart.writeErrors;
                });
                goto restart;
            }
            qCWarning(lcDeviceActions).noquote()
                << LogTag() << settings.transferName << "failure. Result" << Common::DataStructs::ToInt(result)
                << "StartSector" << start << "Sectors" << count;
            for (int retry = 0; retry < TransferRetries && result != ErrorCode::Success; ++retry) {
                m_clock->Sleep(RetryWait);
                result = Transfer(io, start, count);
            }
            if (result != ErrorCode::Success) {
                const ErrorCode end = ChunkFailed(result);
                if (end != ErrorCode::Success) {
                    return end;
                }
            }
        }
        last = result;
        bytes += count * sectorSize;
        // The check runs beside the next reads unless this chunk's bookkeeping talks to
        // the drive or the clock, which must come before those reads.
        if (overlap == Overlap::CheckBehind && quietAt(chunkIndex + behind.size())) {
            const Chunk done { start, count };
            behind.push_back(done);
            worker.Run([this, &io, done] {
                return ChunkDone(io, done.start, done.count);
            });
            continue;
        }
        const ErrorCode before = collectBehind(0);
        if (before != ErrorCode::Success) {
            return before;
        }
        const ErrorCode checked = ChunkDone(io, start, count);
        if (checked != ErrorCode::Success) {
            return checked;
        }
        bookkeeping(count);
    }
    const ErrorCode checked = collectBehind(0);
    if (checked != ErrorCode::Success) {
        return checked;
    }
    if (pending != ErrorCode::Success) {
        return pending;
    }
    return PassResult(last);
}
