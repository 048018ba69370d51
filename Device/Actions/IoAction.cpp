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
#include <cmath>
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

    // Two blocks: while the drive transfers one, the worker fills the next or checks
    // the one before. The worker is declared after them, so that a job still running
    // when the pass ends is waited for before its block goes.
    std::array<AlignedBuffer, 2> blocks;
    std::size_t current = 0;
    PassWorker worker;
    const Overlap overlap = m_overlapped ? PassOverlap() : Overlap::None;
    std::uint64_t chunkIndex = 0;
    std::uint64_t bytes = 0;
    bool reopenUsed = false;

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
    // PrepareAhead: the next chunk, already taken from the map, is being filled.
    bool ahead = false;
    std::uint64_t aheadStart = 0;
    std::uint64_t aheadCount = 0;
    // CheckBehind: the chunk before is being checked; its bookkeeping waits for that.
    bool behind = false;
    std::uint64_t behindCount = 0;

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
    // Ends the check of the chunk before and does its bookkeeping; its result comes
    // first, as it would in the serial order.
    const auto finishBehind = [&]() {
        if (!behind) {
            return ErrorCode::Success;
        }
        behind = false;
        const ErrorCode checked = worker.Wait();
        if (checked == ErrorCode::Success) {
            bookkeeping(behindCount);
        }
        return checked;
    };
    const auto nextChunk = [&]() {
        if (ahead) {
            start = aheadStart;
            count = aheadCount;
            return true;
        }
        return m_sectorMap->NextChunk(settings.chunkLimit, start, count);
    };

    while (nextChunk()) {
        if (cancel || pending != ErrorCode::Success) {
            const ErrorCode checked = finishBehind();
            return checked != ErrorCode::Success ? checked : ErrorCode::Canceled;
        }
        if (ahead) {
            ahead = false;
            current ^= 1;
            result = worker.Wait();
        } else {
            result = PrepareChunk(blocks[current], start, count);
        }
        if (result != ErrorCode::Success) {
            const ErrorCode checked = finishBehind();
            return checked != ErrorCode::Success ? checked : result;
        }
        AlignedBuffer& io = blocks[current];
        // A transfer that may still lead to a reopen must find the pattern where the
        // serial order leaves it, so the next fill waits until that cannot happen.
        const bool mayReopen = chunkIndex < ReopenWindowChunks && !reopenUsed;
        if (overlap == Overlap::PrepareAhead && !mayReopen
            && m_sectorMap->NextChunk(settings.chunkLimit, aheadStart, aheadCount)) {
            ahead = true;
            AlignedBuffer& next = blocks[current ^ 1];
            const std::uint64_t nextStart = aheadStart;
            const std::uint64_t nextCount = aheadCount;
            worker.Run([this, &next, nextStart, nextCount] {
                return PrepareChunk(next, nextStart, nextCount);
            });
        }
        result = Transfer(io, start, count);
        {
            const ErrorCode checked = finishBehind();
            if (checked != ErrorCode::Success) {
                return checked;
            }
        }
        if (result != ErrorCode::Success) {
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
        // The check runs beside the next read unless this chunk's bookkeeping talks to
        // the drive or the clock, which must come before that read.
        const bool quietBookkeeping = chunkIndex % settings.speedInterval != 0 && chunkIndex % TemperatureInterval != 0;
        if (overlap == Overlap::CheckBehind && quietBookkeeping) {
            behind = true;
            behindCount = count;
            const std::uint64_t doneStart = start;
            const std::uint64_t doneCount = count;
            worker.Run([this, &io, doneStart, doneCount] {
                return ChunkDone(io, doneStart, doneCount);
            });
            current ^= 1;
            continue;
        }
        const ErrorCode checked = ChunkDone(io, start, count);
        if (checked != ErrorCode::Success) {
            return checked;
        }
        bookkeeping(count);
    }
    const ErrorCode checked = finishBehind();
    if (checked != ErrorCode::Success) {
        return checked;
    }
    if (pending != ErrorCode::Success) {
        return pending;
    }
    return PassResult(last);
}
