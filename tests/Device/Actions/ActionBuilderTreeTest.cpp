/*
 * Compares whole action trees as text: a drive kind, a standard and a set of options go into
 * ActionBuilder, and ActionDescriber turns the resulting tree into a string that must match
 * exactly. One table covers the passes of a standard alone, a second the full erasure with its
 * checks, self-tests and final steps. Single tests follow for what the text cannot show, such as
 * which object an action points to or when a sample is drawn. The trees are built and described,
 * not executed, so the drives are mere records of command set, transport and PSID.
 */
#include "Device/Actions/ActionBuilder.h"
#include "Device/Actions/ActionDescriber.h"
#include "Device/Actions/CompositeAction.h"
#include "Device/Actions/EnsureRemappedErasure.h"
#include "Device/Actions/FallbackAction.h"
#include "Device/Actions/PostFirmware.h"
#include "Device/Standards/ErasureStandard.h"

#include "common/Options.h"
#include "common/Options/OptionNames.h"

#include "datastructs/StorageDevice.h"

#include "support/MemoryDevice.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace Names = Common::OptionNames;
using Common::ErasureStandard;
using Common::ErasureStepPtr;
using Common::DataStructs::CommandSet;
using Common::DataStructs::SelfTestType;
using Common::DataStructs::Transport;

// Large enough that a sample's share reads back as its percentage; the medium itself
// stays small, since no tree is executed here.
constexpr std::uint64_t ReportedSectors = 1'000'000;

// A drive of one kind: its record's command set and transport, and a PSID when asked.
class KindDevice : public MemoryDevice {
public:
    // The in-memory medium has 8 sectors while GetSectorCount reports 1,000,000, so maps made for
    // this drive reach far past its end. A tree built for it must not be executed.
    KindDevice(CommandSet commandSet, Transport transport, const std::string& psid)
        : MemoryDevice(8)
    {
        GetStorageDevice().CommandSet = static_cast<std::int32_t>(commandSet);
        GetStorageDevice().Transport = static_cast<std::int32_t>(transport);
        GetStorageDevice().PSID = psid;
    }
    std::uint64_t GetSectorCount() const override { return ReportedSectors; }
    Common::DataStructs::CommandSet GetCommandSet() const override
    {
        return static_cast<Common::DataStructs::CommandSet>(GetStorageDevice().CommandSet);
    }
};

// The two NVMe kinds differ in transport alone, yet get different purges: the one behind USB is
// overwritten twice and has no firmware branch. The two ATA kinds differ only in the PSID, which
// puts a PsidRevert at the front of the tree.
enum class TreeDrive { Ata, AtaWithPsid, Scsi, NvmePcie, NvmeUsb, Mmc };

std::shared_ptr<KindDevice> MakeDrive(TreeDrive drive)
{
    switch (drive) {
    case TreeDrive::Ata:
        return std::make_shared<KindDevice>(CommandSet::Ata, Transport::Ata, "");
    case TreeDrive::AtaWithPsid:
        return std::make_shared<KindDevice>(CommandSet::Ata, Transport::Ata, "PSID0123456789");
    case TreeDrive::Scsi:
        return std::make_shared<KindDevice>(CommandSet::Scsi, Transport::Scsi, "");
    case TreeDrive::NvmePcie:
        return std::make_shared<KindDevice>(CommandSet::Nvme, Transport::Nvme, "");
    case TreeDrive::NvmeUsb:
        return std::make_shared<KindDevice>(CommandSet::Nvme, Transport::Usb, "");
    case TreeDrive::Mmc:
        return std::make_shared<KindDevice>(CommandSet::Mmc, Transport::Mmc, "");
    }
    return nullptr;
}

// Carries the given steps unchanged, so a table row fixes its passes exactly instead of relying on
// the catalogue.
ErasureStandard Custom(std::vector<ErasureStepPtr> steps)
{
    return ErasureStandard(ErasureStandard::CustomId, "Test", "test", std::move(steps));
}

// The pipeline rows use 6 (a zero pass whose ends are verified), 19 (the IEEE purge) and 20 (the
// NIST purge).
ErasureStandard Catalogue(std::int32_t id)
{
    return Common::ErasureStandards().at(id);
}

// The value goes in as a boost::any holding the enum itself, and an any gives its content back
// only as the exact type stored; an integer of the same value would not do.
void StoreSelfTest(Options& options, const char* name, SelfTestType type)
{
    ASSERT_TRUE(options.StoreValue(name, Options::Value(boost::any(type), false)));
}

