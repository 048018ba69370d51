#include "Device/Actions/PreFirmware.h"

#include "Device/Actions/ActionCodes.h"
#include "Device/Actions/VerifyAction.h"

#include "datastructs/ActionDetails.h"
#include "datastructs/ProgressStates.h"

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ActionType;
using Common::DataStructs::ErrorCode;

namespace {

// The marked sample's read-back, which keeps what it read for the check after the erase: no
// content the host read before the erase is taken for the erased look.
class MarkedReadBack : public VerifyAction {
public:
    MarkedReadBack(device_ptr_t device, std::shared_ptr<SectorMap> map, std::shared_ptr<IBuffer> buffer, bool cooling,
                   std::int32_t maxDeviceErrors, std::shared_ptr<ReadBeforeErase> read)
        : VerifyAction(std::move(device), std::move(map), std::move(buffer), cooling, false, maxDeviceErrors)
        , m_read(std::move(read))
    {
    }

protected:
    ErrorCode ChunkDone(AlignedBuffer& io, std::uint64_t start, std::uint64_t count) override
    {
        if (m_read) {
            m_read->Note(io.Data(), count, m_device->GetLogicalSectorSize());
        }
        return VerifyAction::ChunkDone(io, start, count);
    }

private:
    const std::shared_ptr<ReadBeforeErase> m_read;
};

} // namespace

PreFirmware::PreFirmware(device_ptr_t device, std::shared_ptr<SectorMap> sectorMap, std::shared_ptr<IBuffer> buffer,
                         bool cooling, bool useWriteSame, std::int32_t maxDeviceErrors)
    : OverwriteAction(std::move(device), std::move(sectorMap), std::move(buffer), cooling, useWriteSame,
                      maxDeviceErrors)
    , m_cooling(cooling)
    , m_maxDeviceErrors(maxDeviceErrors)
{
    UpdateDetails([](ActionDetails& details) {
        details.ActionType = Common::DataStructs::ToInt(ActionType::OverwritePreFirmware);
        details.State = ProgressStates::PreFirmwareErase;
    });
}

ActionState PreFirmware::Execute(const std::atomic<bool>& cancel)
{
    qCInfo(lcDeviceActions).noquote() << LogTag() << "Executing Pre-Firmware Overwrite";
    Start();
    if (m_device->GetSupportedFirmwareEraseTypes().empty()) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::NotSupported;
        });
        return Finish(ActionState::Failure, Translated(ActionTexts::NoFirmwareMethod));
    }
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
        return ReadBack(cancel);
    case ErrorCode::Canceled:
        return Finish(ActionState::Canceled, {});
    case ErrorCode::CanceledByOption:
        return Finish(ActionState::Canceled, Translated(ActionTexts::ErrorThreshold));
    default:
        return Finish(ActionState::Failure, Translated(ActionTexts::WriteFailure));
    }
}

ActionState PreFirmware::ReadBack(const std::atomic<bool>& cancel)
{
    // The same map, buffer and chunking as the check after the erase, which must find
    // this pattern where it reads; the whole sample is read, so the count is complete.
    MarkedReadBack check(m_device, m_sectorMap, m_buffer, m_cooling, m_maxDeviceErrors,
                         m_unmarked ? m_unmarked->GetReadBeforeErase() : nullptr);
    check.SetClock(m_clock);
    const ErrorCode result = check.VerifySectors(cancel);
    if (result == ErrorCode::Success) {
        return RecordUnmarked(cancel);
    }
    const ActionDetails found = check.GetDetails();
    if (result == ErrorCode::Canceled) {
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::Canceled;
        });
        return Finish(ActionState::Canceled, {});
    }
    const bool compared = result == ErrorCode::VerificationError || result == ErrorCode::DeviceError
        || result == ErrorCode::CanceledByOption;
    qCWarning(lcDeviceActions).noquote() << LogTag() << "Pre-firmware pattern did not read back: Result"
                                         << Common::DataStructs::ToInt(result) << "DirtySectors" << found.DirtySectors
                                         << "ReadErrors" << found.ReadErrors;
    UpdateDetails([&](ActionDetails& details) {
        details.DirtySectors = found.DirtySectors;
        details.ReadErrors += found.ReadErrors;
        details.Exceptions.insert(details.Exceptions.end(), found.Exceptions.begin(), found.Exceptions.end());
        details.Error = compared ? ErrorCode::VerificationError : result;
    });
    if (!compared) {
        return Finish(ActionState::Failure, Translated(ActionTexts::ReadFailure));
    }
    return Finish(ActionState::Failure,
                  Translated(found.ReadErrors != 0 ? ActionTexts::DirtyOrErrors : ActionTexts::DataNotCorrect));
}

ActionState PreFirmware::RecordUnmarked(const std::atomic<bool>& cancel)
{
    if (!m_unmarked) {
        return Finish(ActionState::Success, {});
    }
    m_unmarked->SetClock(m_clock);
    const ErrorCode result = m_unmarked->Record(cancel);
    if (result == ErrorCode::Success) {
        return Finish(ActionState::Success, {});
    }
    UpdateDetails([&](ActionDetails& details) {
        details.Error = result;
    });
    if (result == ErrorCode::Canceled) {
        return Finish(ActionState::Canceled, {});
    }
    qCWarning(lcDeviceActions).noquote() << LogTag() << "Sectors beside the pre-firmware pattern not read: Result"
                                         << Common::DataStructs::ToInt(result);
    return Finish(ActionState::Failure, Translated(ActionTexts::ReadFailure));
}
