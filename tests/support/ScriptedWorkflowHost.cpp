/*
 * Plays the back end and the operator for workflow tests: the workflow's calls are written down,
 * prompts are answered from queues the test filled, and started operations or testing sessions are
 * ended from background threads. A call leaves a text line through Record, and many also keep
 * their arguments for the test to fetch as a copy. Prompts hop to the host's own thread, so that
 * thread must be processing events while a workflow on another thread asks. One non-recursive
 * mutex guards the answer queues and the recorded lists, so the code lets go of it before it
 * records, prompts, starts an ending or emits a signal. Scripts should be set before the call that
 * uses them, and the destructor joins the background threads.
 */
#include "support/ScriptedWorkflowHost.h"

#include "common/Options/OptionNames.h"
#include "common/Utils/Uuid.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>

// Takes m_lock itself, so a caller that already holds it would deadlock. This is why callers
// record before they open their own guard, or after it has closed.
void ScriptedWorkflowHost::Record(const QString& call)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.append(call);
}

// Runs the answer on the thread this object lives in and returns only when it is done. The
// blocking call needs that thread's event loop to be running; without it the caller waits forever.
// The caller must not hold m_lock, because the answers lock it.
void ScriptedWorkflowHost::OnOwnThread(const std::function<void()>& answer)
{
    // Capturing answer by reference is enough: both paths below finish the lambda before this
    // method returns, so the reference outlives its use.
    auto recorded = [this, &answer] {
        {
            // The guard has a scope of its own so that it is gone before answer() runs, which
            // usually locks m_lock again.
            std::lock_guard<std::mutex> guard(m_lock);
            m_promptThreads.push_back(QThread::currentThread());
        }
        answer();
    };
    // A blocking queued call to the current thread would wait for itself and deadlock, so a prompt
    // raised on the host's own thread is answered directly.
    if (QThread::currentThread() == thread())
        recorded();
    else
        QMetaObject::invokeMethod(this, recorded, Qt::BlockingQueuedConnection);
}

// Fills in the fields whose name has a scripted value and leaves the others as they came. Values
// are looked up, not used up, so a name scripted once is answered the same way in later prompts
// too.
void ScriptedWorkflowHost::LockedPromptForUserFields(std::shared_ptr<Common::DataStructs::CondensedInput> input)
{
    Record(QStringLiteral("PromptForUserFields %1 %2 %3")
               .arg(input->EntityId)
               .arg(QString::fromStdString(input->Title))
               .arg(input->UserFields.size()));
    OnOwnThread([this, input] {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto& field : input->UserFields) {
            const auto value = m_userFields.find(QString::fromStdString(field.Name));
            if (value != m_userFields.end())
                field.Value = value->second.toStdString();
        }
    });
}

void ScriptedWorkflowHost::LockedMessageUser(const QString& icon, const QString& header, const QString& message,
                                             int dismissSeconds)
{
    Record(QStringLiteral("MessageUser %1|%2|%3|%4").arg(icon, header, message).arg(dismissSeconds));
    // There is nothing to answer, but the hop still makes the caller wait for the host's thread
    // and adds an entry to the prompt threads.
    OnOwnThread([] {});
}

// Uses up one scripted answer per question. With the answers true, false the first question gets
// true, the second false and a third false again, because the queue is then empty.
void ScriptedWorkflowHost::LockedQuestionUser(const QString& header, const QString& question, bool& answer)
{
    Record(QStringLiteral("QuestionUser %1|%2").arg(header, question));
    OnOwnThread([this, &answer] {
        std::lock_guard<std::mutex> guard(m_lock);
        // The empty check must come first, since front() on an empty deque is undefined. The
        // assignment also overwrites whatever the caller had in answer.
        answer = !m_questionAnswers.empty() && m_questionAnswers.front();
        if (!m_questionAnswers.empty())
            m_questionAnswers.pop_front();
    });
}

