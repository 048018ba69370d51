#include "Device/Ata/EmulatedAtaFixture.h"

#include "support/LogCapture.h"

#include <cstring>

using Common::DataStructs::ErrorCode;
using Common::DataStructs::SelfTestType;
using Common::DataStructs::Smart;
using Common::DataStructs::ToInt;

namespace {

constexpr std::uint8_t kSmart = 0xB0;
constexpr std::int32_t kSelfTestsNotification = 14;
constexpr std::int32_t kSmartErrorsNotification = 17;

QJsonObject Attribute(int id, int flags, int value, int worst, int threshold, qint64 raw)
{
    return { { "id", id },       { "flags", flags },         { "value", value },
             { "worst", worst }, { "threshold", threshold }, { "raw", raw } };
}

QJsonObject SelfTests(int extendedMinutes = 480, bool conveyance = true)
{
    return { { "shortMinutes", 2 },
             { "extendedMinutes", extendedMinutes },
             { "conveyance", conveyance },
             { "conveyanceMinutes", 5 } };
}

class AtaDeviceSmartTest : public EmulatedAtaFixture {
protected:
    std::shared_ptr<RecordedAtaDevice> SmartDrive(const QJsonArray& attributes, int temperature = 35,
                                                  const QJsonObject& selfTests = SelfTests(),
                                                  const QJsonObject& extra = {})
    {
        QJsonObject more { { "smart", QJsonObject { { "attributes", attributes }, { "temperature", temperature } } } };
        for (auto it = extra.begin(); it != extra.end(); ++it)
            more.insert(it.key(), it.value());
        return Identified(Entry({ { "selfTests", selfTests } }, more));
    }

    static const Common::DataStructs::SmartAttribute* Find(const Smart& smart, const std::string& id)
    {
        for (const auto& attribute : smart.SmartAttributes)
            if (attribute.ID == id)
                return &attribute;
        return nullptr;
    }

    static std::string NotificationText(const Common::DataStructs::StorageDevice& d, std::int32_t id)
    {
        for (const auto& notification : d.Notifications)
            if (notification.Id == id)
                return notification.SecondaryText;
        return "<none>";
    }

    static int NotificationCount(const Common::DataStructs::StorageDevice& d, std::int32_t id)
    {
        return static_cast<int>(std::count_if(d.Notifications.begin(), d.Notifications.end(),
                                              [id](const Common::DataStructs::DeviceNotification& n) {
                                                  return n.Id == id;
                                              }));
    }

    // Runs a non-captive test to its end and returns the status that ended the polling.
    static ErrorCode RunToEnd(AtaDevice& device, SelfTestType type)
    {
        const ErrorCode started = device.StartSelfTest(type, false);
        if (started != ErrorCode::Success)
            return started;
        return PollWhilePending([&] {
            return device.CheckSelfTestStatus();
        });
    }
};

} // namespace

// ---- SMART data ---------------------------------------------------------------------------

TEST_F(AtaDeviceSmartTest, AttributeTableFromTheDrive)
{
    auto device = SmartDrive({ Attribute(5, 0x0033, 100, 100, 10, 3), Attribute(170, 0x0032, 100, 100, 0, 1),
                               Attribute(9, 0x0032, 98, 98, 0, 0), Attribute(194, 0x0022, 65, 40, 0, 0),
                               Attribute(197, 0x0032, 100, 100, 0, 7) });
    ASSERT_TRUE(device->SupportsSmart());
    Smart smart;
    smart.SmartAttributes.push_back({ "1", "stale", "0" });
    LogCapture log;
    ASSERT_EQ(device->GatherSmartData(smart), ErrorCode::Success);
    ASSERT_EQ(smart.SmartAttributes.size(), 4u);
    EXPECT_EQ(smart.OverallHealth, "PASSED");

    const auto* reallocated = Find(smart, "5");
    ASSERT_NE(reallocated, nullptr);
    const std::vector<std::string> row = reallocated->ToStrings();
    EXPECT_EQ(row,
              (std::vector<std::string> { "5", "Reallocated_Sector_Ct", "PO--CK-", "100", "100", "10", "Pre-fail",
                                          "Always", "-", "3" }));
    EXPECT_EQ(Find(smart, "9")->RawValue, "1000"); // the drive's power-on hours
    EXPECT_EQ(Find(smart, "9")->Threshold, "0");
    EXPECT_EQ(Find(smart, "194")->RawValue, "35 (0 0 0 0 0)");
    EXPECT_EQ(Find(smart, "194")->Type, "Old_age");
    EXPECT_EQ(Find(smart, "170"), nullptr);
    EXPECT_EQ(log.Count("Unknown Attribute ID 170"), 1);

    // The unknown id is named once per device object.
    ASSERT_EQ(device->GatherSmartData(smart), ErrorCode::Success);
    EXPECT_EQ(log.Count("Unknown Attribute"), 1);

    const auto reads = device->Sent(kSmart);
    ASSERT_GE(reads.size(), 4u);
    const struct {
        std::uint16_t feature;
        std::uint64_t lba;
    } road[] = { { 0xD0, 0xC24F00 }, { 0xD1, 0xC24F01 }, { 0xDA, 0xC24F00 }, { 0xD5, 0xC24F06 } };
    for (std::size_t i = 0; i < std::size(road); ++i) {
        EXPECT_EQ(reads[i].feature, road[i].feature) << i;
        EXPECT_EQ(reads[i].lba, road[i].lba) << i;
    }
}

