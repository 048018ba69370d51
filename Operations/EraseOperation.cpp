/*
 * Erases one drive by a sequence of actions and turns the outcome into the operation's record. The
 * constructor notes the hidden areas, BuildSequence fixes the sector count the run is measured
 * against, and BeforeSequence dismounts the volumes and compares the capacity with that count.
 * Conclude fills the record in an order that matters: hidden areas that came back, counters and
 * steps, the result, the classification, and last the override for a drive that grew.
 * m_capacityGrew carries the growth from before the sequence to its end, and m_volumes holds what
 * AfterRecord releases.
 */
#include "Operations/EraseOperation.h"

#include "Device/Actions/ActionBuilder.h"
#include "Device/Actions/ActionStatus.h"
#include "Device/Actions/ActionTable.h"
#include "Device/Actions/CompositeAction.h"
#include "Device/Actions/ErasureClassification.h"
#include "Device/Actions/FallbackAction.h"
#include "Device/Actions/OperationSummary.h"
#include "Device/Actions/PostFirmware.h"
#include "Device/Actions/SectorMap.h"
#include "Device/AtaDevice.h"
#include "Device/Nvme/NvmeIdentify.h"
#include "Device/NvmeDevice.h"
#include "Device/Platform/Windows.h"
#include "Operations/OperationCommon.h"

#include "common/Options/OptionNames.h"
#include "common/Utils/Time.h"
#include "datastructs/ProgressStates.h"
#include "datastructs/StatusCodes.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>
#include <vector>

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ActionType;
using Common::DataStructs::ClassificationLevel;
using Common::DataStructs::CommandSet;
using Common::DataStructs::MediaType;
using Common::DataStructs::Operation;
using Common::DataStructs::OperationException;
using Common::DataStructs::OperationResult;
using Common::DataStructs::ToInt;
using Common::DataStructs::WipeOperation;
using Common::DataStructs::WipeProgress;
namespace Names = Common::OptionNames;

