#include "common/Options/OperatingMode.h"

#include "common/Options.h"
#include "common/Options/OptionNames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Common::OperatingMode;

TEST(OperatingModeTest, TheFourWordsInAnyCaseAndNothingElse)
{
    struct Case {
        const char* text;
        std::optional<OperatingMode> mode;
    };
    const Case cases[] = {
        { "manual", OperatingMode::Manual },
        { "auto", OperatingMode::Auto },
        { "volume", OperatingMode::Volume },
        { "zkp", OperatingMode::Zkp },
        { "ZKP", OperatingMode::Zkp },
        { "Auto", OperatingMode::Auto },
        { "", std::nullopt },
        { " auto", std::nullopt },
        { "automatic", std::nullopt },
        { "zk", std::nullopt },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Common::ParseOperatingMode(c.text), c.mode) << '"' << c.text << '"';
    }
}

TEST(OperatingModeTest, EachModesTextParsesBackAndAnUnsetOrUnknownOptionIsManual)
{
    for (OperatingMode mode :
         { OperatingMode::Manual, OperatingMode::Auto, OperatingMode::Volume, OperatingMode::Zkp }) {
        EXPECT_EQ(Common::ParseOperatingMode(Common::OperatingModeText(mode)), mode);
        Options options;
        options.SetString(Common::OptionNames::OperatingMode, Common::OperatingModeText(mode));
        EXPECT_EQ(Common::OperatingModeOf(options), mode);
    }
    Options options;
    EXPECT_EQ(Common::OperatingModeOf(options), OperatingMode::Manual);
    options.SetString(Common::OptionNames::OperatingMode, "semi");
    EXPECT_EQ(Common::OperatingModeOf(options), OperatingMode::Manual);
}

} // namespace
