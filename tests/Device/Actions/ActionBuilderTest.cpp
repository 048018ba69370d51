/*
 * Checks the builder's single decisions, without executing an action: how options turn into
 * percentages, patterns, cooling and error limits, which buffer a pattern kind yields, and which
 * firmware methods a standard leaves allowed. Options are filled first and handed to the builder
 * by pointer, so they must outlive it. Most tests pass a null device, which works because the
 * calls they make depend on options alone; the firmware method test needs a drive for its command
 * set.
 */
#include "Device/Actions/ActionBuilder.h"

#include "Device/Actions/EncryptionKeyReset.h"
#include "Device/Buffers/IBuffer.h"
#include "Device/Buffers/RepeatingByte.h"
#include "Device/Buffers/RepeatingBytes.h"
#include "Device/Standards/ErasureStandard.h"

#include "common/Options.h"
#include "common/Options/OptionNames.h"

#include "support/MemoryDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace Names = Common::OptionNames;

// An option that is set wins over the step's own percentage, and whichever applies is held between
// 1 and 100: option 0 gives 1, option 250 gives 100, and an unset option with a step of 300 gives
// 100.
TEST(ActionBuilderTest, VerificationPercentOption)
{
    struct Case {
        bool set;
        int option;
        double step;
        double expected;
    } cases[] = {
        { true, 0, 5, 1 }, { true, 250, 5, 100 }, { false, 0, 5, 5 }, { false, 0, 300, 100 }, { true, 20, 5, 20 },
    };
    for (const auto& c : cases) {
        Options options;
        if (c.set) {
            ASSERT_TRUE(options.SetInt(Names::ErasureVerificationPercent, c.option));
        }
        ActionBuilder builder(nullptr, &options);
        EXPECT_DOUBLE_EQ(builder.GetVerificationPercent(c.step), c.expected) << c.option << " " << c.step;
    }
}

// Solid random swaps the random pattern for one repeated byte. The check pattern, which the
// firmware checks write and look for, must stay verifiable random under both settings.
TEST(ActionBuilderTest, SolidRandomLeavesTheCheckPatternRandom)
{
    for (const bool solid : { false, true }) {
        Options options;
        ASSERT_TRUE(options.SetBool(Names::SolidRandom, solid));
        ActionBuilder builder(nullptr, &options);
        EXPECT_EQ(builder.GetZeroPattern()->GetKind(), IBuffer::KindRepeatingByte);
        EXPECT_EQ(builder.GetOnesPattern()->GetKind(), IBuffer::KindRepeatingByte);
        EXPECT_EQ(builder.GetRandomPattern()->GetKind(),
                  solid ? IBuffer::KindRepeatingByte : IBuffer::KindVerifiableRandom);
        EXPECT_EQ(builder.GetCheckPattern()->GetKind(), IBuffer::KindVerifiableRandom);
    }
}

// The options are empty, so AddEncryptionKeyReset itself looks at no switch; whether a reset
// belongs in the tree is for its caller to decide.
TEST(ActionBuilderTest, EncryptionKeyResetIsAppended)
{
    Options options;
    ActionBuilder builder(nullptr, &options);
    builder.AddEncryptionKeyReset();
    ASSERT_EQ(builder.GetActions().size(), 1u);
    EXPECT_NE(dynamic_cast<const EncryptionKeyReset*>(builder.GetActions().front().get()), nullptr);
}

namespace {

// A drive whose record names the command set; nothing is executed on it.
class CommandSetDevice : public MemoryDevice {
public:
    // The record keeps the command set as a plain integer, and GetCommandSet reads it back from
    // there, so the record and the method cannot disagree.
    explicit CommandSetDevice(Common::DataStructs::CommandSet set)
        : MemoryDevice(8)
    {
        GetStorageDevice().CommandSet = static_cast<std::int32_t>(set);
    }
    Common::DataStructs::CommandSet GetCommandSet() const override
    {
        return static_cast<Common::DataStructs::CommandSet>(GetStorageDevice().CommandSet);
    }
};

} // namespace

// Kind 1 chooses by length: no bytes give no buffer, one byte a repeated byte, more a repeated
// sequence. Kind 2 stays a sequence even with one byte or none. Kind 3 follows the solid random
// option unless force is set, and kind 4 ignores its empty byte list. Values outside 1 to 4 give
// null, which the comparison below turns into 0.
TEST(ActionBuilderTest, CreateBufferByKind)
{
    struct Case {
        std::int32_t kind;
        std::vector<std::uint8_t> bytes;
        bool solid;
        bool force;
        std::int32_t expectedKind; // 0: no buffer
    } cases[] = {
        { 0, { 1 }, false, false, 0 },
        { 1, {}, false, false, 0 },
        { 1, { 0x5A }, false, false, IBuffer::KindRepeatingByte },
        { 1, { 0x00, 0xFF }, false, false, IBuffer::KindRepeatingBytes },
        { 2, {}, false, false, IBuffer::KindRepeatingBytes },
        { 2, { 0x12 }, false, false, IBuffer::KindRepeatingBytes },
        { 3, {}, false, false, IBuffer::KindVerifiableRandom },
        { 3, {}, true, false, IBuffer::KindRepeatingByte },
        { 3, {}, true, true, IBuffer::KindVerifiableRandom },
        { 4, {}, false, false, IBuffer::KindBsiRandom },
        { 5, { 1 }, false, false, 0 },
        { -1, {}, false, false, 0 },
    };
    for (const auto& c : cases) {
        Options options;
        options.SetBool(Names::SolidRandom, c.solid);
        ActionBuilder builder(nullptr, &options);
        const auto buffer = builder.CreateBuffer(c.kind, c.bytes, c.force);
        EXPECT_EQ(buffer ? buffer->GetKind() : 0, c.expectedKind) << c.kind << " " << c.bytes.size();
    }
}