// The random-byte passes of a standard draw their byte when the standard is made: the
// expected text names that byte {RB}.
std::string WithRandomBytes(std::string text, const ErasureStandard& standard)
{
    // Pass the very standard that was given to the builder, since making it again would draw
    // another byte. The first random-byte step replaces every {RB} in the text, so a standard with
    // two such steps could not be expressed. With a byte of 0x0C, "Overwrite(all,{RB})" becomes
    // "Overwrite(all,0C)".
    for (const auto& step : standard.GetSteps()) {
        const auto value = std::dynamic_pointer_cast<const Common::ErasureValueStep>(step);
        if (!value || !value->isRandomByte || value->pattern.empty()) {
            continue;
        }
        // Two digits and the terminator fit exactly; the leading zero matters because patterns are
        // described with two digits per byte.
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", value->pattern.front());
        // Searching from the start again is fine, as the inserted hex digits can never form a new
        // {RB}.
        for (auto at = text.find("{RB}"); at != std::string::npos; at = text.find("{RB}")) {
            text.replace(at, 4, hex);
        }
    }
    return text;
}

// One entry, for ATA drives only: two permitted erase methods and a zero pass to fall back on. For
// any other command set the step has no entry.
Common::FirmwareStepMethods AtaEraseWithZeroFallback()
{
    return { { static_cast<std::int32_t>(CommandSet::Ata),
               { { FirmwareEraseType::SecureErase, FirmwareEraseType::Enhanced },
                 Common::MakeValueStep(0x00, 1, false) } } };
}

// Only the standard's passes, as AddErasurePattern makes them.
struct PassCase {
    const char* name;
    TreeDrive drive;
    // A function and not a finished standard, so the steps, and any random byte among them, are
    // made when the test runs.
    std::function<ErasureStandard()> standard;
    std::function<void(Options&)> setup;
    // Square brackets enclose a sequence and "a | b" the two branches of a fall-back. "all",
    // "ends" and "s1:10%" name the sectors; equal numbers after s, rnd or bsi mean one shared
    // sample or pattern, different numbers separate ones. "learn" is a check with no known pattern
    // to compare against.
    const char* expected;
};

const auto NoOptions = [](Options&) {};

