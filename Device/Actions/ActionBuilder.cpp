/*
 * Queues actions in m_actions in the order they are to take effect, then hands the list over as
 * one group through TakeSequence. The Add methods append to that list, while the methods that
 * create an action return it for the caller to place. The loop over a standard's steps remembers
 * which buffer the step before wrote, so that a verification expects the same data.
 * m_lastPostFirmware carries a second fact from step to step: which check belongs to the latest
 * firmware erase.
 */
#include "Device/Actions/ActionBuilder.h"

#include "Device/Actions/DepopulationRestore.h"
#include "Device/Actions/EncryptionKeyReset.h"
#include "Device/Actions/EnsureRemappedErasure.h"
#include "Device/Actions/FallbackAction.h"
#include "Device/Actions/Firmware.h"
#include "Device/Actions/OverwriteAction.h"
#include "Device/Actions/PostFirmware.h"
#include "Device/Actions/PostOverwritePass.h"
#include "Device/Actions/PreFirmware.h"
#include "Device/Actions/PreflightCheck.h"
#include "Device/Actions/PsidRevert.h"
#include "Device/Actions/SectorMap.h"
#include "Device/Actions/SelfTest.h"
#include "Device/Actions/SmartGather.h"
#include "Device/Actions/Trim.h"
#include "Device/Actions/UnmarkedSample.h"
#include "Device/Actions/VerifyAction.h"
#include "Device/Actions/ZeroFirstSector.h"
#include "Device/Buffers/BsiRandom.h"
#include "Device/Buffers/IBuffer.h"
#include "Device/Buffers/RepeatingByte.h"
#include "Device/Buffers/RepeatingBytes.h"
#include "Device/Buffers/VerifiableRandom.h"
#include "Device/Standards/ErasureStandard.h"

#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/String.h"

#include "datastructs/StorageDevice.h"

#include <QRegularExpression>
#include <QString>

#include <boost/any.hpp>

#include <algorithm>
#include <set>
#include <utility>

Q_LOGGING_CATEGORY(lcActionBuilder, "quillmere.device.actionbuilder")

namespace Names = Common::OptionNames;
using Common::DataStructs::SelfTestType;

namespace {

constexpr double MinimumPercent = 1.0;
constexpr double MaximumPercent = 100.0;
// Stands in for a sector size when there is no device or the device reports 0.
constexpr std::uint32_t DefaultSectorSize = 512;
constexpr std::int32_t PreflightCheckLevel = 1;

constexpr auto CommandSetAta = static_cast<std::int32_t>(Common::DataStructs::CommandSet::Ata);
constexpr auto CommandSetScsi = static_cast<std::int32_t>(Common::DataStructs::CommandSet::Scsi);
constexpr auto CommandSetNvme = static_cast<std::int32_t>(Common::DataStructs::CommandSet::Nvme);
constexpr auto CommandSetMmc = static_cast<std::int32_t>(Common::DataStructs::CommandSet::Mmc);
constexpr auto TransportUsb = static_cast<std::int32_t>(Common::DataStructs::Transport::Usb);

// The names the post-overwrite-pass option takes besides a hexadecimal pattern.
enum class PostOverwritePattern { Unknown = 0, Zeros = 1, Ones = 2, User = 3, Random = 4 };

// Unknown is the answer both for the word "unknown" and for text that matches no name, so the
// caller still has to try such text as a hexadecimal pattern.
PostOverwritePattern PostOverwritePatternFromString(const QString& text)
{
    static const struct {
        const char* name;
        PostOverwritePattern pattern;
    } names[] = {
        { "unknown", PostOverwritePattern::Unknown }, { "zeros", PostOverwritePattern::Zeros },
        { "ones", PostOverwritePattern::Ones },       { "user", PostOverwritePattern::User },
        { "random", PostOverwritePattern::Random },
    };
    for (const auto& entry : names) {
        if (text.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) {
            return entry.pattern;
        }
    }
    return PostOverwritePattern::Unknown;
}

// Takes "5A" and "0x5A" alike. At least one digit is needed, so an empty text and a bare "0x" are
// both refused.
bool IsHexPattern(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("^(?:0[xX])?[0-9a-fA-F]+$"));
    return hex.match(text).hasMatch();
}

// A self-test option holds a SelfTestType; another type throws bad_any_cast, which
// fails the build as a wrong reader would.
SelfTestType ReadSelfTestType(const Options& options, const char* name)
{
    // The store is held in a local for the whole lookup, because the iterator below must point
    // into an object that is still alive when the value is cast.
    const Options::Store store = options.GetStore();
    const auto it = store.find(name);
    // An absent option and an empty one both read as Undefined, for which AddSelfTest queues
    // nothing.
    if (it == store.end() || it->second.empty()) {
        return SelfTestType::Undefined;
    }
    return boost::any_cast<SelfTestType>(it->second.value());
}

