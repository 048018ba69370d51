#include "HardwareTests/src/core/HardwareFeatures.h"
#include "common/Hardware/HardwareInfo.h"
#include "support/TestMachine.h"

#include <gtest/gtest.h>

using namespace zkq::vormish;
using F = HardwareFeatures;

namespace {

const char* const wiredAndRadio = R"({"adapters": [
  {"adapterName": "{E1}", "friendlyName": "Ethernet", "type": "ethernet", "addresses": [{"address": "10.0.0.5", "mask": "255.0.0.0"}]},
  {"adapterName": "{W1}", "friendlyName": "Wi-Fi", "type": "wifi", "addresses": [{"address": "10.1.0.5", "mask": "255.0.0.0"}]}]})";

// The first look at the flags in this program: before any detection nothing is there.
TEST(HardwareFeaturesTest, DetectionSetsTheAlwaysPresentBitsAndNeverTheUndetected)
{
    TestMachine machine;
    ASSERT_TRUE(machine.WriteFile("adapters.json", R"({"adapters": []})"));
    auto& features = F::instance();
    EXPECT_EQ(features.flags(), 0u);
    EXPECT_FALSE(features.supports(F::Keyboard));
    features.determineDiagnosticSupport(false);
    const quint32 always = 0x8 | 0x20 | 0x40 | 0x100 | 0x40000;
    EXPECT_EQ(features.flags() & always, always);
    EXPECT_EQ(features.flags() & (0x8000u | 0x20000u), 0u);
    EXPECT_EQ(features.flags() & F::Undetected, 0u);
    EXPECT_EQ(features.flags() & 0xFFF00000u, 0u);
    EXPECT_FALSE(features.supportOverride());
}

// A port seen once stays counted when it is gone at the next look.
TEST(HardwareFeaturesTest, NetworkBitsAreOnlyEverSet)
{
    TestMachine machine;
    ASSERT_TRUE(machine.WriteFile("adapters.json", wiredAndRadio));
    auto& features = F::instance();
    features.determineDiagnosticSupport(false);
    EXPECT_TRUE(features.flags() & F::Ethernet);
    EXPECT_TRUE(features.flags() & F::Wifi);
    ASSERT_TRUE(machine.WriteFile("adapters.json", R"({"adapters": []})"));
    features.determineDiagnosticSupport(false);
    EXPECT_TRUE(features.flags() & F::Ethernet);
    EXPECT_TRUE(features.flags() & F::Wifi);
}

TEST(HardwareFeaturesTest, BatteryBitFollowsTheCache)
{
    TestMachine machine;
    auto& info = Common::Hardware::HardwareInfo::Instance();
    const auto saved = info.hardware.Batteries;
    info.hardware.Batteries.emplace_back();
    F::instance().determineDiagnosticSupport(false);
    EXPECT_TRUE(F::instance().flags() & F::Battery);
    info.hardware.Batteries.clear();
    F::instance().determineDiagnosticSupport(false);
    EXPECT_FALSE(F::instance().flags() & F::Battery);
    info.hardware.Batteries = saved;
}

// Windows PE has no Bluetooth stack the tests can use, whatever adapter is present.
TEST(HardwareFeaturesTest, WindowsPeClearsBluetooth)
{
    TestMachine machine(QJsonObject { { "winpe", true } });
    F::instance().determineDiagnosticSupport(false);
    EXPECT_FALSE(F::instance().flags() & F::Bluetooth);
    EXPECT_EQ(F::instance().flags() & F::AlwaysSet, F::AlwaysSet);
}

} // namespace