const PassCase PassCases[] = {
    { "value passes verify their ends, the last by its step", TreeDrive::Ata,
      [] {
          // A value pass that no verify step follows gets a check of its ends. The explicit step
          // after the last pass takes the place of that check, so no pass is verified twice.
          return Custom({ Common::MakeValueStep(0x55, 1, false), Common::MakeValueStep(0xAA, 1, false),
                          Common::MakeRandomByteStep({}), Common::MakeBoundaryVerifyStep() });
      },
      NoOptions,
      "[Overwrite(all,55), Verify(ends,55), Overwrite(all,AA), Verify(ends,AA), Overwrite(all,{RB}), "
      "Verify(ends,{RB})]" },
    { "a wide value is one repeated sequence", TreeDrive::Ata,
      [] {
          // The second argument is the width in bytes; at 2, the leading 00 is kept and the
          // pattern is 00FF.
          return Custom({ Common::MakeValueStep(0x00FF, 2, false) });
      },
      NoOptions, "[Overwrite(all,00FF), Verify(ends,00FF)]" },
    { "random pass with a full verification", TreeDrive::Ata,
      [] {
          return Custom({ Common::MakeRandomStep(), Common::MakeVerifyStep(100) });
      },
      NoOptions, "[Overwrite(all,rnd1), Verify(all,rnd1)]" },
    { "random pass alone verifies its ends", TreeDrive::Ata,
      [] {
          return Custom({ Common::MakeRandomStep() });
      },
      NoOptions, "[Overwrite(all,rnd1), Verify(ends,rnd1)]" },
    { "two random passes share one pattern", TreeDrive::Ata,
      [] {
          // The verify step belongs to the pass just before it, so the first pass keeps the
          // default check of its ends and only the second gets the 20% sample.
          return Custom({ Common::MakeRandomStep(), Common::MakeRandomStep(), Common::MakeVerifyStep(20) });
      },
      NoOptions, "[Overwrite(all,rnd1), Verify(ends,rnd1), Overwrite(all,rnd1), Verify(s1:20%,rnd1)]" },
    { "BSI with a full verification", TreeDrive::Ata,
      [] {
          return Custom({ Common::MakeBsiRandomStep(), Common::MakeVerifyStep(100) });
      },
      NoOptions, "[Overwrite(all,bsi1), Verify(all,bsi1)]" },
    { "BSI alone is not verified", TreeDrive::Ata,
      [] {
          // BSI random data is the exception to the default check: without a verify step it is not
          // verified at all. The next two rows show the other half of the rule, where any verify
          // step, however small, is widened to the whole drive.
          return Custom({ Common::MakeBsiRandomStep() });
      },
      NoOptions, "[Overwrite(all,bsi1)]" },
    { "BSI with a boundary verification reads every sector", TreeDrive::Ata,
      [] {
          return Custom({ Common::MakeBsiRandomStep(), Common::MakeBoundaryVerifyStep() });
      },
      NoOptions, "[Overwrite(all,bsi1), Verify(all,bsi1)]" },
    { "BSI with a sampled verification reads every sector", TreeDrive::Ata,
      [] {
          return Custom({ Common::MakeBsiRandomStep(), Common::MakeVerifyStep(10) });
      },
      NoOptions, "[Overwrite(all,bsi1), Verify(all,bsi1)]" },
    { "a first verification learns the pattern", TreeDrive::Ata,
      [] {
          return Custom({ Common::MakeBoundaryVerifyStep() });
      },
      NoOptions, "[Verify(ends,learn)]" },
    { "verification after a NIST purge learns the pattern", TreeDrive::Ata,
      [] {
          // After the purge the drive holds either what the firmware left or the zeros of the
          // fall-back. Which one is unknown while the tree is built, so the later check cannot be
          // given a pattern.
          return Custom({ Common::MakeNistStep(10), Common::MakeBoundaryVerifyStep() });
      },
      NoOptions,
      "[Fallback([PreFirmware(s1:10%,rnd1), Firmware(), PostFirmware(s1:10%,rnd1)] | "
      "[Overwrite(all,00), Verify(s1:10%,00)]), Verify(ends,learn)]" },
    { "verification after a firmware step learns the pattern", TreeDrive::Ata,
      [] {
          // Percentages of 0 before and after mean that the firmware checks use the drive's ends.
          // With no method switched on, Firmware() is empty but the fall-back is still built
          // around it.
          return Custom(
              { Common::MakeFirmwareStep(AtaEraseWithZeroFallback(), 0, 0, false), Common::MakeVerifyStep(100) });
      },
      NoOptions,
      "[Fallback([PreFirmware(ends,rnd1), Firmware(), PostFirmware(ends,rnd1)] | "
      "[Overwrite(all,00), Verify(ends,00)]), Verify(all,learn)]" },
    { "verification after a reset MBR learns the pattern", TreeDrive::Ata,
      [] {
          // Only the first sector has a known content after this step, so the check of the ends
          // has to learn its pattern too.
          return Custom({ Common::MakeResetMbrStep(), Common::MakeBoundaryVerifyStep() });
      },
      NoOptions, "[ZeroFirstSector, Verify(ends,learn)]" },
    { "verification percent overrides samples only", TreeDrive::Ata,
      [] {
          // An option of 30 replaces the sampled 20 and the NIST step's 10, while the full and the
          // boundary checks stay as they are. The purge draws a sample of its own (s2) and a check
          // pattern apart from the random pass's (rnd2).
          return Custom({ Common::MakeRandomStep(), Common::MakeVerifyStep(100), Common::MakeValueStep(0, 1, false),
                          Common::MakeBoundaryVerifyStep(), Common::MakeValueStep(0xFF, 1, false),
                          Common::MakeVerifyStep(20), Common::MakeNistStep(10) });
      },
      [](Options& o) {
          o.SetInt(Names::ErasureVerificationPercent, 30);
      },
      "[Overwrite(all,rnd1), Verify(all,rnd1), Overwrite(all,00), Verify(ends,00), Overwrite(all,FF), "
      "Verify(s1:30%,FF), Fallback([PreFirmware(s2:30%,rnd2), Firmware(), PostFirmware(s2:30%,rnd2)] | "
      "[Overwrite(all,00), Verify(s2:30%,00)])]" },
    { "verification percent 0 samples 1 percent", TreeDrive::Ata,
      [] {
          return Custom({ Common::MakeValueStep(0x11, 1, false), Common::MakeVerifyStep(20) });
      },
      [](Options& o) {
          o.SetInt(Names::ErasureVerificationPercent, 0);
      },
      "[Overwrite(all,11), Verify(s1:1%,11)]" },
    { "IEEE purge restores depopulated elements first", TreeDrive::Ata,
      [] {
          // DepopulationRestore stands outside the fall-back, so it comes first whichever branch
          // is taken.
          return Custom({ Common::MakeIeeeStep(10) });
      },
      [](Options& o) {
          o.SetBool(Names::UseSecureErase, true);
      },
      "[DepopulationRestore, Fallback([PreFirmware(s1:10%,rnd1), Firmware(secure-erase), PostFirmware(s1:10%,rnd1)] | "
      "[Overwrite(all,00), Verify(s1:10%,00)])]" },
    { "IEEE purge over USB overwrites twice", TreeDrive::NvmeUsb,
      [] {
          // Both overwrites are verified on the same sample, s1, so the zeros and then the ones
          // are looked for in the same sectors.
          return Custom({ Common::MakeIeeeStep(10) });
      },
      NoOptions,
      "[DepopulationRestore, [Overwrite(all,00), Verify(s1:10%,00)], [Overwrite(all,FF), Verify(s1:10%,FF)]]" },
    { "every MMC pass is trimmed", TreeDrive::Mmc,
      [] {
          // The trim is grouped with its overwrite and comes before the verification, and it does
          // not change which pattern that verification expects.
          return Custom(
              { Common::MakeValueStep(0x00, 1, false), Common::MakeRandomStep(), Common::MakeVerifyStep(100) });
      },
      NoOptions, "[[Overwrite(all,00), Trim], Verify(ends,00), [Overwrite(all,rnd1), Trim], Verify(all,rnd1)]" },
    { "firmware step allows only its listed and switched methods", TreeDrive::Ata,
      [] {
          // A method must be both listed by the step and switched on. The normal secure erase is
          // listed but off, the block sanitize is on but not listed, which leaves the enhanced
          // erase alone.
          return Custom({ Common::MakeFirmwareStep(AtaEraseWithZeroFallback(), 0, 0, true) });
      },
      [](Options& o) {
          o.SetBool(Names::UseSecureErase, false);
          o.SetBool(Names::UseEnhancedSecureErase, true);
          o.SetBool(Names::UseSanitizeDeviceBlockErase, true);
      },
      "[Fallback([PreFirmware(ends,rnd1), Firmware(enhanced-secure-erase), PostFirmware(ends,rnd1)] | "
      "[Overwrite(all,00), Verify(ends,00)])]" },
    { "firmware step samples before and after separately", TreeDrive::Ata,
      [] {
          // With a percentage on each side, two samples are drawn, s1 before and s2 after, though
          // both use one check pattern. The null fall-back step leaves a plain nested sequence
          // with no Fallback around it.
          return Custom({ Common::MakeFirmwareStep(
              { { static_cast<std::int32_t>(CommandSet::Ata), { { FirmwareEraseType::SanitizeBlock }, nullptr } } }, 5,
              5, false) });
      },
      [](Options& o) {
          o.SetBool(Names::UseSanitizeDeviceBlockErase, true);
          o.SetBool(Names::AttemptCryptoFirst, true);
      },
      "[[PreFirmware(s1:5%,rnd1), Firmware(sanitize-device-block-erase,crypto-first), PostFirmware(s2:5%,rnd1)]]" },
    { "firmware step without an entry for the drive adds nothing", TreeDrive::NvmePcie,
      [] {
          // The entry is keyed to ATA, so for this NVMe drive nothing is added, not even the zero
          // pass meant as the fall-back.
          return Custom({ Common::MakeFirmwareStep(AtaEraseWithZeroFallback(), 0, 0, false) });
      },
      NoOptions, "[]" },
    { "firmware step entry for all command sets", TreeDrive::Scsi,
      [] {
          return Custom({ Common::MakeFirmwareStep(
              { { Common::FirmwareStepKeyAll, { { FirmwareEraseType::ScsiFormatUnit }, nullptr } } }, 0, 0, false) });
      },
      [](Options& o) {
          o.SetBool(Names::UseScsiFormatUnit, true);
      },
      "[[PreFirmware(ends,rnd1), Firmware(scsi-format-unit), PostFirmware(ends,rnd1)]]" },
    { "zero pass that allows firmware tries it first", TreeDrive::Ata,
      [] {
          // The last argument lets the pass be done by firmware. The fall-back holds the overwrite
          // alone, because the check for zeros after it serves both branches.
          return Custom({ Common::MakeValueStep(0x00, 1, true) });
      },
      [](Options& o) {
          o.SetBool(Names::UseSanitizeDeviceBlockErase, true);
      },
      "[Fallback([PreFirmware(ends,rnd1), Firmware(sanitize-device-block-erase), PostFirmware(ends,rnd1)] | "
      "Overwrite(all,00)), Verify(ends,00)]" },
    { "zero pass that allows firmware without any switch overwrites", TreeDrive::Ata,
      [] {
          // Unlike a firmware or purge step, which keeps an empty Firmware(), a zero pass with no
          // method switched on loses the fall-back altogether.
          return Custom({ Common::MakeValueStep(0x00, 1, true) });
      },
      NoOptions, "[Overwrite(all,00), Verify(ends,00)]" },
    { "non-zero pass never tries firmware", TreeDrive::Ata,
      [] {
          // The permission for firmware has no effect unless the pass writes zeros, even with a
          // method switched on.
          return Custom({ Common::MakeValueStep(0x55, 1, true) });
      },
      [](Options& o) {
          o.SetBool(Names::UseSanitizeDeviceBlockErase, true);
      },
      "[Overwrite(all,55), Verify(ends,55)]" },
    { "solid random leaves firmware checks random", TreeDrive::Ata,
      [] {
          return Custom({ Common::MakeNistStep(10) });
      },
      [](Options& o) {
          o.SetBool(Names::SolidRandom, true);
      },
      "[Fallback([PreFirmware(s1:10%,rnd1), Firmware(), PostFirmware(s1:10%,rnd1)] | "
      "[Overwrite(all,00), Verify(s1:10%,00)])]" },
    { "write and cooling options leave the shape alone", TreeDrive::Ata,
      [] {
          // These options affect how an action does its work, so they must leave no trace in the
          // description.
          return Custom({ Common::MakeRandomStep() });
      },
      [](Options& o) {
          o.SetString(Names::DeviceCooling, "All");
          o.SetBool(Names::UseWriteSame, true);
          o.SetInt(Names::MaxDeviceErrors, 3);
      },
      "[Overwrite(all,rnd1), Verify(ends,rnd1)]" },
};