// A lone action is returned bare, without a group of one around it. Callers pass at least one
// action; an empty list would give an empty group.
std::unique_ptr<IAction> SingleOrGroup(std::vector<std::unique_ptr<IAction>> actions)
{
    if (actions.size() == 1) {
        return std::move(actions.front());
    }
    return std::make_unique<CompositeAction>(std::move(actions));
}

// Takes the actions as separate arguments because an initializer list cannot hold move-only
// pointers. The comma fold appends them from left to right, so the children run in the order of
// the arguments, whichever argument was evaluated first.
template <class... Actions>
std::unique_ptr<CompositeAction> Group(std::unique_ptr<Actions>... actions)
{
    std::vector<std::unique_ptr<IAction>> children;
    (children.push_back(std::move(actions)), ...);
    return std::make_unique<CompositeAction>(std::move(children));
}

} // namespace

// The options are not copied: the pointer must stay valid while the builder is in use, and it may
// be null, which makes each switch read as off. m_options is set before the body runs, as
// CreateBuffer already reads an option through it.
ActionBuilder::ActionBuilder(device_ptr_t device, const Options* options)
    : m_device(std::move(device))
    , m_options(options)
{
    m_zeroPattern = CreateBuffer(IBuffer::KindRepeatingByte, { 0x00 }, false);
    m_onesPattern = CreateBuffer(IBuffer::KindRepeatingByte, { 0xFF }, false);
    // With the solid-random option this becomes a single repeated byte, while the check pattern
    // below is forced to stay verifiable random data. The firmware checks depend on that one, so
    // the option must not reach it.
    m_randomPattern = CreateBuffer(IBuffer::KindVerifiableRandom, {}, false);
    m_checkPattern = CreateBuffer(IBuffer::KindVerifiableRandom, {}, true);
    m_nistPurge = m_options && m_options->IsSet(Names::ErasureStandard)
        && m_options->GetErasureStandard(Names::ErasureStandard).GetId() == Common::ErasureStandard::NistPurgeId;
}

// --- Pipeline ---------------------------------------------------------------------------

std::unique_ptr<CompositeAction> ActionBuilder::Build(device_ptr_t device, const Options& options)
{
    ActionBuilder builder(device, &options);
    // Queued ahead of the preflight check, so that the check comes after the revert. A drive
    // without a PSID gets no revert.
    if (device && !device->GetStorageDevice().PSID.empty()) {
        builder.m_actions.push_back(std::make_unique<PsidRevert>(device));
    }
    builder.AddPreflightCheck(options, PreflightCheckLevel);

    // One switch covers both self-tests, the one before the erasure and the one after it.
    const bool captive = options.GetBool(Names::EnableSmartTestCaptiveMode);
    if (options.IsSet(Names::PerformSmartTest)) {
        builder.AddSelfTest(ReadSelfTestType(options, Names::PerformSmartTest), captive);
    }
    if (options.GatherSmartBeforeErasure()) {
        builder.AddSmartGather(true);
    }
    if (options.GetBool(Names::PreErasureEncryptionKeyReset)) {
        builder.AddEncryptionKeyReset();
    }
    builder.AddErasurePattern(options.GetErasureStandard(Names::ErasureStandard));
    if (options.GetBool(Names::PostErasureEncryptionKeyReset)) {
        builder.AddEncryptionKeyReset();
    }
    // MMC devices are left out because their overwrite passes already carry a trim of their own,
    // added in CreateOverwritePass and CreateOverwriteActions.
    if (options.GetBool(Names::UseTrim) && !builder.IsMmc()) {
        builder.m_actions.push_back(std::make_unique<Trim>(device));
    }
    // Has to come after the trim, which could otherwise discard the pattern this pass leaves on
    // the drive.
    if (options.IsSet(Names::PostOverwritePass)) {
        builder.AddPostOverwritePass();
    }
    if (options.IsSet(Names::PostPerformSmartTest)) {
        builder.AddSelfTest(ReadSelfTestType(options, Names::PostPerformSmartTest), captive);
    }
    if (options.GatherSmartAfterErasure()) {
        builder.AddSmartGather(false);
    }

    // Remembers the action after its ownership has gone to the list. Moving a unique_ptr does not
    // move the object, so the pointer stays good for as long as the tree lives.
    EnsureRemappedErasure* remapped = nullptr;
    if (options.GetBool(Names::EnsureRemappedErasure) && device) {
        const std::int32_t commandSet = Common::DataStructs::ToInt(device->GetCommandSet());
        // NVMe drives and unknown command sets get no remapped-sector check, even with the option
        // set.
        if (commandSet == CommandSetAta || commandSet == CommandSetScsi || commandSet == CommandSetMmc) {
            auto action = std::make_unique<EnsureRemappedErasure>(device, options);
            remapped = action.get();
            builder.m_actions.push_back(std::move(action));
        }
    }

    auto root = builder.TakeSequence();
    // The remapped-sector check reads what the rest of the erasure did from the tree.
    if (remapped) {
        // Can only be done now, as the group does not exist before TakeSequence. The address is
        // that of the group itself, so returning root does not change it.
        remapped->SetSequence(root.get());
    }
    return root;
}

