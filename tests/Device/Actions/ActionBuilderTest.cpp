#include "Device/Actions/ActionBuilder.h"

#include "Device/Actions/EncryptionKeyReset.h"
#include "Device/Buffers/IBuffer.h"

#include "common/Options.h"
#include "common/Options/OptionNames.h"

#include <gtest/gtest.h>

namespace Names = Common::OptionNames;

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

TEST(ActionBuilderTest, EncryptionKeyResetIsAppended)
{
    Options options;
    ActionBuilder builder(nullptr, &options);
    builder.AddEncryptionKeyReset();
    ASSERT_EQ(builder.GetActions().size(), 1u);
    EXPECT_NE(dynamic_cast<const EncryptionKeyReset*>(builder.GetActions().front().get()), nullptr);
}
