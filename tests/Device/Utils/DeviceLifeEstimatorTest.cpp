/*
 * Checks how the remaining life of a drive, in days, and the sentence explaining it are worked out
 * from SMART values. Most of it is a table: MakeDevice turns a row into a StorageDevice, Estimate
 * writes the result into that same record, and the test compares both fields exactly. Further
 * tests call the single stages with plain numbers, and call Estimate twice on one record, since
 * the estimate after an erasure builds on what the one before it left there. The last test goes
 * through SmartGather, which has to refresh the estimate by itself.
 */
#include "Device/Utils/DeviceLifeEstimator.h"

#include "Device/Actions/SmartGather.h"

#include "support/ScriptedMemoryDevice.h"

#include "datastructs/Enumerations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using Common::DataStructs::CommandSet;
using Common::DataStructs::MediaType;
using Common::DataStructs::Smart;
using Common::DataStructs::SmartAttribute;
using Common::DataStructs::StorageDevice;
using Common::DataStructs::ToInt;

namespace {

// The expected reasons are put together from these texts and compared whole, so wording,
// punctuation and the trailing space all count. The warning goes in front of the header or the
// failure text without a separator of its own.
const std::string kHeader = "Life estimation reflects influence from SMART values being over threshold. The following "
                            "SMART attributes contributed to the estimated life remaining: ";
const std::string kWarning = "WARNING! The drive has been determined to be nearing imminent failure. ";
const std::string kHealthy = "All data found indicated that this device is functioning properly.";
const std::string kFailed
    = "The overall health status of this drive derived by the SMART data has the status of FAILED!";
const std::string kNoProcedure = "Drive life remaining estimate could not be calculated.";
const std::string kNoData
    = "Drive life remaining estimate could not be calculated due to SMART info not available for the drive.";

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Fills one set of SMART data from pairs of attribute id and raw text. The raw value stays a
// string because the estimator has to parse units, signs and separators itself. An empty list
// gives the set that stands for a drive without SMART data.
Smart MakeSmart(const Attributes& attributes, const std::string& health = "PASSED")
{
    Smart smart;
    for (const auto& [id, raw] : attributes)
        smart.SmartAttributes.emplace_back(id, "attribute " + id, raw);
    smart.OverallHealth = health;
    return smart;
}

// One row of the table. Rows are filled by position, so a new field belongs at the end with a
// default, as health has, or each row must change.
struct Case {
    const char* name;
    CommandSet commandSet;
    // The kind of drive changes the price of the same counter: 1,000 power cycles leave a hard
    // disk 1,742 of 1,825 days, but an SSD 1,805.
    MediaType media;
    // -1 means that the drive reports no percentage, and power-on hours then count in full. With a
    // percentage they weigh only a tenth: 70 % used and 10,000 h leave 43,800 x 0.3 - 1,000 =
    // 12,140 h, or 506 days. NVMe rows keep -1 here because their percentage comes from attribute
    // 7004.
    int percentUsed;
    Attributes pre;
    // Used when preWipe is false. The costs come from these values, and their growth over pre
    // decides the extra quarter: reallocations going from 2 to 7 grew by five and cost nothing
    // more, from 2 to 10 they do. Two counters that grew multiply, giving 0.75 x 0.75.
    Attributes post;
    bool preWipe;
    // Life starts at 43,800 h, five years of 24-hour days, and what is left is divided by 24 and
    // rounded up: 34,040 h are 1,418.3 days and give 1,419. When the costs use up everything 1
    // remains, while -1 says that no estimate could be made.
    std::int32_t days;
    // A listed percentage is the share of the life left before that cost, rounded up, not a share
    // of the full life: after 30,000 h there are 13,800 h left, and 1,000 start/stop cycles take
    // about 2,000 of them, 14.5 %, shown as 15 %. The contributors are named in rows of 654 days
    // or fewer; from 1,020 days up the healthy text stands even though something was deducted.
    std::string reason;
    // Only the exact text "FAILED!" overrides the calculation and gives one day. "Failed" and
    // "FAILED" leave the 1,460 days that the hours alone produce.
    std::string health = "PASSED";
};

StorageDevice MakeDevice(const Case& c)
{
    StorageDevice device;
    device.CommandSet = ToInt(c.commandSet);
    device.MediaType = ToInt(c.media);
    device.SSDPercentageLifeUsed = c.percentUsed;
    // The health text goes to the set being estimated and the other set gets "PASSED", so a
    // failing verdict can come only from the set that preWipe selects.
    device.PreWipeSmartData = MakeSmart(c.pre, c.preWipe ? c.health : "PASSED");
    device.PostWipeSmartData = MakeSmart(c.post, c.preWipe ? "PASSED" : c.health);
    return device;
}

const CommandSet Ata = CommandSet::Ata;
const CommandSet Scsi = CommandSet::Scsi;
const CommandSet Nvme = CommandSet::Nvme;
const MediaType Hdd = MediaType::Platter;
const MediaType Ssd = MediaType::Ssd;

const std::vector<Case>& Cases()
{
    // The reallocation rows follow e^(count / 8) x 72 h. A count of 7 costs about 173 h and leaves
    // 1,818 days; 52 would cost about 47,900 h, more than the whole life, so 52 and 5,000 end
    // alike at one day and 99 %. Attribute 196 is priced the same way when 5 is missing. SCSI
    // hours come in minutes under 6543: 1,800,000 / 60 = 30,000 h, hence the same 575 days as the
    // ATA row.
    static const std::vector<Case> cases {
        { "HardDiskWornByHours", Ata, Hdd, -1, { { "9", "30000" } }, {}, true, 575, kHeader + "Power On Hours (69%)" },
        { "HardDiskOneYearOld", Ata, Hdd, -1, { { "9", "8760" } }, {}, true, 1460, kHealthy },
        { "SsdMostlyUsed",
          Ata,
          Ssd,
          70,
          { { "9", "10000" } },
          {},
          true,
          506,
          kHeader + "Power On Hours (3%), Percent of Life Used (70%)" },
        { "SsdLittleUsed", Ata, Ssd, 20, { { "9", "10000" } }, {}, true, 1419, kHealthy },
        // Without hours the percentage alone scales the life: 43,800 x 0.3 h.
        { "SsdWithoutHours", Ata, Ssd, 70, { { "12", "0" } }, {}, true, 548, kHeader + "Percent of Life Used (70%)" },
        { "SsdWithoutPercentageCountsHours",
          Ata,
          Ssd,
          -1,
          { { "9", "30000" } },
          {},
          true,
          575,
          kHeader + "Power On Hours (69%)" },
        { "TemperatureAtLimitCostsTenPercent",
          Ata,
          Hdd,
          -1,
          { { "9", "30000" }, { "194", "55" } },
          {},
          true,
          518,
          kHeader + "Power On Hours (69%), Temperature (10%)" },
        { "TemperatureAboveLimitCostsFifteen",
          Ata,
          Hdd,
          -1,
          { { "9", "30000" }, { "194", "56" } },
          {},
          true,
          489,
          kHeader + "Power On Hours (69%), Temperature (15%)" },
        { "CoolTemperatureIsNotListed",
          Ata,
          Hdd,
          -1,
          { { "9", "30000" }, { "194", "45" } },
          {},
          true,
          575,
          kHeader + "Power On Hours (69%)" },
        { "TemperatureWithMinimumAndMaximum",
          Ata,
          Hdd,
          -1,
          { { "9", "30000" }, { "194", "38 (Min/Max 20/45)" } },
          {},
          true,
          575,
          kHeader + "Power On Hours (69%)" },
        { "ReallocatedCapped",
          Ata,
          Hdd,
          -1,
          { { "5", "52" } },
          {},
          true,
          1,
          kWarning + kHeader + "Reallocated Sector Count (99%)" },
        { "ReallocatedBeyondCapCostsTheSame",
          Ata,
          Hdd,
          -1,
          { { "5", "5000" } },
          {},
          true,
          1,
          kWarning + kHeader + "Reallocated Sector Count (99%)" },
        { "ReallocationEventsStandIn",
          Ata,
          Hdd,
          -1,
          { { "196", "52" } },
          {},
          true,
          1,
          kWarning + kHeader + "Reallocated Sector Count (99%)" },
        // 43,800 - 500 x 7.2 = 40,200 h.
        { "PendingSectors", Ata, Hdd, -1, { { "197", "500" } }, {}, true, 1675, kHealthy },
        { "PowerCyclesOfAHardDisk", Ata, Hdd, -1, { { "12", "1000" } }, {}, true, 1742, kHealthy },
        { "PowerCyclesOfAnSsd", Ata, Ssd, -1, { { "12", "1000" } }, {}, true, 1805, kHealthy },
        { "NumbersWithSeparators",
          Ata,
          Hdd,
          -1,
          { { "9", " 30000, " } },
          {},
          true,
          575,
          kHeader + "Power On Hours (69%)" },
        { "UnreadableValuesCountNothing", Ata, Hdd, -1, { { "9", "n/a" }, { "5", "-3" } }, {}, true, 1825, kHealthy },
        // After the erasure, reallocations that grew by more than five cost a quarter:
        // (43,800 - e^1.25 x 72) x 0.75 h.
        { "AtaReallocationsGrewDuringErasure",
          Ata,
          Hdd,
          -1,
          { { "5", "2" } },
          { { "5", "10" } },
          false,
          1361,
          kHealthy },
        { "AtaReallocationsGrewByFive", Ata, Hdd, -1, { { "5", "2" } }, { { "5", "7" } }, false, 1818, kHealthy },
        { "AtaPendingGrewAsWell",
          Ata,
          Hdd,
          -1,
          { { "5", "2" }, { "197", "0" } },
          { { "5", "10" }, { "197", "6" } },
          false,
          1020,
          kHealthy },
        { "ScsiMinutes", Scsi, Hdd, -1, { { "6543", "1800000" } }, {}, true, 575, kHeader + "Power On Hours (69%)" },
        { "ScsiStartStopCycles",
          Scsi,
          Hdd,
          -1,
          { { "6543", "1800000" }, { "6545", "1000" } },
          {},
          true,
          492,
          kHeader + "Power On Hours (69%), Start/Stop Cycles (15%)" },
        { "ScsiReallocationsGrew", Scsi, Hdd, -1, { { "5", "0" } }, { { "5", "6" } }, false, 1364, kHealthy },
        // 43,800 x (1 - 0.25 - 0.1 x 1,000 / 43,800) = 32,750 h, then a quarter less.
        { "NvmePercentageRoseDuringErasure",
          Nvme,
          MediaType::Nvme,
          -1,
          { { "7011", "1000" }, { "7004", "10%" } },
          { { "7011", "1000" }, { "7004", "25%" } },
          false,
          1024,
          kHealthy },
        { "NvmePercentageRoseByNine",
          Nvme,
          MediaType::Nvme,
          -1,
          { { "7011", "1000" }, { "7004", "10%" } },
          { { "7011", "1000" }, { "7004", "19 %" } },
          false,
          1475,
          kHealthy },
        { "NvmeWornWithTemperature",
          Nvme,
          MediaType::Nvme,
          -1,
          { { "7011", "1000" }, { "7004", "60%" }, { "7001", "55 Celsius" } },
          {},
          true,
          654,
          kHeader + "Percent of Life Used (60%), Temperature (10%)" },
        { "FailedHealth", Ata, Hdd, -1, { { "9", "10" } }, {}, true, 1, kWarning + kFailed, "FAILED!" },
        { "FailedHealthAfterErasure",
          Nvme,
          MediaType::Nvme,
          -1,
          { { "7011", "10" } },
          { { "7011", "10" } },
          false,
          1,
          kWarning + kFailed,
          "FAILED!" },
        { "FailedInOtherCaseIsNoVerdict", Ata, Hdd, -1, { { "9", "8760" } }, {}, true, 1460, kHealthy, "Failed" },
        { "FailedWithoutMarkIsNoVerdict", Ata, Hdd, -1, { { "9", "8760" } }, {}, true, 1460, kHealthy, "FAILED" },
        { "MmcHasNoProcedure",
          CommandSet::Mmc,
          MediaType::Unknown,
          -1,
          { { "9", "8760" } },
          {},
          true,
          -1,
          kNoProcedure },
        { "UndeterminedHasNoProcedure",
          CommandSet::Undetermined,
          Hdd,
          -1,
          { { "9", "8760" } },
          {},
          true,
          -1,
          kNoProcedure },
        { "NoSmartData", Ata, Hdd, -1, {}, {}, true, -1, kNoData },
    };
    return cases;
}

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// Case. A failing row is then shown by its name instead of a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class DeviceLifeEstimatorCases : public ::testing::TestWithParam<Case> {};

TEST_P(DeviceLifeEstimatorCases, Estimate)
{
    const Case& c = GetParam();
    StorageDevice device = MakeDevice(c);
    // The device is new for each row, so no earlier estimate can stand in for a missing result.
    DeviceLifeEstimator::Estimate(device, c.preWipe);
    EXPECT_EQ(device.EstimatedLifeRemaining, c.days);
    EXPECT_EQ(device.EstimatedLifeRemainingReason, c.reason);
}

INSTANTIATE_TEST_SUITE_P(Table, DeviceLifeEstimatorCases, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // The row name becomes part of the test name, so it must be unique in
                             // the table and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST(DeviceLifeEstimator, EmptyDataAfterErasureKeepsTheEarlierEstimate)
{
    StorageDevice device;
    device.CommandSet = ToInt(CommandSet::Ata);
    device.MediaType = ToInt(MediaType::Platter);
    // Only the data from before the erasure is filled; the later set stays empty, as when the
    // second reading brought nothing.
    device.PreWipeSmartData = MakeSmart({ { "9", "30000" } });
    DeviceLifeEstimator::Estimate(device, true);
    ASSERT_EQ(device.EstimatedLifeRemaining, 575);
    // A copy, because the next call works on the same record.
    const std::string before = device.EstimatedLifeRemainingReason;

    // Empty data must leave both fields alone here. That differs from the NoSmartData row, where
    // the first estimate on empty data gives -1 and its own reason.
    DeviceLifeEstimator::Estimate(device, false);
    EXPECT_EQ(device.EstimatedLifeRemaining, 575);
    EXPECT_EQ(device.EstimatedLifeRemainingReason, before);
}

TEST(DeviceLifeEstimator, DataAfterErasureReplacesTheEarlierEstimate)
{
    StorageDevice device;
    device.CommandSet = ToInt(CommandSet::Ata);
    device.MediaType = ToInt(MediaType::Platter);
    device.PreWipeSmartData = MakeSmart({ { "9", "30000" } });
    device.PostWipeSmartData = MakeSmart({ { "9", "8760" } });
    DeviceLifeEstimator::Estimate(device, true);
    // The new figure is higher than the old one, 1,460 after 575, which shows that the later data
    // replaces the estimate rather than the lower of the two being kept.
    DeviceLifeEstimator::Estimate(device, false);
    EXPECT_EQ(device.EstimatedLifeRemaining, 1460);
    EXPECT_EQ(device.EstimatedLifeRemainingReason, kHealthy);
}

TEST(DeviceLifeEstimator, ScsiPowerOnMinutesCountAsHours)
{
    DeviceLifeEstimator::Contributions contributions;
    // Both attributes hold 6000, so the id alone makes the difference: 6543 gives 6,000 / 60 = 100
    // h and leaves 43,700, while 9 takes the full 6,000 h and leaves 37,800.
    const Smart smart = MakeSmart({ { "6543", "6000" }, { "9", "6000" } });
    EXPECT_DOUBLE_EQ(DeviceLifeEstimator::ApplyPowerOnHours(smart, contributions, "6543", false, -1, 43800.0), 43700.0);
    EXPECT_DOUBLE_EQ(DeviceLifeEstimator::ApplyPowerOnHours(smart, contributions, "9", false, -1, 43800.0), 37800.0)
        << "only the SCSI counter is in minutes";
}

TEST(DeviceLifeEstimator, TemperatureTexts)
{
    // The first run of digits counts, wherever it starts, so the minimum and maximum behind the
    // current value are ignored and "C45" still gives 45. A text without digits gives 0 instead of
    // an error.
    const std::vector<std::pair<std::string, int>> texts {
        { "38", 38 },
        { "38 (Min/Max 20/45)", 38 },
        { "41 Celsius", 41 },
        { " 40\r\n", 40 },
        { "C45", 45 },
        { "hot", 0 },
        { "", 0 },
    };
    for (const auto& [text, degrees] : texts)
        EXPECT_EQ(DeviceLifeEstimator::ParseTemperature(text), degrees) << '"' << text << '"';
}

TEST(DeviceLifeEstimator, CoolTemperatureCostsAlmostNothing)
{
    DeviceLifeEstimator::Contributions contributions;
    const double life
        = DeviceLifeEstimator::ApplyTemperature(MakeSmart({ { "194", "45" } }), contributions, "194", 43800.0);
    // The price falls off exponentially below the limit: at 45 degrees it is 0.1 x e^-5, about
    // 0.07 % or 29.5 h of the full life. That is far under the threshold, so nothing is listed.
    EXPECT_NEAR(life, 43800.0 * (1 - 0.1 * std::exp(-5.0)), 1e-6);
    EXPECT_LT(43800.0 - life, 43800.0 * 0.001);
    EXPECT_TRUE(contributions.empty());
}

TEST(DeviceLifeEstimator, ContributionsAboveThresholdOnly)
{
    DeviceLifeEstimator::Contributions contributions;
    // The threshold itself is not enough: 0.04 is dropped, while 0.041 is listed and its 4.1 % is
    // rounded up to 5.
    DeviceLifeEstimator::AddContribution(contributions, 0.04, "Temperature", 0.04);
    DeviceLifeEstimator::AddContribution(contributions, 0.041, "Temperature", 0.04);
    // Takes the life after and before the cost. Falling from 100 h to 0.5 h is 99.5 %, which plain
    // rounding up would show as 100 %.
    DeviceLifeEstimator::AddReduction(contributions, 0.5, 100.0, "Power On Hours", 0.04);
    // Stops the test before the two lookups below could read past the end.
    ASSERT_EQ(contributions.size(), 2u);
    EXPECT_EQ(contributions[0], "Temperature (5%)") << "rounded up";
    EXPECT_EQ(contributions[1], "Power On Hours (99%)") << "under one hour left counts as 99 %";
}

TEST(DeviceLifeEstimator, EachSmartGatheringUpdatesTheEstimate)
{
    auto device = std::make_shared<ScriptedMemoryDevice>(1024);
    // A reference to the device's own record, so the results of both gatherings can be read here
    // without fetching it again.
    StorageDevice& record = device->GetStorageDevice();
    record.CommandSet = ToInt(CommandSet::Ata);
    record.MediaType = ToInt(MediaType::Platter);
    const std::atomic<bool> cancel { false };

    // The scripted device answers with whatever is stored here, so it has to be set ahead of each
    // Execute.
    device->smart = MakeSmart({ { "9", "30000" } });
    SmartGather before(device, true, false, -1, -1, {});
    before.Execute(cancel);
    EXPECT_EQ(record.EstimatedLifeRemaining, 575);

    device->smart = MakeSmart({ { "9", "8760" } });
    SmartGather after(device, false, false, -1, -1, {});
    // Estimate is not called by this test; the change from 575 to 1,460 has to come out of the
    // gathering itself.
    after.Execute(cancel);
    EXPECT_EQ(record.EstimatedLifeRemaining, 1460);
    EXPECT_EQ(record.EstimatedLifeRemainingReason, kHealthy);
}

} // namespace
