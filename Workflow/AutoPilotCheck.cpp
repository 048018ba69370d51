/*
 * Polls the management portal for this computer's enrollment status until it settles or the time
 * limit passes, then puts the status name into a workflow variable. Run picks one clock at its
 * start and uses it for the deadline, the pauses and the age of the answer. A settled status is
 * also stored on the owning workflow with its request time; MdmUnknown ends the loop without that.
 * The replaceable clock and client setup are shared by all instances under one mutex.
 */
#include "Workflow/AutoPilotCheck.h"

#include "Integrations/CorvaneManagementConsole.h"
#include "Workflow/MainWorkflow.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Options/OptionNames.h"
#include "common/Options.h"
#include "common/Utils/JsonReader.h"
#include "common/Utils/Time.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>

Q_LOGGING_CATEGORY(lcAutoPilot, "workflow.autopilot")

namespace Workflows {

namespace Json = Common::Utils::JsonReader;

namespace {

// Wall-clock time; a wait keeps the thread's events going.
struct SystemClock : AutoPilotCheck::Clock {
    std::int64_t Now() override { return QDateTime::currentSecsSinceEpoch(); }
    void Wait(std::int64_t seconds) override
    {
        QElapsedTimer elapsed;
        elapsed.start();
        // Each round handles pending events and then sleeps 50 ms, so the wait neither spins nor
        // blocks the thread's events; it may overrun by the last round.
        while (elapsed.elapsed() < seconds * 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
            QThread::msleep(50);
        }
    }
};

std::mutex seamsLock;
AutoPilotCheck::Clock* testClock = nullptr;
std::function<void(CorvaneManagementConsole&)> clientSetup;

// The lock covers only the choice of the clock. Run goes on using the reference afterwards, so a
// clock given to SetClock has to outlive the runs that picked it up.
AutoPilotCheck::Clock& CurrentClock()
{
    static SystemClock system;
    std::lock_guard<std::mutex> guard(seamsLock);
    return testClock ? *testClock : system;
}

} // namespace

void AutoPilotCheck::SetClock(Clock* clock)
{
    std::lock_guard<std::mutex> guard(seamsLock);
    testClock = clock;
}

void AutoPilotCheck::SetClientSetup(std::function<void(CorvaneManagementConsole&)> setup)
{
    std::lock_guard<std::mutex> guard(seamsLock);
    clientSetup = std::move(setup);
}

AutoPilotCheck::AutoPilotCheck(MainWorkflow* owner)
    : ClonableItem(owner)
{
}

AutoPilotCheck::AutoPilotCheck(const rapidjson::Value& item, MainWorkflow* owner)
    : ClonableItem(item, owner)
    , enrollmentReturnCode(Json::GetString(item, "enrollmentReturnCode"))
{
    AddParameter("enrollmentReturnCode", enrollmentReturnCode);
}

bool AutoPilotCheck::Run()
{
    Clock& clock = CurrentClock();
    const std::string deviceKey = Common::Hardware::HardwareInfo::Instance().GetComputer().UUID;
    const std::int64_t deadline = clock.Now() + LimitSeconds;

    const Options& options = Options::Global();
    CorvaneManagementConsole client;
    client.SetUrl(QString::fromStdString(options.GetString(Common::OptionNames::CorvaneUrl)));
    client.SetCredentials(QString::fromStdString(options.GetString(Common::OptionNames::CorvaneUsername)),
                          QString::fromStdString(options.GetString(Common::OptionNames::CorvanePassword)));
    client.SetValidateRemoteCertificate(CorvaneManagementConsole::ValidatesRemoteCertificate(options));
    {
        // Runs after the options are applied, so the setup can override them. It is called with
        // the mutex held and must not call SetClock or SetClientSetup itself.
        std::lock_guard<std::mutex> guard(seamsLock);
        if (clientSetup)
            clientSetup(client);
    }

    int status = MdmUnknown;
    for (;;) {
        // Running out of time turns a last MdmValidating into MdmUnknown, so the variable never
        // reports a check as still going on.
        if (clock.Now() >= deadline) {
            status = MdmUnknown;
            break;
        }
        std::string raw;
        DeviceEnrollmentData data = client.GetMdmEnrollmentStatus(deviceKey, raw);
        status = data.status;
        if (status == MdmUnknown)
            break;
        if (status == MdmValidating) {
            // The request itself may have used up the time; the test at the top of the loop then
            // ends the check.
            if (clock.Now() >= deadline)
                continue;
            std::int64_t wait = DefaultWaitSeconds;
            rapidjson::Document answer;
            if (!raw.empty() && Json::Parse(raw, answer) && answer.IsObject()
                && Json::Find(answer, "retry_after_seconds"))
                // 0 would poll without a pause for the whole hour.
                wait = std::clamp<std::int64_t>(Json::GetInt(answer, "retry_after_seconds", 1), 1, LimitSeconds);
            // The pause is cut to the time left: an answer of 600 seconds with 120 left waits 120,
            // and the next pass times out.
            clock.Wait(std::min(wait, std::max<std::int64_t>(0, deadline - clock.Now())));
            continue;
        }
        const std::int64_t now = clock.Now();
        if (data.statusRequestTime.isEmpty()) {
            m_owner->SetMdmEnrollmentStatus(status, Common::Utils::Time::ToIsoDateTime(now));
        } else {
            // An answer asked for 5 hours ago (18000 s against 14400) is posted back to the
            // portal. Only a successful post moves the request time to now; otherwise the old time
            // is stored.
            const std::int64_t asked = Common::Utils::Time::ParseIsoDateTime(data.statusRequestTime.toStdString());
            if (now - asked > RevalidateAfterSeconds && client.PostMdmEnrollmentStatus(deviceKey, data))
                data.statusRequestTime = QString::fromStdString(Common::Utils::Time::ToIsoDateTime(now));
            m_owner->SetMdmEnrollmentStatus(status, data.statusRequestTime.toStdString());
        }
        break;
    }

    // Expects a word and a name in angle brackets. Only the name, the second group, is used; it
    // may contain blanks, but those before the closing bracket are left out. Without a match there
    // is no variable to fill, and the item fails even for MdmNotEnrolled.
    static const QRegularExpression reference(QStringLiteral(R"(^<\s*(\w+)\s+(.+?)\s*>$)"));
    const auto match = reference.match(QString::fromStdString(enrollmentReturnCode));
    if (match.hasMatch()) {
        m_owner->SetVariable(match.captured(2), MdmEnrollmentStatusName(status));
        SetStatus(status == MdmNotEnrolled ? "success" : "fail");
    } else {
        SetStatus("fail");
    }
    qCInfo(lcAutoPilot).noquote() << "Autopilot Check:" << MdmEnrollmentStatusName(status);
    return status == MdmNotEnrolled && match.hasMatch();
}

} // namespace Workflows