namespace {

// The low three bits of the RPMBS field count the controller's RPMB units; zero there means it has
// none.
constexpr std::uint8_t RpmbUnitMask = 0x07;

namespace Texts {
// Must equal the context in the QT_TRANSLATE_NOOP marks below; with another one the lookup finds
// no translation and the English text comes back.
constexpr const char* Context = "EraseOperation";
constexpr const char* RemappedMandatory
    = QT_TRANSLATE_NOOP("EraseOperation", "Remapped sectors were detected but not erased by firmware commands");
constexpr const char* NistNotReached = QT_TRANSLATE_NOOP("EraseOperation", "Required NIST erasure level not reached");
constexpr const char* IeeeNotReached = QT_TRANSLATE_NOOP("EraseOperation", "Required IEEE erasure level not reached");
constexpr const char* NothingErased
    = QT_TRANSLATE_NOOP("EraseOperation", "No step of the erasure standard applies to this drive; nothing was erased");
constexpr const char* CapacityChanged
    = QT_TRANSLATE_NOOP("EraseOperation",
                        "The drive reported a different capacity during the erasure; the sectors "
                        "beyond the erased range were not erased.");
} // namespace Texts

// "Capacity of erasure target has changed."
constexpr std::int32_t CapacityChangedCode = 403;

// The marked texts are translated here, at the time of the call, so a record keeps the language
// that was active when it was concluded.
std::string Tr(const char* text)
{
    return QCoreApplication::translate(Texts::Context, text).toStdString();
}

// "Unknown", "Clear" or "Purge" in any letter case; anything else is Unknown.
ClassificationLevel LevelFromText(const std::string& text)
{
    // Blanks around the word are dropped first, so " purge " still gives Purge.
    const QString level = QString::fromStdString(text).trimmed();
    if (level.compare(QLatin1String("Clear"), Qt::CaseInsensitive) == 0) {
        return ClassificationLevel::Clear;
    }
    if (level.compare(QLatin1String("Purge"), Qt::CaseInsensitive) == 0) {
        return ClassificationLevel::Purge;
    }
    return ClassificationLevel::Unknown;
}

// Skipped becomes NotSupported here, while EndedSuccessfully takes the same state as a good end of
// the whole sequence.
std::int32_t SelfTestResult(ActionState state)
{
    switch (state) {
    case ActionState::Skipped:
        return ToInt(OperationResult::NotSupported);
    case ActionState::Canceled:
        return ToInt(OperationResult::Canceled);
    case ActionState::Success:
        return ToInt(OperationResult::Success);
    case ActionState::Failure:
        return ToInt(OperationResult::Failed);
    default:
        return ToInt(OperationResult::Undefined);
    }
}

// States other than Canceled and Failure give Undefined, even Success: the caller comes here just
// when the sequence had no good end.
std::int32_t ResultOfFailingState(ActionState state)
{
    if (state == ActionState::Canceled) {
        return ToInt(OperationResult::Canceled);
    }
    if (state == ActionState::Failure) {
        return ToInt(OperationResult::Failed);
    }
    return ToInt(OperationResult::Undefined);
}

// Whether a step that `pick` chooses succeeded with no verification failing after it: a
// drive that reports a firmware erasure done and keeps its data is caught by the check
// that follows, and then the step's "erased" claim is not true.
template <class Pick>
bool StoodItsChecks(const std::vector<ActionDetails>& steps, Pick pick)
{
    // The steps are read in order and the last word counts: erase ok, check failed gives false;
    // erase ok, check failed, erase ok gives true. A check that failed before the first chosen
    // step changes nothing.
    bool stood = false;
    for (const ActionDetails& step : steps) {
        if (pick(step) && step.ActionState == ActionState::Success) {
            stood = true;
        } else if (stood && step.IsVerifyAction() && step.ActionState == ActionState::Failure) {
            stood = false;
        }
    }
    return stood;
}

// Ranges are half-open, so neighbours do not overlap: 100 with count 50 ends before 150, and a
// range starting at 150 gives false. One shared sector is enough for true, and an empty range
// overlaps nothing.
bool Overlaps(const std::vector<SectorRange>& ranges, const SectorRange& range)
{
    return range.count != 0 && std::any_of(ranges.begin(), ranges.end(), [&range](const SectorRange& other) {
               return other.start < range.start + range.count && range.start < other.start + other.count;
           });
}

// Every action of the tree, the fall-backs included, in order.
template <class Visit>
void VisitActionTree(const IAction& action, const Visit& visit)
{
    // Groups and fall-backs are just walked through; visit gets the leaves. Both branches of a
    // fall-back are visited whether they ran or not, so a visitor has to look at the state of the
    // action.
    if (const auto* group = dynamic_cast<const CompositeAction*>(&action)) {
        for (const auto& child : group->GetChildren()) {
            VisitActionTree(*child, visit);
        }
    } else if (const auto* fallback = dynamic_cast<const FallbackAction*>(&action)) {
        VisitActionTree(fallback->GetPrimary(), visit);
        VisitActionTree(fallback->GetFallback(), visit);
    } else {
        visit(action);
    }
}

// Skipped counts as a good end because nothing failed. It does not mean that something was erased,
// which is why Conclude tests that separately.
bool EndedSuccessfully(ActionState state)
{
    return state == ActionState::Success || state == ActionState::Skipped;
}

// What the drive's discovery found of hidden areas and locks, and which of them the
// preparation removed, go into the record before anything runs.
std::shared_ptr<Operation> WithHiddenAreas(const IDevice& device, std::shared_ptr<Operation> record)
{
    // From here on the record has a WipeOperation; the other methods dereference it without a
    // test.
    if (!record->WipeOperation) {
        record->WipeOperation = std::make_shared<WipeOperation>();
    }
    const auto& drive = device.GetStorageDevice();
    WipeOperation& wipe = *record->WipeOperation;
    // Found is the state at discovery, Removed means found then and gone now: an HPA present on
    // create and absent currently gives true for both, one still present gives Found alone.
    wipe.HPAFound = drive.HpaOnCreate;
    wipe.HPARemoved = drive.HpaOnCreate && !drive.HpaCurrently;
    wipe.DCOFound = drive.DcoOnCreate;
    wipe.DCORemoved = drive.DcoOnCreate && !drive.DcoCurrently;
    wipe.DCOLockFound = drive.DcoLockOnCreate;
    wipe.DCOLockRemoved = drive.DcoLockOnCreate && !drive.DcoLockCurrently;
    wipe.AMAXFound = drive.AmaxOnCreate;
    wipe.AMAXRemoved = drive.AmaxOnCreate && !drive.AmaxCurrently;
    wipe.SecurityFrozenFound = drive.SecurityFrozenOnCreate;
    wipe.SecurityFrozenRemoved = drive.SecurityFrozenOnCreate && !drive.SecurityFrozenCurrently;
    return record;
}

} // namespace

