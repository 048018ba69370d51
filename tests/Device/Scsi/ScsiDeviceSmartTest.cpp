/*
 * Drives ScsiDevice through three fixtures that differ in what stands behind the device: an
 * emulated SAS drive set up from JSON, a script that answers LOG SENSE from a page map, and a
 * recorder that keeps the last command. A test opens a device, gathers into a Smart structure,
 * then checks attributes, self-test entries or the SmartErrors notification. That notification
 * depends on the snapshots inside the device's own record, so tests for it must gather into that
 * record or fill it by reference. The expected texts and identifiers are exact.
 */
#include "Device/Platform/Windows.h"
#include "Device/ScsiDevice.h"

#include "ScsiTestSupport.h"

#include "datastructs/DeviceNotificationCodes.h"

#include "support/EmulatedScsiDevice.h"
#include "support/NotificationLookup.h"
#include "support/RecordingDrive.h"
#include "support/ScriptedScsiDrive.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The SCSI device's SMART data, log pages and self-tests on emulated SAS drives, on
// scripted drives for pages a sound drive never sends, and on a recording drive for the
// exact SEND DIAGNOSTIC requests.
namespace {

using Bytes = std::vector<std::uint8_t>;
using Common::DataStructs::ErrorCode;
using Common::DataStructs::SelfTestType;
using Common::DataStructs::Smart;

namespace Code = Common::DataStructs::DeviceNotificationCode;
using EmulatedScsiDevice::OpenDevice;

// Returns the first attribute with exactly this name, or nullptr, which the tests also use to show
// that an attribute was not added. The pointer goes into the vector of the given Smart, so it must
// not be used after that structure is gathered into again.
const Common::DataStructs::SmartAttribute* Find(const Smart& smart, const std::string& name)
{
    for (const auto& attribute : smart.SmartAttributes) {
        if (attribute.Name == name)
            return &attribute;
    }
    return nullptr;
}

// --- Emulated drives -------------------------------------------------------------------

QJsonObject SasEntry(int number, const QJsonObject& smart, const QJsonObject& faults = {})
{
    // The serial is formed from the number, so drive 0 gets Z1Z0ABCD. The values under "scsi" come
    // back as attributes: "201907" is read as year 2019, week 07, and the 17 spindown cycles as
    // Last_Spindown_Power_Cycle_Count.
    return QJsonObject {
        { "number", number },
        { "personality", "scsi" },
        { "bus", "sas" },
        { "vendor", "SEAGATE" },
        { "model", "ST4000NM0023" },
        { "serial", QStringLiteral("Z1Z%1ABCD").arg(number) },
        { "sizeBytes", 16 * 1024 * 1024 },
        { "rotationRate", 7200 },
        { "smart", smart },
        { "faults", faults },
        { "scsi", QJsonObject { { "manufactureWeek", "201907" }, { "spindownCycles", 17 } } },
        { "capabilities",
          QJsonObject { { "selfTests",
                          QJsonObject { { "supported", true }, { "shortMinutes", 1 }, { "extendedMinutes", 90 } } } } },
    };
}

class EmulatedScsiSmartTest : public ::testing::Test {
protected:
    // Sets up a single drive with number 0, which is the number opened, and identifies it before
    // handing it out. The check is an EXPECT because gtest's ASSERT macros return without a value
    // and cannot be used in a function that returns one.
    std::shared_ptr<ScsiDevice> Drive(const QJsonObject& smart, const QJsonObject& faults = {})
    {
        StorageDrives::Set(machine, QJsonArray { SasEntry(0, smart, faults) }, 400.0);
        auto device = OpenDevice(0);
        EXPECT_EQ(device->Identify(), ErrorCode::Success);
        return device;
    }