TEST_F(AtaDeviceSmartTest, FailingHealthAndThresholdSignature)
{
    auto device = SmartDrive({ Attribute(5, 0x0033, 100, 100, 10, 3) });
    device->answer = [](Ata::Command& command, ErrorCode&) {
        if (command.command == kSmart && command.feature == 0xDA)
            command.resultLba = 0x2CF400;
    };
    Smart smart;
    ASSERT_EQ(device->GatherSmartData(smart), ErrorCode::Success);
    EXPECT_EQ(smart.OverallHealth, "FAILED!");

    // A drive past a threshold answers its SMART reads with the signature.
    auto failing = SmartDrive({ Attribute(5, 0x0033, 9, 9, 10, 3) });
    smart.SmartAttributes.push_back({ "1", "stale", "0" });
    EXPECT_EQ(failing->GatherSmartData(smart), ErrorCode::DeviceError);
    EXPECT_TRUE(smart.SmartAttributes.empty());
    std::uint64_t count = 0;
    EXPECT_EQ(failing->GetErrorLogCount(count), ErrorCode::DeviceError);
}

TEST_F(AtaDeviceSmartTest, DrivesWithoutSmart)
{
    auto device = Identified(Entry({ { "smart", false } }));
    EXPECT_FALSE(device->SupportsSmart());
    Smart smart;
    smart.OverallHealth = "kept";
    EXPECT_EQ(device->GatherSmartData(smart), ErrorCode::NotSupported);
    EXPECT_EQ(smart.OverallHealth, "kept");
    std::uint64_t count = 7;
    EXPECT_EQ(device->GetErrorLogCount(count), ErrorCode::NotSupported);
    EXPECT_EQ(device->GetSelfTestLog(smart), ErrorCode::NotSupported);
    EXPECT_EQ(device->StartSelfTest(SelfTestType::Short, false), ErrorCode::NotSupported);
    const auto temperature = device->GetTemperature();
    EXPECT_EQ(temperature.CurrentKelvin, 0.0);
    EXPECT_EQ(temperature.WarningKelvin, 0.0);
    EXPECT_EQ(temperature.CriticalKelvin, 0.0);
    EXPECT_FALSE(temperature.IsOverheated);
    EXPECT_TRUE(device->sent.empty());
}

TEST_F(AtaDeviceSmartTest, OverrideRecordSwitchesSmartOff)
{
    auto device = SmartDrive({ Attribute(5, 0x0033, 100, 100, 10, 3) });
    Common::DataStructs::StorageDeviceQuirk quirk;
    quirk.OverrideSmart = true;
    device->SetQuirk(quirk);
    LogCapture log;
    Smart smart;
    EXPECT_EQ(device->GatherSmartData(smart), ErrorCode::NotSupported);
    EXPECT_TRUE(log.Contains("[PhysicalDrive0] Quirk mode! Preventing GatherSmartData"));
    EXPECT_TRUE(smart.SmartAttributes.empty());
    EXPECT_TRUE(device->sent.empty());
    EXPECT_EQ(device->GetTemperature().CurrentKelvin, 0.0);
}

