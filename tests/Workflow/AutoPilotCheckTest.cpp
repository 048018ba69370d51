#include "Workflow/AutoPilotCheck.h"

#include "Integrations/CorvaneManagementConsole.h"
#include "Workflow/MainWorkflow.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Utils/JsonReader.h"
#include "common/Utils/Time.h"
#include "support/ScriptedWorkflowHost.h"
#include "support/StandInPortal.h"
#include "support/TestMachine.h"
#include "support/TrustedPortalTest.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Workflows::AutoPilotCheck;
using Workflows::MainWorkflow;

namespace {

constexpr std::int64_t kStart = 1797681600; // 2026-12-19T12:00:00Z

// Time passes only when the check waits; each query is stamped with the time it was made.
struct FakeClock : AutoPilotCheck::Clock {
    std::int64_t now = kStart;
    std::vector<std::int64_t> waits;
    std::int64_t Now() override { return now; }
    // Waiting moves the clock on at once, so an hour of polling takes no real time while the check
    // still sees the hours pass.
    void Wait(std::int64_t seconds) override
    {
        waits.push_back(seconds);
        now += seconds;
    }
};

StandInPortal::Reply Answer(int status, const std::string& body)
{
    StandInPortal::Reply reply;
    reply.status = status;
    reply.body = QByteArray::fromStdString(body);
    return reply;
}

class AutoPilotCheckTest : public TrustedPortalTest<> {
protected:
    void SetUp() override
    {
        // If the portal does not start, SetUp stops here, before the clock is replaced.
        ASSERT_NO_FATAL_FAILURE(StartPortal(QStringLiteral("auto"), QStringLiteral("pilot-Secret")));
        UseAsConsole("auto", "pilot-Secret");
        AutoPilotCheck::SetClock(&clock);
        // The check asks the portal under the computer's UUID, so the answers must be scripted for
        // that same key.
        key = QString::fromStdString(Common::Hardware::HardwareInfo::Instance().GetComputer().UUID);
        workflow = std::make_unique<MainWorkflow>(&host);
    }
    void TearDown() override
    {
        // The check holds the clock by pointer outside the fixture, so it is taken back before the
        // clock member is destroyed.
        AutoPilotCheck::SetClock(nullptr);
        TrustedPortalTest::TearDown();
    }

    bool Run(const std::string& returnCode = "<VARIABLE enrolment>")
    {
        rapidjson::Document item;
        // The return code is pasted into the JSON unescaped, so it must hold no quote or
        // backslash. The default refers to the variable that Variable() reads.
        Common::Utils::JsonReader::Parse(
            R"({"item_id":1,"itemType":"Autopilot Check","enrollmentReturnCode":")" + returnCode + "\"}", item);
        AutoPilotCheck check(item, workflow.get());
        return check.Run();
    }
    QString Variable() const { return workflow->GetVariable(QStringLiteral("enrolment")); }
    std::string Recorded() const { return Common::Hardware::HardwareInfo::Instance().GetComputer().MDMTimestamp; }
    int RecordedStatus() const { return Common::Hardware::HardwareInfo::Instance().GetComputer().MDM; }

    FakeClock clock;
    // The workflow keeps a pointer to host, so host is declared before it and outlives it.
    ScriptedWorkflowHost host;
    std::unique_ptr<MainWorkflow> workflow;
    QString key;
};

TEST_F(AutoPilotCheckTest, FinalAnswers)
{
    // Only NOT_ENROLLED lets the item succeed. A 404 with a readable status is still a final
    // answer and is stored as NOT_PROCESSED, whereas a 403 gives UNKNOWN and leaves the record
    // alone.
    const struct {
        const char* name;
        std::string body;
        int httpStatus;
        bool result;
        const char* variable;
        int recorded; // -1: nothing recorded
    } rows[] = {
        { "not enrolled", R"({"status":"NOT_ENROLLED","status_request_time":"2026-12-19T11:00:00Z"})", 200, true,
          "NOT_ENROLLED", 2 },
        { "enrolled", R"({"status":"ENROLLED"})", 200, false, "ENROLLED", 1 },
        { "not found", R"({"status":"NOT_FOUND"})", 404, false, "NOT_PROCESSED", 3 },
        { "not available", R"({"status":"NOT_AVAILABLE","message":"m"})", 200, false, "NOT_AVAILABLE", 4 },
        { "refused", R"({})", 403, false, "UNKNOWN", -1 },
    };
    for (const auto& row : rows) {
        // The marker makes a missing record visible and keeps the values of the previous row from
        // passing for this one's.
        Common::Hardware::HardwareInfo::Instance().SetMdmStatus(0, "untouched");
        portal->ScriptEnrollment(key, { Answer(row.httpStatus, row.body) });
        EXPECT_EQ(Run(), row.result) << row.name;
        EXPECT_EQ(Variable().toStdString(), row.variable) << row.name;
        if (row.recorded < 0) {
            EXPECT_EQ(Recorded(), "untouched") << row.name;
        } else {
            EXPECT_EQ(RecordedStatus(), row.recorded) << row.name;
            // The portal's time when it sent one, else the check's.
            EXPECT_EQ(Recorded(),
                      row.body.find("status_request_time") != std::string::npos
                          ? "2026-12-19T11:00:00Z"
                          : Common::Utils::Time::ToIsoDateTime(kStart))
                << row.name;
        }
        // No row waits or posts: none is still validating, and the one portal time given is an
        // hour old, well under the four hours that would call for a new validation.
        EXPECT_TRUE(clock.waits.empty()) << row.name;
        EXPECT_TRUE(portal->EnrollmentPosts().isEmpty()) << row.name;
    }
    // A return code that is no reference sets nothing and fails even for NOT_ENROLLED.
    portal->ScriptEnrollment(key, { Answer(200, R"({"status":"NOT_ENROLLED"})") });
    workflow->SetVariable(QStringLiteral("enrolment"), QStringLiteral("before"));
    EXPECT_FALSE(Run("result"));
    EXPECT_EQ(Variable(), QStringLiteral("before"));
    // The last row left the status at 0, so the 2 shows that the answer was recorded even though
    // the item failed.
    EXPECT_EQ(RecordedStatus(), 2);
}

