#include "Workflow/SubWorkflow.h"

#include "Workflow/Collect.h"
#include "Workflow/MaxWorkflowNameLength.h"
#include "common/Utils/JsonReader.h"

#include <QLoggingCategory>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(lcWorkflow)

namespace Workflows {

namespace {

// Workflows inside workflows, the root not counted; each level is built on the stack, so
// a long chain of distinct names, or a portal that answers each fetch with a new one,
// must end before the stack does.
constexpr int maxNestingDepth = 32;

} // namespace

SubWorkflow::SubWorkflow(const rapidjson::Value& item, MainWorkflow* owner)
    : MainWorkflow(item, owner)
{
    namespace Json = Common::Utils::JsonReader;
    const std::string name = Json::GetString(item, "workflowName");
    const QString workflowName = QString::fromStdString(name);
    AddParameter("workflowName", name);
    QString nameError;
    if (workflowName.isEmpty())
        nameError = tr("'workflowName' cannot be empty!");
    else if (workflowName.size() > maxWorkflowNameLength)
        nameError = tr("'workflowName' is too long and exceeds the limit (255 characters)!");
    m_wait = !Json::GetBool(item, "dontWait");
    AddParameter("dontWait", m_wait ? "false" : "true");

    QStringList chain;
    for (MainWorkflow* ancestor = owner; ancestor; ancestor = ancestor->GetOwner())
        chain.prepend(ancestor->GetName());
    if (chain.size() > maxNestingDepth) {
        m_errorMessage = MainWorkflow::tr("Workflow '%1' couldn't be parsed!").arg(workflowName);
        m_error = true;
        qCWarning(lcWorkflow).noquote() << "Parsing Workflow Failed" << workflowName << ": nested deeper than"
                                        << maxNestingDepth << "workflows:" << chain.join(QStringLiteral(" > "));
    } else if (!AdmitSubWorkflow()) {
        // A few items at each level multiply: the whole tree is bounded, not only its depth.
        m_errorMessage = MainWorkflow::tr("Workflow '%1' couldn't be parsed!").arg(workflowName);
        m_error = true;
        qCWarning(lcWorkflow).noquote() << "Parsing Workflow Failed" << workflowName << ": more than"
                                        << MaxSubWorkflowsPerBuild << "sub-workflows in the build of" << chain.value(0);
    } else {
        FindAndParseWorkflow(workflowName);
    }
    if (IsNotFound())
        m_error = true;
    // Loading starts with a cleared error, so the name's own fault is set again after it.
    if (!nameError.isEmpty()) {
        m_error = true;
        m_errorMessage = nameError;
    }
    m_blob->SubWorkflow = GetWorkflowRecord();
    MarkParsed();
}

SubWorkflow::SubWorkflow(MainWorkflow* owner)
    : MainWorkflow(owner, nullptr)
{
}

SubWorkflow::~SubWorkflow()
{
    JoinBackgroundRun();
}

void SubWorkflow::JoinBackgroundRun()
{
    std::lock_guard<std::mutex> guard(m_threadLock);
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

void SubWorkflow::AddCollect(Collect* collect)
{
    std::lock_guard<std::mutex> guard(m_threadLock);
    m_collects.push_back(collect);
}

bool SubWorkflow::RunHelper()
{
    return MainWorkflow::Run();
}

bool SubWorkflow::Run()
{
    if (m_wait)
        return RunHelper();
    JoinBackgroundRun();
    std::lock_guard<std::mutex> guard(m_threadLock);
    for (Collect* collect : m_collects)
        collect->SetPending(true);
    m_thread = std::thread([this] {
        const bool result = RunHelper();
        emit Finished(this, result);
    });
    SetStatus("success");
    return true;
}

std::shared_ptr<WorkflowItem> SubWorkflow::Clone(MainWorkflow* owner)
{
    auto copy = std::make_shared<SubWorkflow>(owner);
    copy->CopyFrom(*this);
    copy->m_wait = m_wait;
    CloneInto(*copy);
    copy->m_blob->SubWorkflow = copy->GetWorkflowRecord();
    return copy;
}

std::vector<device_ptr_t> SubWorkflow::DevicesForCopies() const
{
    return GetParent() ? GetParent()->GetDevices() : std::vector<device_ptr_t> {};
}

} // namespace Workflows
