/*
 * Judges a finished erase job against two sets of rules, IEEE and NIST, and returns a level
 * (Unknown, Clear or Purge) with a translated reason for the report. Device data is first copied
 * into DeviceFacts. Each level function refuses devices its rules do not cover, then checks that
 * the last action ended well, and only then walks the actions in order, branching on each action's
 * state or type. Whether an erase counts depends on its neighbours in the list, because Verified
 * looks for a verify action right after it and, for a firmware erase, a pre-firmware overwrite
 * right before it. The order of the action list therefore has to be the order of execution. Level,
 * reason and unverifiedPurgeAttempt carry over from one action to the next, and verification can
 * also append to the shared findings list.
 */
#include "Device/Actions/ErasureClassification.h"

#include "Device/Buffers/IBuffer.h"
#include "Device/Buffers/RepeatingByte.h"
#include "Device/Bytes.h"
#include "Device/IDevice.h"
#include "Device/Nvme/NvmeIdentify.h"
#include "Device/NvmeDevice.h"
#include "Device/Standards/ErasureStandard.h"

#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "datastructs/ProgressStates.h"
#include "datastructs/StatusCodes.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>

// Qt logging rules select these messages by the category string, so renaming it silently detaches
// existing rules.
Q_LOGGING_CATEGORY(lcClassification, "device.classification")

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ActionType;
using Common::DataStructs::ClassificationLevel;
using Common::DataStructs::CommandSet;
using Common::DataStructs::MediaType;
using Common::DataStructs::OperationException;
using Common::DataStructs::ToInt;
namespace Names = Common::OptionNames;

