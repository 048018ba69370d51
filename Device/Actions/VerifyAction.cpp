#include "Device/Actions/VerifyAction.h"

#include "Device/Actions/ActionCodes.h"

#include "Device/Buffers/RepeatingBytes.h"

#include "datastructs/ActionDetails.h"
#include "datastructs/OperationException.h"
#include "datastructs/ProgressStates.h"
#include "datastructs/StatusCodes.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ActionType;
using Common::DataStructs::ErrorCode;
using Common::DataStructs::OperationException;

namespace {

constexpr const char* ReadFailureText = ActionTexts::ReadFailure;
constexpr const char* DirtyText = ActionTexts::DirtyOrErrors;
constexpr const char* MismatchText = ActionTexts::DataNotCorrect;

} // namespace

VerifyAction::VerifyAction(device_ptr_t device, std::shared_ptr<SectorMap> sectorMap, std::shared_ptr<IBuffer> buffer,
                           bool cooling, bool stopOnDirty, std::int32_t maxDeviceErrors)
    : ReadPass(std::move(device), std::move(sectorMap), std::move(buffer))
    , m_cooling(cooling)
    , m_stopOnDirty(stopOnDirty)
    , m_maxDeviceErrors(maxDeviceErrors)
{
    const bool partial = m_sectorMap && m_sectorMap->GetSelectedCount() < m_sectorMap->GetUsableCount();
    UpdateDetails([&](ActionDetails& details) {
        details.ActionType = Common::DataStructs::ToInt(partial ? ActionType::PartialVerify : ActionType::FullVerify);
        details.State = partial ? ProgressStates::QuickVerify : ProgressStates::Verify;
    });
}

ActionState VerifyAction::Execute(const std::atomic<bool>& cancel)
{
    qCInfo(lcDeviceActions).noquote() << LogTag() << "Executing Verify";
    Start();
    if (cancel) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::Canceled;
        });
        return Finish(ActionState::Canceled, {});
    }
    const ErrorCode result = VerifySectors(cancel);
    UpdateDetails([&](ActionDetails& details) {
        details.Error = result;
    });
    switch (result) {
    case ErrorCode::Success:
        return Finish(ActionState::Success, {});
    case ErrorCode::Canceled:
        return Finish(ActionState::Canceled, {});
    case ErrorCode::CanceledByOption:
        return Finish(ActionState::Failure, Translated(DirtyText));
    case ErrorCode::VerificationError:
        return Finish(ActionState::Failure, Translated(MismatchText));
    default:
        return Finish(ActionState::Failure, Translated(ReadFailureText));
    }
}

ErrorCode VerifyAction::VerifySectors(const std::atomic<bool>& cancel)
{
    if (!m_device || !m_buffer) {
        return ErrorCode::InvalidParameter;
    }
    PassSettings settings;
    settings.cooling = m_cooling;
    settings.transferName = "Read";
    // Chunked like the overwrite, so that a stream pattern is regenerated in the same
    // blocks it was written in.
    std::uint64_t remainder = 0;
    settings.chunkLimit = AlignToPhysical(*m_device, ChunkLimit(*m_device), remainder);
    qCDebug(lcDeviceActions).noquote() << LogTag() << "To Process" << m_targetSectors << "Total"
                                       << m_device->GetSectorCount() << "Logical/Physical"
                                       << m_device->GetLogicalSectorSize() << "/" << m_device->GetPhysicalSectorSize()
                                       << "Max Read Sectors" << settings.chunkLimit;
    return RunSectorPass(cancel, settings);
}

ErrorCode VerifyAction::LearnPattern()
{
    auto& repeating = static_cast<Buffers::RepeatingBytes&>(*m_buffer);
    const std::uint32_t sectorSize = m_device->GetLogicalSectorSize();
    AlignedBuffer sector;
    if (!sector.Resize(sectorSize)) {
        return ErrorCode::OutOfMemory;
    }
    sector.SetFirstSector(0);
    sector.SetSectorCount(1);
    const ErrorCode result = Read(sector);
    if (result != ErrorCode::Success) {
        // Whatever the buffer holds now was not read from the drive: no pattern is
        // taken from it, and the verification cannot go on.
        qCDebug(lcDeviceActions).noquote() << LogTag() << "Unable to initialize RepeatingBytes buffer"
                                           << QString::fromStdString(Common::DataStructs::ErrorCodeToString(result));
        return result;
    }
    repeating.Initialize(sector.Data(), sectorSize);
    return ErrorCode::Success;
}

ErrorCode VerifyAction::BeginPass()
{
    if (m_buffer->GetKind() == IBuffer::KindRepeatingBytes
        && !static_cast<const Buffers::RepeatingBytes&>(*m_buffer).IsInitialized()) {
        const ErrorCode learned = LearnPattern();
        if (learned != ErrorCode::Success) {
            return learned;
        }
    }
    const std::int32_t kind = m_buffer->GetKind();
    m_checksOnLanes = kind == IBuffer::KindRepeatingByte || kind == IBuffer::KindVerifiableRandom;
    {
        std::lock_guard lock(m_earlyMutex);
        m_early.clear();
    }
    const std::string pattern = DescribePattern(true).toStdString();
    UpdateDetails([&](ActionDetails& details) {
        details.Pattern = pattern;
    });
    return RewindPattern() ? ErrorCode::Success : ErrorCode::InvalidBuffer;
}