    TestMachine machine;
};

TEST_F(EmulatedScsiSmartTest, EveryLogPageAttributeWithItsIdentifier)
{
    auto device = Drive({ { "temperature", 41 }, { "percentUsed", 7 }, { "powerOnHours", 2000 } });
    Smart smart;
    // Planted before gathering: the attribute list has to be replaced, not added to, or a second
    // reading would show old values next to new ones.
    smart.SmartAttributes.emplace_back("1", "Stale", "1");
    ASSERT_EQ(device->GatherSmartData(smart), ErrorCode::Success);
    EXPECT_EQ(smart.OverallHealth, "PASSED");
    EXPECT_EQ(Find(smart, "Stale"), nullptr);

    struct Expected {
        const char* name;
        const char* id;
        std::optional<std::string> value;
    };
    const Expected expected[] = {
        { "Current_Drive_Temperature", "6522", "41 C" },
        { "Drive_Trip_Temperature", "6523", "70 C" },
        { "Write_Errors_Corrected_Without_Substantial_Delay", "6502", "0" },
        { "Total_Uncorrected_Write_Errors", "6520", "0" },
        { "Read_Errors_Corrected_With_Possible_Delays", "6504", "0" },
        { "Total_Uncorrected_Read_Errors", "6519", "0" },
        { "Total_Bytes_Processed_During_Verify", "6518", "0" },
        { "Manufactured_Date", "6500", "Week: 07 Year: 2019" },
        { "Specified_Cycle_Count_Over_Device_Lifetime", "6544", "50000" },
        { "Accumulated_Start_Stop_Cycles", "6545", "42" },
        { "Specified_Load_Unload_Count_Over_Device_Lifetime", "6546", "600000" },
        { "Accumulated_Load_Unload_Cycles", "6547", "84" },
        { "Reallocated_Sector_Ct", "5", "0" },
        { "Percentage Used", "7004", "7" },
        { "Accumulated_Power_On_Minutes", "6543", std::nullopt }, // grows with the drive's clock
        { "Last_Spindown_Power_Cycle_Count", "6548", "17" },
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const auto* attribute = Find(smart, e.name);
        // Must be fatal, since the lines below dereference the pointer.
        ASSERT_NE(attribute, nullptr);
        EXPECT_EQ(attribute->ID, e.id);
        if (e.value) {
            EXPECT_EQ(attribute->RawValue, *e.value);
        }
        // SCSI log values have no counterpart for these columns, so they stay empty and only name,
        // identifier and raw value are filled.
        EXPECT_TRUE(attribute->Flag.empty() && attribute->Value.empty() && attribute->Worst.empty()
                    && attribute->Threshold.empty());
    }
    // 2000 power-on hours are 2000 * 60 = 120000 minutes; the check is a lower bound because the
    // counter may already have moved on.
    EXPECT_GE(std::stoull(Find(smart, "Accumulated_Power_On_Minutes")->RawValue), 120000u);
    // Two temperatures, seven counters on each of three pages, five start-stop values,
    // and one each from the format, solid state, background scan and vendor pages.
    EXPECT_EQ(smart.SmartAttributes.size(), 2u + 21u + 5u + 4u);
    EXPECT_EQ(FindNotification(device->GetStorageDevice(), Code::SmartErrors), nullptr);
}

TEST_F(EmulatedScsiSmartTest, FailurePredictionGivesFailedHealth)
{
    auto device = Drive({ { "failing", true } });
    Smart smart;
    ASSERT_EQ(device->GatherSmartData(smart), ErrorCode::Success);
    EXPECT_EQ(smart.OverallHealth, "FAILED!");
}

TEST_F(EmulatedScsiSmartTest, FailingSectorsCountAsUncorrectedAndPending)
{
    // Each listed sector counts once in the error counter of its direction: three for reads, one
    // for writes.
    auto device = Drive({}, { { "readErrors", QJsonArray { 100, 200, 300 } }, { "writeErrors", QJsonArray { 400 } } });
    Smart smart;
    ASSERT_EQ(device->GatherSmartData(smart), ErrorCode::Success);
    EXPECT_EQ(Find(smart, "Total_Uncorrected_Read_Errors")->RawValue, "3");
    EXPECT_EQ(Find(smart, "Total_Uncorrected_Write_Errors")->RawValue, "1");

    // The notification reads the record's before and after snapshots, not the scratch one.
    EXPECT_EQ(FindNotification(device->GetStorageDevice(), Code::SmartErrors), nullptr);
    // Has to be a reference: the device looks at its own record, and gathering into a copy would
    // bring up no notification. With the snapshot filled, the text adds both directions, 3 + 1 =
    // 4.
    auto& record = device->GetStorageDevice();
    ASSERT_EQ(device->GatherSmartData(record.PreWipeSmartData), ErrorCode::Success);
    const auto* notification = FindNotification(record, Code::SmartErrors);
    ASSERT_NE(notification, nullptr);
    EXPECT_EQ(notification->SecondaryText, "4 uncorrectable errors have been detected");

    // The start value of 99 shows that the count is overwritten. Only the three failing read
    // sectors are pending; the write error is not part of this count.
    std::uint64_t count = 99;
    EXPECT_EQ(device->GetErrorLogCount(count), ErrorCode::Success);
    EXPECT_EQ(count, 3u);
}

TEST_F(EmulatedScsiSmartTest, ReallocatedSectorsAboveTenAreReported)
{
    struct Case {
        int reallocated;
        const char* text; // nullptr: no notification
    };
    const Case cases[] = {
        { 10, nullptr },
        { 11, "11 remapped sectors have been detected" },
    };
    // Opens a new device for each case, so a notification in one record cannot satisfy or spoil
    // the next case.
    for (const Case& c : cases) {
        auto device = Drive({ { "attributes", QJsonArray { QJsonObject { { "id", 5 }, { "raw", c.reallocated } } } } });
        auto& record = device->GetStorageDevice();
        ASSERT_EQ(device->GatherSmartData(record.PostWipeSmartData), ErrorCode::Success);
        EXPECT_EQ(record.PostWipeSmartData.GetAttributeValue("Reallocated_Sector_Ct"), std::to_string(c.reallocated));
        const auto* notification = FindNotification(record, Code::SmartErrors);
        if (c.text) {
            ASSERT_NE(notification, nullptr);
            EXPECT_EQ(notification->SecondaryText, c.text);
        } else {
            EXPECT_EQ(notification, nullptr);
        }
    }
}

TEST_F(EmulatedScsiSmartTest, SelfTestsRunAndLandInTheResultsPage)
{
    auto device = Drive({});
    Smart smart;
    ASSERT_EQ(device->GetSelfTestLog(smart), ErrorCode::Success);
    EXPECT_TRUE(smart.SelfTestLogs.empty());

    // The order matters. The captive short test is complete when the call returns, the extended
    // one is left running in the background, and the abort then ends it, so exactly two results
    // exist afterwards.
    ASSERT_EQ(device->StartSelfTest(SelfTestType::Short, true), ErrorCode::Success);
    ASSERT_EQ(device->StartSelfTest(SelfTestType::Extended, false), ErrorCode::Success);
    ASSERT_EQ(device->StartSelfTest(SelfTestType::Abort, false), ErrorCode::Success);
    // An abort cannot be captive and SCSI has no conveyance test. Both are refused and leave no
    // entry, as the size of 2 below shows.
    EXPECT_EQ(device->StartSelfTest(SelfTestType::Abort, true), ErrorCode::NotSupported);
    EXPECT_EQ(device->StartSelfTest(SelfTestType::Conveyance, false), ErrorCode::NotSupported);

    ASSERT_EQ(device->GetSelfTestLog(smart), ErrorCode::Success);
    ASSERT_EQ(smart.SelfTestLogs.size(), 2u);
    // The newest result comes first, so the aborted extended test is entry 0 although it was
    // started second.
    EXPECT_EQ(smart.SelfTestLogs[0].Name, "Background extended self-test");
    EXPECT_EQ(smart.SelfTestLogs[0].Type, 3);
    EXPECT_EQ(smart.SelfTestLogs[0].Result, "aborted by a SEND DIAGNOSTIC command [1]");
    EXPECT_EQ(smart.SelfTestLogs[1].Name, "Foreground short self-test");
    EXPECT_EQ(smart.SelfTestLogs[1].Type, 2);
    EXPECT_EQ(smart.SelfTestLogs[1].Result, "completed without error [0]");
    EXPECT_GE(smart.SelfTestLogs[1].LifeTimeHours, 1000u);

    // A background short test finishes on the drive's clock.
    ASSERT_EQ(device->StartSelfTest(SelfTestType::Short, false), ErrorCode::Success);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // Each call replaces the list in smart. If it appended, the two known entries would be
        // counted again on every poll and the size would run past 3.
        ASSERT_EQ(device->GetSelfTestLog(smart), ErrorCode::Success);
        if (smart.SelfTestLogs.size() == 3)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The loop also ends at the deadline, so this is where a test that never finished is reported;
    // it also protects the index below.
    ASSERT_EQ(smart.SelfTestLogs.size(), 3u);
    EXPECT_EQ(smart.SelfTestLogs[0].Name, "Background short self-test");
    EXPECT_EQ(smart.SelfTestLogs[0].Result, "completed without error [0]");
}

TEST_F(EmulatedScsiSmartTest, FailedForegroundTestIsADeviceFailureWithTheFirstFailingBlock)
{
    auto device = Drive({}, { { "readErrors", QJsonArray { 1234 } } });
    // In captive mode the outcome of the test is the outcome of the command, so a bad sector makes
    // the call itself fail. The drive still logs the run, and the entry gives sector 1234 as the
    // first failure.
    EXPECT_NE(device->StartSelfTest(SelfTestType::Short, true), ErrorCode::Success);
    Smart smart;
    ASSERT_EQ(device->GetSelfTestLog(smart), ErrorCode::Success);
    ASSERT_EQ(smart.SelfTestLogs.size(), 1u);
    EXPECT_EQ(smart.SelfTestLogs[0].Result, "completed with a failure in another segment [7]");
    EXPECT_EQ(smart.SelfTestLogs[0].AddressOfFirstFailure, 1234u);
}

TEST_F(EmulatedScsiSmartTest, WrongPageCodeIsRefusedForThatPageOnly)
{
    // The drive answers a request for page 0Eh with a different page code. Reading that page alone
    // gives InvalidBuffer, while gathering skips it and still succeeds: the manufacture date is
    // missing, but the attribute from another page is there.
    auto device = Drive({}, { { "wrongPageCodes", QJsonArray { 0x0E } } });
    Bytes buffer(256, 0);
    std::uint16_t length = 256;
    EXPECT_EQ(device->SendLogSense(0x0E, 0, buffer.data(), length, 0), ErrorCode::InvalidBuffer);
    EXPECT_EQ(device->ParseLogPage(0x0E, 0).result, ErrorCode::InvalidBuffer);
    Smart smart;
    ASSERT_EQ(device->GatherSmartData(smart), ErrorCode::Success);
    EXPECT_EQ(Find(smart, "Manufactured_Date"), nullptr);
    EXPECT_NE(Find(smart, "Percentage Used"), nullptr);
}

TEST_F(EmulatedScsiSmartTest, LongPageIsReadAgainWithItsWholeLength)
{
    auto device = Drive({});
    Bytes buffer(64, 0);
    // Goes in as the allocation and comes back as the page length without the 4-byte header. 20 *
    // 20 = 400 does not fit into 64, and the returned 400 tells the caller how much to ask for;
    // ParseLogPage uses this to read again.
    std::uint16_t length = 64;
    // Twenty self-test parameters of 20 bytes each.
    EXPECT_EQ(device->SendLogSense(0x10, 0, buffer.data(), length, 0), ErrorCode::BufferTooSmall);
    EXPECT_EQ(length, 400);
    const auto page = device->ParseLogPage(0x10, 0);
    EXPECT_EQ(page.result, ErrorCode::Success);
    EXPECT_EQ(page.pageLength, 400);
    EXPECT_EQ(page.parameters.size(), 20u);

    // A page the drive does not have gives an error and no parameters, so a caller that only walks
    // the list sees nothing.
    EXPECT_NE(device->ParseLogPage(0x33, 0).result, ErrorCode::Success);
    EXPECT_TRUE(device->ParseLogPage(0x33, 0).parameters.empty());
}

// --- Scripted drives -------------------------------------------------------------------

Bytes LogPage(std::uint8_t code, const Bytes& parameters, std::uint8_t subpage = 0)
{
    // Puts the 4-byte page header in front of the parameters. The length is big-endian and leaves
    // the header out: 300 bytes of parameters give 01h 2Ch. The code byte is stored as given, so a
    // caller that wants the subpage format bit must set it, as 55h does for page 15h.
    Bytes page = { code, subpage, static_cast<std::uint8_t>(parameters.size() >> 8),
                   static_cast<std::uint8_t>(parameters.size()) };
    page.reserve(page.size() + parameters.size());
    page.insert(page.end(), parameters.begin(), parameters.end());
    return page;
}

// Adds the 4-byte parameter header: code, control byte and length. The length has a single byte,
// so a value can be at most 255 bytes long.
Bytes SmartLogParameter(std::uint16_t code, const Bytes& value)
{
    Bytes bytes = { static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code), 0x03,
                    static_cast<std::uint8_t>(value.size()) };
    bytes.reserve(bytes.size() + value.size());
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}

