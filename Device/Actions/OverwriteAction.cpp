#include "Device/Actions/OverwriteAction.h"

#include "Device/Actions/ActionCodes.h"

#include "datastructs/ActionDetails.h"
#include "datastructs/OperationException.h"
#include "datastructs/ProgressStates.h"
#include "datastructs/StatusCodes.h"

#include <algorithm>

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ActionType;
using Common::DataStructs::ErrorCode;
using Common::DataStructs::OperationException;

namespace {

constexpr const char* WriteFailureText = ActionTexts::WriteFailure;
constexpr const char* ThresholdText = ActionTexts::ErrorThreshold;

} // namespace

OverwriteAction::OverwriteAction(device_ptr_t device, std::shared_ptr<SectorMap> sectorMap,
                                 std::shared_ptr<IBuffer> buffer, bool cooling, bool useWriteSame,
                                 std::int32_t maxDeviceErrors)
    : IoAction(std::move(device), std::move(sectorMap), std::move(buffer))
    , m_cooling(cooling)
    , m_useWriteSame(useWriteSame)
    , m_maxDeviceErrors(maxDeviceErrors)
{
    UpdateDetails([](ActionDetails& details) {
        details.ActionType = Common::DataStructs::ToInt(ActionType::Overwrite);
        details.State = ProgressStates::Erase;
    });
}

ActionState OverwriteAction::Execute(const std::atomic<bool>& cancel)
{
    qCInfo(lcDeviceActions).noquote() << LogTag() << "Executing Overwrite";
    Start();
    if (cancel) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::Canceled;
        });
        return Finish(ActionState::Canceled, {});
    }
    const ErrorCode result = OverwriteSectors(cancel);
    UpdateDetails([&](ActionDetails& details) {
        details.Error = result;
    });
    switch (result) {
    case ErrorCode::Success:
        return Finish(ActionState::Success, {});
    case ErrorCode::Canceled:
        return Finish(ActionState::Canceled, {});
    case ErrorCode::CanceledByOption:
        return Finish(ActionState::Canceled, Translated(ThresholdText));
    default:
        return Finish(ActionState::Failure, Translated(WriteFailureText));
    }
}

ErrorCode OverwriteAction::OverwriteSectors(const std::atomic<bool>& cancel)
{
    if (!m_device || !m_buffer) {
        return ErrorCode::InvalidParameter;
    }
    PassSettings settings;
    settings.cooling = m_cooling;
    settings.transferName = "Write";
    settings.chunkLimit = ChunkLimit(*m_device);
    m_writeSame = m_useWriteSame && m_device->SupportsWriteSame();
    if (m_writeSame) {
        const std::uint32_t writeSameLimit = m_device->GetMaxWriteSameSectors();
        if (writeSameLimit != 0) {
            settings.chunkLimit = writeSameLimit;
        }
        settings.speedInterval = WriteSameSpeedInterval;
        UpdateDetails([](ActionDetails& details) {
            details.State = ProgressStates::EraseWriteSame;
        });
    }
    std::uint64_t remainder = 0;
    settings.chunkLimit = AlignToPhysical(*m_device, settings.chunkLimit, remainder);
    if (remainder != 0) {
        qCInfo(lcDeviceActions).noquote() << LogTag() << "Adjusting sectors to write by remainder" << remainder;
    }
    qCDebug(lcDeviceActions).noquote() << LogTag() << "To Process" << m_targetSectors << "Total"
                                       << m_device->GetSectorCount() << "Logical/Physical"
                                       << m_device->GetLogicalSectorSize() << "/" << m_device->GetPhysicalSectorSize()
                                       << "Max Write Sectors" << settings.chunkLimit;
    return RunSectorPass(cancel, settings);
}

bool OverwriteAction::PreparesAhead() const
{
    // A repeated pattern is in each block once and costs nothing per block, and with
    // write-same the drive makes the data: only a generated pattern gains from being
    // made beside the writes.
    const std::int32_t kind = m_buffer->GetKind();
    const bool generated = kind == IBuffer::KindVerifiableRandom || kind == IBuffer::KindBsiRandom;
    return generated && !m_writeSame;
}