ErrorCode VerifyAction::PrepareChunk(AlignedBuffer& io, std::uint64_t start, std::uint64_t count)
{
    const std::uint64_t sectorSize = m_device->GetLogicalSectorSize();
    const std::uint64_t bytes = count * sectorSize;
    if (bytes > UINT32_MAX) {
        return ErrorCode::InvalidParameter;
    }
    if (!io.Resize(static_cast<std::uint32_t>(bytes))) {
        return ErrorCode::OutOfMemory;
    }
    io.SetFirstSector(start);
    io.SetSectorCount(static_cast<std::uint32_t>(count));
    return ErrorCode::Success;
}

ErrorCode VerifyAction::Delivered(AlignedBuffer& io, std::uint64_t /*start*/, std::uint64_t count, ErrorCode read)
{
    if (m_checksOnLanes) {
        // Checked whether the read worked or not: a chunk whose retries fail is checked
        // with whatever its buffer holds, and the last read's check is the one kept.
        const EarlyCheck check { io.FirstSector(), count, CheckBlock(io, io.FirstSector()) };
        std::lock_guard lock(m_earlyMutex);
        m_early[&io] = check;
    }
    return read;
}

ErrorCode VerifyAction::ChunkFailed(ErrorCode /*error*/)
{
    std::uint64_t readErrors = 0;
    UpdateDetails([&](ActionDetails& details) {
        readErrors = ++details.ReadErrors;
    });
    if (m_maxDeviceErrors >= 0 && readErrors > static_cast<std::uint64_t>(m_maxDeviceErrors)) {
        UpdateDetails([](ActionDetails& details) {
            details.Exceptions.push_back(OperationException::WithType2(StatusCodes::ReadErrorThreshold, {}));
        });
        return ErrorCode::CanceledByOption;
    }
    if (m_stopOnDirty) {
        return ErrorCode::CanceledByOption;
    }
    return ErrorCode::Success;
}

void VerifyAction::OverrideDiskSignature(std::uint8_t* sector, std::uint32_t length) const
{
    if (length < MbrLength) {
        return;
    }
    const std::uint8_t fill = sector[0];
    if (sector[1] != fill || sector[510] != sector[511] || sector[511] != fill) {
        return;
    }
    bool signature = false;
    for (std::uint32_t i = 0; i < DiskSignatureLength; ++i) {
        signature = signature || sector[DiskSignatureOffset + i] != fill;
    }
    if (signature) {
        qCInfo(lcDeviceActions).noquote()
            << LogTag()
            << "Located a disk signature in the MBR on what appears to be an erased sector. Overriding signature.";
        std::memset(sector + DiskSignatureOffset, fill, DiskSignatureLength);
    }
}

std::int32_t VerifyAction::CheckBlock(AlignedBuffer& io, std::uint64_t start) const
{
    const std::uint32_t sectorSize = m_device->GetLogicalSectorSize();
    if (start == 0) {
        OverrideDiskSignature(io.Data(), std::min(io.Size(), sectorSize));
    }
    // Preset below any count Verify can give, to tell "could not check" from a count.
    std::int32_t mismatched = -1;
    if (m_buffer->Verify(io.Data(), io.Size(), sectorSize, &mismatched)) {
        return 0;
    }
    return mismatched;
}

ErrorCode VerifyAction::ChunkDone(AlignedBuffer& io, std::uint64_t start, std::uint64_t count)
{
    std::optional<std::int32_t> early;
    {
        std::lock_guard lock(m_earlyMutex);
        const auto found = m_early.find(&io);
        if (found != m_early.end()) {
            if (found->second.start == start && found->second.count == count) {
                early = found->second.mismatched;
            }
            m_early.erase(found);
        }
    }
    const std::int32_t mismatched = early ? *early : CheckBlock(io, start);
    if (mismatched < 0) {
        // The expected data could not be produced: nothing was verified, and that must
        // not pass for a clean result.
        return ErrorCode::InvalidBuffer;
    }
    if (mismatched > 0) {
        UpdateDetails([&](ActionDetails& details) {
            details.DirtySectors += static_cast<std::uint64_t>(mismatched);
        });
        if (m_stopOnDirty) {
            return ErrorCode::CanceledByOption;
        }
    }
    return ErrorCode::Success;
}

ErrorCode VerifyAction::PassResult(ErrorCode last)
{
    if (last != ErrorCode::Success) {
        return last;
    }
    std::uint64_t readErrors = 0;
    std::uint64_t dirtySectors = 0;
    UpdateDetails([&](ActionDetails& details) {
        readErrors = details.ReadErrors;
        dirtySectors = details.DirtySectors;
    });
    if (readErrors != 0) {
        return ErrorCode::DeviceError;
    }
    return dirtySectors != 0 ? ErrorCode::VerificationError : ErrorCode::Success;
}