// The casts prove the buffer's class before its content is read, and the two-byte case also fixes
// the order: 0A comes before BC.
TEST(ActionBuilderTest, CreateBufferKeepsTheBytes)
{
    Options options;
    ActionBuilder builder(nullptr, &options);
    const auto single = std::dynamic_pointer_cast<Buffers::RepeatingByte>(builder.CreateBuffer(1, { 0x5A }, false));
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->GetValue(), 0x5A);
    const auto sequence
        = std::dynamic_pointer_cast<Buffers::RepeatingBytes>(builder.CreateBuffer(1, { 0x0A, 0xBC }, false));
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->GetPattern(), (std::vector<std::uint8_t> { 0x0A, 0xBC }));
}

// The test goes by the buffer's form as well as its value: the two-byte sequence 00 00 writes the
// same data yet does not count as the zero pattern. Null is accepted and answers false.
TEST(ActionBuilderTest, ZeroPatternIsOneRepeatedZeroByte)
{
    Options options;
    ActionBuilder builder(nullptr, &options);
    EXPECT_TRUE(ActionBuilder::IsZeroPattern(builder.GetZeroPattern()));
    EXPECT_FALSE(ActionBuilder::IsZeroPattern(builder.GetOnesPattern()));
    EXPECT_FALSE(ActionBuilder::IsZeroPattern(builder.CreateBuffer(1, { 0x00, 0x00 }, false)));
    EXPECT_FALSE(ActionBuilder::IsZeroPattern(builder.GetRandomPattern()));
    EXPECT_FALSE(ActionBuilder::IsZeroPattern(nullptr));
}

// Every method is switched on first, so whatever is disallowed afterwards was taken away by the
// standard. Standard 20 removes the four TCG methods in tcgWrites for every command set tried,
// plus those listed per set: on ATA that is SecureErase and the four. Standard 19, or none,
// removes nothing.
TEST(ActionBuilderTest, AllowedFirmwareMethodsNarrowedForTheNistPurge)
{
    using Common::DataStructs::CommandSet;
    using T = FirmwareEraseType;
    const std::vector<T> tcgWrites = { T::TcgOverwrite, T::TcgBlock, T::TcgResetWritePointers, T::TcgUnmap };
    struct Case {
        std::int32_t standard;
        CommandSet set;
        std::vector<T> cleared;
    } cases[] = {
        { 20, CommandSet::Ata, { T::SecureErase } },
        { 20, CommandSet::Nvme, { T::NvmeFormatCrypto, T::NvmeFormatUserData } },
        { 20, CommandSet::Scsi, { T::ScsiFormatUnit } },
        { 20, CommandSet::Mmc, {} },
        { 19, CommandSet::Ata, {} },
        { 0, CommandSet::Nvme, {} },
    };
    for (const auto& c : cases) {
        Options options;
        for (const auto& method : FirmwareMethodSelection::Methods()) {
            options.SetBool(method.option, true);
        }
        if (c.standard != 0) {
            options.SetErasureStandard(Names::ErasureStandard, Common::ErasureStandards().at(c.standard));
        }
        ActionBuilder builder(std::make_shared<CommandSetDevice>(c.set), &options);
        const FirmwareMethodSelection allowed = builder.GetAllowedFirmwareMethods();
        // The expected list is the row's own methods, joined by the TCG ones for standard 20.
        // Going through all methods checks both directions: what must go is gone and nothing else
        // is.
        std::vector<T> expectedCleared = c.cleared;
        if (c.standard == 20) {
            expectedCleared.insert(expectedCleared.end(), tcgWrites.begin(), tcgWrites.end());
        }
        for (const auto& method : FirmwareMethodSelection::Methods()) {
            const bool cleared
                = std::find(expectedCleared.begin(), expectedCleared.end(), method.type) != expectedCleared.end();
            EXPECT_EQ(allowed.Allows(method.type), !cleared)
                << c.standard << " " << static_cast<int>(c.set) << " " << method.option;
        }
    }
}

// Letter case does not matter, and a word that is not recognised, such as "both", cools neither
// phase, just like an absent option.
TEST(ActionBuilderTest, CoolingAndErrorLimitOptions)
{
    struct Case {
        const char* cooling; // null: absent
        bool overwrite;
        bool verify;
    } cases[] = {
        { nullptr, false, false }, { "all", true, true },     { "ALL", true, true },
        { "Erase", true, false },  { "verify", false, true }, { "both", false, false },
    };
    for (const auto& c : cases) {
        Options options;
        if (c.cooling) {
            options.SetString(Names::DeviceCooling, c.cooling);
        }
        ActionBuilder builder(nullptr, &options);
        EXPECT_EQ(builder.GetDeviceCooling().overwrite, c.overwrite) << (c.cooling ? c.cooling : "absent");
        EXPECT_EQ(builder.GetDeviceCooling().verify, c.verify) << (c.cooling ? c.cooling : "absent");
    }
    Options options;
    ActionBuilder builder(nullptr, &options);
    // The limit is -1 while the option is absent. Setting it after the builder was made still
    // shows, so the builder reads its options at each call and not once at construction.
    EXPECT_EQ(builder.GetMaxDeviceErrors(), -1);
    options.SetInt(Names::MaxDeviceErrors, 7);
    EXPECT_EQ(builder.GetMaxDeviceErrors(), 7);
}
