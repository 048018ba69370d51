// Trees from the action builder run against emulated drives, and the drive facts that
// the classification reads taken from them.

#include "Device/Actions/ActionBuilder.h"
#include "Device/Actions/ActionDescriber.h"
#include "Device/Actions/DeviceAction.h"
#include "Device/Actions/ErasureClassification.h"
#include "Device/Actions/FallbackAction.h"
#include "Device/Actions/OperationSummary.h"
#include "Device/AtaDevice.h"
#include "Device/Buffers/AlignedBuffer.h"
#include "Device/NvmeDevice.h"
#include "Device/Platform/Windows.h"

#include "common/Options.h"
#include "common/Options/OptionNames.h"

#include "support/FakeActionClock.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>

namespace {

namespace Names = Common::OptionNames;
using Common::DataStructs::ActionState;
using Common::DataStructs::ErrorCode;
using Common::DataStructs::StorageDevice;

// Both emulated drives have this many sectors: MakeNvme passes it as a size, 16384 * 512 =
// 8,388,608 bytes, MakeAta as a sector count. It is small enough for SectorsHolding to read sector
// by sector, and Fill covers it in 64 chunks of 256.
constexpr std::uint64_t kSectors = 16384;

// Every action of the tree, both alternatives of a fall-back included.
template <class F>
void ForEachAction(const IAction& action, const F& f)
{
    // Groups and fall-backs are only walked through, so f receives leaves alone. An action that
    // held children in some other way would reach f as one leaf and its children would be passed
    // over.
    if (const auto* group = dynamic_cast<const CompositeAction*>(&action)) {
        for (const auto& child : group->GetChildren()) {
            ForEachAction(*child, f);
        }
    } else if (const auto* fallback = dynamic_cast<const FallbackAction*>(&action)) {
        ForEachAction(fallback->GetPrimary(), f);
        ForEachAction(fallback->GetFallback(), f);
    } else {
        f(action);
    }
}

// Emulated machine, fake clock and cancel flag, new for every test. MakeNvme and MakeAta each
// replace the machine's drive list with a single drive numbered 0, the one whose path Record
// gives, and return it opened and identified. A test then fills the medium, takes a tree from the
// builder, sets the fake clock and executes, in that order.
class ActionBuilderEmulatedTest : public ::testing::Test {
protected:
    StorageDevice Record()
    {
        StorageDevice record;
        record.DevicePath = "\\\\.\\PhysicalDrive0";
        record.DeviceName = "PhysicalDrive0";
        return record;
    }

    // The record is completed by GetDeviceDetails before the device is made from it, so the drive
    // list has to be in place first. The "fna" value 4 comes back as NvmeFormatAttributes in the
    // device facts. Failures are reported with EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    std::shared_ptr<NvmeDevice> MakeNvme()
    {
        const QJsonObject entry {
            { "number", 0 },
            { "personality", "nvme" },
            { "bus", "nvme" },
            { "model", "Quill Test NVMe" },
            { "serial", "QN0001" },
            { "firmware", "1.00" },
            { "sizeBytes", static_cast<qint64>(kSectors * 512) },
            { "nvme", QJsonObject { { "fna", 4 }, { "formatSeconds", 0 } } },
        };
        StorageDrives::Set(machine, QJsonArray { entry }, 1000.0);
        StorageDevice record = Record();
        EXPECT_EQ(Platform::GetDeviceDetails(record), ErrorCode::Success);
        auto device = std::make_shared<NvmeDevice>(record);
        EXPECT_EQ(device->Open(), ErrorCode::Success);
        EXPECT_EQ(device->Identify(), ErrorCode::Success);
        return device;
    }

    // Unlike MakeNvme, this hands the bare path record to the device. The block sanitize in the
    // capabilities is what makes SanitizeBlock appear among the supported erase types.
    std::shared_ptr<AtaDevice> MakeAta()
    {
        const QJsonObject entry {
            { "number", 0 },
            { "personality", "ata" },
            { "bus", "sata" },
            { "model", "Quill Test SSD" },
            { "serial", "QT0001" },
            { "firmware", "2.10" },
            { "sectors", static_cast<qint64>(kSectors) },
            { "capabilities", QJsonObject { { "sanitize", QJsonObject { { "block", true }, { "seconds", 0 } } } } },
        };
        StorageDrives::Set(machine, QJsonArray { entry }, 1000.0);
        auto device = std::make_shared<AtaDevice>(Record(), false, false);
        EXPECT_EQ(device->Open(), ErrorCode::Success);
        EXPECT_EQ(device->Identify(), ErrorCode::Success);
        return device;
    }

    // The fake clock on every action, so waits between polls take no time.
    void UseFakeClock(const IAction& root)
    {
        // The walk hands out const references while SetClock changes the action, hence the
        // const_cast. Actions that are not a DeviceAction are skipped. This has to run before
        // Execute, or the waits use the real clock.
        ForEachAction(root, [this](const IAction& action) {
            if (auto* device = dynamic_cast<DeviceAction*>(const_cast<IAction*>(&action))) {
                device->SetClock(clock);
            }
        });
    }