namespace {

// These four values are percentages of the drive's sectors, on the scale GetPercentProcessed
// returns. The NIST and IEEE values are the normal shares a verification has to read.
constexpr double NistThreshold = 10.0;
constexpr double IeeeThreshold = 5.0;
// Takes the place of the IEEE threshold for firmware methods that have to be verified over the
// full drive.
constexpr double WholeDrive = 100.0;
// The floor when the caller permits reduced verification. A share between this and the normal
// threshold still counts as verified, but may be recorded as a finding.
constexpr double ReducedThreshold = 1.0;

namespace Texts {
// Has to equal the context literal in each QT_TRANSLATE_NOOP below. The macro only marks the text
// for extraction and yields it untranslated; the lookup happens later in TrClassification, and
// with a different context it would find nothing and fall back to the English source.
constexpr const char* Context = "EraseOperation";
constexpr const char* UnknownDevice
    = QT_TRANSLATE_NOOP("EraseOperation", "Unknown device types cannot be classified as Purge or Clear.");
constexpr const char* OtherCommandSet = QT_TRANSLATE_NOOP(
    "EraseOperation",
    "Devices of a command set other than ATA, SCSI, NVMe, or MMC cannot be classified as Purge or Clear.");
constexpr const char* IeeeRaid
    = QT_TRANSLATE_NOOP("EraseOperation", "Devices in a RAID configuration cannot be classified as Purge or Clear.");
constexpr const char* Zoned = QT_TRANSLATE_NOOP(
    "EraseOperation", "Devices with an zoned configuration cannot be classified as Purge or Clear.");
constexpr const char* WriteProtected
    = QT_TRANSLATE_NOOP("EraseOperation", "Device is actively write protected, preventing data from being removed.");
constexpr const char* OddNamespaces
    = QT_TRANSLATE_NOOP("EraseOperation", "NVMe device contains namespaces configured in an unsupported manner.");
constexpr const char* UnknownDrive
    = QT_TRANSLATE_NOOP("EraseOperation", "Unknown drive types cannot be classified as Purge or Clear.");
// The placeholder is filled after translation, so this text goes through
// QCoreApplication::translate directly and not through TrClassification, which returns a finished
// std::string.
constexpr const char* MediaTypeRefused
    = QT_TRANSLATE_NOOP("EraseOperation", "The media type of this drive (%1) cannot be classified as Purge or Clear.");
constexpr const char* NistRaid
    = QT_TRANSLATE_NOOP("EraseOperation", "Drives in a RAID configuration cannot be classified as Purge or Clear.");

constexpr const char* DcoLocked = QT_TRANSLATE_NOOP("EraseOperation", "DCO is locked.");
constexpr const char* HpaLeft = QT_TRANSLATE_NOOP("EraseOperation", "HPA was detected but not removed.");
constexpr const char* DcoLeft = QT_TRANSLATE_NOOP("EraseOperation", "DCO was detected but not removed.");
constexpr const char* AmaxLeft = QT_TRANSLATE_NOOP("EraseOperation", "AMAX was detected but not removed.");
constexpr const char* Depopulated
    = QT_TRANSLATE_NOOP("EraseOperation", "Device has depopulated storage elements that couldn't be restored.");
constexpr const char* PsidFailed
    = QT_TRANSLATE_NOOP("EraseOperation", "Device failed to be unlocked via TCG security features using the PSID.");
constexpr const char* TcgLocked = QT_TRANSLATE_NOOP("EraseOperation", "Device is locked via TCG security features.");
constexpr const char* NotCompleted = QT_TRANSLATE_NOOP("EraseOperation", "Erasure did not complete successfully.");
constexpr const char* PurgeAchieved = QT_TRANSLATE_NOOP("EraseOperation", "Purge achieved.");

constexpr const char* SanitizeUnverified = QT_TRANSLATE_NOOP(
    "EraseOperation", "Sanitize and TCG cryptographic based erasures must be verified to reach Purge.");
constexpr const char* IeeeEnhancedUnverified
    = QT_TRANSLATE_NOOP("EraseOperation", "Enhanced SecureErase based erasures must be verified to reach Purge.");
constexpr const char* FormatUnitUnverified
    = QT_TRANSLATE_NOOP("EraseOperation", "Format Unit based erasures must be verified to reach Clear.");
constexpr const char* NvmFormatUnverified
    = QT_TRANSLATE_NOOP("EraseOperation", "NVM Format based erasures must be verified to reach Clear.");
constexpr const char* NvmFormatNotAll = QT_TRANSLATE_NOOP(
    "EraseOperation", "NVM Format based erasures must be applied to all namespaces to reach Clear.");
constexpr const char* TcgUnverified
    = QT_TRANSLATE_NOOP("EraseOperation", "TCG firmware based erasures must be verified to reach Clear.");
constexpr const char* AllNamespaces
    = QT_TRANSLATE_NOOP("EraseOperation", "All namespaces must be overwritten and verified to reach Clear.");
constexpr const char* RemovableClear = QT_TRANSLATE_NOOP(
    "EraseOperation", "USB removable media, SD memory cards, and MMC devices can only reach Clear.");
constexpr const char* TwoPass
    = QT_TRANSLATE_NOOP("EraseOperation", "This media requires a special two-pass erasure to reach Clear.");
constexpr const char* IeeeUnverified = QT_TRANSLATE_NOOP("EraseOperation", "Erasures must be verified to reach Clear.");
constexpr const char* NistUnverified
    = QT_TRANSLATE_NOOP("EraseOperation", "Erasures must be verified to reach Purge or Clear.");

// This group explains why a verified overwrite stopped at Clear. OverwriteReason picks among them
// from what the drive supports, which options are on, the frozen state and whether an earlier
// Purge method lacked verification.
constexpr const char* OverwriteNotSupported
    = QT_TRANSLATE_NOOP("EraseOperation",
                        "A verified overwrite results in Clear. This drive does not appear to support the "
                        "firmware-based erasure methods required to reach Purge.");
constexpr const char* OverwriteDisabled
    = QT_TRANSLATE_NOOP("EraseOperation",
                        "A verified overwrite results in Clear. This drive is capable of getting Purge, but one or "
                        "more firmware-based erasure methods were disabled.");
constexpr const char* OverwriteError = QT_TRANSLATE_NOOP(
    "EraseOperation",
    "A verified overwrite results in Clear. This drive is capable of getting Purge, but didn't due to an error.");
constexpr const char* OverwriteFrozen = QT_TRANSLATE_NOOP(
    "EraseOperation",
    "A verified overwrite results in Clear. This drive is capable of getting Purge, but didn't due to being frozen.");
constexpr const char* OverwriteInsufficient
    = QT_TRANSLATE_NOOP("EraseOperation",
                        "A verified overwrite results in Clear. This drive is capable of getting Purge, but didn't due "
                        "to insufficient verification.");

constexpr const char* HddEnhancedUnverified
    = QT_TRANSLATE_NOOP("EraseOperation", "Enhanced SecureErase of an HDD must be verified to reach Purge.");
constexpr const char* SsdEnhancedNotSupported
    = QT_TRANSLATE_NOOP("EraseOperation", "Enhanced SecureErase of an SSD only results in a Clear.");
constexpr const char* SsdEnhancedDisabled
    = QT_TRANSLATE_NOOP("EraseOperation",
                        "Enhanced SecureErase of an SSD only results in a Clear. This drive is capable of getting "
                        "Purge, but one or more firmware-based erasure methods were disabled.");
constexpr const char* SsdEnhancedError
    = QT_TRANSLATE_NOOP("EraseOperation",
                        "Enhanced SecureErase of an SSD only results in a Clear. This drive is capable of getting "
                        "Purge, but didn't due to an error.");
constexpr const char* SsdEnhancedUnverified
    = QT_TRANSLATE_NOOP("EraseOperation", "Enhanced SecureErase of an SSD must be verified to reach Clear.");
constexpr const char* NvmeFormatUnverified
    = QT_TRANSLATE_NOOP("EraseOperation", "Format Unit of an NVMe drive must be verified to reach Purge.");

// A prefix: the trailing space separates it from one of the three sentences below, which are
// translated on their own and appended.
constexpr const char* UnableToClassify = QT_TRANSLATE_NOOP("EraseOperation", "Unable to classify. ");
constexpr const char* NistNotSupported = QT_TRANSLATE_NOOP(
    "EraseOperation",
    "This drive does not appear to support the firmware-based erasure methods required to reach Purge.");
constexpr const char* NistDisabled = QT_TRANSLATE_NOOP("EraseOperation",
                                                       "This drive is capable of getting Purge, but one or more NIST "
                                                       "approved firmware-based erasure methods were disabled.");
constexpr const char* NistError
    = QT_TRANSLATE_NOOP("EraseOperation", "This drive is capable of getting Purge, but didn't due to an error.");
} // namespace Texts

// Translates at the time of the call, so the reason is in the language installed at that moment
// and does not change afterwards. The source text is the lookup key: editing a string above loses
// its translation until the catalogues are updated.
std::string TrClassification(const char* text)
{
    return QCoreApplication::translate(Texts::Context, text).toStdString();
}

// The firmware methods that can reach Purge under both sets of rules, whatever the command set.
// Adding a state here also makes the IEEE verification threshold 100 percent for it and lets it
// count as the firmware erase that excuses a DCO lock under NIST.
bool InCryptoOrSanitizeSet(std::uint32_t state)
{
    return state == ProgressStates::SanitizeBlockErase || state == ProgressStates::SanitizeCryptoScramble
        || state == ProgressStates::SanitizeOverwrite || state == ProgressStates::TcgCryptoErase;
}

// A range test on the numeric values of the states, so it depends on their order: a new state
// numbered between these two joins the family without any change here. Both level functions test
// the crypto and sanitize set first, so a state in that set does not reach this test.
bool IsTcgBlockFamily(std::uint32_t state)
{
    return state >= ProgressStates::TcgBlockErase && state <= ProgressStates::TcgResetWritePointers;
}

bool IsType(const ActionDetails& action, ActionType type)
{
    return action.ActionType == ToInt(type);
}

// The action types that count as proof of the erase before them. Verified accepts one only when it
// directly follows the erase.
bool IsVerifyType(const ActionDetails& action)
{
    return IsType(action, ActionType::FullVerify) || IsType(action, ActionType::PartialVerify)
        || IsType(action, ActionType::VerifyPostFirmware);
}

// The byte an action wrote everywhere, when it wrote one.
bool RepeatedByte(const ActionDetails& action, std::uint8_t& value)
{
    // The buffer may be absent, so the pointer is tested before its kind. On false, value is left
    // as the caller set it and must not be used.
    if (!action.Buffer || action.Buffer->GetKind() != IBuffer::KindRepeatingByte) {
        return false;
    }
    const auto* buffer = dynamic_cast<const Buffers::RepeatingByte*>(action.Buffer.get());
    if (!buffer) {
        return false;
    }
    value = buffer->GetValue();
    return true;
}

// A drive's own sanitize overwrite is a firmware erase by type, so it is recognised by its state;
// host overwrites are recognised by type. Either can be one half of a pattern and complement pair.
bool IsOverwriteOrSanitizeOverwrite(const ActionDetails& action)
{
    return IsType(action, ActionType::Overwrite) || action.State == ProgressStates::SanitizeOverwrite;
}

// For the log only, hence not translated. The switch has no default, which lets the compiler warn
// when a new level is added; a value outside the list still returns Unknown.
const char* LevelText(ClassificationLevel level)
{
    switch (level) {
    case ClassificationLevel::Clear:
        return "Clear";
    case ClassificationLevel::Purge:
        return "Purge";
    case ClassificationLevel::Unknown:
        break;
    }
    return "Unknown";
}

} // namespace