// The device is passed on by copy, not moved: the order in which arguments are evaluated is
// unspecified, and WithHiddenAreas dereferences the same pointer in this call. The record can be
// moved, as nothing else here uses it.
EraseOperation::EraseOperation(device_ptr_t device, std::shared_ptr<Operation> record, const Options& options)
    : SequenceOperation(device, WithHiddenAreas(*device, std::move(record)), options,
                        Common::DataStructs::OperationType::Wipe, "erasure")
    , m_builtOnSectors(GetDevice()->GetSectorCount())
{
}

EraseOperation::~EraseOperation() = default;

std::unique_ptr<CompositeAction> EraseOperation::BuildSequence()
{
    // Taken directly before the build, so that CapacityGrew compares with the size the sequence
    // was built for and not with the one seen at construction.
    m_builtOnSectors = GetDevice()->GetSectorCount();
    return ActionBuilder::Build(GetDevice(), GetOptions());
}

// Looks for a successful check, fall-backs included, whose sectors overlap the range. Without a
// sequence or with an empty range the answer is false, so an area nobody read is never claimed.
bool EraseOperation::ReadBackReached(const SectorRange& range) const
{
    bool reached = false;
    const CompositeAction* sequence = GetSequence();
    if (!sequence || range.count == 0) {
        return false;
    }
    VisitActionTree(*sequence, [&](const IAction& action) {
        const auto* check = dynamic_cast<const VerifyAction*>(&action);
        // The walk cannot be stopped, so once a check was found the remaining actions just return
        // here. A check without a sector map proves nothing about the range.
        if (reached || !check || check->GetState() != ActionState::Success || !check->GetSectorMap()) {
            return;
        }
        // A check after a firmware erasure has fresh sectors besides its map; an overlap with
        // either of them counts.
        const auto* post = dynamic_cast<const PostFirmware*>(check);
        reached
            = Overlaps(check->GetSectorMap()->GetRanges(), range) || (post && Overlaps(post->GetFreshSectors(), range));
    });
    return reached;
}

// m_volumes is filled for the whole run and given up in AfterRecord. m_capacityGrew is assigned
// anew, so a result from an earlier run does not carry over.
void EraseOperation::BeforeSequence()
{
    // A drive whose volumes would not dismount is erased all the same.
    Platform::DismountDevice(GetDevice(), m_volumes);
    // A drive that grew since discovery is still erased over the range the maps cover,
    // never more: the run fails at its end, before any claim is recorded.
    m_capacityGrew = CapacityGrew();
    GetClock()->Sleep(SettleTime);
}

// Reads the capacity again and compares it with the count the sequence was built on: built on
// 1000, now 1200 gives true and a warning. A smaller or equal count gives false, and so does a
// capacity that cannot be read, so false is no proof of an unchanged drive.
bool EraseOperation::CapacityGrew()
{
    if (GetDevice()->ReadCapacity() != Common::DataStructs::ErrorCode::Success) {
        return false;
    }
    const std::uint64_t now = GetDevice()->GetSectorCount();
    if (now <= m_builtOnSectors) {
        return false;
    }
    qCWarning(lcOperations).noquote() << OperationCommon::LogTag(*GetDevice()) << "The drive reports" << now
                                      << "sectors; the erasure covers" << m_builtOnSectors;
    return true;
}