TEST_F(AtaDeviceSmartTest, ErrorLogCount)
{
    auto device = SmartDrive({});
    std::uint64_t count = 99;
    ASSERT_EQ(device->GetErrorLogCount(count), ErrorCode::Success);
    EXPECT_EQ(count, 0u);
    device->answer = [](Ata::Command& command, ErrorCode&) {
        if (command.command == kSmart && command.feature == 0xD5 && (command.lba & 0xFF) == 0x01 && command.data) {
            static_cast<std::uint8_t*>(command.data)[452] = 0x05;
            static_cast<std::uint8_t*>(command.data)[453] = 0x01;
        }
    };
    ASSERT_EQ(device->GetErrorLogCount(count), ErrorCode::Success);
    EXPECT_EQ(count, 0x0105u);
}

TEST_F(AtaDeviceSmartTest, WarningsRaiseReplaceAndClearNotification17)
{
    auto device = SmartDrive({});
    auto& d = device->GetStorageDevice();
    Smart smart;

    ASSERT_EQ(device->GatherSmartData(smart), ErrorCode::Success);
    EXPECT_EQ(NotificationCount(d, kSmartErrorsNotification), 0);

    d.PreWipeSmartData.SmartAttributes
        = { { "5", "Reallocated_Sector_Ct", "10" }, { "197", "Current_Pending_Sector", "40" } };
    d.PostWipeSmartData.SmartAttributes = { { "5", "Reallocated_Sector_Ct", "11" } };
    ASSERT_EQ(device->GatherSmartData(smart), ErrorCode::Success);
    EXPECT_EQ(NotificationCount(d, kSmartErrorsNotification), 1);
    EXPECT_EQ(NotificationText(d, kSmartErrorsNotification), "11 remapped sectors have been detected");

    d.PostWipeSmartData.SmartAttributes.push_back({ "198", "Offline_Uncorrectable", "4" });
    ASSERT_EQ(device->GatherSmartData(smart), ErrorCode::Success);
    EXPECT_EQ(NotificationCount(d, kSmartErrorsNotification), 1);
    EXPECT_EQ(NotificationText(d, kSmartErrorsNotification),
              "11 remapped sectors have been detected\n4 uncorrectable sectors have been detected.");

    d.PreWipeSmartData = {};
    d.PostWipeSmartData = {};
    ASSERT_EQ(device->GatherSmartData(smart), ErrorCode::Success);
    EXPECT_EQ(NotificationCount(d, kSmartErrorsNotification), 0);
}

TEST_F(AtaDeviceSmartTest, SelfTestTimesAndNotification14)
{
    const struct {
        QJsonObject selfTests;
        std::vector<std::pair<std::string, std::string>> times;
        const char* text;
    } cases[] = {
        { SelfTests(480, true),
          { { "Short", "2" }, { "Conveyance", "5" }, { "Extended", "480" } },
          "Short: 2 m 0 s\nConveyance: 5 m 0 s\nExtended: 8 h 0 m" },
        { SelfTests(60, false), { { "Short", "2" }, { "Extended", "60" } }, "Short: 2 m 0 s\nExtended: 60 m 0 s" },
        { SelfTests(61, false), { { "Short", "2" }, { "Extended", "61" } }, "Short: 2 m 0 s\nExtended: 1 h 1 m" },
    };
    for (const auto& c : cases) {
        auto device = SmartDrive({}, 35, c.selfTests);
        EXPECT_FALSE(device->SupportsSelfTest(SelfTestType::Short)); // nothing gathered yet
        EXPECT_EQ(device->GetSelfTestDuration(SelfTestType::Short), 0u);
        Smart smart;
        ASSERT_EQ(device->GatherSmartData(smart), ErrorCode::Success);
        ASSERT_EQ(device->GatherSmartData(smart), ErrorCode::Success);
        const auto& d = device->GetStorageDevice();
        std::vector<std::pair<std::string, std::string>> times;
        for (const auto& entry : d.SupportedSelfTestsAndTimes) {
            times.emplace_back(entry.Key, entry.Value);
            EXPECT_EQ(entry.Type, "string");
        }
        EXPECT_EQ(times, c.times);
        EXPECT_EQ(NotificationCount(d, kSelfTestsNotification), 1);
        EXPECT_EQ(NotificationText(d, kSelfTestsNotification), c.text);
    }
}