void ScriptedWorkflowHost::LockedPromptForPSID(const QString& serial, QString& psid)
{
    Record(QStringLiteral("PromptForPSID %1").arg(serial));
    OnOwnThread([this, &psid] {
        std::lock_guard<std::mutex> guard(m_lock);
        psid = m_psids.empty() ? QString() : m_psids.front();
        if (!m_psids.empty())
            m_psids.pop_front();
    });
}

// The line is recorded under one lock and the fields are stored under a second, so another thread
// can briefly see the call in Calls() before Published() holds its fields.
void ScriptedWorkflowHost::PublishCustomFields(const std::vector<Common::DataStructs::UserField>& fields)
{
    Record(QStringLiteral("PublishCustomFields %1").arg(fields.size()));
    std::lock_guard<std::mutex> guard(m_lock);
    m_published.push_back(fields);
}

// Replaces the answers still waiting instead of adding to them, as the other deque scripts do.
void ScriptedWorkflowHost::ScriptQuestionAnswers(std::deque<bool> answers)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_questionAnswers = std::move(answers);
}

void ScriptedWorkflowHost::ScriptPsids(std::deque<QString> psids)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_psids = std::move(psids);
}

void ScriptedWorkflowHost::ScriptUserField(const QString& name, const QString& value)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_userFields[name] = value;
}

// Returns a copy made under the lock, so the test can go through it while other threads keep
// recording. The other getters of recorded lists work the same way.
QStringList ScriptedWorkflowHost::Calls() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
}

std::vector<std::vector<Common::DataStructs::UserField>> ScriptedWorkflowHost::Published() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_published;
}

std::vector<QThread*> ScriptedWorkflowHost::PromptThreads() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_promptThreads;
}

void ScriptedWorkflowHost::UpdateZkpReportingOperation(const Reporting::ReportingOperation& report)
{
    Record(QStringLiteral("UpdateZkpReportingOperation %1").arg(QString::fromStdString(report.uuid)));
    std::lock_guard<std::mutex> guard(m_lock);
    m_updated.push_back(report);
}

void ScriptedWorkflowHost::AddReportingOperation(const Reporting::ReportingOperation& report)
{
    Record(QStringLiteral("AddReportingOperation %1").arg(QString::fromStdString(report.uuid)));
    std::lock_guard<std::mutex> guard(m_lock);
    m_added.push_back(report);
}

std::vector<Reporting::ReportingOperation> ScriptedWorkflowHost::UpdatedReports() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_updated;
}

std::vector<Reporting::ReportingOperation> ScriptedWorkflowHost::AddedReports() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_added;
}

// The recorded line names the first job only, or leaves the name empty when there are no jobs. The
// fields are changed in place through the job pointers, which must not be null.
void ScriptedWorkflowHost::LockedPromptCustomFieldEditor(
    const std::vector<std::shared_ptr<Common::DataStructs::Job>>& jobs, int columns, bool allowAdd)
{
    Record(QStringLiteral("CustomFieldEditor %1 %2 %3 %4")
               .arg(jobs.size())
               .arg(jobs.empty() ? QString() : QString::fromStdString(jobs.front()->Name))
               .arg(columns)
               .arg(allowAdd ? "add" : "no-add"));
    OnOwnThread([this, &jobs] {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const auto& job : jobs)
            for (auto& field : job->UserFields) {
                const auto value = m_userFields.find(QString::fromStdString(field.Name));
                if (value != m_userFields.end())
                    field.Value = value->second.toStdString();
            }
    });
}

// The threads use this object's members and signals, so they have to end while it is still whole.
// Destroying a std::thread that is still joinable would also terminate the program. No operation
// or session may be started once destruction has begun, as its thread could miss the join.
ScriptedWorkflowHost::~ScriptedWorkflowHost()
{
    std::vector<std::thread> enders;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The list is moved out under the lock and joined without it: the threads need m_lock to
        // finish, so joining while holding it would deadlock.
        enders.swap(m_enders);
    }
    for (std::thread& ender : enders)
        ender.join();
}