TEST_F(AutoPilotCheckTest, ValidatingIsAskedAgainAfterItsWait)
{
    portal->ScriptEnrollment(key,
                             { Answer(200, R"({"status":"VALIDATING","retry_after_seconds":30})"), Answer(500, "busy"),
                               Answer(200, R"({"status":"VALIDATING"})"),
                               Answer(200, R"({"status":"VALIDATING","retry_after_seconds":0})"),
                               Answer(200, R"({"status":"NOT_ENROLLED"})") });
    EXPECT_TRUE(Run());
    // 30 s as asked, 300 s after a 500 and without a usable body, 0 clamped to 1 s.
    EXPECT_EQ(clock.waits, (std::vector<std::int64_t> { 30, 300, 300, 1 }));
    // Four waits mean five questions, the last of which gets the final answer.
    EXPECT_EQ(portal->RequestsTo(QStringLiteral("/api/v1/autopilot/validations/") + key).size(), 5);
    // That answer carries no time of its own, so the clock's is recorded: 30 + 300 + 300 + 1 = 631
    // seconds after the start.
    EXPECT_EQ(Recorded(), Common::Utils::Time::ToIsoDateTime(kStart + 631));
}

TEST_F(AutoPilotCheckTest, AnHourOfValidatingGivesUnknown)
{
    // The portal asks for two hours, but the wait is cut to the 3600 seconds the check allows in
    // all. Time then runs out without a final answer, so the variable says UNKNOWN and nothing is
    // recorded.
    portal->ScriptEnrollment(key, { Answer(200, R"({"status":"VALIDATING","retry_after_seconds":7200})") });
    Common::Hardware::HardwareInfo::Instance().SetMdmStatus(0, "untouched");
    EXPECT_FALSE(Run());
    EXPECT_EQ(Variable(), QStringLiteral("UNKNOWN"));
    EXPECT_EQ(clock.waits, (std::vector<std::int64_t> { 3600 }));
    EXPECT_EQ(Recorded(), "untouched");
}

TEST_F(AutoPilotCheckTest, AnOldAnswerIsRevalidatedOnce)
{
    // One second more than four hours, the smallest age in whole seconds that counts as old.
    const std::string old = Common::Utils::Time::ToIsoDateTime(kStart - 4 * 3600 - 1);
    portal->ScriptEnrollment(key,
                             { Answer(200,
                                      R"({"status":"ENROLLED","serial_number":"S9","autopilot_hash":"H9",)"
                                      R"("status_request_time":")"
                                          + old + "\"}") });
    EXPECT_FALSE(Run());
    ASSERT_EQ(portal->EnrollmentPosts().size(), 1);
    // The post repeats the serial number and hash from the portal's answer and adds the device
    // key. The comparison is on the exact text, so the order of the members matters as well.
    EXPECT_EQ(portal->EnrollmentPosts()[0].toStdString(),
              R"({"autopilot_hash":"H9","device_key":")" + key.toStdString() + R"(","serial_number":"S9"})");
    EXPECT_EQ(RecordedStatus(), 1);
    // After an accepted post the time of the check replaces the portal's old one; the status stays
    // as answered.
    EXPECT_EQ(Recorded(), Common::Utils::Time::ToIsoDateTime(kStart));

    // A refused post keeps the portal's time; an answer of exactly four hours is not old.
    StandInPortal::Reply refused;
    refused.status = 500;
    portal->SetFixed(QStringLiteral("/api/v1/autopilot/validations"), refused);
    EXPECT_FALSE(Run());
    EXPECT_EQ(Recorded(), old);
    const std::string recent = Common::Utils::Time::ToIsoDateTime(kStart - 4 * 3600);
    portal->ScriptEnrollment(key, { Answer(200, R"({"status":"ENROLLED","status_request_time":")" + recent + "\"}") });
    EXPECT_FALSE(Run());
    // The two posts are those of the first and the refused run. The third run, with an answer
    // exactly 14400 seconds old, adds none.
    EXPECT_EQ(portal->RequestsTo(QStringLiteral("/api/v1/autopilot/validations")).size(), 2);
    EXPECT_EQ(Recorded(), recent);
}

} // namespace