TEST_F(AtaDeviceSmartTest, NoShortSelfTestRemovesNotification14)
{
    auto device = Identified(Entry({ { "selfTests", false } }));
    auto& d = device->GetStorageDevice();
    d.Notifications.push_back(MakeDeviceNotification(kSelfTestsNotification, "Short: 1 m 0 s"));
    d.SupportedSelfTestsAndTimes.emplace_back("Short", "1", "string");
    Smart smart;
    // Without self-tests the log read fails; the rest is still filled in.
    EXPECT_NE(device->GatherSmartData(smart), ErrorCode::Success);
    EXPECT_EQ(smart.OverallHealth, "PASSED");
    EXPECT_EQ(NotificationCount(d, kSelfTestsNotification), 0);
    EXPECT_TRUE(d.SupportedSelfTestsAndTimes.empty());
}

TEST_F(AtaDeviceSmartTest, Temperature)
{
    const struct {
        int celsius;
        const char* attribute; // which attribute carries it
        double kelvin;
        bool overheated;
    } cases[] = {
        { 38, "194", 311.15, false },
        { 60, "194", 333.15, true },
        { 59, "190", 332.15, false },
        { 70, "190", 343.15, true },
    };
    for (const auto& c : cases) {
        auto device = SmartDrive({ Attribute(std::stoi(c.attribute), 0x0022, 100, 100, 0, 0) }, c.celsius);
        const auto temperature = device->GetTemperature();
        EXPECT_NEAR(temperature.CurrentKelvin, c.kelvin, 1e-9) << c.celsius;
        EXPECT_EQ(temperature.IsOverheated, c.overheated) << c.celsius;
        EXPECT_EQ(temperature.WarningKelvin, 333.0);
        EXPECT_EQ(temperature.CriticalKelvin, 338.0);
    }
    // No temperature attribute: 0 kelvin with the limits.
    auto device = SmartDrive({ Attribute(5, 0x0033, 100, 100, 10, 0) });
    const auto temperature = device->GetTemperature();
    EXPECT_EQ(temperature.CurrentKelvin, 0.0);
    EXPECT_FALSE(temperature.IsOverheated);
    EXPECT_EQ(temperature.WarningKelvin, 333.0);
}

// ---- self-tests ----------------------------------------------------------------------------

TEST_F(AtaDeviceSmartTest, StartPollAndLogSelfTests)
{
    auto device = SmartDrive({});
    Smart smart;
    ASSERT_EQ(device->GatherSmartData(smart), ErrorCode::Success);
    EXPECT_TRUE(smart.SelfTestLogs.empty());
    ASSERT_TRUE(device->SupportsSelfTest(SelfTestType::Short));
    EXPECT_EQ(device->GetSelfTestDuration(SelfTestType::Extended), 480u);

    EXPECT_EQ(RunToEnd(*device, SelfTestType::Short), ErrorCode::Success);
    ASSERT_EQ(device->StartSelfTest(SelfTestType::Extended, false), ErrorCode::Success);
    EXPECT_EQ(device->CheckSelfTestStatus(), ErrorCode::Pending);
    ASSERT_EQ(device->StartSelfTest(SelfTestType::Abort, false), ErrorCode::Success);
    EXPECT_EQ(device->CheckSelfTestStatus(), ErrorCode::CommandAborted);

    ASSERT_EQ(device->GetSelfTestLog(smart), ErrorCode::Success);
    ASSERT_EQ(smart.SelfTestLogs.size(), 2u);
    EXPECT_EQ(smart.SelfTestLogs[0].Name, "[0x02] Extended offline");
    EXPECT_EQ(smart.SelfTestLogs[0].Type, ToInt(SelfTestType::Extended));
    EXPECT_EQ(smart.SelfTestLogs[0].Result, "[0x01] aborted by the host");
    EXPECT_EQ(smart.SelfTestLogs[1].Name, "[0x01] Short offline");
    EXPECT_EQ(smart.SelfTestLogs[1].Result, "[0x00] completed without error");
    EXPECT_EQ(smart.SelfTestLogs[1].RemainingPercent, 0);
    EXPECT_EQ(smart.SelfTestLogs[1].AddressOfFirstFailure, 0u);
    EXPECT_GE(smart.SelfTestLogs[1].LifeTimeHours, 1000u);

    const auto executes = device->Sent(kSmart);
    std::vector<std::uint64_t> subcommands;
    for (const auto& c : executes)
        if (c.feature == 0xD4)
            subcommands.push_back(c.lba);
    EXPECT_EQ(subcommands, (std::vector<std::uint64_t> { 0xC24F01, 0xC24F02, 0xC24F7F }));
}

