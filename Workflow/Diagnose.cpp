#include "Workflow/Diagnose.h"

#include "Workflow/FinishWait.h"
#include "Workflow/MainWorkflow.h"
#include "Workflow/Unsupported.h"
#include "Workflow/WorkflowHost.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/JsonReader.h"
#include "common/Utils/String.h"
#include "datastructs/Enumerations.h"

#include <QLoggingCategory>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <string_view>

Q_DECLARE_LOGGING_CATEGORY(lcWorkflow)

namespace Workflows {

namespace {

namespace Json = Common::Utils::JsonReader;
namespace Name = Common::OptionNames;
using Common::DataStructs::OperationResult;
using Common::DataStructs::ToInt;

// How often the wait looks whether the back end is shutting down.
constexpr std::chrono::seconds SessionPollInterval(3);

constexpr std::int32_t ReportSkipped = 2;
constexpr std::int32_t ReportNotPerformed = 3;

// The workflow's test names and the options that turn them on; the sub-options of each
// are read in ReadTest.
struct TestRow {
    std::string_view name;
    const char* option;
};

constexpr std::array<TestRow, 12> Tests { {
    { "battery", Name::TestBatteryHealth },
    { "battery_discharge", Name::TestBattery },
    { "cpu_stress", Name::TestProcessor },
    { "display", Name::TestDisplay },
    { "keyboard", Name::TestKeyboard },
    { "microphone", Name::TestMicrophone },
    { "network", Name::TestEthernet },
    { "pointing_devices", Name::TestMouse },
    { "sound", Name::TestSpeakers },
    { "usb_ports", Name::TestUsbPorts },
    { "webcam", Name::TestWebcam },
    { "wifi", Name::TestWireless },
} };

// Names the workflow format knows but this program has no test for.
constexpr std::array<std::string_view, 5> UnsupportedTests { "optical_devices", "touchscreen", "bios_logo",
                                                             "sim_presence", "speaker" };

bool IsOneOf(const std::string& text, std::initializer_list<const char*> allowed)
{
    return std::any_of(allowed.begin(), allowed.end(), [&text](const char* candidate) {
        return Common::Utils::String::EqualsIgnoreCase(text, candidate);
    });
}

std::string ParameterKey(const char* test, const char* key)
{
    return std::string("hardwareTests.") + test + "." + key;
}

std::shared_ptr<Common::DataStructs::Job> FirstJobOfOperation(const Reporting::ReportingOperation& reporting)
{
    return reporting.report.Jobs.empty() ? nullptr : reporting.report.Jobs.front();
}

bool IsHardwareTestWithResults(const std::shared_ptr<Common::DataStructs::Operation>& operation)
{
    return operation && operation->Type == ToInt(Common::DataStructs::OperationType::HardwareTest)
        && operation->HardwareTestOperation;
}

} // namespace

Diagnose::Diagnose(const rapidjson::Value& item, MainWorkflow* owner)
    : WorkflowItem(item, owner)
    , m_options(Options::Global())
{
    ReadDefaultAction(item);
    const rapidjson::Value* tests = Json::Find(item, "hardwareTests");
    if (!tests)
        return;
    if (!tests->IsArray()) {
        SetError(tr("Encountered an invalid test '%1'").arg(QString()));
        return;
    }
    for (const rapidjson::Value& entry : tests->GetArray())
        if (!ReadTest(entry))
            return;
}

void Diagnose::ReadDefaultAction(const rapidjson::Value& item)
{
    const rapidjson::Value* value = Json::Find(item, "defaultAction");
    if (!value) {
        AddParameter("defaultAction", "none");
        return;
    }
    if (!value->IsString()) {
        SetError(tr("'defaultAction' contains an invalid value."));
        return;
    }
    std::string action(value->GetString(), value->GetStringLength());
    // An unknown action is still stored and recorded, as the file gave it.
    if (!IsOneOf(action, { "skip", "fail", "pass" }))
        SetError(tr("'defaultAction' contains an invalid value."));
    if (Common::Utils::String::EqualsIgnoreCase(action, "skip"))
        action = "skipped";
    m_options.SetString(Name::TestDefaultAction, action);
    AddParameter("defaultAction", action);
}

bool Diagnose::ReadTest(const rapidjson::Value& entry)
{
    const std::string name = Json::GetString(entry, "name");
    AddParameter("hardwareTests.name", name);
    const auto row = std::find_if(Tests.begin(), Tests.end(), [&name](const TestRow& candidate) {
        return candidate.name == name;
    });
    if (row == Tests.end()) {
        if (std::find(UnsupportedTests.begin(), UnsupportedTests.end(), name) != UnsupportedTests.end()) {
            qCInfo(lcWorkflow).noquote()
                << QStringLiteral("Encountered an unsupported test '%1'").arg(QString::fromStdString(name));
            return true;
        }
        return Fail(tr("Encountered an invalid test '%1'").arg(QString::fromStdString(name)));
    }
    m_options.SetBool(row->option, true);
    ++m_testCount;

    if (name == "battery") {
        return ReadThreshold(entry, "battery", Name::TestBatteryHealthMinimum,
                             tr("Contains an invalid value for the battery health test's sub-option: 'threshold'."));
    }
    if (name == "battery_discharge") {
        return ReadThreshold(entry, "battery_discharge", Name::TestBatteryAllowablePercentDischarged,
                             tr("Contains an invalid value for the battery discharge test's sub-option: 'threshold'."))
            && ReadDuration(entry, "battery_discharge", Name::TestBatteryDischargeDuration,
                            tr("Contains an invalid value for the battery discharge test's sub-option: 'duration'."));
    }
    if (name == "cpu_stress") {
        if (!ReadDuration(entry, "cpu_stress", Name::TestProcessorDuration,
                          tr("Contains an invalid value for the cpu stress test's sub-option: 'duration'.")))
            return false;
        if (Json::Find(entry, "threshold"))
            qCInfo(lcWorkflow) << "cpu_stress test sub-option 'threshold' is not supported in this version of QJV.";
        return true;
    }
    if (name == "keyboard") {
        return ReadChoice(entry, "keyboard", "formfactor", Name::TestKeyboardFormFactor, { "compact", "full" },
                          tr("Contains an invalid value for the keyboard test's sub-option: 'form factor'."))
            && ReadChoice(entry, "keyboard", "language", Name::TestKeyboardLanguage,
                          { "us", "be", "fi", "fr", "de", "jp" },
                          tr("Contains an invalid value for the keyboard test's sub-option: 'language'."));
    }
    if (name == "network") {
        const rapidjson::Value* targets = Json::Find(entry, "targets");
        if (!targets)
            return true;
        if (!targets->IsString())
            return Fail(tr("Contains an invalid value for the network test's sub-option: 'targets'."));
        const std::string text(targets->GetString(), targets->GetStringLength());
        m_options.SetString(Name::TestEthernetTarget, text);
        AddParameter("hardwareTests.network.targets", text);
        return true;
    }
    if (name == "usb_ports") {
        if (Json::Find(entry, "read"))
            qCInfo(lcWorkflow) << "usb_ports test sub-option 'read' is not supported in this version of QJV.";
        if (Json::Find(entry, "write"))
            qCInfo(lcWorkflow) << "usb_ports test sub-option 'write' is not supported in this version of QJV.";
    }
    return true;
}

bool Diagnose::ReadThreshold(const rapidjson::Value& entry, const char* test, const char* option,
                             const QString& message)
{
    const rapidjson::Value* value = Json::Find(entry, "threshold");
    if (!value)
        return true;
    if (!value->IsInt() || value->GetInt() < 0 || value->GetInt() > 100)
        return Fail(message);
    m_options.SetInt(option, value->GetInt());
    AddParameter(ParameterKey(test, "threshold"), std::to_string(value->GetInt()));
    return true;
}

bool Diagnose::ReadDuration(const rapidjson::Value& entry, const char* test, const char* option, const QString& message)
{
    const rapidjson::Value* value = Json::Find(entry, "duration");
    if (!value)
        return true;
    if (!value->IsInt())
        return Fail(message);
    // Seconds in the file, whole minutes in the option; under a minute still runs one.
    int minutes = value->GetInt() / 60;
    if (minutes < 0)
        return Fail(message);
    if (minutes == 0)
        minutes = 1;
    m_options.SetInt(option, minutes);
    AddParameter(ParameterKey(test, "duration"), std::to_string(minutes));
    return true;
}

bool Diagnose::ReadChoice(const rapidjson::Value& entry, const char* test, const char* key, const char* option,
                          std::initializer_list<const char*> allowed, const QString& message)
{
    const rapidjson::Value* value = Json::Find(entry, key);
    if (!value)
        return true;
    const std::string text = value->IsString() ? std::string(value->GetString(), value->GetStringLength()) : "";
    if (!value->IsString() || !IsOneOf(text, allowed))
        return Fail(message);
    m_options.SetString(option, text);
    AddParameter(ParameterKey(test, key), text);
    return true;
}

bool Diagnose::Fail(const QString& message)
{
    SetError(message);
    return false;
}

std::shared_ptr<WorkflowItem> Diagnose::Clone(MainWorkflow* owner)
{
    qCDebug(lcWorkflow) << "The 'Diagnose' workflow item is unsupported in a per-device setting and will be skipped";
    auto copy = std::make_shared<Unsupported>(owner);
    copy->CopyFrom(*this);
    return copy;
}

bool Diagnose::Run()
{
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        m_result = ToInt(OperationResult::Undefined);
        m_sessionUuid.clear();
        m_reportingOperation = {};
        m_finished = false;
    }
    m_errorMessage.clear();
    qCInfo(lcWorkflow) << "Number of tests to perform:" << m_testCount;