using ScsiTestSupport::operator+;

// Answers LOG SENSE from its pages (as far as the allocation goes) and nothing else.
struct LogScript {
    std::map<std::uint16_t, Bytes> pages; // page << 8 | subpage

    // Any command other than LOG SENSE, and any page not in the map, is answered as an invalid
    // operation code. An empty script is therefore a drive without log pages.
    ScriptedScsiDrive::Answer operator()(const ScriptedScsiDrive::Command& command) const
    {
        if (command.cdb[0] != 0x4D)
            return ScriptedScsiDrive::InvalidOpCode();
        // The top two bits of CDB byte 2 are the page control and have to be masked off: 50h asks
        // for page 10h. With subpage 01h, page 15h becomes the key 1501h.
        const auto it = pages.find(std::uint16_t((command.cdb[2] & 0x3F) << 8 | command.cdb[3]));
        if (it == pages.end())
            return ScriptedScsiDrive::InvalidOpCode();
        return ScriptedScsiDrive::Good(it->second);
    }
};

class ScriptedScsiSmartTest : public ::testing::Test {
protected:
    void SetUp() override { StorageDrives::Set(machine, QJsonArray {}); }

    // Every call attaches a new drive under the next number, so one test can open several. The
    // drive member then points to the latest one, and commands sent to an earlier drive must be
    // checked before the next call. Unlike the emulated fixture, the device is not identified
    // here.
    std::shared_ptr<ScsiDevice> Device(const LogScript& script)
    {
        const int number = next++;
        drive = ScriptedScsiDrive::Attach(number, script);
        EXPECT_TRUE(drive);
        return OpenDevice(number);
    }