std::unique_ptr<CompositeAction> ActionBuilder::BuildSelfTest(device_ptr_t device, const Options& options,
                                                              SelfTestType type)
{
    // Uses the same SMART switches as a full erasure but queues no preflight check and no pass. A
    // type that AddSelfTest does not take leaves just the SMART readings, or an empty group when
    // both are off.
    ActionBuilder builder(std::move(device), &options);
    if (options.GatherSmartBeforeErasure()) {
        builder.AddSmartGather(true);
    }
    builder.AddSelfTest(type, options.GetBool(Names::EnableSmartTestCaptiveMode));
    if (options.GatherSmartAfterErasure()) {
        builder.AddSmartGather(false);
    }
    return builder.TakeSequence();
}

std::unique_ptr<CompositeAction> ActionBuilder::TakeSequence()
{
    auto root = std::make_unique<CompositeAction>(std::move(m_actions));
    // A moved-from vector has no promised content, so it is cleared to make the builder empty for
    // certain.
    m_actions.clear();
    return root;
}

ActionBuilder& ActionBuilder::AddPreflightCheck(const Options& options, std::int32_t checkLevel)
{
    m_actions.push_back(std::make_unique<PreflightCheck>(m_device, options, checkLevel));
    return *this;
}

ActionBuilder& ActionBuilder::AddSelfTest(SelfTestType type, bool captive)
{
    if (type == SelfTestType::Short || type == SelfTestType::Extended || type == SelfTestType::Conveyance) {
        m_actions.push_back(std::make_unique<SelfTest>(m_device, type, captive));
    }
    return *this;
}

ActionBuilder& ActionBuilder::AddSmartGather(bool pre)
{
    // An option that is not set gives -1, so that a limit of 0 remains a real limit and is not
    // mistaken for a missing one.
    const auto limit = [this](const char* name) {
        return m_options && m_options->IsSet(name) ? m_options->GetInt(name) : -1;
    };
    // The reading before and the one after the erasure have separate options. All four names must
    // come from the same set, or one reading would be judged by the limits of the other.
    const char* failName = pre ? Names::FailOnSmartFail : Names::FailOnPostSmartFail;
    const char* remapName = pre ? Names::SmartMaxRemap : Names::PostSmartMaxRemap;
    const char* errorLogName = pre ? Names::SmartErrorLogMax : Names::PostSmartErrorLogMax;
    const char* attributesName = pre ? Names::SmartIdMaxValue : Names::PostSmartIdMaxValue;
    m_actions.push_back(
        std::make_unique<SmartGather>(m_device, pre, GetOptionBool(failName), limit(remapName), limit(errorLogName),
                                      m_options ? m_options->GetString(attributesName) : std::string()));
    return *this;
}

ActionBuilder& ActionBuilder::AddEncryptionKeyReset()
{
    // All three switches go to one action, so a key reset is a single entry in the sequence
    // however many methods are permitted. Without options all three are false.
    m_actions.push_back(std::make_unique<EncryptionKeyReset>(
        m_device, GetOptionBool(Names::UseSanitizeDeviceCryptoScramble), GetOptionBool(Names::UseTcgCryptoErase),
        GetOptionBool(Names::UseNvmeFormatCryptoErase)));
    return *this;
}

ActionBuilder& ActionBuilder::AddPostOverwritePass()
{
    if (!m_options) {
        return *this;
    }
    const Cooling cooling = GetDeviceCooling();
    const QString text = QString::fromStdString(m_options->GetString(Names::PostOverwritePass));

    // Stays null when the text names no usable pattern, and a null buffer means that no pass is
    // queued.
    std::shared_ptr<IBuffer> buffer;
    switch (PostOverwritePatternFromString(text)) {
    case PostOverwritePattern::Zeros:
        buffer = m_zeroPattern;
        break;
    case PostOverwritePattern::Ones:
        buffer = m_onesPattern;
        break;
    case PostOverwritePattern::Random:
        buffer = m_randomPattern;
        break;
    case PostOverwritePattern::User:
        break;
    case PostOverwritePattern::Unknown:
        // Named patterns have been ruled out by now, so the text is either hexadecimal or ignored.
        // CreateBuffer picks the buffer by length: one byte repeats alone, several repeat as a
        // sequence.
        if (IsHexPattern(text)) {
            buffer = CreateBuffer(IBuffer::KindRepeatingByte, Common::Utils::String::HexToBytes(text), false);
        }
        break;
    }
    if (buffer) {
        m_actions.push_back(std::make_unique<PostOverwritePass>(
            m_device, buffer, cooling.overwrite, GetOptionBool(Names::UseWriteSame), GetMaxDeviceErrors()));
    }
    return *this;
}