// GoogleTest finds this by argument lookup and prints the row's name when a case fails, instead of
// the raw bytes of the struct. It has to stay in the namespace of PassCase.
void PrintTo(const PassCase& c, std::ostream* os)
{
    *os << c.name;
}

class PassesTest : public ::testing::TestWithParam<PassCase> {};

TEST_P(PassesTest, Tree)
{
    const PassCase& c = GetParam();
    Options options;
    c.setup(options);
    // Made once and used twice: the builder and the expected text have to see the same random
    // byte.
    const ErasureStandard standard = c.standard();
    ActionBuilder builder(MakeDrive(c.drive), &options);
    builder.AddErasurePattern(standard);
    ActionDescriber describer;
    EXPECT_EQ(describer.Describe(*builder.TakeSequence()), WithRandomBytes(c.expected, standard));
}

// Every row becomes a test of its own, so a new row needs no further code.
INSTANTIATE_TEST_SUITE_P(ActionBuilder, PassesTest, ::testing::ValuesIn(PassCases));

// The whole erasure, as ActionBuilder::Build makes it.
struct PipelineCase {
    const char* name;
    TreeDrive drive;
    std::int32_t standard; // 0: none chosen
    std::function<void(Options&)> setup;
    const char* expected;
};

// An absent SmartGather option means gathering both before and after. Rows about something else
// switch it off, or both steps would turn up in their expected text.
const auto NoSmart = [](Options& o) {
    o.SetString(Names::SmartGather, "none");
};