    // The buffer is sized and filled once for 256 sectors (131,072 bytes at 512 per sector), then
    // only moved along; std::min shortens the last write when the sector count is no multiple of
    // 256. A failing ASSERT leaves Fill alone: the test is marked failed but its body runs on.
    static void Fill(IDevice& device, std::uint8_t value)
    {
        const std::uint32_t size = device.GetLogicalSectorSize();
        constexpr std::uint64_t chunk = 256;
        AlignedBuffer buffer;
        ASSERT_TRUE(buffer.Resize(static_cast<std::uint32_t>(chunk * size)));
        std::fill(buffer.Data(), buffer.Data() + chunk * size, value);
        for (std::uint64_t start = 0; start < device.GetSectorCount(); start += chunk) {
            buffer.SetFirstSector(start);
            buffer.SetSectorCount(static_cast<std::uint32_t>(std::min(chunk, device.GetSectorCount() - start)));
            ASSERT_EQ(device.Write(buffer), ErrorCode::Success);
        }
    }

    // Sectors are read one at a time because a sector counts only if every byte equals the value;
    // all_of then adds 1 or 0. A result of 0 therefore means that no sector is wholly made of the
    // value, not that the byte is nowhere on the drive.
    static std::uint64_t SectorsHolding(IDevice& device, std::uint8_t value)
    {
        std::uint64_t holding = 0;
        const std::uint32_t size = device.GetLogicalSectorSize();
        AlignedBuffer buffer;
        EXPECT_TRUE(buffer.Resize(size));
        for (std::uint64_t sector = 0; sector < device.GetSectorCount(); ++sector) {
            buffer.SetFirstSector(sector);
            buffer.SetSectorCount(1);
            EXPECT_EQ(device.Read(buffer), ErrorCode::Success);
            holding += std::all_of(buffer.Data(), buffer.Data() + size, [&](std::uint8_t b) {
                return b == value;
            });
        }
        return holding;
    }