TEST_F(AtaDeviceSmartTest, CaptiveAndUnsupportedKinds)
{
    auto device = SmartDrive({}, 35, SelfTests(480, false));
    Smart smart;
    ASSERT_EQ(device->GatherSmartData(smart), ErrorCode::Success);
    device->sent.clear();
    EXPECT_EQ(device->StartSelfTest(SelfTestType::Abort, true), ErrorCode::NotSupported);
    EXPECT_EQ(device->StartSelfTest(SelfTestType::Conveyance, false), ErrorCode::NotSupported);
    EXPECT_EQ(device->StartSelfTest(SelfTestType::Selective, false), ErrorCode::NotSupported);
    EXPECT_EQ(device->StartSelfTest(SelfTestType::Offline, false), ErrorCode::NotSupported);
    EXPECT_TRUE(device->sent.empty());

    ASSERT_EQ(device->StartSelfTest(SelfTestType::Extended, true), ErrorCode::Success);
    ASSERT_EQ(device->sent.size(), 1u);
    EXPECT_EQ(device->sent[0].lba, 0xC24F82u);
    // The command lasts as long as the test, with a minute to spare.
    EXPECT_EQ(device->sent[0].timeout, 481u * 60 * 1000);
    ASSERT_EQ(device->GetSelfTestLog(smart), ErrorCode::Success);
    ASSERT_EQ(smart.SelfTestLogs.size(), 1u);
    EXPECT_EQ(smart.SelfTestLogs[0].Name, "[0x82] Extended captive");

    // A drive whose data offers the selective test gets subcommand 00h.
    device->answer = [](Ata::Command& command, ErrorCode&) {
        if (command.command == kSmart && command.feature == 0xD0 && command.data)
            static_cast<std::uint8_t*>(command.data)[367] |= 0x40;
    };
    ASSERT_EQ(device->GatherSmartData(smart), ErrorCode::Success);
    device->sent.clear();
    ASSERT_EQ(device->StartSelfTest(SelfTestType::Selective, false), ErrorCode::Success);
    ASSERT_EQ(device->sent.size(), 1u);
    EXPECT_EQ(device->sent[0].lba, 0xC24F00u);
    EXPECT_EQ(device->sent[0].timeout, 5000u);
}

TEST_F(AtaDeviceSmartTest, FailedTestStaysApartFromNoStatus)
{
    auto failing
        = Identified(Entry({ { "selfTests", SelfTests() } },
                           { { "faults", QJsonObject { { "failOperations", QJsonArray { "self-test" } } } } }));
    Smart smart;
    ASSERT_EQ(failing->GatherSmartData(smart), ErrorCode::Success);
    EXPECT_EQ(RunToEnd(*failing, SelfTestType::Short), ErrorCode::DeviceError);
    ASSERT_EQ(failing->GetSelfTestLog(smart), ErrorCode::Success);
    ASSERT_EQ(smart.SelfTestLogs.size(), 1u);
    EXPECT_EQ(smart.SelfTestLogs[0].Result, "[0x04] completed with unknown failure");

    // A poll that the drive answers with an error reads no status at all.
    auto device = SmartDrive({});
    const struct {
        ErrorCode injected;
        ErrorCode expected;
    } cases[] = {
        { ErrorCode::DeviceError, ErrorCode::Unknown },
        { ErrorCode::CommandAborted, ErrorCode::CommandAborted },
        { ErrorCode::DeviceMissing, ErrorCode::DeviceMissing },
    };
    for (const auto& c : cases) {
        device->answer = [&](Ata::Command& command, ErrorCode& result) {
            if (command.command == kSmart && command.feature == 0xD0)
                result = c.injected;
        };
        EXPECT_EQ(device->CheckSelfTestStatus(), c.expected) << ToInt(c.injected);
    }

    // Status values straight from byte 363.
    const struct {
        std::uint8_t status;
        ErrorCode expected;
    } statuses[] = { { 0xF3, ErrorCode::Pending },
                     { 0x00, ErrorCode::Success },
                     { 0x25, ErrorCode::Interrupted },
                     { 0x73, ErrorCode::DeviceError },
                     { 0x90, ErrorCode::Unknown } };
    for (const auto& s : statuses) {
        device->answer = [&](Ata::Command& command, ErrorCode&) {
            if (command.command == kSmart && command.feature == 0xD0 && command.data)
                static_cast<std::uint8_t*>(command.data)[363] = s.status;
        };
        EXPECT_EQ(device->CheckSelfTestStatus(), s.expected) << int(s.status);
    }
}