    // Only a front end with a diagnostics screen finishes sessions; without one the
    // workflow would wait for ever.
    WorkflowHost* host = m_owner->GetHost();
    if (!host || !host->HasTestingSessionRunner()) {
        const QString message = tr("No front end runs hardware testing sessions");
        qCWarning(lcWorkflow).noquote() << message;
        m_errorMessage = message;
        SetStatus("fail");
        return false;
    }

    Reporting::ReportingOperation created = host->CreateTestingSessionOperation(m_options);
    const std::string sessionUuid = created.uuid;
    Reporting::ReportingOperation kept = m_owner->UpdateReport(created);
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        m_sessionUuid = sessionUuid;
        m_reportingOperation = kept;
    }
    host->NotifyTestingSessionStarted(sessionUuid, m_options);
    host->SetActiveWorkflow(QStringLiteral("diagnostics"));

    if (!WaitForSession()) {
        qCWarning(lcWorkflow) << "The testing session did not end before the shut-down";
        std::lock_guard<std::mutex> guard(m_sessionLock);
        // A report that arrives now no longer belongs to this run.
        m_sessionUuid.clear();
        m_result = ToInt(OperationResult::Failed);
        SetStatus("fail");
    }

    Reporting::ReportingOperation reporting;
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        reporting = m_reportingOperation;
    }
    m_owner->CompleteReport(reporting);
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        m_reportingOperation = reporting;
        MergeHardwareTests();
        reporting = m_reportingOperation;
    }
    host->NotifyJobsComplete(reporting.report);
    host->AddReportingOperation(reporting);

    std::lock_guard<std::mutex> guard(m_sessionLock);
    return m_result == ToInt(OperationResult::Success);
}

