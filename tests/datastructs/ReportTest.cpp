#include "datastructs/ConnectionStartup.h"
#include "datastructs/Report.h"

#include "JsonCompare.h"

#include <gtest/gtest.h>

using namespace Common::DataStructs;

namespace {

std::shared_ptr<Operation> OnDrive(const std::string& id, std::int32_t result = 2, std::int32_t type = 1)
{
    auto op = std::make_shared<Operation>();
    op->Type = type;
    op->Result = result;
    if (!id.empty()) {
        op->WipeOperation = std::make_shared<WipeOperation>();
        op->WipeOperation->StorageDeviceUUID = id;
    }
    return op;
}

std::shared_ptr<Job> JobOf(std::vector<std::shared_ptr<Operation>> operations)
{
    auto job = std::make_shared<Job>();
    job->Operations = std::move(operations);
    return job;
}

Report ReportOf(std::vector<std::shared_ptr<Job>> jobs)
{
    Report report;
    report.Jobs = std::move(jobs);
    return report;
}

} // namespace

TEST(ReportTest, DefaultReportForm)
{
    const Report report;
    const auto text = report.ToJson();
    EXPECT_TRUE(JsonCompare::SameJson(text,
                                      R"({"Uuid":"","ProductName":"","ProductVersion":"","KernelVersion":"","Jobs":[],)"
                                      R"("Hardware":)"
                                          + Json::ToReportText(Hardware()) + "}"));
    EXPECT_NE(text.find("\n    \"Jobs\": [],\n"), std::string::npos);
    EXPECT_NE(text.back(), '\n');
}

TEST(ReportTest, FilledReportFormNestsJobsAndHardwareInReportForm)
{
    Report report;
    report.Uuid = "R-1";
    report.ProductName = "Eraser";
    report.ProductVersion = "5.2";
    report.KernelVersion = "3.1";
    auto job = JobOf({ OnDrive("D1") });
    job->Operations[0]->Steps.emplace_back();
    report.Jobs = { job };
    StorageDevice drive;
    drive.UUID = "D1";
    report.Hardware.StorageDevices.push_back(drive);
    report.Hardware.Computer.Serial = "PC-9";

    const auto text = report.ToJson();
    EXPECT_TRUE(
        JsonCompare::SameJson(text,
                              R"({"Uuid":"R-1","ProductName":"Eraser","ProductVersion":"5.2","KernelVersion":"3.1",)"
                              R"("Jobs":[)"
                                  + Json::ToReportText(*job) + R"(],"Hardware":)" + report.Hardware.ToJson() + "}"));
    EXPECT_EQ(text.find("\"Steps\""), std::string::npos);
    EXPECT_EQ(text.find("\"EntityId\""), std::string::npos);
}

TEST(ReportTest, CopiesShareTheJobs)
{
    Report report = ReportOf({ JobOf({}) });
    const Report copy = report;
    report.Jobs[0]->Name = "changed";
    EXPECT_EQ(copy.Jobs[0]->Name, "changed");
}

TEST(ReportTest, Queries)
{
    struct Case {
        const char* name;
        Report report;
        std::string single;
        bool system;
    };
    const Case cases[] = {
        { "no jobs", ReportOf({}), "", false },
        { "one wipe", ReportOf({ JobOf({ OnDrive("A") }) }), "A", false },
        { "one inventory", ReportOf({ JobOf({ OnDrive("", 2, 3) }) }), "", true },
        { "one self-test without details", ReportOf({ JobOf({ OnDrive("", 2, 5) }) }), "", false },
        { "two operations", ReportOf({ JobOf({ OnDrive("A"), OnDrive("B") }) }), "", true },
        { "two jobs", ReportOf({ JobOf({ OnDrive("A") }), JobOf({ OnDrive("B") }) }), "", true },
        { "one job without operations", ReportOf({ JobOf({}) }), "", true },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.report.SingleDeviceIdentifier(), c.single) << c.name;
        EXPECT_EQ(c.report.IsSystemReport(), c.system) << c.name;
    }
}