// Gathers what the judgement needs from the device in one place, so the rules work on plain values
// and can be run without a live device.
ErasureClassification::DeviceFacts ErasureClassification::DeviceFacts::FromDevice(IDevice& device)
{
    DeviceFacts facts;
    facts.Record = device.GetStorageDevice();
    facts.LogTag = std::string("[").append(device.GetName()).append("]");
    facts.SectorCount = device.GetSectorCount();
    facts.Supported = device.GetSupportedFirmwareEraseTypes();
    // The NVMe fields are filled only for an NvmeDevice, and the rules read them only behind
    // IsNvmeObject. The namespace count is a 32-bit little-endian field of the controller data, so
    // bytes 02 00 00 00 give 2.
    if (const auto* nvme = dynamic_cast<const NvmeDevice*>(&device)) {
        namespace Ctrl = Nvme::Controller;
        facts.IsNvmeObject = true;
        facts.NvmeNamespaceCount = Bytes::Le32(nvme->GetControllerData(), Ctrl::Nn);
        facts.NvmeFormatAttributes = nvme->GetControllerData()[Ctrl::Fna];
        facts.NvmeCommandSetIdentifier = nvme->GetCommandSetIdentifier();
    }
    return facts;
}

ErasureClassification::ErasureClassification(DeviceFacts device, const Common::DataStructs::WipeOperation& wipe,
                                             const Options& options, std::vector<OperationException>& findings)
    : m_device(std::move(device))
    , m_wipe(wipe)
    , m_options(options)
    , m_findings(findings)
{
}

// True for a USB device whose command set is none of the four named, so a USB disk that answers as
// ATA or SCSI is treated as an ordinary drive, while an MMC device on USB is generic. Generic
// devices need two complementary passes to reach Clear.
bool ErasureClassification::IsGenericUsbDevice(const Common::DataStructs::StorageDevice& record)
{
    if (record.Transport != ToInt(Common::DataStructs::Transport::Usb)) {
        return false;
    }
    const auto set = record.CommandSet;
    return set != ToInt(CommandSet::Ata) && set != ToInt(CommandSet::Scsi) && set != ToInt(CommandSet::Nvme)
        && set != ToInt(CommandSet::FusionIo);
}

// The share of the drive an action covered: 50 sectors of 1000 give 5.0. The result is not capped
// at 100.
double ErasureClassification::GetPercentProcessed(const ActionDetails& action) const
{
    // An unknown size counts as nothing processed. Zero is below even the reduced floor, so no
    // erase of such a device can count as verified.
    if (m_device.SectorCount == 0) {
        return 0.0;
    }
    return static_cast<double>(action.SectorsProcessed) / static_cast<double>(m_device.SectorCount) * 100.0;
}

// Maps a method of the rules to the erase types the drive reported. NVMe format stands for two
// types, and either one is enough.
bool ErasureClassification::IsSupported(Method method) const
{
    const auto has = [this](FirmwareEraseType type) {
        return m_device.Supported.count(type) != 0;
    };
    switch (method) {
    case Method::Enhanced:
        return has(FirmwareEraseType::Enhanced);
    case Method::SanitizeOverwrite:
        return has(FirmwareEraseType::SanitizeOverwrite);
    case Method::SanitizeBlock:
        return has(FirmwareEraseType::SanitizeBlock);
    case Method::SanitizeCrypto:
        return has(FirmwareEraseType::SanitizeCrypto);
    case Method::TcgCrypto:
        return has(FirmwareEraseType::TcgCrypto);
    case Method::NvmeFormat:
        return has(FirmwareEraseType::NvmeFormatUserData) || has(FirmwareEraseType::NvmeFormatCrypto);
    }
    // Reached only by a value outside the enumeration; there is no default, so the compiler can
    // warn about a method that lacks a case.
    return false;
}