// Takes back what WithHiddenAreas recorded as removed when the area is there again. It has to run
// before Conclude adds the erased findings, because those depend on the Removed flags corrected
// here.
void EraseOperation::RecordReturnedHiddenAreas(Operation& record)
{
    const auto& drive = GetDevice()->GetStorageDevice();
    WipeOperation& wipe = *record.WipeOperation;
    auto& findings = record.Exceptions;
    // Removes every finding with one of the given codes, duplicates included, so that the record
    // does not call an area both removed and not removed.
    const auto drop = [&findings](std::initializer_list<std::int32_t> codes) {
        findings.erase(std::remove_if(findings.begin(), findings.end(),
                                      [codes](const auto& finding) {
                                          return std::find(codes.begin(), codes.end(), finding.Id) != codes.end();
                                      }),
                       findings.end());
    };
    if (wipe.HPARemoved && drive.HpaCurrently) {
        wipe.HPARemoved = false;
        drop({ StatusCodes::HpaRemoved, StatusCodes::HpaErased });
        findings.push_back(OperationException::WithType2(StatusCodes::HpaNotRemoved, {}));
    }
    if (wipe.DCORemoved && drive.DcoCurrently) {
        wipe.DCORemoved = false;
        drop({ StatusCodes::DcoRemoved, StatusCodes::DcoErased });
        findings.push_back(OperationException::WithType2(StatusCodes::DcoNotRemoved, {}));
    }
    // For AMAX just the flag is corrected; no finding is dropped or added.
    if (wipe.AMAXRemoved && drive.AmaxCurrently) {
        wipe.AMAXRemoved = false;
    }
}

// Counterpart of the dismount in BeforeSequence; released earlier, the volumes would no longer be
// held while the sequence works on the drive.
void EraseOperation::AfterRecord()
{
    m_volumes.Release();
}

