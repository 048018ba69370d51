/*
 * Checks the NIST and IEEE levels, with their reason texts, that ErasureClassification derives
 * from a drive's facts, its finished actions, the options and the wipe record. Small builders make
 * the facts and the action entries, tables combine them into rows, and parameterized tests build
 * one classification per row and ask it for both levels. No device is involved, so an erase exists
 * here only as entries in a list. The order of that list matters, because whether an erase counts
 * as verified depends on the entries around it. Findings come back through a vector the test owns
 * and reads after both queries.
 */
#include "Device/Actions/ErasureClassification.h"

#include "Device/Buffers/RepeatingByte.h"
#include "Device/Buffers/VerifiableRandom.h"
#include "Device/Standards/ErasureStandard.h"

#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "datastructs/ProgressStates.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ActionType;
using Common::DataStructs::ClassificationLevel;
using Common::DataStructs::OperationException;
using Common::DataStructs::ToInt;
namespace Names = Common::OptionNames;

namespace {

// Shared by Act, which turns percentages into sectors, and Drive, which sets the drive's size. If
// the two used different numbers, a row's percentages would no longer be what the classification
// computes. One percent is 10,000 sectors.
constexpr std::uint64_t ClassifiedSectors = 1'000'000;

// Builds one finished action. The type gives the kind of action and the state the exact step,
// which is how one FirmwareErase type stands for several erase methods. The buffer stays null
// unless the caller passes one.
ActionDetails Act(ActionType type, std::uint32_t state, double percent, ActionState outcome = ActionState::Success,
                  std::shared_ptr<IBuffer> buffer = nullptr)
{
    ActionDetails details;
    details.ActionType = ToInt(type);
    details.State = state;
    details.ActionState = outcome;
    // A percentage of 0.5 gives 0.5 * 1,000,000 / 100 = 5,000 sectors.
    details.SectorsProcessed = static_cast<std::uint64_t>(percent * ClassifiedSectors / 100.0);
    details.Buffer = std::move(buffer);
    return details;
}

// A successful overwrite of the whole drive with one byte. The byte matters for drives that need
// two passes, where the second must be the complement of the first: 0xAA and 0x55, or 0x0F and
// 0xF0, differ in every bit.
ActionDetails Pass(std::uint8_t byte)
{
    return Act(ActionType::Overwrite, ProgressStates::Erase, 100, ActionState::Success,
               std::make_shared<Buffers::RepeatingByte>(byte));
}

ActionDetails Verify(double percent)
{
    // The type is PartialVerify even for 100 percent; only the sector count tells a full
    // verification from a sample.
    return Act(ActionType::PartialVerify, ProgressStates::Verify, percent);
}

// A firmware erase that succeeded over the whole drive; the state alone selects the method.
ActionDetails FirmwareDetails(std::uint32_t state)
{
    return Act(ActionType::FirmwareErase, state, 100);
}

// The overwrite that comes before a firmware erase. It decides whether the later verification
// proves anything: with it, an enhanced secure erase of a hard disk and a 10 percent verification
// reach Purge; without it, the same two actions stay Unknown.
ActionDetails PreFirmwareDetails(double percent)
{
    return Act(ActionType::OverwritePreFirmware, ProgressStates::PreFirmwareErase, percent);
}

using Facts = ErasureClassification::DeviceFacts;

// The set of supported firmware erases stays empty, so a drive made here is judged as unable to
// reach Purge by firmware unless the caller adds methods.
Facts Drive(Common::DataStructs::CommandSet set, Common::DataStructs::MediaType media)
{
    Facts facts;
    facts.Record.CommandSet = ToInt(set);
    facts.Record.MediaType = ToInt(media);
    facts.LogTag = "[Disk 0]";
    facts.SectorCount = ClassifiedSectors;
    return facts;
}

Facts AtaHdd()
{
    return Drive(Common::DataStructs::CommandSet::Ata, Common::DataStructs::MediaType::Platter);
}

// Supports one sanitize method, so Purge is within reach, and a row that ends at Clear has to
// explain why: the method was switched off, or the drive was frozen.
Facts AtaSsd(bool frozen)
{
    auto facts = Drive(Common::DataStructs::CommandSet::Ata, Common::DataStructs::MediaType::Ssd);
    facts.Supported = { FirmwareEraseType::SanitizeBlock };
    facts.Record.SecurityFrozenCurrently = frozen;
    return facts;
}

// Such a drive needs two complementary passes. NIST wants each of them verified, while IEEE
// accepts a first pass without verification if the second has one. A random pass has no complement
// and leaves both levels Unknown.
Facts UsbStick()
{
    auto facts = Drive(Common::DataStructs::CommandSet::Mmc, Common::DataStructs::MediaType::Ssd);
    facts.Record.Transport = ToInt(Common::DataStructs::Transport::Usb);
    return facts;
}

Facts UsbMmc()
{
    auto facts = UsbStick();
    // Replaces the USB transport set by UsbStick, so this drive differs from the stick in its
    // transport alone, and the two-pass rule is checked for MMC transport too.
    facts.Record.Transport = ToInt(Common::DataStructs::Transport::Mmc);
    return facts;
}

// Supports both a format and a sanitize, which separates the standards: a verified user data
// format is Purge for NIST but only Clear for IEEE. That holds even after an earlier verified
// sanitize in the same list, so there the later format decides.
Facts NvmeDrive()
{
    auto facts = Drive(Common::DataStructs::CommandSet::Nvme, Common::DataStructs::MediaType::Nvme);
    facts.IsNvmeObject = true;
    facts.NvmeNamespaceCount = 1;
    facts.NvmeFormatAttributes = 0x01;
    facts.Supported = { FirmwareEraseType::NvmeFormatUserData, FirmwareEraseType::SanitizeBlock };
    return facts;
}

Facts ScsiHdd()
{
    return Drive(Common::DataStructs::CommandSet::Scsi, Common::DataStructs::MediaType::Platter);
}

// Lets a row choose exactly which methods the drive offers; the reason text depends on whether a
// stronger method was available.
Facts AtaSsdWith(std::set<FirmwareEraseType> supported)
{
    auto facts = Drive(Common::DataStructs::CommandSet::Ata, Common::DataStructs::MediaType::Ssd);
    facts.Supported = std::move(supported);
    return facts;
}

// An ATA hard disk with one fact changed.
Facts AtaHddWith(const std::function<void(Facts&)>& change)
{
    Facts facts = AtaHdd();
    change(facts);
    return facts;
}

// The tests compare reason texts character by character, so a change of wording in the
// classification has to be made here as well.
const std::string Purge = "Purge achieved.";
// The two standards word the same shortfall differently, hence a separate text for each.
const std::string HddUnverified = "Enhanced SecureErase of an HDD must be verified to reach Purge.";
const std::string IeeeEnhancedUnverified = "Enhanced SecureErase based erasures must be verified to reach Purge.";
// Several texts open with the same sentence about Clear and differ in the cause that follows. This
// one applies when the drive supports a suitable method but its option is off.
const std::string Disabled
    = "A verified overwrite results in Clear. This drive is capable of getting Purge, but one or "
      "more firmware-based erasure methods were disabled.";
const std::string Frozen
    = "A verified overwrite results in Clear. This drive is capable of getting Purge, but didn't due to being frozen.";
const std::string Removable = "USB removable media, SD memory cards, and MMC devices can only reach Clear.";
const std::string TwoPass = "This media requires a special two-pass erasure to reach Clear.";
const std::string NotCompleted = "Erasure did not complete successfully.";
// Given when the set of supported methods holds nothing that leads to Purge, as for the plain hard
// disks here.
const std::string NotSupported = "A verified overwrite results in Clear. This drive does not appear to support the "
                                 "firmware-based erasure methods required to reach Purge.";
const std::string UnableNotSupported
    = "Unable to classify. This drive does not appear to support the firmware-based erasure methods required to "
      "reach Purge.";
const std::string MustBeVerified = "Erasures must be verified to reach Purge or Clear.";
const std::string SanitizeUnverified = "Sanitize and TCG cryptographic based erasures must be verified to reach Purge.";
// Given when the sanitize was enabled and did run, but its result was not verified, so a later
// verified overwrite sets the level.
const std::string Insufficient = "A verified overwrite results in Clear. This drive is capable of getting Purge, but "
                                 "didn't due to insufficient verification.";

// One row of the main table: a drive, its actions, the options to set and the expected result for
// each standard.
struct Case {
    const char* name;
    // A function rather than ready facts, so each test builds its own copy.
    std::function<Facts()> device;
    std::vector<ActionDetails> actions;
    // Option names with their values, applied in order; an option not listed keeps its default.
    std::vector<std::pair<std::string, bool>> switches;
    ClassificationLevel nistLevel;
    std::string nistReason;
    ClassificationLevel ieeeLevel;
    std::string ieeeReason;
    // Changes the wipe record before the classification is built. Rows that leave it out keep the
    // default record.
    std::function<void(Common::DataStructs::WipeOperation&)> wipe = nullptr;
};

const auto U = ClassificationLevel::Unknown;
const auto C = ClassificationLevel::Clear;
const auto P = ClassificationLevel::Purge;

// Most rows differ from a neighbour in one respect, which ties the expected change to that
// respect. For example, the same enhanced secure erase is Purge with a 10 percent verification and
// Unknown with 0.5 percent. In each row the NIST level and reason come before the IEEE pair.
std::vector<Case> Cases()
{
    // Shared by every row that needs an enhanced secure erase; the rows copy it into their own
    // lists.
    const auto ese = FirmwareDetails(ProgressStates::EnhancedSecureErase);
    return {
        { "HddEnhancedWithPreOverwrite", AtaHdd, { PreFirmwareDetails(10), ese, Verify(10) }, {}, P, Purge, P, Purge },
        { "HddEnhancedWithoutPreOverwrite",
          AtaHdd,
          { ese, Verify(10) },
          {},
          U,
          HddUnverified,
          U,
          IeeeEnhancedUnverified },
        // A verified enhanced secure erase reaches NIST Purge only on a drive known to be a platter drive.
        { "EnhancedOnUnknownMediaType",
          [] {
              // Everything but the media type matches the first row. NIST then drops to Clear with
              // an empty reason, while IEEE does not depend on the media type here and stays at
              // Purge.
              return Drive(Common::DataStructs::CommandSet::Ata, Common::DataStructs::MediaType::Unknown);
          },
          { PreFirmwareDetails(10), ese, Verify(10) },
          {},
          C,
          "",
          P,
          Purge },
        { "HddEnhancedHalfPercentVerify",
          AtaHdd,
          { PreFirmwareDetails(10), ese, Verify(0.5) },
          {},
          U,
          HddUnverified,
          U,
          IeeeEnhancedUnverified },
        { "SsdOverwriteSwitchOff",
          [] {
              // Not frozen, so the option switched off below is the only thing that keeps this
              // drive from Purge.
              return AtaSsd(false);
          },
          { Pass(0), Verify(100) },
          { { Names::UseSanitizeDeviceBlockErase, false } },
          C,
          Disabled,
          C,
          Disabled },
        { "SsdOverwriteFrozen",
          [] {
              // The option is on in this row, which leaves the frozen state as the only
              // explanation for Clear.
              return AtaSsd(true);
          },
          { Pass(0), Verify(100) },
          { { Names::UseSanitizeDeviceBlockErase, true } },
          C,
          Frozen,
          C,
          Frozen },
        { "HddOverwriteNoFirmwareMethod", AtaHdd, { Pass(0), Verify(100) }, {}, C, NotSupported, C, NotSupported },
        { "UsbComplementThenSecondPass",
          UsbStick,
          { Pass(0xAA), Verify(100), Pass(0x55), Verify(100) },
          {},
          C,
          TwoPass,
          C,
          TwoPass },
        { "UsbComplementFirstPassUnverified",
          UsbStick,
          { Pass(0x55), Pass(0xAA), Verify(100) },
          {},
          U,
          TwoPass,
          C,
          TwoPass },
        { "UsbRandomPass",
          UsbStick,
          { Act(ActionType::Overwrite, ProgressStates::Erase, 100, ActionState::Success,
                std::make_shared<Buffers::VerifiableRandom>()),
            Verify(100) },
          {},
          U,
          TwoPass,
          U,
          TwoPass },
        { "MmcComplementPasses",
          UsbMmc,
          { Pass(0x0F), Verify(100), Pass(0xF0), Verify(100) },
          {},
          C,
          TwoPass,
          C,
          TwoPass },
        { "NvmeVerifiedUserDataFormat",
          NvmeDrive,
          { PreFirmwareDetails(10), FirmwareDetails(ProgressStates::FormatUserDataErase), Verify(100) },
          {},
          P,
          Purge,
          C,
          "A verified overwrite results in Clear. This drive is capable of getting Purge, but one or more "
          "firmware-based erasure methods were disabled." },
        { "NvmeFormatAfterSanitize",
          NvmeDrive,
          { PreFirmwareDetails(100), FirmwareDetails(ProgressStates::SanitizeBlockErase), Verify(100),
            PreFirmwareDetails(10), FirmwareDetails(ProgressStates::FormatUserDataErase), Verify(100) },
          { { Names::UseSanitizeDeviceBlockErase, true } },
          P,
          Purge,
          C,
          "A verified overwrite results in Clear. This drive is capable of getting Purge, but didn't due to an "
          "error." },
        { "CancelledLastAction",
          AtaHdd,
          { Pass(0), Verify(100), Act(ActionType::Overwrite, ProgressStates::Erase, 20, ActionState::Canceled) },
          {},
          U,
          NotCompleted,
          U,
          NotCompleted },
        { "EmptyListWithHiddenArea",
          AtaHdd,
          {},
          {},
          U,
          "HPA was detected but not removed.",
          U,
          "HPA was detected but not removed.",
          [](Common::DataStructs::WipeOperation& wipe) {
              // Nothing ran, yet the hidden area is reported rather than a missing erase.
              wipe.HPAFound = true;
          } },
        // An overwrite never reached what a hidden area kept; a firmware erase covers it.
        { "OverwriteWithHpaLeft",
          AtaHdd,
          { Pass(0), Verify(100) },
          {},
          U,
          "HPA was detected but not removed.",
          U,
          "HPA was detected but not removed.",
          [](Common::DataStructs::WipeOperation& wipe) {
              // Found but not marked as removed. The same actions without this flag give Clear, so
              // the flag alone lowers the level to Unknown.
              wipe.HPAFound = true;
          } },
        { "OverwriteWithDcoLeft",
          AtaHdd,
          { Pass(0), Verify(100) },
          {},
          U,
          "DCO was detected but not removed.",
          U,
          "DCO was detected but not removed.",
          [](Common::DataStructs::WipeOperation& wipe) {
              // The DCO follows the rule for the HPA but has its own flag and its own text.
              wipe.DCOFound = true;
          } },
        { "OverwriteWithHpaRemoved",
          AtaHdd,
          { Pass(0), Verify(100) },
          {},
          C,
          NotSupported,
          C,
          NotSupported,
          [](Common::DataStructs::WipeOperation& wipe) {
              // Both flags are set, and the result equals that of a drive without a hidden area:
              // it is not the finding that counts but what was left in place.
              wipe.HPAFound = wipe.HPARemoved = true;
          } },
        // A verified SCSI FORMAT UNIT: IEEE Clear; NIST leaves the level and cannot classify.
        { "ScsiFormatUnitVerified",
          ScsiHdd,
          { PreFirmwareDetails(10), FirmwareDetails(ProgressStates::FormatUnit), Verify(10) },
          {},
          U,
          UnableNotSupported,
          C,
          NotSupported },
        { "ScsiFormatUnitUnverified",
          ScsiHdd,
          { PreFirmwareDetails(10), FirmwareDetails(ProgressStates::FormatUnit), Verify(0.5) },
          {},
          U,
          MustBeVerified,
          U,
          "Format Unit based erasures must be verified to reach Clear." },
        // The TCG block family (block erase, overwrite, unmap, reset write pointers).
        { "TcgBlockEraseVerified",
          ScsiHdd,
          { PreFirmwareDetails(10), FirmwareDetails(ProgressStates::TcgBlockErase), Verify(10) },
          {},
          U,
          UnableNotSupported,
          C,
          NotSupported },
        { "TcgBlockEraseUnverified",
          ScsiHdd,
          { PreFirmwareDetails(10), FirmwareDetails(ProgressStates::TcgBlockErase), Verify(0.5) },
          {},
          U,
          MustBeVerified,
          U,
          "TCG firmware based erasures must be verified to reach Clear." },
        // NIST gives a verified enhanced secure erase of an SSD only Clear; IEEE gives Purge.
        { "SsdEnhancedVerifiedNothingElse",
          [] {
              // With no stronger method on offer, the NIST reason ends after its first sentence.
              return AtaSsdWith({ FirmwareEraseType::Enhanced });
          },
          { PreFirmwareDetails(10), ese, Verify(10) },
          {},
          C,
          "Enhanced SecureErase of an SSD only results in a Clear.",
          P,
          Purge },
        { "SsdEnhancedVerifiedSanitizeDisabled",
          [] {
              // The added sanitize method, switched off below, makes NIST append a second sentence
              // about disabled methods. IEEE is already at Purge and has nothing to add.
              return AtaSsdWith({ FirmwareEraseType::Enhanced, FirmwareEraseType::SanitizeBlock });
          },
          { PreFirmwareDetails(10), ese, Verify(10) },
          { { Names::UseSanitizeDeviceBlockErase, false } },
          C,
          "Enhanced SecureErase of an SSD only results in a Clear. This drive is capable of getting Purge, but one "
          "or more firmware-based erasure methods were disabled.",
          P,
          Purge },
        { "SsdEnhancedUnverified",
          [] {
              // There is no overwrite before the erase, so the 10 percent verification does not
              // count for either standard.
              return AtaSsdWith({ FirmwareEraseType::Enhanced });
          },
          { ese, Verify(10) },
          {},
          U,
          "Enhanced SecureErase of an SSD must be verified to reach Clear.",
          U,
          IeeeEnhancedUnverified },
        // A sanitize with no overwrite before it is not verified.
        { "SanitizeUnverified",
          [] {
              // The method is supported and enabled, so the missing verification is the only
              // possible reason. Even reading back 100 percent of the drive does not make up for
              // the missing overwrite.
              return AtaSsdWith({ FirmwareEraseType::SanitizeBlock });
          },
          { FirmwareDetails(ProgressStates::SanitizeBlockErase), Verify(100) },
          { { Names::UseSanitizeDeviceBlockErase, true } },
          U,
          SanitizeUnverified,
          U,
          SanitizeUnverified },
        // ... and the verified overwrite after it says why it stopped at Clear.
        { "SanitizeUnverifiedThenVerifiedOverwrite",
          [] {
              // Begins with the same two actions as the row before; the verified overwrite added
              // after them lifts both levels from Unknown to Clear.
              return AtaSsdWith({ FirmwareEraseType::SanitizeBlock });
          },
          { FirmwareDetails(ProgressStates::SanitizeBlockErase), Verify(100), Pass(0), Verify(100) },
          { { Names::UseSanitizeDeviceBlockErase, true } },
          C,
          Insufficient,
          C,
          Insufficient },
        // Failure reasons of a run whose last action failed, in their order.
        { "FailedWithAmaxLeft",
          AtaHdd,
          { Act(ActionType::Overwrite, ProgressStates::Erase, 20, ActionState::Failure) },
          {},
          U,
          "AMAX was detected but not removed.",
          U,
          "AMAX was detected but not removed.",
          [](Common::DataStructs::WipeOperation& wipe) {
              // The hidden area takes precedence: the reason names it, not the failed overwrite.
              wipe.AMAXFound = true;
          } },
        // Only IEEE reports elements left depopulated.
        { "FailedWithDepopulatedElements",
          [] {
              return AtaHddWith([](Facts& f) {
                  // NIST does not look at this count and falls back to the general text for an
                  // erase that did not complete.
                  f.Record.DepopulatedElementCount = 2;
              });
          },
          { Act(ActionType::Overwrite, ProgressStates::Erase, 20, ActionState::Failure) },
          {},
          U,
          NotCompleted,
          U,
          "Device has depopulated storage elements that couldn't be restored." },
        { "FailedTcgLockedWithPsid",
          [] {
              return AtaHddWith([](Facts& f) {
                  f.Record.TcgLocked = true;
                  // Having a PSID changes the reason from a drive that is locked to one that could
                  // not be unlocked with it. The next row has the same lock without a PSID.
                  f.Record.PSID = "PSID0123456789";
              });
          },
          { Act(ActionType::Overwrite, ProgressStates::Erase, 20, ActionState::Failure) },
          {},
          U,
          "Device failed to be unlocked via TCG security features using the PSID.",
          U,
          "Device failed to be unlocked via TCG security features using the PSID." },
        { "FailedTcgLocked",
          [] {
              return AtaHddWith([](Facts& f) {
                  f.Record.TcgLocked = true;
              });
          },
          { Act(ActionType::Overwrite, ProgressStates::Erase, 20, ActionState::Failure) },
          {},
          U,
          "Device is locked via TCG security features.",
          U,
          "Device is locked via TCG security features." },
        // A locked DCO blocks NIST even after a verified overwrite; IEEE reports it only on failure.
        { "DcoLockedAfterVerifiedOverwrite",
          [] {
              return AtaHddWith([](Facts& f) {
                  // The last action succeeded here, so IEEE does not reach its failure reasons and
                  // judges the overwrite as usual.
                  f.Record.DcoLockCurrently = true;
              });
          },
          { Pass(0), Verify(100) },
          {},
          U,
          "DCO is locked.",
          C,
          NotSupported },
        { "FailedWithDcoLocked",
          [] {
              return AtaHddWith([](Facts& f) {
                  f.Record.DcoLockCurrently = true;
                  // Both locks are set to fix their order: the DCO lock is reported before the TCG
                  // lock.
                  f.Record.TcgLocked = true;
              });
          },
          { Act(ActionType::Overwrite, ProgressStates::Erase, 20, ActionState::Failure) },
          {},
          U,
          "DCO is locked.",
          U,
          "DCO is locked." },
        { "EnhancedEraseWithHpaLeft",
          AtaHdd,
          { PreFirmwareDetails(10), ese, Verify(10) },
          {},
          P,
          Purge,
          P,
          Purge,
          [](Common::DataStructs::WipeOperation& wipe) {
              // The flag is the one that holds a plain overwrite at Unknown; with a verified
              // enhanced secure erase instead, both standards give Purge.
              wipe.HPAFound = true;
          } },
    };
}

class ErasureClassificationTable : public ::testing::TestWithParam<Case> {};

// Both levels are asked of the same object, NIST first, so a row also fails if the first query
// disturbs the second.
TEST_P(ErasureClassificationTable, GivesBothLevels)
{
    const Case& c = GetParam();
    Options options;
    for (const auto& [name, value] : c.switches) {
        // SetBool reports failure, so a wrong option name in a row stops the test here instead of
        // leaving the default in force unnoticed.
        ASSERT_TRUE(options.SetBool(name, value));
    }
    Common::DataStructs::WipeOperation wipe;
    // Rows without a change hold an empty function, and calling that would throw.
    if (c.wipe) {
        c.wipe(wipe);
    }
    std::vector<OperationException> findings;
    ErasureClassification classification(c.device(), wipe, options, findings);

    const auto nist = classification.GetNistClassificationLevel(c.actions);
    EXPECT_EQ(nist.first, c.nistLevel);
    EXPECT_EQ(nist.second, c.nistReason);
    const auto ieee = classification.GetIeeeClassificationLevel(c.actions);
    EXPECT_EQ(ieee.first, c.ieeeLevel);
    EXPECT_EQ(ieee.second, c.ieeeReason);
}

INSTANTIATE_TEST_SUITE_P(Cases, ErasureClassificationTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest accepts only unique names of letters, digits and
                             // underscores here, so row names must keep to that.
                             return std::string(info.param.name);
                         });