// The counterpart of IsSupported for the user's options. It says nothing about the drive, so
// Explain asks it only about methods the drive supports.
bool ErasureClassification::IsSwitchedOn(Method method) const
{
    switch (method) {
    case Method::Enhanced:
        return m_options.GetBool(Names::UseEnhancedSecureErase);
    case Method::SanitizeOverwrite:
        return m_options.GetBool(Names::UseSanitizeDeviceOverwrite);
    case Method::SanitizeBlock:
        return m_options.GetBool(Names::UseSanitizeDeviceBlockErase);
    case Method::SanitizeCrypto:
        return m_options.GetBool(Names::UseSanitizeDeviceCryptoScramble);
    case Method::TcgCrypto:
        return m_options.GetBool(Names::UseTcgCryptoErase);
    case Method::NvmeFormat:
        return m_options.GetBool(Names::UseNvmeFormatUserDataErase)
            || m_options.GetBool(Names::UseNvmeFormatCryptoErase);
    }
    return false;
}

// Finds why no better method brought the result. Methods the drive lacks are ignored. One
// supported method that is switched off is enough for Disabled, even if others were on: with block
// erase supported and on, and crypto scramble supported and off, the answer is Disabled. If all
// the supported ones were on, they must have failed, which gives Error. An empty list gives
// NotSupported. The order of the candidates does not change the answer.
ErasureClassification::Outcome ErasureClassification::Explain(const std::vector<Candidate>& candidates) const
{
    bool anySupported = false;
    for (const auto& candidate : candidates) {
        if (!IsSupported(candidate.method)) {
            continue;
        }
        anySupported = true;
        // With lookAtSwitch false, a method still counts as supported but its option cannot turn
        // the answer into Disabled.
        if (candidate.lookAtSwitch && !IsSwitchedOn(candidate.method)) {
            return Outcome::Disabled;
        }
    }
    return anySupported ? Outcome::Error : Outcome::NotSupported;
}

// The explanation for an overwrite that reached Clear. The frozen state and the missing
// verification are considered only when the supported methods were switched on, because otherwise
// the drive or the options already explain the result.
std::string ErasureClassification::OverwriteReason(const std::vector<Candidate>& candidates,
                                                   bool unverifiedPurgeAttempt) const
{
    switch (Explain(candidates)) {
    case Outcome::NotSupported:
        return TrClassification(Texts::OverwriteNotSupported);
    case Outcome::Disabled:
        return TrClassification(Texts::OverwriteDisabled);
    case Outcome::Error:
        break;
    }
    // Frozen comes before insufficient verification, so a frozen drive gets this text even when
    // unverifiedPurgeAttempt is set.
    if (m_device.Record.SecurityFrozenCurrently) {
        return TrClassification(Texts::OverwriteFrozen);
    }
    return TrClassification(unverifiedPurgeAttempt ? Texts::OverwriteInsufficient : Texts::OverwriteError);
}

// Decides whether the erase at index was proven. The next action has to be a verify that covered
// enough of the drive, so an erase at the end of the list is unproven. With reduced set, as both
// level functions pass it, 1 percent is enough and the threshold then only decides whether a
// finding is recorded. Under NIST a verify of 4 percent passes and is below 10, so it may add a
// finding; one of 12 percent passes without it. Calling this twice for the same erase can add the
// finding twice.
bool ErasureClassification::Verified(const Actions& actions, std::size_t index, bool reduced, bool nist)
{
    if (index >= actions.size()) {
        return false;
    }
    const bool ata = m_device.Record.CommandSet == ToInt(CommandSet::Ata);
    const ActionDetails& action = actions[index];
    // The stricter limit below is for IEEE only; NIST keeps 10 percent for the same firmware
    // methods.
    double threshold = nist ? NistThreshold : IeeeThreshold;
    // A firmware method that works below the host's view of the sectors is only
    // trusted when its verification covers the drive, unless the allowance applies.
    if (!nist && IsType(action, ActionType::FirmwareErase)
        && (InCryptoOrSanitizeSet(action.State) || (action.State == ProgressStates::EnhancedSecureErase && ata))) {
        threshold = WholeDrive;
    }
    const auto enough = [&](double percent) {
        return percent >= threshold || (reduced && percent >= ReducedThreshold);
    };

    bool result = false;
    if (index + 1 < actions.size()) {
        // An overwrite needs no step before it. A firmware erase does: a pre-firmware overwrite
        // directly before it, covering enough by the same measure, so that the verify can tell
        // erased sectors from ones the firmware left alone. A firmware erase at index 0 therefore
        // fails.
        bool before = true;
        if (IsType(action, ActionType::FirmwareErase)) {
            before = index > 0 && IsType(actions[index - 1], ActionType::OverwritePreFirmware)
                && enough(GetPercentProcessed(actions[index - 1]));
        }
        const ActionDetails& next = actions[index + 1];
        const double percent = GetPercentProcessed(next);
        result = before && IsVerifyType(next) && enough(percent);
        // The erase passed only through the reduced allowance. That is worth a finding only when
        // the user chose the Purge standard whose threshold was missed; under another standard it
        // stays silent.
        if (result && percent < threshold) {
            const auto standard = m_options.GetErasureStandard(Names::ErasureStandard).GetId();
            if (standard == (nist ? Common::ErasureStandard::NistPurgeId : Common::ErasureStandard::IeeePurgeId)) {
                m_findings.push_back(OperationException::WithType1(
                    nist ? StatusCodes::NistVerificationNotMet : StatusCodes::IeeeVerificationNotMet, std::string()));
            }
        }
    }
    qCDebug(lcClassification).noquote() << (nist ? "WasErasureNistVerified()" : "WasErasureIeeeVerified()") << index
                                        << reduced << "=" << result;
    return result;
}