    TestMachine machine;
    std::shared_ptr<ScriptedScsiDrive> drive;
    int next = 0;
};

TEST_F(ScriptedScsiSmartTest, TemperaturePaths)
{
    // Parameter 0 is the current temperature and parameter 1 the reference used as the trip point.
    // Parameter 2 must be ignored, which the attribute count at the end of the loop confirms.
    const Bytes temperaturePage = LogPage(0x0D,
                                          SmartLogParameter(0x0000, { 0, 38 }) + SmartLogParameter(0x0001, { 0, 68 })
                                              + SmartLogParameter(0x0002, { 0, 9 }));
    struct Case {
        const char* name;
        std::optional<Bytes> exceptions;
        const char* health;
        const char* current;
        const char* trip;
    };
    // The four value bytes are sense code, qualifier, temperature and trip temperature. Sense code
    // 0 means PASSED, while 5Dh and 0Bh mean FAILED!. A temperature of 0 or FFh counts as not
    // given and sends the reader to page 0Dh, whose values carry no unit. A trip value of FFh adds
    // no attribute. Without a usable exceptions page neither temperature is added, even though
    // page 0Dh is available.
    const Case cases[] = {
        { "from the exceptions page", LogPage(0x2F, SmartLogParameter(0x0000, { 0x00, 0x00, 45, 60 })), "PASSED",
          "45 C", "60 C" },
        { "no trip point", LogPage(0x2F, SmartLogParameter(0x0000, { 0x00, 0x00, 45, 0xFF })), "PASSED", "45 C",
          nullptr },
        { "temperature 0 reads page 0Dh", LogPage(0x2F, SmartLogParameter(0x0000, { 0x5D, 0x00, 0, 60 })), "FAILED!",
          "38", "68" },
        { "temperature FFh reads page 0Dh", LogPage(0x2F, SmartLogParameter(0x0000, { 0x0B, 0x00, 0xFF, 0 })),
          "FAILED!", "38", "68" },
        { "page without parameters", LogPage(0x2F, {}), "kept", nullptr, nullptr },
        { "no exceptions page", std::nullopt, "kept", nullptr, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogScript script;
        script.pages[0x0D00] = temperaturePage;
        if (c.exceptions)
            script.pages[0x2F00] = *c.exceptions;
        auto device = Device(script);
        Smart smart;
        // Marks the field, so that a health left alone can be told from one that was set.
        smart.OverallHealth = "kept";
        // The self-test page is missing: its error is the gathering's result.
        EXPECT_NE(device->GatherSmartData(smart), ErrorCode::Success);
        EXPECT_EQ(smart.OverallHealth, c.health);
        const auto* current = Find(smart, "Current_Drive_Temperature");
        const auto* trip = Find(smart, "Drive_Trip_Temperature");
        if (c.current) {
            ASSERT_NE(current, nullptr);
            EXPECT_EQ(current->RawValue, c.current);
        } else {
            EXPECT_EQ(current, nullptr);
        }
        if (c.trip) {
            ASSERT_NE(trip, nullptr);
            EXPECT_EQ(trip->RawValue, c.trip);
        } else {
            EXPECT_EQ(trip, nullptr);
        }
        // Each comparison counts as 1 or 0, so the total proves that nothing beyond the expected
        // temperatures was added.
        EXPECT_EQ(smart.SmartAttributes.size(), std::size_t(c.current != nullptr) + std::size_t(c.trip != nullptr));
    }
}

TEST_F(ScriptedScsiSmartTest, PageValuesByLengthAndPage)
{
    LogScript script;
    // How a value is read depends on its length. Four bytes 0000012Ch give 300. Ten bytes with a
    // nonzero top byte do not fit into 64 bits and give the largest value, 18446744073709551615.
    // Parameter 7 has a valid length but no name on this page, so it adds no attribute.
    script.pages[0x0200] = LogPage(0x02,
                                   SmartLogParameter(0x0000, { 0x00, 0x00, 0x01, 0x2C })
                                       + SmartLogParameter(0x0001, { 0, 0, 0, 0, 1 }) // length 5: no value
                                       + SmartLogParameter(0x0003, { 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 1 })
                                       + SmartLogParameter(0x0007, { 9 }));
    script.pages[0x0800] = LogPage(0x08, SmartLogParameter(0x0003, { 0, 0, 0, 11 }));
    script.pages[0x1100] = LogPage(0x11, SmartLogParameter(0x0001, { 0, 0, 0, 93 }));
    // Only the first four bytes are the power-on minutes: 000186A0h = 100000.
    script.pages[0x1500] = LogPage(0x15, SmartLogParameter(0x0000, { 0x00, 0x01, 0x86, 0xA0, 0, 0, 0, 0, 0, 0, 0, 0 }));
    // In byte 0 the top three bits are the test and the low four the result, so 25h is test 1,
    // background short, with result 5. Bytes 2 and 3 hold the hours, 0010h = 16, and bytes 4 to 11
    // the failing address, 0100h = 256. The second parameter has code 15h = 21; the page defines
    // codes 1 to 20, so it is left out although its bytes are not all zero.
    script.pages[0x1000] = LogPage(
        0x10,
        SmartLogParameter(0x0001, { 0x25, 0x00, 0x00, 0x10, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x03, 0x11, 0x01, 0x00 })
            + SmartLogParameter(0x0015, { 0x20, 0x00, 0x00, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
    auto device = Device(script);
    Smart smart;
    ASSERT_EQ(device->GatherSmartData(smart), ErrorCode::Success);

    const std::pair<const char*, const char*> values[] = {
        { "Write_Errors_Corrected_Without_Substantial_Delay", "300" },
        { "Total_Write_Errors_Corrected", "18446744073709551615" },
        { "Reallocated_Sector_Ct", "11" },
        { "Percentage Used", "93" },
        { "Accumulated_Power_On_Minutes", "100000" },
    };
    for (const auto& [name, value] : values) {
        const auto* attribute = Find(smart, name);
        ASSERT_NE(attribute, nullptr) << name;
        EXPECT_EQ(attribute->RawValue, value) << name;
    }
    EXPECT_EQ(Find(smart, "Write_Errors_Corrected_With_Possible_Delays"), nullptr);
    EXPECT_EQ(smart.SmartAttributes.size(), std::size(values));

    ASSERT_EQ(smart.SelfTestLogs.size(), 1u);
    EXPECT_EQ(smart.SelfTestLogs[0].Name, "Background short self-test");
    EXPECT_EQ(smart.SelfTestLogs[0].Result, "completed with a failure in the first segment [5]");
    EXPECT_EQ(smart.SelfTestLogs[0].LifeTimeHours, 16u);
    EXPECT_EQ(smart.SelfTestLogs[0].AddressOfFirstFailure, 256u);

    // Eleven reallocated sectors in the record's snapshot bring up the notification.
    auto& record = device->GetStorageDevice();
    ASSERT_EQ(device->GatherSmartData(record.PostWipeSmartData), ErrorCode::Success);
    const auto* notification = FindNotification(record, Code::SmartErrors);
    ASSERT_NE(notification, nullptr);
    EXPECT_EQ(notification->Type, 3);
    EXPECT_EQ(notification->PrimaryText, "SMART errors");
    EXPECT_EQ(notification->SecondaryText, "11 remapped sectors have been detected");
}

TEST_F(ScriptedScsiSmartTest, SmartErrorsNotificationFollowsTheSnapshots)
{
    auto device = Device(LogScript {});
    auto& record = device->GetStorageDevice();
    // Fills one snapshot with the three uncorrected counters by identifier, name and raw text, the
    // form in which gathering leaves them.
    auto counters = [](const char* write, const char* read, const char* verify) {
        Smart smart;
        smart.SmartAttributes.emplace_back("6520", "Total_Uncorrected_Write_Errors", write);
        smart.SmartAttributes.emplace_back("6519", "Total_Uncorrected_Read_Errors", read);
        smart.SmartAttributes.emplace_back("6521", "Total_Uncorrected_Verify_Errors", verify);
        return smart;
    };
    // The text reports 3 + 2 + 0 = 5 from the later snapshot. The earlier count of 1 is not added,
    // since the counters are lifetime totals and a sum of 6 would count it twice.
    record.PreWipeSmartData = counters("1", "0", "0");
    record.PostWipeSmartData = counters("3", "2", "0");
    Smart scratch;
    // The result is not checked because this drive has no log pages and gathering fails; the
    // notification is brought up to date all the same.
    device->GatherSmartData(scratch);
    ASSERT_NE(FindNotification(record, Code::SmartErrors), nullptr);
    EXPECT_EQ(FindNotification(record, Code::SmartErrors)->SecondaryText, "5 uncorrectable errors have been detected");

    // With both snapshots empty, the next gathering has to take the old notification away, not
    // just stop adding new ones.
    record.PreWipeSmartData = {};
    record.PostWipeSmartData = {};
    device->GatherSmartData(scratch);
    EXPECT_EQ(FindNotification(record, Code::SmartErrors), nullptr);
}

TEST_F(ScriptedScsiSmartTest, ParametersLongerThanTheLimitAreCut)
{
    // The stored value is cut to 32 bytes, but the parser must still step over all 40. If it moved
    // on by the cut length, it would take the remaining zeros for a parameter header and never
    // find code 0006h with its value 5.
    Bytes forty(40, 0);
    forty[3] = 7;
    LogScript script;
    script.pages[0x0300]
        = LogPage(0x03, SmartLogParameter(0x0000, forty) + SmartLogParameter(0x0006, { 0, 0, 0, 0, 0, 0, 0, 5 }));
    auto device = Device(script);
    const auto page = device->ParseLogPage(0x03, 0);
    ASSERT_EQ(page.parameters.size(), 2u);
    EXPECT_EQ(page.parameters[0].length, 32);
    EXPECT_EQ(page.parameters[1].code, 0x0006);
    EXPECT_EQ(ScsiDevice::GetLogParameterValue(page.parameters[1]), 5u);
}

TEST_F(ScriptedScsiSmartTest, PageLongerThanTheFirstBufferIsReadTwice)
{
    // 20 parameters of 4 + 11 bytes make 300, and 304 with the page header, which is more than the
    // first read of 256.
    Bytes parameters;
    for (std::uint16_t code = 1; code <= 20; ++code)
        parameters = parameters + SmartLogParameter(code, Bytes(11, std::uint8_t(code)));
    LogScript script;
    script.pages[0x1000] = LogPage(0x10, parameters); // 300 bytes of parameters
    auto device = Device(script);
    Smart smart;
    EXPECT_EQ(device->GetSelfTestLog(smart), ErrorCode::Success);
    EXPECT_EQ(smart.SelfTestLogs.size(), 20u);
    const auto reads = drive->CommandsOf(0x4D);
    ASSERT_EQ(reads.size(), 2u);
    // 50h is page 10h with page control 1, the cumulative values, and 01h 00h is the allocation of
    // 256. The second read asks for exactly the 304 bytes the first header announced.
    EXPECT_EQ(reads[0].cdb, (Bytes { 0x4D, 0, 0x50, 0, 0, 0, 0, 0x01, 0x00, 0 }));
    EXPECT_EQ(reads[0].dataLength, 256u);
    EXPECT_EQ(reads[1].cdb[7] << 8 | reads[1].cdb[8], 304);
    EXPECT_EQ(reads[1].dataLength, 304u);
}

TEST_F(ScriptedScsiSmartTest, PendingDefectCountOrUnchanged)
{
    LogScript script;
    // 55h is page 15h with the subpage format bit 40h set. The count comes from parameter 0; the 9
    // in parameter 1 must not be taken or added.
    script.pages[0x1501]
        = LogPage(0x55, SmartLogParameter(0x0000, { 0, 0, 0, 4 }) + SmartLogParameter(0x0001, { 0, 0, 0, 9 }), 0x01);
    auto device = Device(script);
    std::uint64_t count = 0;
    EXPECT_EQ(device->GetErrorLogCount(count), ErrorCode::Success);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(drive->CommandsOf(0x4D).at(0).cdb[3], 0x01);

    auto without = Device(LogScript {});
    // A failed read must leave the caller's number alone, so that an error does not look like a
    // count of zero.
    count = 12;
    EXPECT_NE(without->GetErrorLogCount(count), ErrorCode::Success);
    EXPECT_EQ(count, 12u);
}

TEST_F(ScriptedScsiSmartTest, AttributesFromTextsAndNumbers)
{
    // Of the seven calls, three add nothing: NoValue, the empty name and the empty text. The
    // largest 64-bit number is a real value and is kept, so NoValue has to be something different
    // from it. A name without a known identifier is still added, with identifier 0.
    std::vector<Common::DataStructs::SmartAttribute> attributes;
    ScsiDevice::AddSmartAttribute("Percentage Used", std::uint64_t(12), attributes);
    ScsiDevice::AddSmartAttribute("Vendor_Counter", std::uint64_t(3), attributes);
    ScsiDevice::AddSmartAttribute("Reallocated_Sector_Ct", ~std::uint64_t(0), attributes);
    ScsiDevice::AddSmartAttribute("Reallocated_Sector_Ct", Scsi::Log::NoValue, attributes);
    ScsiDevice::AddSmartAttribute("", std::uint64_t(1), attributes);
    ScsiDevice::AddSmartAttribute("Manufactured_Date", std::string(), attributes);
    ScsiDevice::AddSmartAttribute("Manufactured_Date", std::string("Week: 07 Year: 2019"), attributes);
    ASSERT_EQ(attributes.size(), 4u);
    EXPECT_EQ(attributes[0].ID, "7004");
    EXPECT_EQ(attributes[0].RawValue, "12");
    EXPECT_EQ(attributes[1].ID, "0");
    EXPECT_EQ(attributes[2].ID, "5");
    EXPECT_EQ(attributes[2].RawValue, "18446744073709551615");
    EXPECT_EQ(attributes[3].ID, "6500");
    EXPECT_EQ(attributes[3].RawValue, "Week: 07 Year: 2019");
    EXPECT_TRUE(attributes[3].Type.empty() && attributes[3].Updated.empty() && attributes[3].WhenFailed.empty());

    auto device = Device(LogScript {});
    EXPECT_EQ(device->GetLogParameterName(0x0E, 0x0005), "Specified_Load_Unload_Count_Over_Device_Lifetime");
    // A parameter without a name gives an empty text, which AddSmartAttribute then drops.
    EXPECT_EQ(device->GetLogParameterName(0x02, 0x0007), "");
}

// --- Recorded commands -----------------------------------------------------------------

class RecordedScsiSmartTest : public ::testing::Test {
protected:
    // The drive is attached as number 0, the number in the path Device() opens. A failed ASSERT in
    // SetUp makes gtest skip the test body, so the tests can use the pointer unchecked.
    void SetUp() override
    {
        StorageDrives::Set(machine, QJsonArray {});
        drive = RecordingDrive::Attach(0, false, true);
        ASSERT_TRUE(drive);
    }

    // Builds the device from a record with just path and name and opens it without identifying it.
    // It needs no fixture member, but SetUp must have attached the drive first.
    static std::shared_ptr<ScsiDevice> Device()
    {
        Common::DataStructs::StorageDevice record;
        record.DevicePath = "\\\\.\\PhysicalDrive0";
        record.DeviceName = "PhysicalDrive0";
        auto device = std::make_shared<ScsiDevice>(record);
        EXPECT_EQ(device->Open(), ErrorCode::Success);
        return device;
    }

    TestMachine machine;
    std::shared_ptr<RecordingDrive> drive;
};

TEST_F(RecordedScsiSmartTest, SendDiagnosticCodesAndTimeouts)
{
    struct Case {
        SelfTestType type;
        bool captive;
        std::uint8_t byte1;
        std::uint32_t timeoutSeconds;
    };
    // Without the extended inquiry page the drive gives no extended minutes.
    const Case cases[] = {
        { SelfTestType::Short, false, 0x20, 60 },    { SelfTestType::Short, true, 0xA0, 120 },
        { SelfTestType::Extended, false, 0x40, 60 }, { SelfTestType::Extended, true, 0xC0, 7200 },
        { SelfTestType::Abort, false, 0x80, 60 },
    };
    auto device = Device();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.byte1));
        ASSERT_EQ(device->StartSelfTest(c.type, c.captive), ErrorCode::Success);
        const auto sent = drive->LastScsi();
        EXPECT_EQ(sent.cdb, (Bytes { 0x1D, c.byte1, 0, 0, 0, 0 }));
        EXPECT_EQ(sent.direction, RecordingDrive::Direction::None);
        EXPECT_EQ(sent.dataLength, 0u);
        EXPECT_EQ(sent.timeoutSeconds, c.timeoutSeconds);
    }
    // The command count shows that unsupported requests are refused before anything reaches the
    // drive.
    const int before = drive->Commands();
    EXPECT_EQ(device->StartSelfTest(SelfTestType::Abort, true), ErrorCode::NotSupported);
    EXPECT_EQ(device->StartSelfTest(SelfTestType::Offline, false), ErrorCode::NotSupported);
    EXPECT_EQ(drive->Commands(), before);
}

TEST_F(RecordedScsiSmartTest, LogSenseLengthChecks)
{
    auto device = Device();
    struct Case {
        const char* name;
        Bytes answer;
        std::uint16_t allocation;
        ErrorCode result;
        std::uint16_t length;
    };
    // The page fits when its length plus the 4-byte header is within the allocation: 3Ch is 60 + 4
    // = 64 and fits, 3Dh is 65 and does not, but its length is still returned. An answer for
    // another page leaves the length at the allocation. In the last case only the low six bits of
    // 4Dh are compared, which are 0Dh.
    const Case cases[] = {
        { "fits", { 0x0D, 0x00, 0x00, 0x04, 0, 0, 0x03, 0 }, 64, ErrorCode::Success, 4 },
        { "exactly fits", { 0x0D, 0x00, 0x00, 0x3C }, 64, ErrorCode::Success, 60 },
        { "too long", { 0x0D, 0x00, 0x00, 0x3D }, 64, ErrorCode::BufferTooSmall, 61 },
        { "another page", { 0x0E, 0x00, 0x00, 0x04 }, 64, ErrorCode::InvalidBuffer, 64 },
        { "subpage format bit ignored", { 0x4D, 0x01, 0x00, 0x04 }, 64, ErrorCode::Success, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive->SetScsiAnswer({ 0, {}, c.answer });
        Bytes buffer(c.allocation, 0);
        std::uint16_t length = c.allocation;
        EXPECT_EQ(device->SendLogSense(0x0D, 0, buffer.data(), length, 0), c.result);
        EXPECT_EQ(length, c.length);
        const auto sent = drive->LastScsi();
        // The two 4Dh bytes are unrelated: the first is the LOG SENSE operation code, the second
        // is page 0Dh with page control 1 (40h).
        EXPECT_EQ(sent.cdb, (Bytes { 0x4D, 0, 0x4D, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(c.allocation), 0 }));
        EXPECT_EQ(sent.timeoutSeconds, 5u);
    }
    // Status 02h is CHECK CONDITION, with fixed-format sense data saying ILLEGAL REQUEST, invalid
    // field in CDB. When the command itself fails the length becomes 0, unlike the wrong page
    // above, so a caller finds no bytes to parse.
    drive->SetScsiAnswer({ 0x02, { 0x70, 0, 0x05, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x24, 0 }, {} });
    Bytes buffer(64, 0);
    std::uint16_t length = 64;
    EXPECT_NE(device->SendLogSense(0x0D, 0, buffer.data(), length, 0), ErrorCode::Success);
    EXPECT_EQ(length, 0);
}

} // namespace

namespace {

TEST_F(RecordedScsiSmartTest, SmartOverrideRefusesBeforeAnyCommand)
{
    auto device = Device();
    // GetQuirk returns a const reference to the device's own quirk, so the cast changes the
    // setting the device will read. It must be bound by reference, as a change to a copy would
    // have no effect.
    auto& quirk = const_cast<Common::DataStructs::StorageDeviceQuirk&>(device->GetQuirk());
    quirk.OverrideSmart = true;
    const int before = drive->Commands();
    Smart smart;
    // Filled in beforehand to show that the refusal comes before the structure is cleared: the
    // caller keeps its earlier attributes and health.
    smart.OverallHealth = "PASSED";
    smart.SmartAttributes.emplace_back("5", "Reallocated_Sector_Ct", "3");
    EXPECT_EQ(device->GatherSmartData(smart), ErrorCode::NotSupported);
    EXPECT_EQ(drive->Commands(), before);
    EXPECT_EQ(smart.SmartAttributes.size(), 1u);
    EXPECT_EQ(smart.OverallHealth, "PASSED");
}

} // namespace