// Builds the report for erasures and self-tests, with one operation per requested drive in request
// order. Drives scripted as unstarted are left out, so a request for three drives with one of them
// unstarted gives two operations. A refused start returns a default-constructed report. The
// options paired with each drive are not used here; a test reads them from the recorded request.
Reporting::ReportingOperation ScriptedWorkflowHost::StartOperations(const DeviceRequest& request,
                                                                    Common::DataStructs::OperationType type)
{
    using Common::DataStructs::OperationType;
    if (m_refuseStarts)
        return {};
    Reporting::ReportingOperation reporting(Options(), true, static_cast<std::int32_t>(type), false);
    std::vector<std::shared_ptr<Common::DataStructs::Operation>> started;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const auto& [record, options] : request) {
            if (std::find(m_unstarted.begin(), m_unstarted.end(), record.UUID) != m_unstarted.end())
                continue;
            auto operation = std::make_shared<Common::DataStructs::Operation>();
            operation->Type = static_cast<std::int32_t>(type);
            operation->UUID = Common::Utils::Uuid::Create();
            if (type == OperationType::SelfTest) {
                operation->SelfTest = std::make_shared<Common::DataStructs::SelfTest>();
                operation->SelfTest->StorageDeviceUUID = record.UUID;
            } else {
                operation->WipeOperation = std::make_shared<Common::DataStructs::WipeOperation>();
                operation->WipeOperation->StorageDeviceUUID = record.UUID;
            }
            // The report and the list to be ended point to the same operation object, so the
            // result set at the end is written to the object placed in this report.
            reporting.report.Jobs.front()->Operations.push_back(operation);
            started.push_back(operation);
        }
        // Held operations wait in m_held until EndHeldOperations picks them up. Adding them under
        // the lock keeps the list whole if a test ends operations at the same moment.
        if (m_holdOperations) {
            m_held.insert(m_held.end(), started.begin(), started.end());
            return reporting;
        }
    }
    // Called after the guard's block has closed, because EndOperations locks m_lock itself.
    EndOperations(started);
    return reporting;
}

// Starts one thread that ends the given operations one after another. The list is captured by
// value, so the operations stay alive even if the caller drops its report. An empty list still
// starts a thread, which announces nothing.
void ScriptedWorkflowHost::EndOperations(std::vector<std::shared_ptr<Common::DataStructs::Operation>> operations)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_enders.emplace_back([this, operations] {
        // The pause normally lets the start call return its report before the first end is
        // announced, so the workflow already knows the operation when the signal arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (const auto& operation : operations) {
            {
                // The lock covers the result only and is released before the emit: slots connected
                // directly run on this thread and may call back into the host.
                std::lock_guard<std::mutex> resultGuard(m_lock);
                // The result is looked up when the operation ends, not when it starts, so a result
                // scripted in the meantime still counts. The scripted uuid must equal what
                // GetDeviceIdentifier returns for the operation.
                const auto result = m_operationResults.find(operation->GetDeviceIdentifier());
                operation->Result = result == m_operationResults.end() ? 2 : result->second;
                // A re-imaging takes its own scripted result and failure text, which replace the
                // value looked up above.
                if (operation->ReimagingOperation) {
                    operation->Result = m_reimagingResult;
                    operation->FailureReason = m_reimagingFailure;
                }
            }
            emit DeviceOperationFinished(*operation);
        }
    });
}

// Splits the held operations in two and ends one part. With drives A, B and C held and B as the
// exception, A and C end while B stays held for a later call.
void ScriptedWorkflowHost::EndHeldOperations(const std::string& except)
{
    std::vector<std::shared_ptr<Common::DataStructs::Operation>> ending;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<std::shared_ptr<Common::DataStructs::Operation>> kept;
        for (const auto& operation : m_held)
            (operation->GetDeviceIdentifier() == except ? kept : ending).push_back(operation);
        m_held.swap(kept);
    }
    EndOperations(ending);
}