// --- Erasure passes ---------------------------------------------------------------------

ActionBuilder& ActionBuilder::AddErasurePattern(const Common::ErasureStandard& standard)
{
    using Common::ErasureStepToken;
    // Both maps are shared by the actions of many steps, so nothing may change their selection
    // later. Sampled maps are made anew for each step that needs one, which is why DrawAfterErase
    // can be given such a map to redraw.
    const std::shared_ptr<SectorMap> fullMap = MakeFullMap();
    const std::shared_ptr<SectorMap> boundaryMap = MakeBoundaryMap();
    const std::vector<Common::ErasureStepPtr> steps = standard.GetSteps();
    // The pattern each handled step wrote, null for steps that wrote none.
    std::vector<std::shared_ptr<IBuffer>> written;
    written.reserve(steps.size());

    // Tells whether the standard brings its own check for this step. If not, the step adds a short
    // check of the boundaries: Value, Value, Verify gives overwrite, boundary check, overwrite,
    // verify. The last step and one followed by a null entry count as having no check.
    const auto nextIsVerify = [&steps](std::size_t index) {
        return index + 1 < steps.size() && steps[index + 1] && steps[index + 1]->Token() == ErasureStepToken::Verify;
    };
    // A mismatch between token and class is only logged. The passes of that step are left out, and
    // the loop goes on with the next one.
    const auto castFailed = [](const char* className) {
        qCDebug(lcActionBuilder).noquote()
            << QStringLiteral("Unable to cast ErasureStep to %1, Token seems to be erroneously set")
                   .arg(QLatin1String(className));
    };

    for (std::size_t index = 0; index < steps.size(); ++index) {
        // The check after a firmware erase the step before made, if it made one.
        PostFirmware* const afterFirmware = std::exchange(m_lastPostFirmware, nullptr);
        const Common::ErasureStepPtr& step = steps[index];
        std::shared_ptr<IBuffer> wrote;
        if (!step) {
            // The entry is needed although the step does nothing, as written is looked up by step
            // index.
            written.push_back(nullptr);
            continue;
        }
        switch (step->Token()) {
        case ErasureStepToken::Value: {
            const auto value = std::dynamic_pointer_cast<const Common::ErasureValueStep>(step);
            if (!value) {
                castFailed("ErasureValueStep");
                break;
            }
            wrote = CreateBuffer(IBuffer::KindRepeatingByte, value->pattern, false);
            // A pattern without bytes makes no buffer, and then the step queues neither a pass nor
            // a check.
            if (!wrote) {
                break;
            }
            m_actions.push_back(CreateOverwritePass(fullMap, wrote, value->allowFirmware));
            if (!nextIsVerify(index)) {
                m_actions.push_back(CreateVerify(boundaryMap, wrote));
            }
            break;
        }
        case ErasureStepToken::Random:
            // The overwrite and its check are given the same buffer object, whether the check is
            // the one queued here or that of a Verify step, which finds the buffer through
            // written.
            wrote = m_randomPattern;
            m_actions.push_back(CreateOverwritePass(fullMap, wrote, false));
            if (!nextIsVerify(index)) {
                m_actions.push_back(CreateVerify(boundaryMap, wrote));
            }
            break;
        case ErasureStepToken::Verify: {
            const auto verify = std::dynamic_pointer_cast<const Common::VerifyStep>(step);
            if (!verify) {
                castFailed("VerifyStep");
                break;
            }
            // The first step has nothing before it, and a firmware step records no buffer even
            // when it has a fall-back. Both cases end in the empty sequence below, so the drive is
            // checked for any repeating pattern and not for a given one.
            std::shared_ptr<IBuffer> expected = index > 0 ? written[index - 1] : nullptr;
            if (!expected) {
                expected = CreateBuffer(IBuffer::KindRepeatingBytes, {}, false);
            }
            std::shared_ptr<SectorMap> map;
            if (expected->GetKind() == IBuffer::KindBsiRandom) {
                // The BSI stream can only be checked in the order and lengths it was
                // written; a sample or the boundaries alone would read as dirty.
                map = fullMap;
            } else if (verify->boundaryOnly) {
                map = boundaryMap;
            } else if (verify->percent >= MaximumPercent) {
                map = fullMap;
            } else {
                map = MakeSampledMap(verify->percent);
                // After a firmware erase the sample is drawn once the erase is done, away
                // from whatever the host had seen, or the drive could erase just that.
                if (afterFirmware && map->GetSelectedCount() < map->GetUsableCount()) {
                    afterFirmware->DrawAfterErase(map);
                }
            }
            m_actions.push_back(CreateVerify(map, expected));
            break;
        }
        case ErasureStepToken::BsiRandom:
            // No boundary check is added here, unlike after the other patterns, because this
            // stream cannot be checked in part. It is read back only if a Verify step comes next,
            // and then over the full map.
            wrote = CreateBuffer(IBuffer::KindBsiRandom, {}, false);
            m_actions.push_back(CreateOverwritePass(fullMap, wrote, false));
            break;
        // IEEE differs from NIST only in the depopulation restore queued first. The purge itself
        // is the shared code below.
        case ErasureStepToken::Ieee:
            m_actions.push_back(std::make_unique<DepopulationRestore>(m_device));
            [[fallthrough]];
        case ErasureStepToken::Nist: {
            const auto dynamic = std::dynamic_pointer_cast<const Common::DynamicErasureStep>(step);
            if (!dynamic) {
                castFailed("DynamicErasureStep");
                break;
            }
            AddDynamicErasure(fullMap, MakeSampledMap(dynamic->percent));
            break;
        }
        case ErasureStepToken::Firmware: {
            const auto firmware = std::dynamic_pointer_cast<const Common::FirmwareStep>(step);
            if (!firmware) {
                castFailed("FirmwareStep");
                break;
            }
            // A percentage of 0 asks for the boundaries alone, and the
            // erasure-verification-percent option does not change that. With the option at 20, a
            // step's 0 still means boundaries, while its 10 becomes a sample of 20 percent.
            const auto mapFor = [&](std::int32_t percent) {
                return percent > 0 ? MakeSampledMap(percent) : boundaryMap;
            };
            const std::shared_ptr<SectorMap> preMap = mapFor(firmware->prePercent);
            const std::shared_ptr<SectorMap> postMap = mapFor(firmware->postPercent);
            const Common::FirmwareStepEntry* entry
                = firmware->FindEntry(m_device ? Common::DataStructs::ToInt(m_device->GetCommandSet()) : 0);
            // The step has no definition for this command set, so nothing is queued for it. The
            // null left in written makes a following check learn its pattern from the drive.
            if (!entry) {
                qCInfo(lcActionBuilder) << "Firmware step definition doesn't exist for this device!";
                break;
            }
            FirmwareMethodSelection methods;
            // The standard names the candidate methods and the option of each one decides whether
            // it may be used, so a listed method that is switched off stays off.
            for (const FirmwareEraseType method : entry->methods) {
                methods.Set(method, GetOptionBool(FirmwareMethodSelection::Describe(method).option));
            }
            // This step records no buffer, so the next check looks for a repeating pattern, which
            // the noise of a crypto erase is not. A step with a fall-back keeps its whole
            // selection.
            if (!entry->fallback && nextIsVerify(index)) {
                KeepMethodsThatLeaveAPattern(methods);
            }
            auto firmwareActions = CreateFirmwareActions(methods, preMap, postMap, false);
            // The cast gives null both for a missing fall-back and for one that is not a value
            // step. Either way the firmware erase is queued with nothing behind it.
            const auto fallback = std::dynamic_pointer_cast<const Common::ErasureValueStep>(entry->fallback);
            std::shared_ptr<IBuffer> fallbackPattern
                = fallback ? CreateBuffer(IBuffer::KindRepeatingByte, fallback->pattern, false) : nullptr;
            if (fallbackPattern) {
                // The fall-back writes the whole drive, and then checks the sectors the firmware
                // erase would have been checked on. Firmware is not allowed in it, so it starts no
                // second firmware erase and m_lastPostFirmware still names the check of the first.
                m_actions.push_back(
                    std::make_unique<FallbackAction>(std::move(firmwareActions),
                                                     Group(CreateOverwritePass(fullMap, fallbackPattern, false),
                                                           CreateVerify(postMap, fallbackPattern))));
            } else {
                m_actions.push_back(std::move(firmwareActions));
            }
            break;
        }
        // Touches one sector and records no pattern, so a Verify step right after it learns what
        // to expect from the drive.
        case ErasureStepToken::ResetMbr:
            m_actions.push_back(std::make_unique<ZeroFirstSector>(m_device));
            break;
        }
        // Each case of the switch ends here, failed casts included, and null steps have pushed
        // their own entry. The list therefore grows by one per step, and written[index - 1] always
        // belongs to the step before.
        written.push_back(wrote);
    }
    return *this;
}