bool Diagnose::WaitForSession()
{
    WorkflowHost* host = m_owner->GetHost();
    std::unique_lock<std::mutex> guard(m_sessionLock);
    return FinishWait::Until(
        guard, m_sessionEnded, m_finished,
        [host] {
            return host->IsShuttingDown();
        },
        SessionPollInterval);
}

void Diagnose::OnHardwareTestingFinished(Reporting::ReportingOperation report)
{
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        if (m_sessionUuid.empty() || report.uuid != m_sessionUuid || m_finished)
            return;
        const auto sessionJob = FirstJobOfOperation(report);
        const auto session = sessionJob && !sessionJob->Operations.empty() ? sessionJob->Operations.front() : nullptr;
        if (!session)
            return;
        bool skipped = false;
        bool matched = false;
        if (const auto own = FirstJobOfOperation(m_reportingOperation)) {
            for (const auto& operation : own->Operations) {
                if (!operation || operation->UUID != session->UUID)
                    continue;
                matched = true;
                operation->HardwareTestOperation = session->HardwareTestOperation;
                const auto& results = session->HardwareTestOperation
                    ? session->HardwareTestOperation->Results
                    : std::vector<Common::DataStructs::TestResultInfo> {};
                skipped = std::any_of(results.begin(), results.end(), [](const auto& result) {
                    return result.Result == ReportSkipped;
                });
                break;
            }
        }
        m_result = matched && skipped ? ToInt(OperationResult::Failed) : session->Result;
        SetStatus(m_result == ToInt(OperationResult::Success) ? "success" : "fail");
        m_finished = true;
    }
    m_sessionEnded.notify_all();
}

void Diagnose::MergeHardwareTests()
{
    const auto job = FirstJobOfOperation(m_reportingOperation);
    if (!job)
        return;
    auto& operations = job->Operations;
    const auto first = std::find_if(operations.begin(), operations.end(), IsHardwareTestWithResults);
    if (first == operations.end())
        return;
    const std::shared_ptr<Common::DataStructs::Operation> kept = *first;
    for (auto other = std::next(first); other != operations.end();) {
        if (!IsHardwareTestWithResults(*other)) {
            ++other;
            continue;
        }
        std::map<std::int32_t, Common::DataStructs::TestResultInfo> byId;
        for (const auto& result : kept->HardwareTestOperation->Results)
            byId[result.Id] = result;
        for (const auto& result : (*other)->HardwareTestOperation->Results)
            if (result.Result != ReportNotPerformed)
                byId[result.Id] = result;
        // A new list: the session's own record shares the old one.
        auto merged = std::make_shared<Common::DataStructs::HardwareTestOperation>(*kept->HardwareTestOperation);
        merged->Results.clear();
        for (const auto& [id, result] : byId)
            merged->Results.push_back(result);
        kept->HardwareTestOperation = merged;
        if ((*other)->EndTime > kept->EndTime)
            kept->EndTime = (*other)->EndTime;
        other = operations.erase(other);
    }
}

} // namespace Workflows