// Unlike the drive starts, a refused re-imaging returns an empty report and does not keep the
// options, yet the call is still recorded.
Reporting::ReportingOperation ScriptedWorkflowHost::StartReimaging(const Options& options)
{
    using Common::DataStructs::OperationType;
    Reporting::ReportingOperation reporting;
    if (!m_refuseStarts) {
        reporting = Reporting::ReportingOperation(
            Options(), true, static_cast<std::int32_t>(Common::DataStructs::JobAction::Reimaging), false);
        auto operation = std::make_shared<Common::DataStructs::Operation>();
        operation->Type = static_cast<std::int32_t>(OperationType::Reimage);
        operation->UUID = Common::Utils::Uuid::Create();
        operation->ReimagingOperation = std::make_shared<Common::DataStructs::ReimagingOperation>();
        operation->ReimagingOperation->ReportUUID = reporting.uuid;
        operation->ReimagingOperation->ImageName = options.GetString(Common::OptionNames::TovImageName);
        reporting.report.Jobs.front()->Operations.push_back(operation);
        bool held = false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_reimagingOptions.push_back(options);
            // The outcome is remembered in a flag because EndOperations locks m_lock and can be
            // called only after this block.
            if (m_holdOperations) {
                m_held.push_back(operation);
                held = true;
            }
        }
        if (!held)
            EndOperations({ operation });
    }
    // Recorded last, so a test that waits for this line can rely on a held operation already being
    // in m_held.
    Record(QStringLiteral("StartReimaging %1")
               .arg(QString::fromStdString(options.GetString(Common::OptionNames::TovImageName))));
    return reporting;
}

void ScriptedWorkflowHost::LockedPromptForImageName(std::string& answer)
{
    Record(QStringLiteral("PromptForImageName"));
    OnOwnThread([this, &answer] {
        std::lock_guard<std::mutex> guard(m_lock);
        answer = m_imageNameAnswers.empty() ? std::string() : m_imageNameAnswers.front();
        if (!m_imageNameAnswers.empty())
            m_imageNameAnswers.pop_front();
    });
}

// The flags are written as numbers: image X with true and false gives "ReimagingStarted X 1 0".
void ScriptedWorkflowHost::NotifyReimagingStarted(const QString& imageName, bool installDpk, bool useCitLicense)
{
    Record(QStringLiteral("ReimagingStarted %1 %2 %3").arg(imageName).arg(installDpk).arg(useCitLicense));
}

// Both values are read when a re-imaging ends, so they also apply to one that is already held.
// They stay in force until scripted again.
void ScriptedWorkflowHost::ScriptReimagingEnd(std::int32_t result, const std::string& failureReason)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_reimagingResult = result;
    m_reimagingFailure = failureReason;
}

void ScriptedWorkflowHost::ScriptImageNameAnswers(std::deque<std::string> answers)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_imageNameAnswers = std::move(answers);
}

std::vector<Options> ScriptedWorkflowHost::ReimagingOptions() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_reimagingOptions;
}

// The request is kept before the start is tried, so a refused erasure still shows up among the
// requests and in the calls.
Reporting::ReportingOperation ScriptedWorkflowHost::StartErasure(const DeviceRequest& request, bool prompt)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_erasureRequests.push_back(request);
    }
    Reporting::ReportingOperation started = StartOperations(request, Common::DataStructs::OperationType::Wipe);
    // Recorded once the operations are held, so a test that saw the call can end them.
    Record(QStringLiteral("StartErasure %1 %2").arg(request.size()).arg(prompt ? "prompt" : "no-prompt"));
    return started;
}

// Request and type are added under one lock, so entry i of SelfTestRequests always belongs to
// entry i of SelfTestTypes. As with erasure, the call is recorded after the operations are held.
Reporting::ReportingOperation ScriptedWorkflowHost::StartSelfTest(const DeviceRequest& request,
                                                                  Common::DataStructs::SelfTestType type)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_selfTestRequests.push_back(request);
        m_selfTestTypes.push_back(type);
    }
    Reporting::ReportingOperation started = StartOperations(request, Common::DataStructs::OperationType::SelfTest);
    Record(QStringLiteral("StartSelfTest %1 %2").arg(request.size()).arg(static_cast<int>(type)));
    return started;
}

void ScriptedWorkflowHost::SelectDevicesForOperation(Common::DataStructs::OperationType type,
                                                     const std::vector<device_key_t>& uuids)
{
    Record(QStringLiteral("SelectDevicesForOperation %1 %2").arg(static_cast<int>(type)).arg(uuids.size()));
}

