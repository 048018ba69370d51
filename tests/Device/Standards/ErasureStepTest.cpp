/*
 * Builds erasure steps through the Make...Step functions and checks what they report about
 * themselves. The functions hand back a shared_ptr to the base ErasureStep, so the token, the
 * description and the support questions are asked through the base, while the bytes, percentages
 * and entries of a kind of step are read after a cast. A step is not tied to a drive: a
 * StorageDevice record, and for support an Options object too, is passed with each question, so
 * one step can be tried against several drives. The tests share no state and run in any order.
 */
#include "Device/Standards/ErasureStep.h"

#include "common/Options.h"
#include "datastructs/StorageDevice.h"

#include <gtest/gtest.h>

using namespace Common;
using Common::DataStructs::StorageDevice;

namespace {

// The cast to a reference throws std::bad_cast when the factory built another kind of step, so the
// test fails instead of reading the wrong object. The result points into the step and does not
// keep it alive: with a temporary step it may be used only within the same full expression.
const ErasureValueStep& AsValue(const std::shared_ptr<ErasureStep>& step)
{
    return dynamic_cast<const ErasureValueStep&>(*step);
}

const VerifyStep& AsVerify(const std::shared_ptr<ErasureStep>& step)
{
    return dynamic_cast<const VerifyStep&>(*step);
}

// Both predicted levels default to 1, the lowest level that ErasureLevelFromString gives in these
// tests, so a test raises just the level it is about.
StorageDevice Device(std::int32_t commandSet, std::int32_t nist = 1, std::int32_t ieee = 1)
{
    StorageDevice device;
    device.CommandSet = commandSet;
    device.PredictedNistLevel = nist;
    device.PredictedIeeeLevel = ieee;
    return device;
}

} // namespace

TEST(ErasureStepTest, ValueStepPatternAndDescription)
{
    struct Case {
        std::uint32_t value;
        int width;
        std::vector<std::uint8_t> pattern;
        const char* hex;
    };
    // The width counts bytes and the most significant byte comes first. It decides the leading
    // zeros as well: 0x55 with width 2 becomes { 0x00, 0x55 } and reads "0x0055", while width 1
    // gives the single byte and "0x55".
    const Case cases[] = {
        { 0x924924, 3, { 0x92, 0x49, 0x24 }, "0x924924" },
        { 0x55, 1, { 0x55 }, "0x55" },
        { 0x55, 2, { 0x00, 0x55 }, "0x0055" },
        { 0xFFFFFFE4, 4, { 0xFF, 0xFF, 0xFF, 0xE4 }, "0xFFFFFFE4" },
    };
    for (const Case& c : cases) {
        const auto step = MakeValueStep(c.value, c.width, true);
        EXPECT_EQ(step->token, ErasureStepToken::Value);
        EXPECT_EQ(AsValue(step).pattern, c.pattern) << c.hex;
        EXPECT_TRUE(AsValue(step).allowFirmware);
        EXPECT_FALSE(AsValue(step).isRandomByte);
        EXPECT_EQ(step->GetDescription(), QStringList { QStringLiteral("Overwrite with value '%1'").arg(c.hex) });
    }
    // With no bytes at all the quotes stay empty, without even the 0x prefix.
    EXPECT_EQ(MakeValueStepFromBytes({}, false)->GetDescription(), QStringList { "Overwrite with value ''" });
}

TEST(ErasureStepTest, RandomByteNeverZeroOrExcluded)
{
    // The byte is random, so one draw proves little. If all 256 values were drawn evenly, a given
    // forbidden one would stay unseen through 2000 draws with a chance of (255/256)^2000, about
    // 0.04 %.
    for (int i = 0; i < 2000; ++i) {
        const auto step = MakeRandomByteStep({ 0x55, 0xAA });
        // ASSERT leaves the test here if the size is wrong, so that the index below stays within
        // the vector.
        ASSERT_EQ(AsValue(step).pattern.size(), 1u);
        const std::uint8_t byte = AsValue(step).pattern[0];
        ASSERT_NE(byte, 0x00);
        ASSERT_NE(byte, 0x55);
        ASSERT_NE(byte, 0xAA);
        ASSERT_FALSE(AsValue(step).allowFirmware);
        ASSERT_TRUE(AsValue(step).isRandomByte);
    }
    // The text does not name the byte drawn, so it is the same for each such step.
    EXPECT_EQ(MakeRandomByteStep({})->GetDescription(), QStringList { "Overwrite with a random byte" });
}