template <class F>
std::function<void(Options&)> NoSmartAnd(F more)
{
    // The lambda holds a copy of more because it is called long after this function has returned.
    // It runs after the SmartGather default, so a row could still override that.
    return [more](Options& o) {
        o.SetString(Names::SmartGather, "none");
        more(o);
    };
}

const PipelineCase PipelineCases[] = {
    { "nothing chosen is the preflight check", TreeDrive::Ata, 0, NoSmart, "[Preflight]" },
    { "NIST purge alone", TreeDrive::NvmePcie, 20, NoSmart,
      "[Preflight, Fallback([PreFirmware(s1:10%,rnd1), Firmware(), PostFirmware(s1:10%,rnd1)] | "
      "[Overwrite(all,00), Verify(s1:10%,00)])]" },
    { "NIST on NVMe behind USB overwrites twice", TreeDrive::NvmeUsb, 20, NoSmart,
      "[Preflight, [Overwrite(all,00), Verify(s1:10%,00)], [Overwrite(all,FF), Verify(s1:10%,FF)]]" },
    { "NIST on MMC overwrites twice with trims", TreeDrive::Mmc, 20, NoSmart,
      "[Preflight, [[Overwrite(all,00), Verify(s1:10%,00)], Trim], [[Overwrite(all,FF), Verify(s1:10%,FF)], Trim]]" },
    { "NIST on NVMe never formats", TreeDrive::NvmePcie, 20, NoSmartAnd([](Options& o) {
          // Standard 20 takes away both formats and the TCG overwrite although they are switched
          // on. The two methods left are tried in the builder's order, TCG crypto erase first, not
          // in the order of the switches here.
          o.SetBool(Names::UseNvmeFormatUserDataErase, true);
          o.SetBool(Names::UseNvmeFormatCryptoErase, true);
          o.SetBool(Names::UseSanitizeDeviceBlockErase, true);
          o.SetBool(Names::UseTcgOverwrite, true);
          o.SetBool(Names::UseTcgCryptoErase, true);
      }),
      "[Preflight, Fallback([PreFirmware(s1:10%,rnd1), Firmware(tcg-crypto-erase,sanitize-device-block-erase), "
      "PostFirmware(s1:10%,rnd1)] | [Overwrite(all,00), Verify(s1:10%,00)])]" },
    { "NIST on ATA never uses the normal secure erase", TreeDrive::Ata, 20, NoSmartAnd([](Options& o) {
          // With both switched on, only the enhanced erase survives the narrowing for standard 20;
          // compare the IEEE row below, which keeps the normal one.
          o.SetBool(Names::UseSecureErase, true);
          o.SetBool(Names::UseEnhancedSecureErase, true);
      }),
      "[Preflight, Fallback([PreFirmware(s1:10%,rnd1), Firmware(enhanced-secure-erase), PostFirmware(s1:10%,rnd1)] | "
      "[Overwrite(all,00), Verify(s1:10%,00)])]" },
    { "NIST percent follows the verification percent", TreeDrive::NvmeUsb, 20, NoSmartAnd([](Options& o) {
          // 250 is limited to 100, and a sample of 100 percent is the full map, so the text says
          // "all" and carries no sample number.
          o.SetInt(Names::ErasureVerificationPercent, 250);
      }),
      "[Preflight, [Overwrite(all,00), Verify(all,00)], [Overwrite(all,FF), Verify(all,FF)]]" },
    { "IEEE keeps the secure erase and adds the restore", TreeDrive::Ata, 19, NoSmartAnd([](Options& o) {
          o.SetBool(Names::UseSecureErase, true);
      }),
      "[Preflight, DepopulationRestore, Fallback([PreFirmware(all,rnd1), Firmware(secure-erase), "
      "PostFirmware(all,rnd1)] | "
      "[Overwrite(all,00), Verify(all,00)])]" },
    { "the whole pipeline in order", TreeDrive::AtaWithPsid, 6,
      [](Options& o) {
          // Every optional stage is switched on to fix the order: PSID revert before the
          // preflight, the first self-test and SMART reading before any erase, the second pair
          // after the final pass, and the remapped check last. The captive option applies to both
          // self-tests. UseTcgCryptoErase feeds the two key resets but does not turn the zero pass
          // into a firmware erase, as that pass does not permit one.
          StoreSelfTest(o, Names::PerformSmartTest, SelfTestType::Short);
          StoreSelfTest(o, Names::PostPerformSmartTest, SelfTestType::Extended);
          o.SetBool(Names::EnableSmartTestCaptiveMode, true);
          o.SetBool(Names::PreErasureEncryptionKeyReset, true);
          o.SetBool(Names::PostErasureEncryptionKeyReset, true);
          o.SetBool(Names::UseTcgCryptoErase, true);
          o.SetBool(Names::UseTrim, true);
          o.SetString(Names::PostOverwritePass, "Zeros");
          o.SetBool(Names::EnsureRemappedErasure, true);
      },
      "[PsidRevert, Preflight, SelfTest(short,captive), SmartGather(pre), EncryptionKeyReset(tcg-crypto-erase), "
      "Overwrite(all,00), Verify(ends,00), EncryptionKeyReset(tcg-crypto-erase), Trim, PostOverwritePass(00), "
      "SelfTest(extended,captive), SmartGather(post), EnsureRemappedErasure]" },
    { "SMART gathering absent means both", TreeDrive::Ata, 0, NoOptions,
      "[Preflight, SmartGather(pre), SmartGather(post)]" },
    { "SMART gathering pre in any case", TreeDrive::Ata, 0,
      [](Options& o) {
          o.SetString(Names::SmartGather, "PRE");
      },
      "[Preflight, SmartGather(pre)]" },
    { "SMART gathering post", TreeDrive::Ata, 0,
      [](Options& o) {
          o.SetString(Names::SmartGather, "Post");
      },
      "[Preflight, SmartGather(post)]" },
    { "SMART gathering of another value means both", TreeDrive::Ata, 0,
      [](Options& o) {
          // A word that is not recognised counts like an absent option, so a typing error gathers
          // too much and not too little.
          o.SetString(Names::SmartGather, "always");
      },
      "[Preflight, SmartGather(pre), SmartGather(post)]" },
    { "conveyance self-test, not captive", TreeDrive::Ata, 0, NoSmartAnd([](Options& o) {
          StoreSelfTest(o, Names::PerformSmartTest, SelfTestType::Conveyance);
      }),
      "[Preflight, SelfTest(conveyance)]" },
    { "offline self-test adds none", TreeDrive::Ata, 0, NoSmartAnd([](Options& o) {
          // Only the short, extended and conveyance types become an action; this row and the next
          // two cover the remaining ones, before and after the erasure.
          StoreSelfTest(o, Names::PerformSmartTest, SelfTestType::Offline);
      }),
      "[Preflight]" },
    { "selective self-test after adds none", TreeDrive::Ata, 0, NoSmartAnd([](Options& o) {
          StoreSelfTest(o, Names::PostPerformSmartTest, SelfTestType::Selective);
      }),
      "[Preflight]" },
    { "abort and undefined self-tests add none", TreeDrive::Ata, 0, NoSmartAnd([](Options& o) {
          StoreSelfTest(o, Names::PerformSmartTest, SelfTestType::Abort);
          StoreSelfTest(o, Names::PostPerformSmartTest, SelfTestType::Undefined);
      }),
      "[Preflight]" },
    { "trim is not added again on MMC", TreeDrive::Mmc, 0, NoSmartAnd([](Options& o) {
          // MMC overwrites bring their own trims, so the option adds none, even here where there
          // is no pass at all.
          o.SetBool(Names::UseTrim, true);
      }),
      "[Preflight]" },
    { "remapped check is not added on NVMe", TreeDrive::NvmePcie, 0, NoSmartAnd([](Options& o) {
          o.SetBool(Names::EnsureRemappedErasure, true);
      }),
      "[Preflight]" },
    { "remapped check on SCSI", TreeDrive::Scsi, 0, NoSmartAnd([](Options& o) {
          o.SetBool(Names::EnsureRemappedErasure, true);
      }),
      "[Preflight, EnsureRemappedErasure]" },
    { "final pass of ones", TreeDrive::Ata, 0, NoSmartAnd([](Options& o) {
          o.SetString(Names::PostOverwritePass, "ONES");
      }),
      "[Preflight, PostOverwritePass(FF)]" },
    { "final pass of random data", TreeDrive::Ata, 0, NoSmartAnd([](Options& o) {
          o.SetString(Names::PostOverwritePass, "random");
      }),
      "[Preflight, PostOverwritePass(rnd1)]" },
    { "final pass of two hex bytes", TreeDrive::Ata, 0, NoSmartAnd([](Options& o) {
          // The prefix is dropped and the leading zero byte is kept, so the pass writes the two
          // bytes 00 and FF, not FF alone.
          o.SetString(Names::PostOverwritePass, "0x00FF");
      }),
      "[Preflight, PostOverwritePass(00FF)]" },
    { "final pass of an odd number of hex digits", TreeDrive::Ata, 0, NoSmartAnd([](Options& o) {
          // An odd count is padded in front: "abc" is read as 0A BC, not as AB 0C.
          o.SetString(Names::PostOverwritePass, "abc");
      }),
      "[Preflight, PostOverwritePass(0ABC)]" },
    { "final pass of one hex byte", TreeDrive::Ata, 0, NoSmartAnd([](Options& o) {
          o.SetString(Names::PostOverwritePass, "5a");
      }),
      "[Preflight, PostOverwritePass(5A)]" },
    { "final pass named user adds none", TreeDrive::Ata, 0, NoSmartAnd([](Options& o) {
          o.SetString(Names::PostOverwritePass, "user");
      }),
      "[Preflight]" },
    { "final pass named unknown adds none", TreeDrive::Ata, 0, NoSmartAnd([](Options& o) {
          o.SetString(Names::PostOverwritePass, "Unknown");
      }),
      "[Preflight]" },
    { "final pass of another text adds none", TreeDrive::Ata, 0, NoSmartAnd([](Options& o) {
          // These letters are neither a known word nor hex digits, so the pass is left out and the
          // build still succeeds.
          o.SetString(Names::PostOverwritePass, "xyz");
      }),
      "[Preflight]" },
};