void ScriptedWorkflowHost::SetActiveWorkflow(const QString& kind)
{
    Record(QStringLiteral("SetActiveWorkflow %1").arg(kind));
}

void ScriptedWorkflowHost::NotifyJobsComplete(const Common::DataStructs::Report& report)
{
    Record(QStringLiteral("NotifyJobsComplete %1").arg(report.Jobs.size()));
}

// Keeps the report as it was handed in and announces a changed copy. The signal is emitted on the
// caller's thread before this method returns, so a listener must be connected before it saves.
void ScriptedWorkflowHost::SaveReportingOperation(const Reporting::ReportingOperation& report)
{
    Record(QStringLiteral("SaveReportingOperation %1").arg(report.destinations.size()));
    Reporting::ReportingOperation finished = report;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_saved.push_back(report);
        finished.state = m_saveState;
    }
    const bool success = finished.state == Common::DataStructs::ErrorCode::Success;
    // Replaces the results of each destination with a single entry. A report with two destinations
    // and a Success state ends with one "saved" entry in each.
    for (Reporting::DestinationInfo& destination : finished.destinations)
        destination.results = { { success, success ? "saved" : "not saved" } };
    if (m_foreignReportFirst) {
        // Another report finishes first, with the opposite outcome.
        Reporting::ReportingOperation foreign = finished;
        // The new uuid is what tells the two reports apart, so a listener has to compare uuids
        // rather than take the first signal. The destination results stay as copied from the real
        // report.
        foreign.uuid = Common::Utils::Uuid::Create();
        foreign.state
            = success ? Common::DataStructs::ErrorCode::ReportingError : Common::DataStructs::ErrorCode::Success;
        emit ReportingOperationFinished(foreign);
    }
    emit ReportingOperationFinished(finished);
}

// The answer is a standing one and is not used up. The comment text is not part of the recorded
// line; it is kept at the same index as its report.
std::pair<bool, QString> ScriptedWorkflowHost::CreateIssueReport(const Reporting::ReportingOperation& report,
                                                                 const QString& comment, const QString& fileName,
                                                                 int flags)
{
    Record(QStringLiteral("CreateIssueReport %1|%2|%3").arg(report.destinations.size()).arg(fileName).arg(flags));
    std::lock_guard<std::mutex> guard(m_lock);
    m_issueReports.push_back(report);
    m_issueComments.append(comment);
    return m_issueAnswer;
}

Reporting::ReportingOperation ScriptedWorkflowHost::CreateInventoryOperation(const Options& options,
                                                                             bool withUserFields, bool prompt)
{
    Record(QStringLiteral("CreateInventoryOperation %1 %2").arg(withUserFields).arg(prompt));
    return Reporting::ReportingOperation(options, true, 3, false);
}

void ScriptedWorkflowHost::ScriptOperationResult(const std::string& uuid, std::int32_t result)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_operationResults[uuid] = result;
}

// The drive is skipped in every later start, since entries are not removed from this list.
void ScriptedWorkflowHost::ScriptUnstarted(const std::string& uuid)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_unstarted.push_back(uuid);
}

void ScriptedWorkflowHost::ScriptIssueReportAnswer(bool success, const QString& message)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_issueAnswer = { success, message };
}

std::vector<Workflows::WorkflowHost::DeviceRequest> ScriptedWorkflowHost::ErasureRequests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_erasureRequests;
}

std::vector<Workflows::WorkflowHost::DeviceRequest> ScriptedWorkflowHost::SelfTestRequests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_selfTestRequests;
}

std::vector<Common::DataStructs::SelfTestType> ScriptedWorkflowHost::SelfTestTypes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_selfTestTypes;
}

std::vector<Reporting::ReportingOperation> ScriptedWorkflowHost::SavedReports() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_saved;
}

std::vector<Reporting::ReportingOperation> ScriptedWorkflowHost::IssueReports() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_issueReports;
}

QStringList ScriptedWorkflowHost::IssueComments() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_issueComments;
}