void EraseOperation::Conclude(Operation& record, const OperationSummary& summary, ActionState state)
{
    // After the last pass: the capacity and the hidden areas as the drive reports them now.
    m_capacityGrew = CapacityGrew() || m_capacityGrew;
    RecordReturnedHiddenAreas(record);

    const auto& drive = GetDevice()->GetStorageDevice();
    WipeOperation& wipe = *record.WipeOperation;
    auto& findings = record.Exceptions;

    // These findings tell the kind of drive and are added whatever the outcome. ATA and SCSI
    // drives get one just for solid-state media.
    switch (static_cast<CommandSet>(drive.CommandSet)) {
    case CommandSet::Ata:
    case CommandSet::Scsi:
        if (drive.MediaType == ToInt(MediaType::Ssd)) {
            findings.push_back(OperationException::WithType2(StatusCodes::SsdDrive, {}));
        }
        break;
    case CommandSet::Nvme:
        findings.push_back(OperationException::WithType2(StatusCodes::NvmeDrive, {}));
        break;
    case CommandSet::Mmc:
        findings.push_back(OperationException::WithType2(StatusCodes::EmmcDrive, {}));
        break;
    default:
        break;
    }

    // The counters are copied before the checks further down, since AddNvmeNotes and Classify read
    // them from the wipe record and not from the summary.
    wipe.TrimPasses = summary.TrimPasses;
    wipe.DirtySectors = summary.DirtySectors;
    wipe.ReadErrors = summary.ReadErrors;
    wipe.WriteErrors = summary.WriteErrors;
    wipe.EnhancedSecureErasePasses = summary.EnhancedSecureErasePasses;
    wipe.SanitizeDeviceOverwritePasses = summary.SanitizeOverwritePasses;
    wipe.SanitizeDeviceBlockErasePasses = summary.SanitizeBlockErasePasses;
    wipe.SanitizeDeviceCryptoErasePasses = summary.SanitizeCryptoPasses;
    wipe.TcgFirmwarePasses = summary.TcgFirmwarePasses;
    wipe.FormatUnitPasses = summary.FormatPasses;
    wipe.OverwritePasses = summary.OverwritePasses;
    wipe.PreSmartOverall = drive.PreWipeSmartData.OverallHealth;
    wipe.PostSmartOverall = drive.PostWipeSmartData.OverallHealth;
    wipe.TotalSectors = summary.SectorCount;
    wipe.SectorsVerified = summary.SectorsVerified;
    wipe.SectorsOverwritten = summary.SectorsOverwritten;
    // The minimum keeps the difference from falling below zero: of 1000 sectors with 400
    // overwritten 600 remain, and with a count of 3000 the result is 0.
    wipe.SectorsNotOverwritten = wipe.TotalSectors - std::min(wipe.TotalSectors, wipe.SectorsOverwritten);

    // Unknown means that the sequence had no self-test to report; the record's SelfTest is then
    // left as it was.
    if (summary.SelfTestState != ActionState::Unknown) {
        record.SelfTest = std::make_shared<Common::DataStructs::SelfTest>();
        record.SelfTest->StorageDeviceUUID = GetDevice()->GetUuid();
        record.SelfTest->TestType = summary.SelfTestType;
        record.SelfTest->Result = SelfTestResult(summary.SelfTestState);
    }

    // Has to be set before the searches below, which go through record.Steps.
    record.Steps = summary.Details;

    const bool sanitizeDone = summary.SanitizeOverwritePasses > 0 || summary.SanitizeBlockErasePasses > 0
        || summary.SanitizeCryptoPasses > 0;
    // TCG passes alone are not enough; the summary must also say that they erased
    // cryptographically.
    const bool tcgCryptoDone = summary.TcgFirmwarePasses > 0 && summary.TcgCrypto;
    const bool psidReverted = std::any_of(record.Steps.begin(), record.Steps.end(), [](const ActionDetails& step) {
        return step.ActionType == ToInt(ActionType::PsidRevert) && step.ActionState == ActionState::Success;
    });
    const bool tcgResetStood = StoodItsChecks(record.Steps, [](const ActionDetails& step) {
        return step.State == ProgressStates::TcgCryptoErase || step.ActionType == ToInt(ActionType::PsidRevert);
    });
    // Three outcomes: a reset that stood its checks is claimed, a reset refuted by a later check
    // gives no finding at all, and without a reset a drive with locking enabled and a shadow MBR
    // is noted as keeping that MBR.
    if (tcgCryptoDone || psidReverted) {
        if (tcgResetStood) {
            findings.push_back(OperationException::WithType1(StatusCodes::TcgFactoryReset, {}));
        }
    } else if (GetDevice()->IsTcgLockingEnabled() && GetDevice()->IsTcgShadowMbrSupported()) {
        findings.push_back(OperationException::WithType2(StatusCodes::ShadowMbrNotErased, {}));
    }
    // The pass counter says that the scramble ran; the steps must also show that no later check
    // failed.
    if (summary.SanitizeCryptoPasses > 0 && StoodItsChecks(record.Steps, [](const ActionDetails& step) {
            return step.State == ProgressStates::SanitizeCryptoScramble;
        })) {
        findings.push_back(OperationException::WithType1(StatusCodes::CryptoErased, {}));
    }

    // Kept for the success branch below: the call may already have set the result to Failed, and
    // Success must not overwrite that.
    const bool remappedMissed = CheckRemappedSectors(record, summary);
    AddNvmeNotes(record, summary, sanitizeDone, tcgCryptoDone, psidReverted);

    if (state == ActionState::Failure) {
        // Read errors alone point to the verification, any write error to the overwriting: 3 read
        // and 0 write errors give FailedVerification with 3, 3 and 2 give FailedToOverwrite with
        // 5. A failure without sector errors adds no finding here.
        if (wipe.ReadErrors > 0 && wipe.WriteErrors == 0) {
            findings.push_back(OperationException::WithSectorCount(StatusCodes::FailedVerification, wipe.ReadErrors));
        } else if (wipe.ReadErrors + wipe.WriteErrors > 0) {
            findings.push_back(OperationException::WithSectorCount(StatusCodes::FailedToOverwrite,
                                                                   wipe.ReadErrors + wipe.WriteErrors));
        }
    }
    std::string failureReason = summary.FailureReason;
    // A reason from the summary goes before the general cancel text. Just a cancel by the user
    // gets a finding of its own.
    if (state == ActionState::Canceled) {
        const auto source = GetCancelSource();
        if (source == CancelSource::User) {
            findings.push_back(OperationException::WithType2(StatusCodes::UserCancelled, {}));
        }
        if (failureReason.empty()) {
            failureReason = OperationCommon::CancelText(source);
        }
    }
    // A standard whose steps all had nothing for this drive (a firmware step without an
    // entry for its command set) runs to a successful end without touching a sector.
    const bool anythingErased = summary.OverwritePasses > 0 || summary.TrimPasses > 0
        || summary.EnhancedSecureErasePasses > 0 || sanitizeDone || summary.TcgFirmwarePasses > 0
        || summary.FormatPasses > 0 || psidReverted;
    if (EndedSuccessfully(state) && !anythingErased) {
        qCWarning(lcOperations).noquote()
            << OperationCommon::LogTag(*GetDevice()) << "No step of the erasure standard applies to this drive";
        record.Result = ToInt(OperationResult::Failed);
        record.FailureReason = Tr(Texts::NothingErased);
    } else if (EndedSuccessfully(state)) {
        // An area's content counts as erased only where a check after the erase read it.
        const auto* ata = dynamic_cast<const AtaDevice*>(GetDevice().get());
        // Logs when an area is not claimed, so that the absence of the finding can be explained
        // later.
        const auto areaChecked = [&](const SectorRange& area, const char* name) {
            const bool checked = ReadBackReached(area);
            if (!checked) {
                qCInfo(lcOperations).noquote() << OperationCommon::LogTag(*GetDevice()) << "No check read the" << name
                                               << "area after the erase; its content is not claimed as erased";
            }
            return checked;
        };
        // The order of the conditions matters: ata is null for other drives and must be tested
        // before its use, and an area that was not removed must not reach the log line in
        // areaChecked.
        if (wipe.HPARemoved && ata && areaChecked(ata->GetHpaAreaOnCreate(), "HPA")) {
            findings.push_back(OperationException::WithType1(StatusCodes::HpaErased, {}));
        }
        if (wipe.DCORemoved && ata && areaChecked(ata->GetDcoAreaOnCreate(), "DCO")) {
            findings.push_back(OperationException::WithType1(StatusCodes::DcoErased, {}));
        }
        // A mandatory remapped-sector erasure that was missed keeps the run failed.
        if (!remappedMissed) {
            record.Result = ToInt(OperationResult::Success);
        }
    } else {
        // Also a sequence that never got to an end of its own: no success without one.
        record.Result = ResultOfFailingState(summary.LastFailingState);
        record.FailureReason = failureReason;
    }

    // Comes after the result because it may turn a success into a failure, and after the findings
    // because they are part of its input.
    Classify(record, summary);
    if (m_capacityGrew) {
        // The sectors beyond the maps were never touched: no claim of an erased drive stands.
        findings.erase(std::remove_if(findings.begin(), findings.end(),
                                      [](const auto& finding) {
                                          return finding.Id == StatusCodes::CryptoErased
                                              || finding.Id == StatusCodes::TcgFactoryReset
                                              || finding.Id == StatusCodes::HpaErased
                                              || finding.Id == StatusCodes::DcoErased;
                                      }),
                       findings.end());
        // Overrides everything decided so far, a Canceled result and the levels from Classify
        // included. Placed any earlier, Classify would write its levels over the Unknown set here.
        const std::string text = Tr(Texts::CapacityChanged);
        findings.push_back(OperationException::WithType2(CapacityChangedCode, text));
        record.Result = ToInt(OperationResult::Failed);
        record.FailureReason = text;
        wipe.NistWipeLevel = ToInt(ClassificationLevel::Unknown);
        wipe.NistWipeLevelReason = text;
        wipe.IeeeErasureLevel = ToInt(ClassificationLevel::Unknown);
        wipe.IeeeErasureLevelReason = text;
    }
    // Last, so that it works on the final list.
    OperationCommon::TidyFindings(findings);
}