void PrintTo(const PipelineCase& c, std::ostream* os)
{
    *os << c.name;
}

class PipelineTest : public ::testing::TestWithParam<PipelineCase> {};

TEST_P(PipelineTest, Tree)
{
    const PipelineCase& c = GetParam();
    Options options;
    // The standard goes in before setup runs, and 0 leaves the option absent instead of storing an
    // empty standard.
    if (c.standard != 0) {
        ASSERT_TRUE(options.SetErasureStandard(Names::ErasureStandard, Catalogue(c.standard)));
    }
    c.setup(options);
    ActionDescriber describer;
    // The expected text is compared as it stands, with no {RB} replaced; a catalogue standard with
    // a random-byte pass would need WithRandomBytes here as well.
    EXPECT_EQ(describer.Describe(*ActionBuilder::Build(MakeDrive(c.drive), options)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(ActionBuilder, PipelineTest, ::testing::ValuesIn(PipelineCases));

// The description cannot tell which tree the check refers to, so this compares addresses.
// GetSequence must be the root itself, neither a copy nor a part of it, or the check would walk
// other actions than those executed; the root therefore has to stay alive as long as the check is
// used.
TEST(ActionBuilderTreeTest, RemappedCheckWalksTheWholeTree)
{
    Options options;
    options.SetBool(Names::EnsureRemappedErasure, true);
    const auto root = ActionBuilder::Build(MakeDrive(TreeDrive::Ata), options);
    const auto* remapped = dynamic_cast<const EnsureRemappedErasure*>(root->GetChildren().back().get());
    ASSERT_NE(remapped, nullptr);
    EXPECT_EQ(remapped->GetSequence(), root.get());
}

// This tree has no preflight. A type that yields no self-test, such as offline, leaves an empty
// sequence instead of a null result, and the SMART steps enclose the test as the option asks.
TEST(ActionBuilderTreeTest, SelfTestTree)
{
    struct Case {
        const char* smartGather; // null: absent
        SelfTestType type;
        bool captive;
        const char* expected;
    } cases[] = {
        { "none", SelfTestType::Offline, false, "[]" },
        { nullptr, SelfTestType::Short, false, "[SmartGather(pre), SelfTest(short), SmartGather(post)]" },
        { "pre", SelfTestType::Extended, true, "[SmartGather(pre), SelfTest(extended,captive)]" },
        { "none", SelfTestType::Conveyance, false, "[SelfTest(conveyance)]" },
    };
    for (const auto& c : cases) {
        Options options;
        if (c.smartGather) {
            options.SetString(Names::SmartGather, c.smartGather);
        }
        options.SetBool(Names::EnableSmartTestCaptiveMode, c.captive);
        ActionDescriber describer;
        EXPECT_EQ(describer.Describe(*ActionBuilder::BuildSelfTest(MakeDrive(TreeDrive::Ata), options, c.type)),
                  c.expected)
            << c.expected;
    }
}

// Here the verification sits inside both branches. After the firmware the content is unknown and
// the check learns it, while the fall-back looks for the zeros it wrote. The check after the erase
// and both verifications share sample s1, and PreFirmware marks only the ends.
TEST(ActionBuilderTreeTest, OverwriteActionsTryFirmwareAndVerifyWhatTheDriveHolds)
{
    Options options;
    options.SetBool(Names::UseSanitizeDeviceOverwrite, true);
    ActionBuilder builder(MakeDrive(TreeDrive::Ata), &options);
    const auto sample = builder.MakeSampledMap(10);
    const auto tree = builder.CreateOverwriteActions(builder.MakeFullMap(), sample, builder.GetZeroPattern(), true);
    ActionDescriber describer;
    EXPECT_EQ(describer.Describe(*tree),
              "Fallback([PreFirmware(ends,rnd1), Firmware(sanitize-device-overwrite), PostFirmware(s1:10%,rnd1), "
              "Verify(s1:10%,learn)] | [Overwrite(all,00), Verify(s1:10%,00)])");
}

// A sampled verification that follows a firmware erase draws its sample once the erase is
// done (the check after the erase draws it), not when the tree is built; a full or a
// boundary verification, or one after an overwrite alone, keeps its map.
TEST(ActionBuilderTreeTest, ASampleAfterAFirmwareEraseIsDrawnAfterIt)
{
    struct Case {
        const char* name;
        std::vector<ErasureStepPtr> steps;
        // Whether the map of the last verification is among those a PostFirmware action redraws.
        bool drawnAfter;
    };
    const Case cases[] = {
        { "a firmware step, then a tenth",
          { Common::MakeFirmwareStep(AtaEraseWithZeroFallback(), 0, 0, false), Common::MakeVerifyStep(10) },
          true },
        { "a zero pass that may be a firmware erase, then a tenth",
          { Common::MakeValueStep(0x00, 1, true), Common::MakeVerifyStep(10) },
          true },
        { "a firmware step, then all",
          { Common::MakeFirmwareStep(AtaEraseWithZeroFallback(), 0, 0, false), Common::MakeVerifyStep(100) },
          false },
        { "a firmware step, then the boundaries",
          { Common::MakeFirmwareStep(AtaEraseWithZeroFallback(), 0, 0, false), Common::MakeBoundaryVerifyStep() },
          false },
        { "a firmware step, an overwrite, then a tenth",
          { Common::MakeFirmwareStep(AtaEraseWithZeroFallback(), 0, 0, false), Common::MakeValueStep(0x11, 1, false),
            Common::MakeVerifyStep(10) },
          false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options options;
        // Both methods that the firmware step lists for ATA are switched on, so they are allowed
        // in the tree. The zero pass row depends on this too: without a switch it would become a
        // plain overwrite with no PostFirmware to draw the sample.
        options.SetBool(Names::UseSecureErase, true);
        options.SetBool(Names::UseEnhancedSecureErase, true);
        ActionBuilder builder(MakeDrive(TreeDrive::Ata), &options);
        builder.AddErasurePattern(Custom(c.steps));
        const auto tree = builder.TakeSequence();
        // The leaves in order, the fall-backs' included.
        std::vector<const IAction*> leaves;
        // Held in a std::function so that the lambda can call itself. The primary branch is walked
        // before the fall-back, which keeps the leaves in the order of the description.
        std::function<void(const IAction&)> walk = [&](const IAction& action) {
            if (const auto* group = dynamic_cast<const CompositeAction*>(&action)) {
                for (const auto& child : group->GetChildren()) {
                    walk(*child);
                }
            } else if (const auto* fallback = dynamic_cast<const FallbackAction*>(&action)) {
                walk(fallback->GetPrimary());
                walk(fallback->GetFallback());
            } else {
                leaves.push_back(&action);
            }
        };
        walk(*tree);
        std::vector<std::shared_ptr<SectorMap>> drawnAfter;
        for (const IAction* leaf : leaves) {
            if (const auto* post = dynamic_cast<const PostFirmware*>(leaf)) {
                drawnAfter.insert(drawnAfter.end(), post->GetMapsDrawnAfterErase().begin(),
                                  post->GetMapsDrawnAfterErase().end());
            }
        }
        // The steps in every row end with a verify step, which follows any fall-back, so the last
        // leaf is that verification and not one inside a branch.
        const auto* last = dynamic_cast<const VerifyAction*>(leaves.back());
        ASSERT_NE(last, nullptr);
        // Shared pointers are compared, so the verification must use the very map object that
        // PostFirmware draws; an equal copy would keep the sample made when the tree was built.
        const bool drawn = std::find(drawnAfter.begin(), drawnAfter.end(), last->GetSectorMap()) != drawnAfter.end();
        EXPECT_EQ(drawn, c.drawnAfter);
        // No other map may be handed over for drawing: at most one across all PostFirmware actions
        // of the tree.
        EXPECT_LE(drawnAfter.size(), 1u);
    }
}

// Building a verification with no device, options, map or pattern must not fail, and the describer
// writes "none" for the absent map and pattern.
TEST(ActionBuilderTreeTest, UnrecognisedActionsAndEmptyMapsStillDescribe)
{
    ActionBuilder builder(nullptr, nullptr);
    ActionDescriber describer;
    EXPECT_EQ(describer.Describe(*builder.CreateVerify(nullptr, nullptr)), "Verify(none,none)");
}

} // namespace