// One row for a drive property that can rule out a level whatever was done to the drive. There is
// no field for the IEEE level, because the test derives it from the reason.
struct Refusal {
    const char* name;
    // Applied to a plain ATA hard disk, so each row states only what sets its drive apart.
    std::function<void(Facts&)> change;
    ClassificationLevel nistLevel;
    std::string nistReason;
    std::string ieeeReason;
};

class ErasureClassificationRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(ErasureClassificationRefusal, RefusesBeforeLookingAtTheActions)
{
    const Refusal& r = GetParam();
    Facts facts = AtaHdd();
    r.change(facts);
    Options options;
    Common::DataStructs::WipeOperation wipe;
    std::vector<OperationException> findings;
    ErasureClassification classification(facts, wipe, options, findings);
    // On the unchanged hard disk these actions reach Purge for both standards, so any other result
    // comes from the changed property.
    const std::vector<ActionDetails> actions { PreFirmwareDetails(100),
                                               FirmwareDetails(ProgressStates::EnhancedSecureErase), Verify(100) };

    const auto nist = classification.GetNistClassificationLevel(actions);
    EXPECT_EQ(nist.first, r.nistLevel);
    EXPECT_EQ(nist.second, r.nistReason);
    const auto ieee = classification.GetIeeeClassificationLevel(actions);
    // The expected level follows from the text: the Purge text means Purge, any other means
    // Unknown. A row that expects Clear from IEEE cannot be expressed in this table.
    EXPECT_EQ(ieee.first, r.ieeeReason == Purge ? P : U);
    EXPECT_EQ(ieee.second, r.ieeeReason);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErasureClassificationRefusal,
    ::testing::Values(
        Refusal { "UnknownCommandSet",
                  [](Facts& f) {
                      f.Record.CommandSet = 0;
                      f.Record.MediaType = -1;
                  },
                  U, "Unknown drive types cannot be classified as Purge or Clear.",
                  "Unknown device types cannot be classified as Purge or Clear." },
        Refusal {
            "OtherCommandSet",
            [](Facts& f) {
                // NIST refuses without giving a reason, while IEEE names the command sets it
                // accepts.
                f.Record.CommandSet = 5;
            },
            U, "",
            "Devices of a command set other than ATA, SCSI, NVMe, or MMC cannot be classified as Purge or Clear." },
        Refusal { "Sshd",
                  [](Facts& f) {
                      // Only NIST refuses this media type; IEEE goes on to judge the actions and
                      // gives Purge.
                      f.Record.MediaType = 2;
                  },
                  U, "The media type of this drive (SSHD) cannot be classified as Purge or Clear.", Purge },
        Refusal { "Raid",
                  [](Facts& f) {
                      // One default entry is enough: a list that is not empty marks the drive as
                      // part of a RAID.
                      f.Record.RaidDrives.resize(1);
                  },
                  U, "Drives in a RAID configuration cannot be classified as Purge or Clear.",
                  "Devices in a RAID configuration cannot be classified as Purge or Clear." },
        Refusal { "Zoned",
                  [](Facts& f) {
                      // Here it is IEEE that refuses, while NIST ignores the property and gives
                      // Purge. The next two rows split the same way.
                      f.Record.ZoneType = 1;
                  },
                  P, Purge, "Devices with an zoned configuration cannot be classified as Purge or Clear." },
        Refusal { "WriteProtected",
                  [](Facts& f) {
                      f.Record.WriteProtectionType = 1;
                  },
                  P, Purge, "Device is actively write protected, preventing data from being removed." },
        Refusal { "OtherNamespaceCommandSet",
                  [](Facts& f) {
                      // The command set in the record is still ATA, so this refusal rests on the
                      // NVMe facts and not on the record.
                      f.IsNvmeObject = true;
                      f.NvmeCommandSetIdentifier = 2;
                  },
                  P, Purge, "NVMe device contains namespaces configured in an unsupported manner." },
        Refusal { "DcoLocked",
                  [](Facts& f) {
                      // A locked DCO stops NIST even after a firmware erase as long as the option
                      // that allows it is not set; the test after this table sets it.
                      f.Record.DcoLockCurrently = true;
                  },
                  U, "DCO is locked.", Purge }),
    [](const ::testing::TestParamInfo<Refusal>& info) {
        return std::string(info.param.name);
    });

