#include "Device/Actions/OperationSummary.h"

#include "Device/Actions/IAction.h"

#include "datastructs/ProgressStates.h"

#include <algorithm>

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ActionType;
using Common::DataStructs::SelfTestType;
using Common::DataStructs::ToInt;

namespace {

// The self-test kinds by the progress state their action reports; 0 for another state.
std::int32_t SelfTestTypeOf(std::uint32_t state)
{
    switch (state) {
    case ProgressStates::SmartTest:
        return ToInt(SelfTestType::Offline);
    case ProgressStates::SmartTestShort:
        return ToInt(SelfTestType::Short);
    case ProgressStates::SmartTestExtended:
        return ToInt(SelfTestType::Extended);
    case ProgressStates::SmartTestConveyance:
        return ToInt(SelfTestType::Conveyance);
    case ProgressStates::SmartTestSelective:
        return ToInt(SelfTestType::Selective);
    default:
        return ToInt(SelfTestType::Undefined);
    }
}

} // namespace

OperationSummary::OperationSummary(std::uint64_t sectorCount)
    : SectorCount(sectorCount)
{
}

ActionState OperationSummary::Visit(const IAction& action)
{
    ActionDetails details = action.GetDetails();
    const ActionState state = details.ActionState;
    if (state == ActionState::Pending || state == ActionState::InProgress) {
        return state;
    }
    Details.push_back(details);
    DirtySectors += details.DirtySectors;
    ReadErrors += details.ReadErrors;
    WriteErrors += details.WriteErrors;

    if (details.ActionType == ToInt(ActionType::SelfTest)) {
        SelfTestState = state;
        SelfTestType = SelfTestTypeOf(details.State);
    } else if (state == ActionState::Success) {
        if (details.IsOverwriteAction() && details.ActionType != ToInt(ActionType::OverwritePreFirmware)) {
            ++OverwritePasses;
        }
        switch (details.State) {
        case ProgressStates::EnhancedSecureErase:
            ++EnhancedSecureErasePasses;
            break;
        case ProgressStates::SanitizeBlockErase:
            ++SanitizeBlockErasePasses;
            break;
        case ProgressStates::SanitizeCryptoScramble:
            ++SanitizeCryptoPasses;
            break;
        case ProgressStates::SanitizeOverwrite:
            ++SanitizeOverwritePasses;
            break;
        case ProgressStates::Trim:
            ++TrimPasses;
            break;
        case ProgressStates::FormatUnit:
        case ProgressStates::FormatUserDataErase:
            ++FormatPasses;
            break;
        case ProgressStates::FormatCryptoErase:
            ++FormatPasses;
            CryptographicFormat = true;
            break;
        case ProgressStates::TcgCryptoErase:
            ++TcgFirmwarePasses;
            TcgCrypto = true;
            break;
        case ProgressStates::TcgBlockErase:
        case ProgressStates::TcgOverwrite:
        case ProgressStates::TcgUnmap:
        case ProgressStates::TcgResetWritePointers:
            ++TcgFirmwarePasses;
            break;
        default:
            break;
        }
    }

    if (state == ActionState::Canceled || state == ActionState::Failure) {
        FailureReason = details.FailureReason;
        LastFailingState = state;
    }

    const std::uint64_t processed = std::min(SectorCount, details.SectorsProcessed);
    if (details.IsVerifyAction()) {
        SectorsVerified = std::max(SectorsVerified, processed - std::min(processed, details.ReadErrors));
    } else if (details.IsOverwriteAction()) {
        SectorsOverwritten = std::max(SectorsOverwritten, processed - std::min(processed, details.WriteErrors));
    }
    return state;
}