bool OverwriteAction::MayTransferAhead(std::uint64_t chunksBefore)
{
    // A write-same command is one large transfer the drive works through on its own.
    if (m_writeSame) {
        return false;
    }
    if (m_maxDeviceErrors < 0) {
        return true;
    }
    // Were every chunk before it to fail, none of them may reach the error limit, which
    // ends the pass before this chunk in the serial order.
    std::uint64_t writeErrors = 0;
    UpdateDetails([&](ActionDetails& details) {
        writeErrors = details.WriteErrors;
    });
    return writeErrors + chunksBefore <= static_cast<std::uint64_t>(m_maxDeviceErrors);
}

ErrorCode OverwriteAction::BeginPass()
{
    const std::string pattern = DescribePattern(false).toStdString();
    UpdateDetails([&](ActionDetails& details) {
        details.Pattern = pattern;
    });
    m_patternBlocks.clear();
    return RewindPattern() ? ErrorCode::Success : ErrorCode::InvalidBuffer;
}

ErrorCode OverwriteAction::PrepareChunk(AlignedBuffer& io, std::uint64_t start, std::uint64_t count)
{
    // The drive repeats the pattern itself; the I/O buffer is not used.
    if (m_writeSame) {
        return ErrorCode::Success;
    }
    const std::uint64_t bytes = count * m_device->GetLogicalSectorSize();
    if (bytes > UINT32_MAX) {
        return ErrorCode::InvalidParameter;
    }
    const std::pair<const std::uint8_t*, std::uint32_t> before { io.Data(), io.Capacity() };
    if (!io.Resize(static_cast<std::uint32_t>(bytes))) {
        return ErrorCode::OutOfMemory;
    }
    io.SetFirstSector(start);
    io.SetSectorCount(static_cast<std::uint32_t>(count));
    if (before.first != io.Data() || before.second != io.Capacity()) {
        // The block moved: whatever lands at its old place later holds no pattern.
        std::erase(m_patternBlocks, before);
    }
    const bool repeatingByte = m_buffer->GetKind() == IBuffer::KindRepeatingByte;
    const std::pair<const std::uint8_t*, std::uint32_t> block { io.Data(), io.Capacity() };
    if (repeatingByte && std::find(m_patternBlocks.begin(), m_patternBlocks.end(), block) != m_patternBlocks.end()) {
        return ErrorCode::Success;
    }
    // A single byte fills the whole block, so smaller chunks later reuse it unchanged.
    const std::uint32_t length = repeatingByte ? io.Capacity() : io.Size();
    if (!m_buffer->Fill(io.Data(), length)) {
        return ErrorCode::InvalidBuffer;
    }
    if (repeatingByte) {
        m_patternBlocks.push_back(block);
    }
    return ErrorCode::Success;
}

ErrorCode OverwriteAction::Transfer(AlignedBuffer& io, std::uint64_t start, std::uint64_t count)
{
    if (m_writeSame) {
        return m_device->WriteSame(WriteSameRequest { m_buffer, start, count });
    }
    return m_device->Write(io);
}

ErrorCode OverwriteAction::ChunkFailed(ErrorCode /*error*/)
{
    std::uint64_t writeErrors = 0;
    UpdateDetails([&](ActionDetails& details) {
        writeErrors = ++details.WriteErrors;
    });
    if (m_maxDeviceErrors >= 0 && writeErrors > static_cast<std::uint64_t>(m_maxDeviceErrors)) {
        UpdateDetails([](ActionDetails& details) {
            details.Exceptions.push_back(OperationException::WithType2(StatusCodes::WriteErrorThreshold, {}));
        });
        return ErrorCode::CanceledByOption;
    }
    return ErrorCode::Success;
}

ErrorCode OverwriteAction::PassResult(ErrorCode last)
{
    if (last != ErrorCode::Success) {
        return last;
    }
    std::uint64_t writeErrors = 0;
    UpdateDetails([&](ActionDetails& details) {
        writeErrors = details.WriteErrors;
    });
    return writeErrors != 0 ? ErrorCode::DeviceError : ErrorCode::Success;
}