ActionBuilder& ActionBuilder::AddDynamicErasure(std::shared_ptr<SectorMap> writeMap,
                                                std::shared_ptr<SectorMap> verifyMap)
{
    // A builder without a device also counts as unable, and so gets the two overwrites.
    const bool firmwareCapable = m_device && m_device->GetStorageDevice().CommandSet != CommandSetMmc
        && m_device->GetStorageDevice().Transport != TransportUsb;
    if (!firmwareCapable) {
        m_actions.push_back(CreateOverwriteActions(writeMap, verifyMap, m_zeroPattern, false));
        m_actions.push_back(CreateOverwriteActions(writeMap, verifyMap, m_onesPattern, false));
        return *this;
    }
    auto fallback = CreateOverwriteActions(writeMap, verifyMap, m_zeroPattern, false);
    // The same map serves before and after the erase: the sectors filled with random data are the
    // ones checked afterwards. The zero overwrite checks that map too, so both ways are held to
    // the same sample.
    auto primary = CreateFirmwareActions(GetAllowedFirmwareMethods(), verifyMap, verifyMap, false);
    m_actions.push_back(std::make_unique<FallbackAction>(std::move(primary), std::move(fallback)));
    return *this;
}

std::unique_ptr<IAction> ActionBuilder::CreateOverwritePass(std::shared_ptr<SectorMap> map,
                                                            std::shared_ptr<IBuffer> buffer, bool allowFirmware)
{
    const Cooling cooling = GetDeviceCooling();
    const bool writeSame = GetOptionBool(Names::UseWriteSame);
    const std::int32_t maxErrors = GetMaxDeviceErrors();

    std::vector<std::unique_ptr<IAction>> actions;
    // Built before the choice below because it is needed either way, as the fall-back of a
    // firmware erase or as the pass itself. The buffer is copied and not moved, as IsZeroPattern
    // still has to look at it.
    auto overwrite
        = std::make_unique<OverwriteAction>(m_device, std::move(map), buffer, cooling.overwrite, writeSame, maxErrors);
    // Only a zero pattern may be replaced by a firmware erase. Any other pattern has to be
    // written, or the data the standard asks for would never reach the drive.
    if (allowFirmware && m_options && m_options->IsAnyFirmwareEraseAllowed() && IsZeroPattern(buffer)) {
        const std::shared_ptr<SectorMap> boundaries = MakeBoundaryMap();
        actions.push_back(std::make_unique<FallbackAction>(
            CreateFirmwareActions(GetAllowedFirmwareMethods(), boundaries, boundaries, false), std::move(overwrite)));
    } else {
        actions.push_back(std::move(overwrite));
    }
    if (IsMmc()) {
        actions.push_back(std::make_unique<Trim>(m_device));
    }
    return SingleOrGroup(std::move(actions));
}