TEST(ErasureStepTest, RandomByteWithOneFreeByte)
{
    // Excludes 254 values and leaves 0x42 as the one byte allowed. Zero is deliberately absent
    // from the list, yet it must not be picked either, so the result is certain in spite of the
    // random draw.
    std::vector<std::uint8_t> exclusions;
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int b = 1; b <= 255; ++b) {
        if (b != 0x42)
            exclusions.push_back(static_cast<std::uint8_t>(b));
    }
    EXPECT_EQ(AsValue(MakeRandomByteStep(exclusions)).pattern, std::vector<std::uint8_t> { 0x42 });
}

TEST(ErasureStepTest, VerifySteps)
{
    // A percentage of 0 is the boundary-only case, and gives the same two values as the boundary
    // factory; 100 turns the flag off.
    EXPECT_TRUE(AsVerify(MakeVerifyStep(0)).boundaryOnly);
    EXPECT_EQ(AsVerify(MakeVerifyStep(0)).percent, 0);
    EXPECT_TRUE(AsVerify(MakeBoundaryVerifyStep()).boundaryOnly);
    EXPECT_EQ(AsVerify(MakeBoundaryVerifyStep()).percent, 0);
    EXPECT_TRUE(AsVerify(MakeFullVerifyStep()).boundaryOnly);
    EXPECT_FALSE(AsVerify(MakeVerifyStep(100)).boundaryOnly);
    EXPECT_EQ(AsVerify(MakeVerifyStep(100)).percent, 100);
}

TEST(ErasureStepTest, PlainDescriptionsAndSupport)
{
    struct Case {
        std::shared_ptr<ErasureStep> step;
        ErasureStepToken token;
        QStringList lines;
    };
    const Case cases[] = {
        { MakeRandomStep(), ErasureStepToken::Random, { "Overwrite with random data" } },
        { MakeVerifyStep(5), ErasureStepToken::Verify, { "Data verification" } },
        { MakeBsiRandomStep(),
          ErasureStepToken::BsiRandom,
          { "Overwrite with random data generated using the BSI algorithm" } },
        { MakeResetMbrStep(), ErasureStepToken::ResetMbr, { "Reset Master Boot Record" } },
        { MakeNistStep(10),
          ErasureStepToken::Nist,
          { "Purges or clears the device in accordance with the NIST 800-88r1 specification" } },
        { MakeIeeeStep(100),
          ErasureStepToken::Ieee,
          { "Purges or clears the device in accordance with the IEEE 2883-2022 specification" } },
    };
    const Options options;
    const StorageDevice device = Device(1);
    for (const Case& c : cases) {
        EXPECT_EQ(c.step->token, c.token);
        EXPECT_EQ(c.step->GetDescription(), c.lines);
        // Of the steps in this table, the two that follow a standard report firmware use; the
        // plain overwrites, the verification and the boot record reset do not.
        const bool dynamic = c.token == ErasureStepToken::Nist || c.token == ErasureStepToken::Ieee;
        EXPECT_EQ(c.step->UsesFirmwareCommand(device), dynamic);
        // The options are empty and both predicted levels are 1, so the NIST and IEEE steps have
        // no requirement to miss.
        EXPECT_TRUE(c.step->IsSupportedBy(device, options));
    }
    // A bare base object carrying the Firmware token has no text and supports no drive here; the
    // answers for firmware come from the FirmwareStep that MakeFirmwareStep builds.
    EXPECT_TRUE(ErasureStep(ErasureStepToken::Firmware).GetDescription().isEmpty());
    EXPECT_FALSE(ErasureStep(ErasureStepToken::Firmware).IsSupportedBy(device, options));
}