// Decides whether remapped sectors were erased and adds the finding. True comes back just when the
// options demand that erasure and it was missed; the result and its reason are then already set to
// failed.
bool EraseOperation::CheckRemappedSectors(Operation& record, const OperationSummary& summary)
{
    const auto& drive = GetDevice()->GetStorageDevice();
    const CommandSet commandSet = GetDevice()->GetCommandSet();
    bool reachable = false;
    // Reachable means that the drive supports a firmware command which gets at remapped sectors.
    // Command sets without a case, NVMe among them, end here without a finding.
    switch (commandSet) {
    case CommandSet::Ata:
        reachable = drive.SupportsSanitizeDeviceBlockErase || drive.SupportsSanitizeDeviceCryptoScramble
            || drive.SupportsSanitizeDeviceOverwrite || drive.SupportsEnhancedSecureErase;
        break;
    case CommandSet::Scsi:
        reachable = drive.SupportsScsiFormatUnit;
        break;
    case CommandSet::Mmc:
        reachable = drive.SupportsEnhancedSecureErase;
        break;
    default:
        return false;
    }
    // Values of zero or below count as no remapped sectors. One positive reading is enough to go
    // on: -1 before and 4 after is checked, -1 and 0 is not.
    const std::int32_t before = drive.PreWipeSmartData.GetReallocatedSectorCount(-1);
    const std::int32_t after = drive.PostWipeSmartData.GetReallocatedSectorCount(-1);
    if (!reachable || (before <= 0 && after <= 0)) {
        return false;
    }
    qCDebug(lcOperations) << "Checking for remapped erasing pass or ensureRemapped success";
    qCDebug(lcOperations) << "Pre-wipe sectors:" << before;
    qCDebug(lcOperations) << "Post-wipe sectors:" << after;

    // The states that count as erasing remapped sectors, by command set. They go together with the
    // support flags above: a new firmware command needs an entry in both places, or the function
    // returns too early or reports the sectors as not erased.
    const auto erasesRemapped = [commandSet](std::uint32_t state) {
        if (state == ProgressStates::EnsuringRemappedErasure) {
            return true;
        }
        switch (commandSet) {
        case CommandSet::Ata:
            return state == ProgressStates::EnhancedSecureErase || state == ProgressStates::SanitizeBlockErase
                || state == ProgressStates::SanitizeCryptoScramble || state == ProgressStates::SanitizeOverwrite;
        case CommandSet::Scsi:
            return state == ProgressStates::FormatUnit;
        case CommandSet::Mmc:
            return state == ProgressStates::EnhancedSecureErase;
        default:
            return false;
        }
    };
    // One successful step is enough; a step that failed, was skipped or was cancelled does not
    // count.
    const bool erased = std::any_of(summary.Details.begin(), summary.Details.end(), [&](const ActionDetails& action) {
        return action.ActionState == ActionState::Success && erasesRemapped(action.State);
    });
    if (erased) {
        record.Exceptions.push_back(OperationException::WithType2(StatusCodes::RemappedAreaErased, {}));
        return false;
    }
    record.Exceptions.push_back(OperationException::WithType2(StatusCodes::RemappedNotErased, {}));
    // The finding stands in either case; the option just decides whether the run fails for it.
    if (!GetOptions().GetBool(Names::RemappedErasureMandatory)) {
        return false;
    }
    record.Result = ToInt(OperationResult::Failed);
    record.FailureReason = Tr(Texts::RemappedMandatory);
    return true;
}

