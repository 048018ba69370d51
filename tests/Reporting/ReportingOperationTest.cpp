#include "Reporting/ReportingCredentials.h"
#include "Reporting/ReportingOperation.h"

#include "common/Hardware/HardwareInfo.h"

#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

using Common::DataStructs::ErrorCode;
using Reporting::ReportingOperation;

namespace {

bool IsUpperUuid(const std::string& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    return pattern.match(QString::fromStdString(text)).hasMatch();
}

struct ActionCase {
    std::int32_t action;
    std::int32_t type;
    bool wipe, verify, hardwareTest;
    std::int32_t result;
};

} // namespace

TEST(ReportingOperationTest, DefaultIsUnknownAndComplete)
{
    const ReportingOperation empty;
    EXPECT_TRUE(empty.uuid.empty());
    EXPECT_EQ(empty.state, ErrorCode::Unknown);
    EXPECT_TRUE(empty.report.Jobs.empty());
    EXPECT_TRUE(empty.report.Uuid.empty());
    EXPECT_TRUE(empty.files.isEmpty());
    EXPECT_TRUE(empty.destinations.isEmpty());
    EXPECT_TRUE(empty.IsComplete());
}

TEST(ReportingOperationTest, NewReportCarriesIdentityProductAndInventory)
{
    Common::Hardware::HardwareInfo::Instance().hardware.Computer.Serial = "INV-42";
    const ReportingOperation first(Options(), false, 1, true);
    const ReportingOperation second(Options(), false, 1, true);
    Common::Hardware::HardwareInfo::Instance().hardware.Computer.Serial.clear();

    EXPECT_TRUE(IsUpperUuid(first.uuid)) << first.uuid;
    EXPECT_TRUE(IsUpperUuid(second.uuid)) << second.uuid;
    EXPECT_NE(first.uuid, second.uuid);
    EXPECT_EQ(first.report.Uuid, first.uuid);
    EXPECT_EQ(second.report.Uuid, second.uuid);
    EXPECT_EQ(first.state, ErrorCode::Pending);
    EXPECT_EQ(first.report.ProductName, "Corvane Quillmere - Ledgemoor Edition");
    EXPECT_EQ(first.report.ProductVersion, "1.0.0.0");
    EXPECT_FALSE(first.report.KernelVersion.empty());
    EXPECT_EQ(first.report.Hardware.Computer.Serial, "INV-42");
    // Without a job the operation flag means nothing.
    EXPECT_TRUE(first.report.Jobs.empty());
    EXPECT_TRUE(first.IsComplete());
}

TEST(ReportingOperationTest, JobActionTypesItsOperation)
{
    const ActionCase cases[] = {
        { 1, 1, true, false, false, 1 }, { 4, 3, false, false, false, 2 }, { 5, 2, false, true, false, 1 },
        { 6, 4, false, false, true, 1 }, { 0, 0, false, false, false, 1 }, { 9, 0, false, false, false, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        const auto before = QDateTime::currentDateTimeUtc().addSecs(-1);
        const ReportingOperation reporting(Options(), true, c.action, true);
        const auto after = QDateTime::currentDateTimeUtc().addSecs(1);
        ASSERT_EQ(reporting.report.Jobs.size(), 1u);
        const auto& job = *reporting.report.Jobs[0];
        EXPECT_EQ(job.Action, c.action);
        EXPECT_TRUE(IsUpperUuid(job.UUID));
        ASSERT_EQ(job.Operations.size(), 1u);
        const auto& operation = *job.Operations[0];
        EXPECT_EQ(operation.Type, c.type);
        EXPECT_EQ(operation.Result, c.result);
        EXPECT_TRUE(IsUpperUuid(operation.UUID));
        EXPECT_NE(operation.UUID, job.UUID);
        EXPECT_EQ(operation.WipeOperation != nullptr, c.wipe);
        EXPECT_EQ(operation.VerifyOperation != nullptr, c.verify);
        ASSERT_EQ(operation.HardwareTestOperation != nullptr, c.hardwareTest);
        if (c.hardwareTest) {
            EXPECT_TRUE(operation.HardwareTestOperation->Results.empty());
        }
        EXPECT_EQ(operation.SelfTest, nullptr);
        EXPECT_EQ(operation.ReimagingOperation, nullptr);
        const auto start = QDateTime::fromString(QString::fromStdString(operation.StartTime), Qt::ISODate);
        EXPECT_TRUE(start >= before && start <= after) << operation.StartTime;
        EXPECT_EQ(operation.EndTime, operation.StartTime);
        EXPECT_EQ(reporting.IsComplete(), c.result != 1);
    }
}

TEST(ReportingOperationTest, JobWithoutOperation)
{
    const ReportingOperation selfTest(Options(), true, 0, false);
    ASSERT_EQ(selfTest.report.Jobs.size(), 1u);
    EXPECT_EQ(selfTest.report.Jobs[0]->Action, 0);
    EXPECT_TRUE(selfTest.report.Jobs[0]->Operations.empty());
    EXPECT_TRUE(selfTest.IsComplete());
}

TEST(ReportingOperationTest, CopiesShareJobsButNotFilesOrDestinations)
{
    ReportingOperation original(Options(), true, 1, true);
    original.files.append(Reporting::FileInfo({}, "<x/>", QStringLiteral("a"), QStringLiteral("xml"), {}));
    ReportingOperation copy(original);
    ReportingOperation assigned;
    assigned = original;
    EXPECT_EQ(copy.uuid, original.uuid);
    EXPECT_EQ(assigned.uuid, original.uuid);
    EXPECT_EQ(assigned.state, ErrorCode::Pending);
    EXPECT_FALSE(original.IsComplete());

    copy.report.Jobs[0]->Operations[0]->Result = 5;
    EXPECT_TRUE(original.IsComplete());
    EXPECT_TRUE(assigned.IsComplete());

    copy.files.clear();
    copy.destinations.append(Reporting::DestinationInfo {
        QStringLiteral("D"), QStringLiteral("/r"), {}, Reporting::DestinationType::Directory, {} });
    EXPECT_EQ(original.files.size(), 1);
    EXPECT_TRUE(original.destinations.isEmpty());
}

TEST(ReportingOperationTest, SelfAssignmentKeepsEverything)
{
    ReportingOperation reporting(Options(), true, 4, true);
    reporting.files.append(Reporting::FileInfo({}, "x", QStringLiteral("a"), QStringLiteral("json"), {}));
    const std::string uuid = reporting.uuid;
    auto& same = reporting;
    reporting = same;
    EXPECT_EQ(reporting.uuid, uuid);
    EXPECT_EQ(reporting.report.Uuid, uuid);
    ASSERT_EQ(reporting.report.Jobs.size(), 1u);
    EXPECT_EQ(reporting.files.size(), 1);
    EXPECT_EQ(reporting.state, ErrorCode::Pending);
}

TEST(ReportingOperationTest, DefaultCredentialsAreEmpty)
{
    const Reporting::ReportingCredentials credentials;
    EXPECT_EQ(credentials.type, 0);
    EXPECT_EQ(credentials.security, 0);
    // A record nobody filled in still checks the portal's certificate.
    EXPECT_TRUE(credentials.validateCertificate);
    EXPECT_TRUE(credentials.server.isEmpty() && credentials.password.isEmpty() && credentials.url.isEmpty());
}