TEST(ErasureStepTest, DynamicStepSupportByRequiredLevel)
{
    struct Case {
        const char* required; // nullptr: option absent
        std::int32_t predicted;
        bool supported;
    };
    // A step is supported when the predicted level reaches the required one, compared as numbers:
    // "Purge" is 3, so 2 fails while 3 and 7 pass, and "Clear" is 2, so 1 fails. Letter case is
    // ignored. A word that is not known counts as level 1 and therefore excludes none of the
    // drives, just like an absent option.
    const Case cases[] = {
        { nullptr, 1, true },  { "Unknown", 1, true }, { "bogus", 1, true }, { "Purge", 2, false },
        { "PURGE", 1, false }, { "purge", 3, true },   { "Purge", 7, true }, { "Clear", 1, false },
        { "Clear", 2, true },  { "Clear", 3, true },
    };
    for (const bool nist : { true, false }) {
        const auto step = nist ? MakeNistStep(10) : MakeIeeeStep(100);
        for (const Case& c : cases) {
            Options options;
            // For nullptr the option is not set at all, which tests the absent case apart from a
            // present value such as "Unknown".
            if (c.required)
                options.SetString(nist ? "nist-required-nist-method" : "ieee-required-ieee-method", c.required);
            // The level of the other standard stays at 1. A step that read the wrong field would
            // see 1 and fail the rows that need 2 or 3.
            const StorageDevice device = nist ? Device(1, c.predicted, 1) : Device(1, 1, c.predicted);
            EXPECT_EQ(step->IsSupportedBy(device, options), c.supported)
                << (nist ? "nist " : "ieee ") << (c.required ? c.required : "(absent)") << " " << c.predicted;
        }
    }
}

TEST(ErasureStepTest, FirmwareStepSupportAndFirmwareUse)
{
    const Options options;
    // An entry is a command set number with the methods to try and a fallback step; nullptr means
    // that there is no fallback.
    const auto ataOnly = MakeFirmwareStep(
        { { 1, { { FirmwareEraseType::SecureErase, FirmwareEraseType::Enhanced }, nullptr } } }, 0, 0, false);
    StorageDevice nvme = Device(3);
    nvme.SupportsSecureErase = true;
    // The drive has the right capability flag, but the step has no entry for command set 3, so the
    // flag does not help. The firmware question is answered separately and still gives true.
    EXPECT_FALSE(ataOnly->IsSupportedBy(nvme, options));
    EXPECT_TRUE(ataOnly->UsesFirmwareCommand(nvme));

    StorageDevice ata = Device(1);
    EXPECT_FALSE(ataOnly->IsSupportedBy(ata, options));
    // One supported method out of those listed is enough; SecureErase stays unsupported here.
    ata.SupportsEnhancedSecureErase = true;
    EXPECT_TRUE(ataOnly->IsSupportedBy(ata, options));

    // A drive without any capability flag is still supported, because the entry brings a value
    // step to fall back on.
    const auto withFallback
        = MakeFirmwareStep({ { 1, { { FirmwareEraseType::SecureErase }, MakeValueStep(0, 1, false) } } }, 0, 0, false);
    EXPECT_TRUE(withFallback->IsSupportedBy(Device(1), options));

    // With an empty method list the fallback is all that can run: the drive is supported, yet no
    // firmware command is used.
    const auto emptyMethods = MakeFirmwareStep({ { 99, { {}, MakeValueStep(0, 1, false) } } }, 0, 0, true);
    EXPECT_TRUE(emptyMethods->IsSupportedBy(Device(2), options));
    EXPECT_FALSE(emptyMethods->UsesFirmwareCommand(Device(2)));
}