// Facts and actions equal those of the DcoLocked row above. Only the option differs, and it turns
// the NIST result from Unknown into Purge.
TEST(ErasureClassificationTest, DcoLockIsAcceptedAfterAFirmwareEraseWhenAllowed)
{
    Facts facts = AtaHdd();
    facts.Record.DcoLockCurrently = true;
    Options options;
    ASSERT_TRUE(options.SetBool(Names::NistAllowDcoLockWithFwerase, true));
    Common::DataStructs::WipeOperation wipe;
    std::vector<OperationException> findings;
    ErasureClassification classification(facts, wipe, options, findings);
    const std::vector<ActionDetails> actions { PreFirmwareDetails(100),
                                               FirmwareDetails(ProgressStates::EnhancedSecureErase), Verify(100) };
    EXPECT_EQ(classification.GetNistClassificationLevel(actions).first, P);
}

// One row pairs an erasure standard with a verified percentage and lists the finding codes
// expected, in order. An empty list means that nothing may be reported.
struct Finding {
    const char* name;
    std::int32_t standard;
    double verifyPercent;
    std::vector<std::int32_t> expected;
};

class ErasureClassificationFinding : public ::testing::TestWithParam<Finding> {};

// Findings depend on the chosen standard as well as on the percentage. Under 19, 10 percent is
// reported and 100 percent is not; under 20, 5 percent is reported and 10 percent is not; under 3,
// even 5 percent passes without a finding.
TEST_P(ErasureClassificationFinding, ReducedVerificationIsReportedUnderThePurgeStandard)
{
    const Finding& f = GetParam();
    Options options;
    ASSERT_TRUE(options.SetErasureStandard(Names::ErasureStandard, Common::ErasureStandard(f.standard)));
    Common::DataStructs::WipeOperation wipe;
    std::vector<OperationException> findings;
    ErasureClassification classification(AtaHdd(), wipe, options, findings);
    const std::vector<ActionDetails> actions { PreFirmwareDetails(10),
                                               FirmwareDetails(ProgressStates::EnhancedSecureErase),
                                               Verify(f.verifyPercent) };
    // The returned levels are not needed. Both queries run so that the vector holds whatever
    // either of them reports.
    classification.GetNistClassificationLevel(actions);
    classification.GetIeeeClassificationLevel(actions);
    std::vector<std::int32_t> codes;
    for (const auto& finding : findings) {
        codes.push_back(finding.Id);
        EXPECT_EQ(finding.Type, 1);
    }
    // Compares the whole sequence, so a finding reported twice, or one meant for the other
    // standard, fails the row.
    EXPECT_EQ(codes, f.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ErasureClassificationFinding,
                         ::testing::Values(Finding { "IeeeStandardTenPercent", 19, 10, { 599 } },
                                           Finding { "NistStandardTenPercent", 20, 10, {} },
                                           Finding { "NistStandardFivePercent", 20, 5, { 534 } },
                                           Finding { "OtherStandard", 3, 5, {} },
                                           Finding { "IeeeStandardFullVerify", 19, 100, {} }),
                         [](const ::testing::TestParamInfo<Finding>& info) {
                             return std::string(info.param.name);
                         });

// Uses a drive whose sector count is far from the shared constant, so sector counts from the
// builders have to be replaced before they are used.
TEST(ErasureClassificationTest, PercentOfALargeDriveUsesFloatingPoint)
{
    Facts facts = AtaHdd();
    facts.SectorCount = 3'900'000'000ULL;
    Options options;
    Common::DataStructs::WipeOperation wipe;
    std::vector<OperationException> findings;
    ErasureClassification classification(facts, wipe, options, findings);
    ActionDetails verify = Verify(0);
    verify.SectorsProcessed = 100'000'000;
    // 100,000,000 of 3,900,000,000 sectors is 2.564 percent. Integer division would give 2, which
    // the tolerance of 0.001 rules out.
    EXPECT_NEAR(classification.GetPercentProcessed(verify), 2.564, 0.001);

    ActionDetails pass = Pass(0);
    // The builder's 1,000,000 sectors would be only about 0.026 percent of this drive, not a full
    // pass.
    pass.SectorsProcessed = facts.SectorCount;
    const std::vector<ActionDetails> actions { pass, verify };
    // The index names the erase to be judged. For the pass at 0, the 2.564 percent verified after
    // it is enough when the last argument is true and too little when it is false. Index 1 is the
    // verification itself, with nothing after it, and is refused.
    EXPECT_TRUE(classification.WasErasureNistVerified(actions, 0, true));
    EXPECT_FALSE(classification.WasErasureNistVerified(actions, 0, false));
    EXPECT_FALSE(classification.WasErasureNistVerified(actions, 1, true));
}

TEST(ErasureClassificationTest, ComplementOutOfRangeIsRefused)
{
    Options options;
    Common::DataStructs::WipeOperation wipe;
    std::vector<OperationException> findings;
    ErasureClassification classification(UsbStick(), wipe, options, findings);
    // One pass only, so index 3 lies past the end and index 0 is valid but has no complement
    // anywhere in the list.
    const std::vector<ActionDetails> actions { Pass(0xAA) };
    // Claims that every pass is verified, so a refusal can come only from the index or the missing
    // complement.
    const auto always = [](const std::vector<ActionDetails>&, std::size_t, bool) {
        return true;
    };
    EXPECT_FALSE(classification.WasComplementOfPatternPerformedAndVerified(actions, 3, true, always));
    EXPECT_FALSE(classification.WasComplementOfPatternPerformedAndVerified(actions, 0, true, always));
}

// The transport stays USB throughout and only the command set changes: SCSI over USB is not
// generic, MMC over USB is. The second is the combination UsbStick builds.
TEST(ErasureClassificationTest, GenericUsbExcludesKnownCommandSets)
{
    Common::DataStructs::StorageDevice record;
    record.Transport = ToInt(Common::DataStructs::Transport::Usb);
    record.CommandSet = ToInt(Common::DataStructs::CommandSet::Scsi);
    EXPECT_FALSE(ErasureClassification::IsGenericUsbDevice(record));
    record.CommandSet = ToInt(Common::DataStructs::CommandSet::Mmc);
    EXPECT_TRUE(ErasureClassification::IsGenericUsbDevice(record));
}

} // namespace
