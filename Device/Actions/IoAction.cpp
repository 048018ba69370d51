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

    // A window of chunks under way, each in a block of its own: the current one first,
    // then those taken from the map ahead of it, being filled by the worker (in the
    // map's order) or transferred on the lanes. The current chunk is transferred (unless
    // it already was), checked and counted in the serial order, and only then the next.
    // The lanes and the worker are declared after the blocks, and the worker (which
    // hands its blocks' transfers to the lanes) after the lanes, so that every job still
    // running when the pass ends is waited for before what it uses goes.
    std::array<AlignedBuffer, OverlapBlocks> blocks;
    std::array<std::unique_ptr<PassWorker>, TransferLanes> lanes;
    for (auto& lane : lanes) {
        // Every transfer runs, failed or not: each result is its own chunk's.
        lane = std::make_unique<PassWorker>(false);
    }
    PassWorker worker;
    const bool fillAhead = m_overlapped && PreparesAhead();
    const bool transfersAhead = m_overlapped;
    const bool reads = TransferReads();
    const std::size_t ring = fillAhead || transfersAhead ? OverlapBlocks : 1;
    std::uint64_t chunkIndex = 0;
    std::uint64_t bytes = 0;
    bool reopenUsed = false;
    // Blocks read into so far, and the block of the chunk before.
    std::array<bool, OverlapBlocks> blockUsed {};
    const AlignedBuffer* lastRead = nullptr;

    struct Chunk {
        std::uint64_t start = 0;
        std::uint64_t count = 0;
        std::size_t slot = 0;
        // Its block is being filled on the worker.
        bool filling = false;
        // Its block was prepared when it was taken.
        bool prepared = false;
        // Its transfer was given to lane `lane` (once the fill succeeds, when filling).
        bool ahead = false;
        std::size_t lane = 0;
    };
    // The chunk's bookkeeping neither reads the temperature nor yields to the clock.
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
    // Chunks of this pass taken from the map so far.
    std::uint64_t ordinal = 0;
    std::uint64_t transfersGiven = 0;
    std::deque<Chunk> window;

    // What follows a chunk's check in the serial order: the speed, the temperature and
    // the progress.
    const auto bookkeeping = [&](std::uint64_t done) {
        // Timed, not counted: a pass of fewer chunks than the interval (a small drive) is
        // measured as well.
        if (m_meter.ElapsedSeconds() > SpeedCheckSeconds) {
            double speed = 0.0;
            m_meter.Update(bytes, speed);
            UpdateDetails([&](ActionDetails& details) {
                details.Speed = speed;
            });
        }
        if (chunkIndex % settings.speedInterval == 0) {
            m_clock->Yield();
        }
        if (chunkIndex % TemperatureInterval == 0) {
            pending = WatchTemperature(cancel, settings.cooling);
        }
        m_sectorsProcessed += done;
        ++chunkIndex;
    };
    const auto take = [&](Chunk& chunk) {
        if (!m_sectorMap->NextChunk(settings.chunkLimit, chunk.start, chunk.count)) {
            return false;
        }
        chunk.slot = ordinal++ % ring;
        return true;
    };
    const auto giveTransfer = [&](Chunk& chunk) {
        chunk.ahead = true;
        chunk.lane = transfersGiven++ % TransferLanes;
    };
    const auto transferJob = [this](AlignedBuffer& block, std::uint64_t start, std::uint64_t count) {
        return [this, &block, start, count] {
            return Transfer(block, start, count);
        };
    };
    // Takes chunks ahead of the current one while the window has room: filled on the
    // worker when the pattern is made ahead, and transferred ahead where the chunks
    // before allow it, else in turn. No transfer starts ahead of a chunk whose
    // bookkeeping talks to the drive or the clock (which must come before it), and a
    // read only into a block read into before (a fresh block starts as a copy of the
    // chunk before, still being read).
    const auto topUp = [&]() {
        while (window.size() < ring) {
            const std::size_t before = window.size();
            bool quiet = true;
            for (std::size_t j = 0; j < before; ++j) {
                quiet = quiet && quietAt(chunkIndex + j);
            }
            const bool ahead
                = transfersAhead && quiet && MayTransferAhead(before) && (!reads || blockUsed[ordinal % ring]);
            if (!ahead && !fillAhead) {
                return;
            }
            Chunk chunk;
            if (!take(chunk)) {
                return;
            }
            AlignedBuffer& block = blocks[chunk.slot];
            if (fillAhead) {
                chunk.filling = true;
                if (ahead) {
                    giveTransfer(chunk);
                }
                PassWorker* const lane = ahead ? lanes[chunk.lane].get() : nullptr;
                worker.Run([this, &block, chunk, lane, transferJob] {
                    const ErrorCode filled = PrepareChunk(block, chunk.start, chunk.count);
                    if (filled == ErrorCode::Success && lane != nullptr) {
                        lane->Run(transferJob(block, chunk.start, chunk.count));
                    }
                    return filled;
                });
            } else {
                // A cheap preparation, done here; one that fails is done again in turn,
                // where the serial order meets the failure.
                chunk.prepared = PrepareChunk(block, chunk.start, chunk.count) == ErrorCode::Success;
                if (chunk.prepared) {
                    giveTransfer(chunk);
                    lanes[chunk.lane]->Run(transferJob(block, chunk.start, chunk.count));
                }
            }
            window.push_back(chunk);
        }
    };

    while (true) {
        if (window.empty()) {
            Chunk chunk;
            if (!take(chunk)) {
                break;
            }
            window.push_back(chunk);
        }
        const Chunk current = window.front();
        if (cancel || pending != ErrorCode::Success) {
            return ErrorCode::Canceled;
        }
        AlignedBuffer& io = blocks[current.slot];
        if (current.filling) {
            result = worker.Wait();
        } else if (current.prepared) {
            result = ErrorCode::Success;
        } else {
            result = ErrorCode::Success;
            if (reads && ring > 1 && !blockUsed[current.slot] && lastRead != nullptr) {
                // A read that delivers nothing leaves the buffer as it was, which in the
                // serial order is the chunk before: a fresh block starts as a copy of it.
                if (io.Resize(lastRead->Size())) {
                    std::memcpy(io.Data(), lastRead->Data(), lastRead->Size());
                } else {
                    result = ErrorCode::OutOfMemory;
                }
            }
            if (result == ErrorCode::Success) {
                result = PrepareChunk(io, current.start, current.count);
            }
        }
        blockUsed[current.slot] = true;
        if (result != ErrorCode::Success) {
            return result;
        }
        // A transfer that may still lead to a reopen must find the pattern where the
        // serial order leaves it and no other transfer beside it, so nothing is taken
        // ahead until that cannot happen; after a reopen the first chunk goes alone.
        const bool mayReopen = chunkIndex < ReopenWindowChunks && !reopenUsed;
        if (!mayReopen && ordinal > 1) {
            topUp();
        }
        result = current.ahead ? lanes[current.lane]->Wait() : Transfer(io, current.start, current.count);
        lastRead = &io;
        if (result != ErrorCode::Success) {
            if (mayReopen) {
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
                << "StartSector" << current.start << "Sectors" << current.count;
            for (int retry = 0; retry < TransferRetries && result != ErrorCode::Success; ++retry) {
                m_clock->Sleep(RetryWait);
                result = Transfer(io, current.start, current.count);
            }
            if (result != ErrorCode::Success) {
                const ErrorCode end = ChunkFailed(result);
                if (end != ErrorCode::Success) {
                    return end;
                }
            }
        }
        last = result;
        bytes += current.count * sectorSize;
        const ErrorCode checked = ChunkDone(io, current.start, current.count);
        if (checked != ErrorCode::Success) {
            return checked;
        }
        bookkeeping(current.count);
        window.pop_front();
    }
    if (pending != ErrorCode::Success) {
        return pending;
    }
    double speed = 0.0;
    if (m_meter.Conclude(bytes, speed)) {
        UpdateDetails([&](ActionDetails& details) {
            details.Speed = speed;
        });
    }
    return PassResult(last);
}
