#include "support/ScriptedWorkflowHost.h"

#include <QMetaObject>

void ScriptedWorkflowHost::Record(const QString& call)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.append(call);
}

void ScriptedWorkflowHost::OnOwnThread(const std::function<void()>& answer)
{
    auto recorded = [this, &answer] {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_promptThreads.push_back(QThread::currentThread());
        }
        answer();
    };
    if (QThread::currentThread() == thread())
        recorded();
    else
        QMetaObject::invokeMethod(this, recorded, Qt::BlockingQueuedConnection);
}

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
    OnOwnThread([] {});
}

void ScriptedWorkflowHost::LockedQuestionUser(const QString& header, const QString& question, bool& answer)
{
    Record(QStringLiteral("QuestionUser %1|%2").arg(header, question));
    OnOwnThread([this, &answer] {
        std::lock_guard<std::mutex> guard(m_lock);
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

void ScriptedWorkflowHost::PublishCustomFields(const std::vector<Common::DataStructs::UserField>& fields)
{
    Record(QStringLiteral("PublishCustomFields %1").arg(fields.size()));
    std::lock_guard<std::mutex> guard(m_lock);
    m_published.push_back(fields);
}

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