// Adds what an NVMe drive may still hold outside the erased namespace; other drives are left
// alone. The flags come from Conclude, the format passes from the wipe record, which must be
// filled by now.
void EraseOperation::AddNvmeNotes(Operation& record, const OperationSummary& summary, bool sanitizeDone,
                                  bool tcgCryptoDone, bool psidReverted)
{
    const auto* nvme = dynamic_cast<const NvmeDevice*>(GetDevice().get());
    if (nvme == nullptr) {
        return;
    }
    // The drive's persistent memory region is a controller register that the storage
    // layer of Windows does not show, so there is no note about it here.
    auto& findings = record.Exceptions;
    if (nvme->HasBootPartitions()) {
        findings.push_back(OperationException::WithType2(StatusCodes::BootPartitionsNotErased, {}));
    }
    const auto& controller = nvme->GetControllerData();
    if ((controller[Nvme::Controller::Rpmbs] & RpmbUnitMask) != 0) {
        findings.push_back(OperationException::WithType2(StatusCodes::HasRpmb, {}));
    }
    if (nvme->HasDetachedNamespaces()) {
        // A format reaches detached namespaces only if the controller applies it to all
        // namespaces, and the FNA field has separate bits for a cryptographic and a plain format.
        // One plain format pass with FnaFormatAll clear thus leaves them not erased, unless a
        // sanitize, TCG erasure or PSID revert was done.
        const std::uint8_t formatAll
            = summary.CryptographicFormat ? Nvme::Controller::FnaCryptoAll : Nvme::Controller::FnaFormatAll;
        const bool allNamespaceFormat
            = record.WipeOperation->FormatUnitPasses > 0 && (controller[Nvme::Controller::Fna] & formatAll) != 0;
        const bool erased = sanitizeDone || tcgCryptoDone || psidReverted || allNamespaceFormat;
        findings.push_back(OperationException::WithType2(
            erased ? StatusCodes::DetachedNamespacesErased : StatusCodes::DetachedNamespacesNotErased, {}));
    }
}