// The session is stored under its uuid before the report goes back, so FinishTestingSession can
// find it as soon as the caller knows that uuid.
Reporting::ReportingOperation ScriptedWorkflowHost::CreateTestingSessionOperation(const Options& options)
{
    Reporting::ReportingOperation reporting(
        options, true, Common::DataStructs::ToInt(Common::DataStructs::JobAction::HardwareTest), true);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_sessions[reporting.uuid] = reporting;
    }
    Record(QStringLiteral("CreateTestingSessionOperation"));
    return reporting;
}

// Takes the next result list, if there is one, and ends the session with it from a background
// thread. An empty list in the queue still counts as scripted and ends the session without
// results; an empty queue leaves the session open.
void ScriptedWorkflowHost::NotifyTestingSessionStarted(const std::string& sessionUuid, const Options& options)
{
    std::vector<Common::DataStructs::TestResultInfo> results;
    bool scripted = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_sessionOptions.push_back(options);
        scripted = !m_sessionResults.empty();
        if (scripted) {
            results = m_sessionResults.front();
            m_sessionResults.pop_front();
        }
    }
    // Recorded before the thread starts, so this line comes ahead of the session's finished line
    // in the calls.
    Record(QStringLiteral("NotifyTestingSessionStarted %1").arg(QString::fromStdString(sessionUuid)));
    if (!scripted)
        return;
    // The first guard was closed for Record, so the lock is taken again to add to m_enders.
    std::lock_guard<std::mutex> guard(m_lock);
    m_enders.emplace_back([this, sessionUuid, results] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        FinishTestingSession(sessionUuid, results);
    });
}

void ScriptedWorkflowHost::ScriptSessionResults(std::deque<std::vector<Common::DataStructs::TestResultInfo>> results)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_sessionResults = std::move(results);
}

// Works out the session's outcome, writes it into the report's operations and announces it on the
// calling thread: a background thread for scripted results, the test's own for a direct call. An
// unknown uuid returns without a record or a signal.
void ScriptedWorkflowHost::FinishTestingSession(const std::string& sessionUuid,
                                                const std::vector<Common::DataStructs::TestResultInfo>& results)
{
    // all_of is true for an empty list, so a session without results counts as skipped.
    const bool allSkipped = std::all_of(results.begin(), results.end(), [](const auto& result) {
        return result.Result == 2;
    });
    const bool failures = std::any_of(results.begin(), results.end(), [](const auto& result) {
        return result.Result == 1;
    });
    Reporting::ReportingOperation reporting;
    std::string endTime;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto session = m_sessions.find(sessionUuid);
        if (session == m_sessions.end())
            return;
        reporting = session->second;
        // The counter fills the seconds with two digits: the first session ends at 00:00:01, the
        // tenth at 00:00:10. The padding keeps the texts in order when compared as strings, and
        // the seconds stay in range for up to 59 sessions per host.
        endTime = QStringLiteral("2026-01-01T00:00:%1Z").arg(++m_sessionsEnded, 2, 10, QLatin1Char('0')).toStdString();
    }
    for (const auto& job : reporting.report.Jobs)
        for (const auto& operation : job->Operations) {
            // Results 2 and 2 give 3, results 2 and 1 give 5, and results 2 and 0 give 2.
            operation->Result = allSkipped ? 3 : failures ? 5 : 2;
            operation->EndTime = endTime;
            // Created only when absent, so details already in the operation survive, and the new
            // results are added behind any it holds.
            if (!operation->HardwareTestOperation)
                operation->HardwareTestOperation = std::make_shared<Common::DataStructs::HardwareTestOperation>();
            auto& kept = operation->HardwareTestOperation->Results;
            kept.insert(kept.end(), results.begin(), results.end());
        }
    // Recorded before the signal, so a slot that reads the calls already finds this line.
    Record(QStringLiteral("TestingSessionFinished %1").arg(QString::fromStdString(sessionUuid)));
    emit TestingSessionFinished(reporting);
}

std::vector<Options> ScriptedWorkflowHost::TestingSessionOptions() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sessionOptions;
}