std::unique_ptr<IAction> ActionBuilder::CreateOverwriteActions(std::shared_ptr<SectorMap> writeMap,
                                                               std::shared_ptr<SectorMap> verifyMap,
                                                               std::shared_ptr<IBuffer> buffer, bool allowFirmware)
{
    const Cooling cooling = GetDeviceCooling();
    // Overwrite and check form one group, so that as a fall-back they run or are skipped together.
    auto inner = Group(std::make_unique<OverwriteAction>(m_device, std::move(writeMap), buffer, cooling.overwrite,
                                                         GetOptionBool(Names::UseWriteSame), GetMaxDeviceErrors()),
                       CreateVerify(verifyMap, buffer));

    std::vector<std::unique_ptr<IAction>> actions;
    if (allowFirmware && m_options && m_options->IsAnyFirmwareEraseAllowed() && IsZeroPattern(buffer)) {
        // The firmware erase is asked for a verification of its own, since the check inside the
        // inner group does not run when the fall-back is not used.
        actions.push_back(std::make_unique<FallbackAction>(
            CreateFirmwareActions(GetAllowedFirmwareMethods(), MakeBoundaryMap(), verifyMap, true), std::move(inner)));
    } else {
        actions.push_back(std::move(inner));
    }
    // Stands outside the inner group and so follows the verification, which has to read the
    // pattern before a trim can discard it.
    if (IsMmc()) {
        actions.push_back(std::make_unique<Trim>(m_device));
    }
    return SingleOrGroup(std::move(actions));
}

std::unique_ptr<CompositeAction> ActionBuilder::CreateFirmwareActions(const FirmwareMethodSelection& methods,
                                                                      std::shared_ptr<SectorMap> preMap,
                                                                      std::shared_ptr<SectorMap> postMap, bool verify)
{
    const Cooling cooling = GetDeviceCooling();
    const bool stopOnDirty = GetOptionBool(Names::StopOnDirty);
    const std::int32_t maxErrors = GetMaxDeviceErrors();

    // As many sectors as are marked, none of them marked: read before and after the erase.
    std::shared_ptr<SectorMap> unmarkedMap = NewMap();
    // Must be done before preMap is moved into the action below, as the parameter is null after
    // that. Without a preMap the unmarked sample stays empty.
    if (preMap) {
        unmarkedMap->SelectOutside(*preMap);
    }
    const auto unmarked = std::make_shared<UnmarkedSample>(m_device, std::move(unmarkedMap));

    std::vector<std::unique_ptr<IAction>> actions;
    auto pre = std::make_unique<PreFirmware>(m_device, std::move(preMap), m_checkPattern, cooling.overwrite,
                                             GetOptionBool(Names::UseWriteSame), maxErrors);
    // Both sides of the erase hold the same sample object, so what is read before it is at hand
    // for the check after it. Two separate samples would have nothing to compare.
    pre->SetUnmarkedSample(unmarked);
    actions.push_back(std::move(pre));
    auto erase = std::make_unique<Firmware>(m_device, methods, GetOptionBool(Names::AttemptCryptoFirst));
    auto post
        = std::make_unique<PostFirmware>(m_device, postMap, m_checkPattern, cooling.verify, stopOnDirty, maxErrors);
    post->SetUnmarkedSample(unmarked);
    // The pointer has to be taken before erase is moved into the list. Both actions end up in the
    // same group, so they live equally long.
    post->SetErase(erase.get());
    actions.push_back(std::move(erase));
    // Overwritten by each call, so it names the latest check only. AddErasurePattern takes it at
    // the start of the next step and sets it back to null, so an older check is never given a
    // later step's sample.
    m_lastPostFirmware = post.get();
    actions.push_back(std::move(post));
    if (verify) {
        // An empty sequence learns the expected pattern from the drive itself.
        actions.push_back(CreateVerify(postMap, CreateBuffer(IBuffer::KindRepeatingBytes, {}, false)));
    }
    return std::make_unique<CompositeAction>(std::move(actions));
}