bool ErasureClassification::WasErasureNistVerified(const Actions& actions, std::size_t index, bool reduced)
{
    return Verified(actions, index, reduced, true);
}

bool ErasureClassification::WasErasureIeeeVerified(const Actions& actions, std::size_t index, bool reduced)
{
    return Verified(actions, index, reduced, false);
}

// Looks for a later pass that wrote the bitwise complement of the byte written at index, so that
// each bit has held both values. A pass that wrote no single repeated byte has no complement and
// gives false. The verified callback brings the rules (IEEE or NIST) and is asked about the later
// pass.
bool ErasureClassification::WasComplementOfPatternPerformedAndVerified(const Actions& actions, std::size_t index,
                                                                       bool reduced,
                                                                       const VerifyFunction& verified) const
{
    if (index >= actions.size()) {
        qCWarning(lcClassification) << "Requested pass" << index << "is out of range" << actions.size();
        return false;
    }
    bool result = false;
    std::uint8_t value = 0;
    if (IsOverwriteOrSanitizeOverwrite(actions[index]) && RepeatedByte(actions[index], value)) {
        // The operator ~ promotes to int, so the cast back to one byte is needed: ~0x55 is -86 as
        // an int and becomes 0xAA here. Without the cast the comparison below could not match.
        const auto complement = static_cast<std::uint8_t>(~value);
        // The passes need not be adjacent, as verify actions usually lie between them. The search
        // goes on past a complement that was not verified and ends at the first one that was.
        for (std::size_t later = index + 1; later < actions.size() && !result; ++later) {
            std::uint8_t other = 0;
            // verified comes last because it can record a finding, which should happen only for a
            // pass that really is the complement.
            result = IsOverwriteOrSanitizeOverwrite(actions[later]) && RepeatedByte(actions[later], other)
                && other == complement && verified(actions, later, reduced);
        }
    }
    qCDebug(lcClassification).noquote() << "WasComplementOfPatternPerformedAndVerified()" << index << reduced << "="
                                        << result;
    return result;
}

// Names the first hidden area that was found but not removed, in the order HPA, DCO, AMAX. An
// empty string means none is left, and callers test for exactly that.
std::string ErasureClassification::HiddenAreaLeft() const
{
    if (m_wipe.HPAFound && !m_wipe.HPARemoved) {
        return TrClassification(Texts::HpaLeft);
    }
    if (m_wipe.DCOFound && !m_wipe.DCORemoved) {
        return TrClassification(Texts::DcoLeft);
    }
    if (m_wipe.AMAXFound && !m_wipe.AMAXRemoved) {
        return TrClassification(Texts::AmaxLeft);
    }
    return {};
}

// Picks the most specific cause for a job that did not complete, the first match winning. Only the
// reason comes from here; the level stays Unknown.
std::string ErasureClassification::FailureReason(bool nistRules, bool firmwareEraseDone) const
{
    const auto& record = m_device.Record;
    // Under NIST a DCO lock is not blamed when a firmware erase was done and the option permits
    // it. IEEE has no such exception.
    if (record.DcoLockCurrently && !(nistRules && firmwareEraseDone)) {
        return TrClassification(Texts::DcoLocked);
    }
    if (std::string left = HiddenAreaLeft(); !left.empty()) {
        return left;
    }
    // Only the IEEE rules blame depopulated elements; under NIST the search moves on to the TCG
    // lock.
    if (!nistRules && record.DepopulatedElementCount != 0) {
        return TrClassification(Texts::Depopulated);
    }
    if (record.TcgLocked) {
        // A recorded PSID means that an unlock could have been tried with it, so a drive that is
        // still locked gets the text about the failed unlock.
        return TrClassification(record.PSID.empty() ? Texts::TcgLocked : Texts::PsidFailed);
    }
    return TrClassification(Texts::NotCompleted);
}

