#include "support/ScriptedStep.h"

#include "Workflow/MainWorkflow.h"
#include "Workflow/WorkflowItemFactory.h"
#include "common/Utils/JsonReader.h"

#include <chrono>

namespace {

std::mutex stateLock;
std::condition_variable stateChanged;
bool released = false;
int waiting = 0;
std::vector<QThread*> runThreads;

} // namespace

ScriptedStep::Registration::Registration()
{
    {
        std::lock_guard<std::mutex> guard(stateLock);
        released = false;
        waiting = 0;
        runThreads.clear();
    }
    Workflows::WorkflowItemFactory::Instance().Register(
        Type, false, [](const rapidjson::Value& item, Workflows::MainWorkflow* owner) {
            return std::make_shared<ScriptedStep>(item, owner);
        });
}

ScriptedStep::Registration::~Registration()
{
    Release();
    Workflows::WorkflowItemFactory::Instance().Unregister(Type);
}

ScriptedStep::ScriptedStep(const rapidjson::Value& item, Workflows::MainWorkflow* owner)
    : WorkflowItem(item, owner)
{
    namespace Json = Common::Utils::JsonReader;
    m_succeed = Json::GetBool(item, "succeed");
    m_message = QString::fromStdString(Json::GetString(item, "message"));
    m_wait = Json::GetBool(item, "wait");
    m_failAfter = Json::GetInt(item, "failAfter", -1);
    m_failSerial = QString::fromStdString(Json::GetString(item, "failSerial"));
    m_setVariable = QString::fromStdString(Json::GetString(item, "setVariable"));
    AddParameter("succeed", m_succeed ? "true" : "false");
}

ScriptedStep::ScriptedStep(Workflows::MainWorkflow* owner)
    : WorkflowItem(owner)
{
}

bool ScriptedStep::Run()
{
    {
        std::unique_lock<std::mutex> guard(stateLock);
        runThreads.push_back(QThread::currentThread());
        if (m_wait) {
            ++waiting;
            stateChanged.notify_all();
            stateChanged.wait(guard, [] {
                return released;
            });
            --waiting;
        }
    }
    if (!m_setVariable.isEmpty() && m_owner)
        m_owner->SetVariable(m_setVariable, QString::fromStdString(m_owner->GetDeviceKey()));
    const bool serialFails = !m_failSerial.isEmpty() && m_owner
        && QString::fromStdString(m_owner->GetStorageDevice().Serial).contains(m_failSerial);
    const bool succeed = m_succeed && !serialFails && (m_failAfter < 0 || m_runs < m_failAfter);
    ++m_runs;
    SetStatus(succeed ? "success" : "failure");
    if (!succeed)
        SetErrorMessage(m_message);
    return succeed;
}

std::shared_ptr<Workflows::WorkflowItem> ScriptedStep::Clone(Workflows::MainWorkflow* owner)
{
    auto copy = std::make_shared<ScriptedStep>(owner);
    copy->CopyFrom(*this);
    copy->m_succeed = m_succeed;
    copy->m_message = m_message;
    copy->m_wait = m_wait;
    copy->m_failAfter = m_failAfter;
    copy->m_failSerial = m_failSerial;
    copy->m_setVariable = m_setVariable;
    return copy;
}

void ScriptedStep::Release()
{
    std::lock_guard<std::mutex> guard(stateLock);
    released = true;
    stateChanged.notify_all();
}

bool ScriptedStep::WaitUntilWaiting(int count, int milliseconds)
{
    std::unique_lock<std::mutex> guard(stateLock);
    return stateChanged.wait_for(guard, std::chrono::milliseconds(milliseconds), [count] {
        return waiting >= count;
    });
}

std::vector<QThread*> ScriptedStep::RunThreads()
{
    std::lock_guard<std::mutex> guard(stateLock);
    return runThreads;
}