std::unique_ptr<IAction> ActionBuilder::CreateVerify(std::shared_ptr<SectorMap> map, std::shared_ptr<IBuffer> buffer)
{
    return std::make_unique<VerifyAction>(m_device, std::move(map), std::move(buffer), GetDeviceCooling().verify,
                                          GetOptionBool(Names::StopOnDirty), GetMaxDeviceErrors());
}

void ActionBuilder::KeepMethodsThatLeaveAPattern(FirmwareMethodSelection& methods) const
{
    // Without a device there is no way to tell which methods are supported, so the selection is
    // left as it is.
    if (!m_device) {
        return;
    }
    // A crypto erase leaves the old data as noise under a new key, which no pattern check
    // after it can pass; on a self-encrypting drive so does an enhanced security erase.
    const bool selfEncrypting = m_device->GetStorageDevice().SelfEncryptingDrive;
    const auto leavesNoise = [selfEncrypting](FirmwareEraseType type) {
        return type == FirmwareEraseType::SanitizeCrypto || type == FirmwareEraseType::TcgCrypto
            || type == FirmwareEraseType::NvmeFormatCrypto || (selfEncrypting && type == FirmwareEraseType::Enhanced);
    };
    const std::set<FirmwareEraseType> supported = m_device->GetSupportedFirmwareEraseTypes();
    // The narrowing is tried on a copy. If SanitizeCrypto and SecureErase are selected and the
    // drive supports both, only SecureErase remains. If it supports SanitizeCrypto alone, the copy
    // is dropped and the selection stays whole, as otherwise no method would be left that the
    // drive can carry out.
    FirmwareMethodSelection pattern = methods;
    bool usable = false;
    for (const FirmwareMethodSelection::Method& method : FirmwareMethodSelection::Methods()) {
        if (!methods.Allows(method.type)) {
            continue;
        }
        if (leavesNoise(method.type)) {
            pattern.Set(method.type, false);
        } else {
            // Being selected is not enough: the method must also be one the drive reports, or the
            // crypto methods would be given up for something that cannot run.
            usable = usable || supported.count(method.type) != 0;
        }
    }
    if (usable) {
        methods = pattern;
    }
}

// --- Option readings --------------------------------------------------------------------

FirmwareMethodSelection ActionBuilder::GetAllowedFirmwareMethods() const
{
    FirmwareMethodSelection methods;
    if (!m_options) {
        return methods;
    }
    methods = FirmwareMethodSelection::FromOptions(*m_options);
    if (!m_nistPurge) {
        return methods;
    }
    // These are removed whatever the command set, while TcgCrypto keeps the value its option gave
    // it. The switch below then removes the methods that belong to one command set.
    for (const FirmwareEraseType type : { FirmwareEraseType::TcgOverwrite, FirmwareEraseType::TcgBlock,
                                          FirmwareEraseType::TcgResetWritePointers, FirmwareEraseType::TcgUnmap }) {
        methods.Set(type, false);
    }
    switch (CommandSet()) {
    case CommandSetAta:
        // Only the plain secure erase goes; the enhanced one stays if its option permits it.
        methods.Set(FirmwareEraseType::SecureErase, false);
        break;
    case CommandSetNvme:
        methods.Set(FirmwareEraseType::NvmeFormatCrypto, false);
        methods.Set(FirmwareEraseType::NvmeFormatUserData, false);
        break;
    case CommandSetScsi:
        methods.Set(FirmwareEraseType::ScsiFormatUnit, false);
        break;
    default:
        break;
    }
    return methods;
}

double ActionBuilder::GetVerificationPercent(double percent) const
{
    if (m_options && m_options->IsSet(Names::ErasureVerificationPercent)) {
        // The lower bound applies to the option alone: 0 is raised to 1, while a percentage from
        // the step passes as it is. The upper bound below holds for both, so 150 becomes 100.
        percent = std::max(static_cast<double>(m_options->GetInt(Names::ErasureVerificationPercent)), MinimumPercent);
    }
    return std::min(percent, MaximumPercent);
}