TEST(ErasureStepTest, FirmwareEntryLookupOrder)
{
    const auto owner = MakeFirmwareStep({ { 1, { { FirmwareEraseType::SecureErase }, nullptr } },
                                          { 100, { { FirmwareEraseType::TcgCrypto }, nullptr } },
                                          { 99, { { FirmwareEraseType::SanitizeCrypto }, nullptr } } },
                                        0, 0, false);
    // The raw pointer is valid only while owner holds the step.
    const auto* step = static_cast<const FirmwareStep*>(owner.get());
    // The command set's own entry first, then All, then Other.
    EXPECT_EQ(step->FindEntry(1)->methods.front(), FirmwareEraseType::SecureErase);
    // Command set 3 has no entry of its own and could take 100 or 99; 100 has to win.
    EXPECT_EQ(step->FindEntry(3)->methods.front(), FirmwareEraseType::TcgCrypto);
    const auto otherOnly
        = MakeFirmwareStep({ { 99, { { FirmwareEraseType::SanitizeCrypto }, nullptr } } }, 0, 0, false);
    EXPECT_EQ(static_cast<const FirmwareStep&>(*otherOnly).FindEntry(2)->methods.front(),
              FirmwareEraseType::SanitizeCrypto);
    // Without a fitting entry the lookup gives a null pointer, so a caller must test it before
    // use. The temporary step lives until the end of this expression.
    EXPECT_EQ(static_cast<const FirmwareStep&>(*MakeFirmwareStep({}, 0, 0, false)).FindEntry(1), nullptr);
}

TEST(ErasureStepTest, FirmwareMethodFlags)
{
    using Flag = bool StorageDevice::*;
    // The position of each flag is the numeric value of its FirmwareEraseType, since the loop
    // below casts indexes to that type. A reordered or inserted enumerator needs the same change
    // here.
    const Flag flags[] = {
        &StorageDevice::SupportsSecureErase,
        &StorageDevice::SupportsEnhancedSecureErase,
        &StorageDevice::SupportsSanitizeDeviceOverwrite,
        &StorageDevice::SupportsSanitizeDeviceBlockErase,
        &StorageDevice::SupportsSanitizeDeviceCryptoScramble,
        &StorageDevice::SupportsTcgCryptoErase,
        &StorageDevice::SupportsTcgOverwrite,
        &StorageDevice::SupportsTcgBlockErase,
        &StorageDevice::SupportsTcgUnmap,
        &StorageDevice::SupportsTcgResetWritePointers,
        &StorageDevice::SupportsScsiFormatUnit,
        &StorageDevice::SupportsNvmeFormatUserDataErase,
        &StorageDevice::SupportsNvmeFormatCryptoErase,
    };
    for (int method = 0; method < 13; ++method) {
        StorageDevice device;
        device.*flags[method] = true;
        // Goes one past the 13 flags: value 13 belongs to no flag and has to be refused for each
        // of the devices. Testing all pairs also catches a method that reads its neighbour's flag.
        for (int other = 0; other < 14; ++other)
            EXPECT_EQ(DeviceSupportsFirmwareMethod(device, static_cast<FirmwareEraseType>(other)), other == method);
    }
}

TEST(ErasureStepTest, FirmwareDescription)
{
    EXPECT_EQ(MakeFirmwareStep({}, 0, 0, false)->GetDescription(), QStringList { "Firmware-based overwrite" });
    EXPECT_EQ(MakeFirmwareStep({}, 0, 0, true)->GetDescription(),
              (QStringList { "Firmware-based overwrite", "Data verification" }));
    // The percentage for after the erasure is passed before the one for ahead of it. The values 7
    // and 3 differ so that a swap would show.
    const auto owner = MakeFirmwareStep({}, 7, 3, true);
    const auto& step = static_cast<const FirmwareStep&>(*owner);
    EXPECT_EQ(step.postPercent, 7);
    EXPECT_EQ(step.prePercent, 3);
}

TEST(ErasureStepTest, ErasureLevelFromString)
{
    // These numbers are compared by size when support is decided, so their order matters: clear is
    // below purge, and a word outside the scale, such as "Destroy", falls to 1 rather than ranking
    // above purge.
    EXPECT_EQ(ErasureLevelFromString("unknown"), 1);
    EXPECT_EQ(ErasureLevelFromString("cLeAr"), 2);
    EXPECT_EQ(ErasureLevelFromString("PURGE"), 3);
    EXPECT_EQ(ErasureLevelFromString(""), 1);
    EXPECT_EQ(ErasureLevelFromString("Destroy"), 1);
}