// Records the reached and the required level for NIST and IEEE whatever standard was chosen. The
// result is touched just when the chosen one is the purge standard of that body, so at most one of
// the two comparisons can fail the run.
void EraseOperation::Classify(Operation& record, const OperationSummary& summary)
{
    WipeOperation& wipe = *record.WipeOperation;
    ErasureClassification classification(ErasureClassification::DeviceFacts::FromDevice(*GetDevice()), wipe,
                                         GetOptions(), record.Exceptions);
    const std::int32_t standard = GetOptions().GetErasureStandard(Names::ErasureStandard).GetId();

    const auto [nist, nistReason] = classification.GetNistClassificationLevel(summary.Details);
    wipe.NistWipeLevel = ToInt(nist);
    wipe.NistWipeLevelReason = nistReason;
    wipe.RequiredNistWipeLevel = ToInt(LevelFromText(GetOptions().GetString(Names::NistRequiredNistMethod)));
    // Compared as numbers, which needs the levels to rise from Unknown over Clear to Purge.
    // Required Purge with Clear reached fails the run; an option text that is not recognised gives
    // Unknown and demands nothing.
    if (standard == Common::ErasureStandard::NistPurgeId && wipe.RequiredNistWipeLevel > wipe.NistWipeLevel) {
        record.Result = ToInt(OperationResult::Failed);
        record.FailureReason = Tr(Texts::NistNotReached);
    }

    const auto [ieee, ieeeReason] = classification.GetIeeeClassificationLevel(summary.Details);
    wipe.IeeeErasureLevel = ToInt(ieee);
    wipe.IeeeErasureLevelReason = ieeeReason;
    wipe.RequiredIeeeErasureLevel = ToInt(LevelFromText(GetOptions().GetString(Names::IeeeRequiredIeeeMethod)));
    if (standard == Common::ErasureStandard::IeeePurgeId && wipe.RequiredIeeeErasureLevel > wipe.IeeeErasureLevel) {
        record.Result = ToInt(OperationResult::Failed);
        record.FailureReason = Tr(Texts::IeeeNotReached);
    }
}

void EraseOperation::AddCounters(WipeProgress& progress, const ActionStatus& status)
{
    progress.SpeedMbps = status.Speed;
    // Read and write errors are shown as one number, 3 and 2 as 5; dirty sectors stay apart.
    progress.DeviceErrorCount = status.ReadErrors + status.WriteErrors;
    progress.DirtySectors = status.DirtySectors;
    progress.WorkCompleted = status.WorkCompleted;
    progress.EstimatedTotalWork = status.EstimatedTotalWork;
}

void EraseOperation::AddRunningDetails(WipeProgress& progress, const ActionStatus& status, const Operation& record)
{
    // Copied anew at each call, so the progress follows findings added while the sequence runs.
    progress.CurrentExceptions = record.Exceptions;
    // Start time and standard are filled in once; the empty start time is the mark for that. While
    // the record has no start time yet, the next call tries again.
    if (progress.OperationStartTime.empty()) {
        progress.OperationStartTime = record.StartTime;
        progress.OperationErasureStandardId
            = GetOptions().GetErasureStandard(Names::ErasureStandard).GetKey().toLower().toStdString();
    }
    progress.CurrentTemperature = status.CurrentTemperature;
    const double temperature = status.CurrentTemperature;
    // A threshold of zero or below counts as not given. Critical is tested first, as a critical
    // temperature usually passes the warning threshold too: with 60 and 70, 72 gives critical, 60
    // gives warning and 59 gives normal.
    if (status.CriticalThreshold > 0.0 && temperature >= status.CriticalThreshold) {
        progress.TemperatureClass = "critical";
    } else if (status.WarningThreshold > 0.0 && temperature >= status.WarningThreshold) {
        progress.TemperatureClass = "warning";
    } else {
        progress.TemperatureClass = "normal";
    }
}
