#include "Device/Actions/EnsureRemappedErasure.h"

#include "Device/Actions/IActionVisitor.h"

#include "common/Options/OptionNames.h"
#include "datastructs/OperationException.h"
#include "datastructs/ProgressStates.h"
#include "datastructs/StatusCodes.h"
#include "datastructs/WipeProgress.h"

#include <algorithm>

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ActionType;
using Common::DataStructs::CommandSet;
using Common::DataStructs::ErrorCode;
using Common::DataStructs::OperationException;
namespace Names = Common::OptionNames;

namespace {

// Collects the details of every leaf action that the tree's own visiting reaches: the
// branch a fall-back actually took, and in a group the children up to its first failure.
class LeafCollector : public IActionVisitor {
public:
    ActionState Visit(const IAction& action) override
    {
        ActionDetails details = action.GetDetails();
        const ActionState state = details.ActionState;
        leaves.push_back(std::move(details));
        return state;
    }

    std::vector<ActionDetails> leaves;
};

} // namespace

EnsureRemappedErasure::EnsureRemappedErasure(device_ptr_t device, const Options& options)
    : DeviceAction(std::move(device))
    , m_options(options)
{
    const std::uint64_t sectors = m_device ? m_device->GetSectorCount() : 0;
    UpdateDetails([&](ActionDetails& details) {
        details.ActionType = Common::DataStructs::ToInt(ActionType::FirmwareErase);
        details.State = ProgressStates::EnsuringRemappedErasure;
        details.DeviceSectors = sectors;
        details.TargetSectorsToProcess = sectors;
    });
}

void EnsureRemappedErasure::SetCompletedActions(const std::vector<ActionDetails>& completed)
{
    m_completed = completed;
}

void EnsureRemappedErasure::SetSequence(const IAction* sequence)
{
    m_sequence = sequence;
}

std::shared_ptr<Firmware> EnsureRemappedErasure::Inner() const
{
    std::lock_guard lock(m_innerMutex);
    return m_firmware;
}

ActionState EnsureRemappedErasure::Execute(const std::atomic<bool>& cancel)
{
    Start();
    const auto& record = m_device->GetStorageDevice();
    const auto& post = record.PostWipeSmartData;
    const auto& pre = record.PreWipeSmartData;
    if (!post.HasData() && !pre.HasData()) {
        qCDebug(lcDeviceActions).noquote() << LogTag() << "EnsureRemappedErasure: SMART data not available";
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::Success;
        });
        return Finish(ActionState::Skipped, "SMART data not available");
    }
    // The snapshot after the erasure is the newer one; the one before it stands in
    // when the drive reported nothing afterwards.
    std::int32_t remapped = post.GetReallocatedSectorCount(-1);
    if (remapped < 0) {
        remapped = pre.GetReallocatedSectorCount(-1);
    }
    if (remapped <= 0) {
        qCDebug(lcDeviceActions).noquote() << LogTag() << "EnsureRemappedErasure: No remapped sectors detected";
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::Success;
        });
        return Finish(ActionState::Skipped, "No remapped sectors detected");
    }
    if (WasRemappedErasingFirmwarePerformed()) {
        qCDebug(lcDeviceActions).noquote()
            << LogTag() << "EnsureRemappedErasure: Remapped-erasing firmware already performed";
        UpdateDetails([](ActionDetails& details) {
            details.Error = ErrorCode::Success;
        });
        return Finish(ActionState::Skipped, "Remapped-erasing firmware already performed");
    }

    std::shared_ptr<Firmware> firmware = CreateRemappedFirmwareAction();
    {
        std::lock_guard lock(m_innerMutex);
        m_firmware = firmware;
    }
    if (!firmware) {
        qCWarning(lcDeviceActions).noquote()
            << LogTag() << "EnsureRemappedErasure: No suitable firmware command available for this device";
        UpdateDetails([](ActionDetails& details) {
            details.Exceptions.push_back(OperationException::WithType2(StatusCodes::RemappedErasureUnsupported, {}));
        });
        return Finish(ActionState::Failure, "No suitable firmware command available to erase remapped sectors");
    }
    firmware->SetClock(m_clock);
    const ActionState result = firmware->Execute(cancel);
    const ErrorCode error = firmware->GetDetails().Error;
    UpdateDetails([&](ActionDetails& details) {
        details.Error = error;
    });
    if (result == ActionState::Success) {
        qCInfo(lcDeviceActions).noquote()
            << LogTag() << "EnsureRemappedErasure: Successfully executed remapped-erasing firmware command";
        UpdateDetails([](ActionDetails& details) {
            details.Exceptions.push_back(OperationException::WithType2(StatusCodes::RemappedAreaErased, {}));
        });
        return Finish(ActionState::Success, {});
    }
    if (result == ActionState::Canceled) {
        return Finish(ActionState::Canceled, "Operation was cancelled");
    }
    qCWarning(lcDeviceActions).noquote()
        << LogTag() << "EnsureRemappedErasure: Failed to execute remapped-erasing firmware command";
    UpdateDetails([](ActionDetails& details) {
        details.Exceptions.push_back(OperationException::WithType2(StatusCodes::RemappedErasureFailed, {}));
    });
    return Finish(ActionState::Failure, "Failed to execute remapped-erasing firmware command");
}