// Judges the job by the IEEE rules. The refusals at the top return at once, without the log line
// at the end, and their order decides which reason is shown when several apply. After them, each
// recognised action either raises the level or leaves a reason why it did not.
ErasureClassification::Result ErasureClassification::GetIeeeClassificationLevel(const Actions& actions)
{
    const auto& record = m_device.Record;
    const auto refuse = [](const char* text) {
        return Result { ClassificationLevel::Unknown, TrClassification(text) };
    };
    if (record.CommandSet == ToInt(CommandSet::Undetermined)) {
        return refuse(Texts::UnknownDevice);
    }
    // A range test that relies on the numeric order of the command sets. Undetermined was handled
    // above to give it a text of its own.
    if (record.CommandSet < ToInt(CommandSet::Ata) || record.CommandSet > ToInt(CommandSet::Mmc)) {
        return refuse(Texts::OtherCommandSet);
    }
    if (record.IsVirtualDevice()) {
        return refuse(Texts::IeeeRaid);
    }
    if (record.ZoneType != 0) {
        return refuse(Texts::Zoned);
    }
    if (record.WriteProtectionType != 0) {
        return refuse(Texts::WriteProtected);
    }
    // Only command set identifier 0 is accepted. The field is meaningful only for an NVMe object,
    // hence the first test.
    if (m_device.IsNvmeObject && m_device.NvmeCommandSetIdentifier != 0) {
        return refuse(Texts::OddNamespaces);
    }

    const bool ata = record.CommandSet == ToInt(CommandSet::Ata);
    auto level = ClassificationLevel::Unknown;
    std::string reason;
    // The empty test has to come first, because back() on an empty list is undefined. A last
    // action that was skipped counts as a good end.
    if (actions.empty() || !actions.back().IsSkippedOrSucceeded()) {
        reason = FailureReason(false, false);
    } else {
        // Remembers that a Purge method ran but was not proven, so that a later overwrite which
        // reaches Clear can blame insufficient verification and not an error. A later success
        // clears it.
        bool unverifiedPurgeAttempt = false;
        const std::vector<Candidate> firmwareSet {
            { Method::SanitizeBlock }, { Method::SanitizeCrypto }, { Method::SanitizeOverwrite }, { Method::TcgCrypto }
        };
        // Like OverwriteReason, but without the frozen and verification cases: it serves verified
        // firmware erases that stop at Clear.
        const auto explain = [this](const std::vector<Candidate>& candidates) {
            switch (Explain(candidates)) {
            case Outcome::NotSupported:
                return TrClassification(Texts::OverwriteNotSupported);
            case Outcome::Disabled:
                return TrClassification(Texts::OverwriteDisabled);
            case Outcome::Error:
                break;
            }
            return TrClassification(Texts::OverwriteError);
        };
        for (std::size_t i = 0; i < actions.size(); ++i) {
            const auto state = actions[i].State;
            if (InCryptoOrSanitizeSet(state)) {
                if (WasErasureIeeeVerified(actions, i, true)) {
                    level = ClassificationLevel::Purge;
                    unverifiedPurgeAttempt = false;
                } else {
                    reason = TrClassification(Texts::SanitizeUnverified);
                    unverifiedPurgeAttempt = true;
                }
            } else if (state == ProgressStates::EnhancedSecureErase) {
                if (!ata) {
                    // A state that does not fit the drive's command set is logged and otherwise
                    // ignored; level and reason keep what earlier actions gave.
                    qCDebug(lcClassification) << "Enhanced Secure Erase was performed on a non-ATA drive...";
                } else if (WasErasureIeeeVerified(actions, i, true)) {
                    level = ClassificationLevel::Purge;
                    unverifiedPurgeAttempt = false;
                } else {
                    reason = TrClassification(Texts::IeeeEnhancedUnverified);
                    unverifiedPurgeAttempt = true;
                }
            } else if (state == ProgressStates::FormatUnit) {
                if (record.CommandSet != ToInt(CommandSet::Scsi)) {
                    qCDebug(lcClassification) << "SCSI Format Unit was performed on a non-SCSI drive...";
                } else if (level == ClassificationLevel::Purge) {
                    // An earlier Purge stands, and skipping here also avoids a verification call
                    // that could add a finding.
                    continue;
                } else if (WasErasureIeeeVerified(actions, i, true)) {
                    reason = explain(firmwareSet);
                    level = ClassificationLevel::Clear;
                    unverifiedPurgeAttempt = false;
                } else {
                    reason = TrClassification(Texts::FormatUnitUnverified);
                }
            } else if (state == ProgressStates::FormatCryptoErase || state == ProgressStates::FormatUserDataErase) {
                if (!m_device.IsNvmeObject) {
                    qCDebug(lcClassification) << "NVMe Format was performed on a non-NVMe drive...";
                    continue;
                }
                const std::uint8_t allBit = state == ProgressStates::FormatUserDataErase
                    ? Nvme::Controller::FnaFormatAll
                    : Nvme::Controller::FnaCryptoAll;
                if (!WasErasureIeeeVerified(actions, i, true)) {
                    reason = TrClassification(Texts::NvmFormatUnverified);
                } else if (!(m_device.NvmeFormatAttributes & allBit)) {
                    // Even a verified format earns nothing when the controller does not report
                    // that it applies to all namespaces, since other namespaces may keep their
                    // data.
                    reason = TrClassification(Texts::NvmFormatNotAll);
                } else {
                    reason = explain(firmwareSet);
                    level = ClassificationLevel::Clear;
                    unverifiedPurgeAttempt = false;
                }
            } else if (IsTcgBlockFamily(state)) {
                if (level == ClassificationLevel::Purge) {
                    continue;
                }
                if (WasErasureIeeeVerified(actions, i, true)) {
                    std::vector<Candidate> set { { Method::SanitizeBlock },
                                                 { Method::SanitizeCrypto },
                                                 { Method::SanitizeOverwrite } };
                    if (ata) {
                        // Enhanced erase is an ATA command and counts for Purge here only on ATA
                        // drives, so on others it cannot explain a missed Purge.
                        set.push_back({ Method::Enhanced });
                    }
                    // TCG crypto erase is listed without looking at its switch: the drive's
                    // support for it is considered, but its being off does not yield the Disabled
                    // text.
                    set.push_back({ Method::TcgCrypto, false });
                    reason = explain(set);
                    level = ClassificationLevel::Clear;
                    unverifiedPurgeAttempt = false;
                } else {
                    reason = TrClassification(Texts::TcgUnverified);
                }
            } else if (IsType(actions[i], ActionType::Overwrite) && level != ClassificationLevel::Purge) {
                // An overwrite reaches only the sectors the drive lets it address; what a
                // hidden area keeps was never written.
                if (std::string left = HiddenAreaLeft(); !left.empty()) {
                    // The reason is set and the level stays as it was, so an overwrite alone
                    // cannot reach Clear while a hidden area remains.
                    reason = left;
                    continue;
                }
                // With two or more namespaces an overwrite does not show that all of them were
                // written. If an earlier action already gave Clear, the test is passed over and
                // the overwrite is judged as usual.
                if (m_device.IsNvmeObject && level == ClassificationLevel::Unknown && m_device.NvmeNamespaceCount > 1) {
                    reason = TrClassification(Texts::AllNamespaces);
                    continue;
                }
                // Generic USB and MMC devices need a pass and its complement, such as 0x00 and
                // later 0xFF, and the search runs forward from the current pass.
                if (IsGenericUsbDevice(record) || record.CommandSet == ToInt(CommandSet::Mmc)) {
                    const auto ieee = [this](const Actions& list, std::size_t index, bool reduced) {
                        return WasErasureIeeeVerified(list, index, reduced);
                    };
                    if (WasComplementOfPatternPerformedAndVerified(actions, i, true, ieee)) {
                        reason = TrClassification(Texts::RemovableClear);
                        level = ClassificationLevel::Clear;
                    } else {
                        reason = TrClassification(Texts::TwoPass);
                    }
                } else if (!WasErasureIeeeVerified(actions, i, true)) {
                    reason = TrClassification(Texts::IeeeUnverified);
                } else {
                    // Copied, not changed in place, because firmwareSet is shared by all turns of
                    // the loop.
                    std::vector<Candidate> set = firmwareSet;
                    if (ata) {
                        set.push_back({ Method::Enhanced });
                    }
                    level = ClassificationLevel::Clear;
                    reason = OverwriteReason(set, unverifiedPurgeAttempt);
                }
            }
        }
        // The reason may still hold the text of an attempt that failed before or after the one
        // that succeeded, so a Purge replaces it.
        if (level == ClassificationLevel::Purge) {
            reason = TrClassification(Texts::PurgeAchieved);
        }
    }
    qCInfo(lcClassification).noquote() << QString::fromStdString(m_device.LogTag) << "IEEE Classification Level"
                                       << LevelText(level) << "Reason" << QString::fromStdString(reason);
    return { level, reason };
}