    TestMachine machine;
    std::shared_ptr<FakeActionClock> clock = std::make_shared<FakeActionClock>();
    std::atomic<bool> cancel { false };
};

// The 0xA5 fill makes the final zero count meaningful: zeros can only come from the run. With no
// method switched on, the firmware branch cannot succeed and the fall-back overwrites the full
// map, then checks the 10% sample. Just those two steps appear in the summary, so the abandoned
// branch leaves no details.
TEST_F(ActionBuilderEmulatedTest, PurgeFallsBackToAVerifiedZeroOverwrite)
{
    auto device = MakeNvme();
    Fill(*device, 0xA5);
    Options options; // no firmware method is switched on
    ActionBuilder builder(device, &options);
    builder.AddDynamicErasure(builder.MakeFullMap(), builder.MakeSampledMap(10));
    const auto root = builder.TakeSequence();
    UseFakeClock(*root);

    EXPECT_EQ(root->Execute(cancel), ActionState::Success);
    EXPECT_EQ(SectorsHolding(*device, 0x00), kSectors);

    OperationSummary summary(device->GetSectorCount());
    root->Accept(summary);
    ASSERT_EQ(summary.Details.size(), 2u);
    EXPECT_EQ(summary.Details[0].ActionType, Common::DataStructs::ToInt(Common::DataStructs::ActionType::Overwrite));
    EXPECT_EQ(summary.Details[1].ActionType,
              Common::DataStructs::ToInt(Common::DataStructs::ActionType::PartialVerify));
    EXPECT_EQ(summary.OverwritePasses, 1);
    EXPECT_EQ(summary.FormatPasses, 0);
    EXPECT_EQ(summary.SectorsOverwritten, kSectors);
}

// With the format switched on, the firmware branch succeeds and its three steps are the whole
// summary; an overwrite from the fall-back would add more. The medium is checked for the old 0xA5
// and not for zeros, since the random pre-pass and the format decide what it holds.
TEST_F(ActionBuilderEmulatedTest, PurgeByFormatSkipsTheOverwrite)
{
    auto device = MakeNvme();
    Fill(*device, 0xA5);
    Options options;
    options.SetBool(Names::UseNvmeFormatUserDataErase, true);
    ActionBuilder builder(device, &options);
    builder.AddDynamicErasure(builder.MakeFullMap(), builder.MakeSampledMap(10));
    const auto root = builder.TakeSequence();
    UseFakeClock(*root);

    EXPECT_EQ(root->Execute(cancel), ActionState::Success);
    OperationSummary summary(device->GetSectorCount());
    root->Accept(summary);
    ASSERT_EQ(summary.Details.size(), 3u);
    EXPECT_EQ(summary.FormatPasses, 1);
    // The format counts as the one pass; the random pre-pass only marks the sample.
    EXPECT_EQ(summary.OverwritePasses, 1);
    EXPECT_EQ(SectorsHolding(*device, 0xA5), 0u);
}

TEST_F(ActionBuilderEmulatedTest, DeviceFactsOfAnEmulatedNvmeDrive)
{
    auto device = MakeNvme();
    const auto facts = ErasureClassification::DeviceFacts::FromDevice(*device);
    EXPECT_TRUE(facts.IsNvmeObject);
    EXPECT_EQ(facts.SectorCount, kSectors);
    EXPECT_EQ(facts.NvmeFormatAttributes, 4);
    EXPECT_GE(facts.NvmeNamespaceCount, 1u);
    EXPECT_EQ(facts.LogTag, "[" + device->GetName() + "]");
    EXPECT_EQ(facts.Record.CommandSet, device->GetStorageDevice().CommandSet);
    EXPECT_EQ(facts.Supported, device->GetSupportedFirmwareEraseTypes());
    EXPECT_TRUE(facts.Supported.count(FirmwareEraseType::NvmeFormatUserData));
}

TEST_F(ActionBuilderEmulatedTest, DeviceFactsOfAnEmulatedAtaDrive)
{
    auto device = MakeAta();
    const auto facts = ErasureClassification::DeviceFacts::FromDevice(*device);
    EXPECT_FALSE(facts.IsNvmeObject);
    EXPECT_EQ(facts.NvmeNamespaceCount, 0u);
    EXPECT_EQ(facts.SectorCount, kSectors);
    EXPECT_EQ(facts.Record.Model, device->GetStorageDevice().Model);
    EXPECT_TRUE(facts.Supported.count(FirmwareEraseType::SanitizeBlock));
}

// An operation's steps are the details of its executed actions in message form.
TEST_F(ActionBuilderEmulatedTest, ExecutedStepsInMessageForm)
{
    // One custom pass gives two details, as a value pass without a verify step of its own gets a
    // check of the drive's ends. The front one is the overwrite, whose message is compared field
    // by field; times are text in whole seconds, 10,000,000 ticks each.
    auto device = MakeAta();
    Options options;
    ActionBuilder builder(device, &options);
    builder.AddErasurePattern(Common::ErasureStandard(Common::ErasureStandard::CustomId, "Test", "test",
                                                      { Common::MakeValueStep(0x5A, 1, false) }));
    const auto root = builder.TakeSequence();
    UseFakeClock(*root);
    ASSERT_EQ(root->Execute(cancel), ActionState::Success);

    OperationSummary summary(device->GetSectorCount());
    root->Accept(summary);
    ASSERT_EQ(summary.Details.size(), 2u);
    const Common::DataStructs::ActionDetails& overwrite = summary.Details.front();
    rapidjson::Document json;
    json.Parse(Common::DataStructs::Json::ToMessageText(overwrite).c_str());
    ASSERT_TRUE(json.IsObject());
    EXPECT_EQ(json["ActionType"].GetUint(), overwrite.ActionType);
    EXPECT_EQ(json["ActionState"].GetInt(), static_cast<int>(ActionState::Success));
    EXPECT_EQ(json["State"].GetUint(), overwrite.State);
    EXPECT_EQ(json["SectorsProcessed"].GetUint64(), kSectors);
    EXPECT_EQ(json["TargetSectorsToProcess"].GetUint64(), kSectors);
    EXPECT_EQ(std::string(json["Pattern"].GetString()), overwrite.Pattern);
    EXPECT_FALSE(overwrite.Pattern.empty());
    EXPECT_EQ(std::string(json["StartTime"].GetString()), std::to_string(overwrite.StartTime / 10'000'000));
    EXPECT_EQ(std::string(json["EndTime"].GetString()), std::to_string(overwrite.EndTime / 10'000'000));
    // The record keeps only what the report shows of a step.
    EXPECT_FALSE(json.HasMember("DeviceSectors"));
    EXPECT_FALSE(json.HasMember("Exceptions"));
    EXPECT_FALSE(json.HasMember("Temperature"));
}

// The division by 10,000,000 truncates towards zero: 9,999,999 ticks give "0", and -15,000,000,
// which is -1.5 seconds, gives "-1" where rounding down would give "-2".
TEST(ActionStepRecordTest, TimesAreWholeSecondsSince1970)
{
    struct Case {
        std::int64_t ticks;
        const char* text;
    } cases[] = {
        { 16'000'000'000'000'000, "1600000000" },
        { 0, "0" },
        { 9'999'999, "0" },
        { -15'000'000, "-1" },
        { -30'000'000, "-3" },
    };
    for (const auto& c : cases) {
        Common::DataStructs::ActionDetails details;
        details.StartTime = c.ticks;
        details.EndTime = c.ticks;
        rapidjson::Document json;
        json.Parse(Common::DataStructs::Json::ToMessageText(details).c_str());
        ASSERT_TRUE(json.IsObject());
        EXPECT_STREQ(json["StartTime"].GetString(), c.text) << c.ticks;
        EXPECT_STREQ(json["EndTime"].GetString(), c.text) << c.ticks;
    }
}

} // namespace