std::unique_ptr<Firmware> EnsureRemappedErasure::CreateRemappedFirmwareAction() const
{
    using T = FirmwareEraseType;
    FirmwareMethodSelection selection;
    auto allow = [&](T type, const char* option) {
        selection.Set(type, m_options.GetBool(option));
    };
    switch (m_device->GetCommandSet()) {
    case CommandSet::Ata:
        allow(T::Enhanced, Names::UseEnhancedSecureErase);
        allow(T::SanitizeBlock, Names::UseSanitizeDeviceBlockErase);
        allow(T::SanitizeOverwrite, Names::UseSanitizeDeviceOverwrite);
        allow(T::SanitizeCrypto, Names::UseSanitizeDeviceCryptoScramble);
        break;
    case CommandSet::Scsi:
        allow(T::ScsiFormatUnit, Names::UseScsiFormatUnit);
        break;
    case CommandSet::Mmc:
        allow(T::Enhanced, Names::UseEnhancedSecureErase);
        break;
    default:
        qCWarning(lcDeviceActions).noquote()
            << LogTag() << "EnsureRemappedErasure: Unsupported command set for remapped erasure";
        return nullptr;
    }
    if (!selection.Any()) {
        return nullptr;
    }
    return std::make_unique<Firmware>(m_device, selection, m_options.GetBool(Names::AttemptCryptoFirst));
}

std::vector<ActionDetails> EnsureRemappedErasure::FinishedLeaves() const
{
    if (m_sequence == nullptr) {
        return m_completed;
    }
    LeafCollector collector;
    m_sequence->Accept(collector);
    return collector.leaves;
}

bool EnsureRemappedErasure::WasRemappedErasingFirmwarePerformed() const
{
    const CommandSet commandSet = m_device->GetCommandSet();
    for (const ActionDetails& details : FinishedLeaves()) {
        if (details.ActionState != ActionState::Success) {
            continue;
        }
        const std::uint32_t state = details.State;
        const char* found = nullptr;
        if (commandSet == CommandSet::Ata
            && (state == ProgressStates::EnhancedSecureErase || state == ProgressStates::SanitizeBlockErase
                || state == ProgressStates::SanitizeCryptoScramble || state == ProgressStates::SanitizeOverwrite)) {
            found = "EnsureRemappedErasure: Found completed ATA remapped-erasing firmware:";
        } else if (commandSet == CommandSet::Scsi && state == ProgressStates::FormatUnit) {
            found = "EnsureRemappedErasure: Found completed SCSI remapped-erasing firmware:";
        } else if (commandSet == CommandSet::Mmc && state == ProgressStates::EnhancedSecureErase) {
            found = "EnsureRemappedErasure: Found completed MMC remapped-erasing firmware:";
        }
        if (found != nullptr) {
            qCDebug(lcDeviceActions).noquote()
                << LogTag() << found
                << QString::fromStdString(Common::DataStructs::ProgressStateToString(static_cast<std::int32_t>(state)));
            return true;
        }
    }
    qCDebug(lcDeviceActions).noquote() << LogTag()
                                       << "EnsureRemappedErasure: No remapped-erasing firmware was performed";
    return false;
}

ActionDetails EnsureRemappedErasure::GetDetails() const
{
    ActionDetails own = DeviceAction::GetDetails();
    const std::shared_ptr<Firmware> inner = Inner();
    if (!inner || inner->GetState() != ActionState::InProgress) {
        return own;
    }
    ActionDetails details = inner->GetDetails();
    details.ActionType = own.ActionType;
    details.State = own.State;
    details.DeviceSectors = own.DeviceSectors;
    details.TargetSectorsToProcess = own.TargetSectorsToProcess;
    return details;
}

bool EnsureRemappedErasure::GetProgress(double& percent, std::int32_t& secondsRemaining) const
{
    const std::shared_ptr<Firmware> inner = Inner();
    return inner && inner->GetProgress(percent, secondsRemaining);
}