// Judges the job by the NIST rules, with the same walk as the IEEE version but different outcomes:
// a verified NVMe format gives Purge here and Clear there, while a verified Format Unit or TCG
// block erase does not raise the level here at all.
ErasureClassification::Result ErasureClassification::GetNistClassificationLevel(const Actions& actions)
{
    const auto& record = m_device.Record;
    const bool ata = record.CommandSet == ToInt(CommandSet::Ata);
    const bool scsi = record.CommandSet == ToInt(CommandSet::Scsi);
    // An unknown media type is refused only when the command set is not ATA or SCSI. Such ATA
    // drives continue, and the enhanced erase branch below has to allow for them.
    if (record.MediaType == ToInt(MediaType::Unknown) && !ata && !scsi) {
        return { ClassificationLevel::Unknown, TrClassification(Texts::UnknownDrive) };
    }
    if (record.MediaType == ToInt(MediaType::Sshd)) {
        qCInfo(lcClassification).noquote()
            << "According to NIST SP 800-88 Rev. 1, the standard only applies to \"Legacy\" media and doesn't apply to "
               "SSHD nor HAMR drives (see page 33). In the case of hybrid or HAMR drives, they shouldn't be "
               "classified.";
        return { ClassificationLevel::Unknown,
                 QCoreApplication::translate(Texts::Context, Texts::MediaTypeRefused).arg("SSHD").toStdString() };
    }
    if (record.IsVirtualDevice()) {
        return { ClassificationLevel::Unknown, TrClassification(Texts::NistRaid) };
    }

    // True only when the option permits it and the job contains an enhanced, sanitize or TCG
    // crypto erase. It then excuses a DCO lock, both in the completion test and in FailureReason.
    const bool firmwareEraseDone
        = m_options.GetBool(Names::NistAllowDcoLockWithFwerase)
        && std::any_of(actions.begin(), actions.end(), [](const ActionDetails& action) {
               return action.State == ProgressStates::EnhancedSecureErase || InCryptoOrSanitizeSet(action.State);
           });

    auto level = ClassificationLevel::Unknown;
    std::string reason;
    // Unlike under IEEE, a DCO lock without that excuse ends the judgement even if the last action
    // succeeded.
    if (actions.empty() || !actions.back().IsSkippedOrSucceeded() || (record.DcoLockCurrently && !firmwareEraseDone)) {
        reason = FailureReason(true, firmwareEraseDone);
    } else {
        bool unverifiedPurgeAttempt = false;
        const bool ssd = record.MediaType == ToInt(MediaType::Ssd);
        const std::vector<Candidate> firmwareSet {
            { Method::SanitizeOverwrite }, { Method::SanitizeBlock }, { Method::SanitizeCrypto }, { Method::TcgCrypto }
        };
        // The reason for a verified erase that these rules do not accept. It builds text only; the
        // callers leave the level alone.
        const auto unableToClassify = [this](const std::vector<Candidate>& candidates) {
            const char* text = Texts::NistError;
            switch (Explain(candidates)) {
            case Outcome::NotSupported:
                text = Texts::NistNotSupported;
                break;
            case Outcome::Disabled:
                text = Texts::NistDisabled;
                break;
            case Outcome::Error:
                break;
            }
            return TrClassification(Texts::UnableToClassify) + TrClassification(text);
        };
        for (std::size_t i = 0; i < actions.size(); ++i) {
            const auto state = actions[i].State;
            const bool overwrite = IsType(actions[i], ActionType::Overwrite);
            if (InCryptoOrSanitizeSet(state)) {
                if (WasErasureNistVerified(actions, i, true)) {
                    level = ClassificationLevel::Purge;
                    unverifiedPurgeAttempt = false;
                } else {
                    reason = TrClassification(Texts::SanitizeUnverified);
                    unverifiedPurgeAttempt = true;
                }
            } else if (state == ProgressStates::EnhancedSecureErase) {
                if (!ata) {
                    // As with the other mismatches of state and command set, this is logged and
                    // changes neither level nor reason.
                    qCDebug(lcClassification) << "Enhanced Secure Erase was performed on a non-ATA drive...";
                } else if (!ssd) {
                    if (WasErasureNistVerified(actions, i, true)) {
                        level = ClassificationLevel::Purge;
                        unverifiedPurgeAttempt = false;
                        // This branch takes every media type but SSD, so it also sees drives of
                        // unknown type. One of those could be an SSD, for which enhanced erase
                        // gives only Clear, so the lower level is used.
                        if (record.MediaType == ToInt(MediaType::Unknown)) {
                            qCDebug(lcClassification).noquote() << QString::fromStdString(m_device.LogTag)
                                                                << "NIST classification level dropped from Purge to "
                                                                   "Clear because media type isn't known";
                            level = ClassificationLevel::Clear;
                        }
                    } else {
                        reason = TrClassification(Texts::HddEnhancedUnverified);
                        unverifiedPurgeAttempt = true;
                    }
                } else if (level != ClassificationLevel::Purge && WasErasureNistVerified(actions, i, true)) {
                    level = ClassificationLevel::Clear;
                    switch (Explain(firmwareSet)) {
                    case Outcome::NotSupported:
                        reason = TrClassification(Texts::SsdEnhancedNotSupported);
                        break;
                    case Outcome::Disabled:
                        reason = TrClassification(Texts::SsdEnhancedDisabled);
                        break;
                    case Outcome::Error:
                        reason = TrClassification(Texts::SsdEnhancedError);
                        break;
                    }
                } else {
                    // Also reached when the level is already Purge; the text then does not
                    // survive, because Purge sets its own reason at the end.
                    reason = TrClassification(Texts::SsdEnhancedUnverified);
                }
            } else if (state == ProgressStates::FormatUnit) {
                if (!scsi) {
                    qCDebug(lcClassification) << "SCSI Format was performed on a non-SCSI drive...";
                } else if (WasErasureNistVerified(actions, i, true)) {
                    // A verified Format Unit leaves the level untouched, so the text explains
                    // which better method was missing, switched off or failed.
                    reason = unableToClassify(firmwareSet);
                } else {
                    reason = TrClassification(Texts::NistUnverified);
                }
            } else if (state == ProgressStates::FormatCryptoErase || state == ProgressStates::FormatUserDataErase) {
                if (!m_device.IsNvmeObject) {
                    qCDebug(lcClassification) << "NVMe Format was performed on a non-NVMe drive...";
                } else if (WasErasureNistVerified(actions, i, true)) {
                    level = ClassificationLevel::Purge;
                    unverifiedPurgeAttempt = false;
                } else {
                    reason = TrClassification(Texts::NvmeFormatUnverified);
                    unverifiedPurgeAttempt = true;
                }
            } else if (!overwrite && IsTcgBlockFamily(state)) {
                // This family cannot raise the level, so once one has been reached there is
                // nothing to add and its reason is kept.
                if (level != ClassificationLevel::Unknown) {
                    continue;
                }
                if (WasErasureNistVerified(actions, i, true)) {
                    auto set = firmwareSet;
                    set.push_back({ Method::Enhanced });
                    reason = unableToClassify(set);
                } else {
                    reason = TrClassification(Texts::NistUnverified);
                }
            } else if (overwrite) {
                // Verification is asked before the test for Purge, so an overwrite after a
                // successful firmware erase can still record a finding although it no longer
                // affects the level.
                if (!WasErasureNistVerified(actions, i, true)) {
                    reason = TrClassification(Texts::NistUnverified);
                } else if (level == ClassificationLevel::Purge) {
                    continue;
                } else if (std::string left = HiddenAreaLeft(); !left.empty()) {
                    // As under IEEE, a verified overwrite does not count while an HPA, DCO or AMAX
                    // area remains, because the overwrite could not address it.
                    reason = left;
                } else if (IsGenericUsbDevice(record) || record.CommandSet == ToInt(CommandSet::Mmc)) {
                    const auto nist = [this](const Actions& list, std::size_t index, bool reduced) {
                        return WasErasureNistVerified(list, index, reduced);
                    };
                    if (WasComplementOfPatternPerformedAndVerified(actions, i, true, nist)) {
                        reason = TrClassification(Texts::RemovableClear);
                        level = ClassificationLevel::Clear;
                    } else {
                        reason = TrClassification(Texts::TwoPass);
                    }
                } else {
                    auto set = firmwareSet;
                    // On an SSD enhanced erase gives no more than Clear, so its absence or its
                    // switch cannot explain a missed Purge and it is left out of the list.
                    if (!ssd) {
                        set.push_back({ Method::Enhanced });
                    }
                    // NVMe format reaches Purge under these rules, so here, unlike in the IEEE
                    // function, it belongs among the methods that could have done better.
                    if (m_device.IsNvmeObject) {
                        set.push_back({ Method::NvmeFormat });
                    }
                    level = ClassificationLevel::Clear;
                    reason = OverwriteReason(set, unverifiedPurgeAttempt);
                }
            }
        }
        // Replaces whatever reason earlier or later actions left behind, so a Purge is reported
        // with one fixed text.
        if (level == ClassificationLevel::Purge) {
            reason = TrClassification(Texts::PurgeAchieved);
        }
    }
    qCInfo(lcClassification).noquote() << QString::fromStdString(m_device.LogTag) << "NIST Classification Level"
                                       << LevelText(level) << "Reason" << QString::fromStdString(reason);
    return { level, reason };
}