TEST(ReportTest, IndexSearches)
{
    const auto report = ReportOf({ JobOf({ OnDrive("A"), OnDrive("B") }), JobOf({ OnDrive("C"), OnDrive("A") }) });
    struct Case {
        const char* id;
        std::int64_t job;
        std::int64_t operation;
    };
    const Case cases[] = {
        { "A", 0, 0 }, { "B", 0, 1 }, { "C", 1, 0 }, { "a", -1, -1 }, { "", -1, -1 }, { "Z", -1, -1 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(report.FindJobIndexForDevice(c.id), c.job) << c.id;
        EXPECT_EQ(report.FindOperationIndexForDevice(c.id), c.operation) << c.id;
    }
    EXPECT_EQ(ReportOf({}).FindJobIndexForDevice("A"), -1);
    // An operation without a device identifier is not matched by an empty search.
    EXPECT_EQ(ReportOf({ JobOf({ OnDrive("") }) }).FindJobIndexForDevice(""), -1);
}

TEST(ReportTest, IsDeviceOperationSuccessful)
{
    struct Case {
        const char* name;
        Report report;
        std::string id;
        bool expected;
        bool found;
    };
    const Case cases[] = {
        { "no jobs, empty id", ReportOf({}), "", true, false },
        { "no jobs", ReportOf({}), "A", false, false },
        { "success", ReportOf({ JobOf({ OnDrive("A", 2) }) }), "A", true, true },
        { "failed", ReportOf({ JobOf({ OnDrive("A", 5) }) }), "A", false, true },
        { "first operation on the drive counts", ReportOf({ JobOf({ OnDrive("A", 5) }), JobOf({ OnDrive("A", 2) }) }),
          "A", false, true },
        { "other drive failed", ReportOf({ JobOf({ OnDrive("B", 5), OnDrive("A", 2) }) }), "A", true, true },
        { "drive missing", ReportOf({ JobOf({ OnDrive("B", 2) }) }), "A", false, false },
        { "case matters", ReportOf({ JobOf({ OnDrive("A", 2) }) }), "a", false, false },
        { "empty id, all succeeded", ReportOf({ JobOf({ OnDrive("A", 2), OnDrive("B", 2) }) }), "", true, false },
        { "empty id, one failed", ReportOf({ JobOf({ OnDrive("A", 2) }), JobOf({ OnDrive("B", 3) }) }), "", false,
          false },
        { "empty id stops at an operation without identifier",
          ReportOf({ JobOf({ OnDrive("A", 2), OnDrive("", 2, 3), OnDrive("B", 5) }) }), "", true, true },
        { "empty id, failing operation without identifier", ReportOf({ JobOf({ OnDrive("", 5, 3) }) }), "", false,
          false },
    };
    for (const auto& c : cases) {
        bool found = !c.found;
        EXPECT_EQ(c.report.IsDeviceOperationSuccessful(c.id, &found), c.expected) << c.name;
        EXPECT_EQ(found, c.found) << c.name;
        EXPECT_EQ(c.report.IsDeviceOperationSuccessful(c.id), c.expected) << c.name;
    }
}

TEST(ReportTest, GreetingIsOneCompactLineEndingWithTheHardware)
{
    ConnectionStartup greeting;
    EXPECT_TRUE(JsonCompare::SameJson(greeting.ToJson(),
                                      R"({"SessionId":"","Product":"","ProductVersion":"",)"
                                      R"("ProductBuildDate":"","Hardware":)"
                                          + Hardware().ToCompactJson() + "}"));
    greeting.SessionId = "S-1";
    greeting.Product = "Eraser";
    greeting.ProductVersion = "5.2";
    greeting.ProductBuildDate = "2026-08-28T19:02:15";
    greeting.Hardware.Computer.EntityId = -4;
    Battery battery;
    battery.State = 2;
    greeting.Hardware.Batteries.push_back(battery);
    const auto text = greeting.ToJson();
    EXPECT_TRUE(JsonCompare::IsCompact(text));
    EXPECT_TRUE(JsonCompare::SameJson(text,
                                      R"({"SessionId":"S-1","Product":"Eraser","ProductVersion":"5.2",)"
                                      R"("ProductBuildDate":"2026-08-28T19:02:15","Hardware":)"
                                          + greeting.Hardware.ToCompactJson() + "}"));
    EXPECT_NE(text.find(R"("EntityId":-4)"), std::string::npos);
    EXPECT_NE(text.find(R"("State":2)"), std::string::npos);
}