ActionBuilder::Cooling ActionBuilder::GetDeviceCooling() const
{
    Cooling cooling;
    if (!m_options || !m_options->IsSet(Names::DeviceCooling)) {
        return cooling;
    }
    const QString text = QString::fromStdString(m_options->GetString(Names::DeviceCooling));
    const auto is = [&text](const char* name) {
        return text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    // "all" sets both flags, "erase" and "verify" one each. Any other text leaves both off, just
    // as a missing option does.
    cooling.overwrite = is("all") || is("erase");
    cooling.verify = is("all") || is("verify");
    return cooling;
}

std::int32_t ActionBuilder::GetMaxDeviceErrors() const
{
    return m_options && m_options->IsSet(Names::MaxDeviceErrors) ? m_options->GetInt(Names::MaxDeviceErrors) : -1;
}

bool ActionBuilder::GetOptionBool(const char* name) const
{
    return m_options && m_options->GetBool(name);
}

// --- Buffers and maps -------------------------------------------------------------------

std::shared_ptr<IBuffer> ActionBuilder::CreateBuffer(std::int32_t kind, const std::vector<std::uint8_t>& bytes,
                                                     bool force) const
{
    switch (kind) {
    case IBuffer::KindRepeatingByte:
        // Refused here because an empty RepeatingBytes has a meaning of its own, to learn the
        // pattern from the drive. A value without bytes must not turn into that by accident.
        if (bytes.empty()) {
            return nullptr;
        }
        // IsZeroPattern depends on this choice: a single 00h becomes a RepeatingByte and counts as
        // zeros, while 00h 00h becomes a RepeatingBytes and does not, so it is never replaced by a
        // firmware erase.
        if (bytes.size() == 1) {
            return std::make_shared<Buffers::RepeatingByte>(bytes.front());
        }
        return std::make_shared<Buffers::RepeatingBytes>(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    case IBuffer::KindRepeatingBytes:
        return std::make_shared<Buffers::RepeatingBytes>(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    case IBuffer::KindVerifiableRandom:
        if (!force && GetOptionBool(Names::SolidRandom)) {
            return std::make_shared<Buffers::RepeatingByte>();
        }
        return std::make_shared<Buffers::VerifiableRandom>();
    case IBuffer::KindBsiRandom:
        return std::make_shared<Buffers::BsiRandom>(GetOptionBool(Names::BsiUseSha));
    default:
        return nullptr;
    }
}

bool ActionBuilder::IsZeroPattern(const std::shared_ptr<IBuffer>& buffer)
{
    // A null buffer is answered with false, so callers need no check of their own before asking.
    if (!buffer || buffer->GetKind() != IBuffer::KindRepeatingByte) {
        return false;
    }
    const auto* single = dynamic_cast<const Buffers::RepeatingByte*>(buffer.get());
    return single && single->GetValue() == 0;
}

std::unique_ptr<SectorMap> ActionBuilder::NewMap() const
{
    std::uint64_t sectors = 0;
    std::uint32_t logical = DefaultSectorSize;
    std::uint32_t physical = DefaultSectorSize;
    if (m_device) {
        sectors = m_device->GetSectorCount();
        // Each size is replaced on its own when the device reports 0, which also keeps the
        // division below from dividing by zero.
        logical = m_device->GetLogicalSectorSize() ? m_device->GetLogicalSectorSize() : DefaultSectorSize;
        physical = m_device->GetPhysicalSectorSize() ? m_device->GetPhysicalSectorSize() : DefaultSectorSize;
    }
    // The second argument is the number of logical sectors in a physical one: 4096 / 512 gives 8,
    // and equal sizes give 1. Without a device the map covers no sectors.
    return std::make_unique<SectorMap>(sectors, physical / logical, 0, 0);
}

std::shared_ptr<SectorMap> ActionBuilder::MakeFullMap() const
{
    std::shared_ptr<SectorMap> map = NewMap();
    map->SelectAll();
    return map;
}

std::shared_ptr<SectorMap> ActionBuilder::MakeBoundaryMap() const
{
    std::shared_ptr<SectorMap> map = NewMap();
    map->SelectBoundaries();
    return map;
}

std::shared_ptr<SectorMap> ActionBuilder::MakeSampledMap(double percent) const
{
    std::shared_ptr<SectorMap> map = NewMap();
    // The cast drops the fraction after the limits have been applied, so 12.5 percent selects 12.
    map->SelectPercentage(static_cast<std::uint32_t>(GetVerificationPercent(percent)));
    return map;
}

std::int32_t ActionBuilder::CommandSet() const
{
    // Gives 0 without a device, which spares callers such as IsMmc a null check.
    return m_device ? m_device->GetStorageDevice().CommandSet : 0;
}

bool ActionBuilder::IsMmc() const
{
    return CommandSet() == CommandSetMmc;
}
