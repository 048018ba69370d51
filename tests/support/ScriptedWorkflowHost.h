#pragma once

#include "Workflow/WorkflowHost.h"

#include <QStringList>
#include <QThread>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

// A back end for workflow tests. Every call is recorded as one line; prompts are
// answered from a script on the host's own thread (the main thread), reached over a
// blocking queued call as the front ends are, so the workflow thread waits.
class ScriptedWorkflowHost : public Workflows::WorkflowHost {
    Q_OBJECT
public:
    ScriptedWorkflowHost() = default;

    void LockedPromptForUserFields(std::shared_ptr<Common::DataStructs::CondensedInput> input) override;
    void LockedMessageUser(const QString& icon, const QString& header, const QString& message,
                           int dismissSeconds) override;
    void LockedQuestionUser(const QString& header, const QString& question, bool& answer) override;
    void LockedPromptForPSID(const QString& serial, QString& psid) override;
    void PublishCustomFields(const std::vector<Common::DataStructs::UserField>& fields) override;
    // Writes the scripted user-field values into the jobs' fields.
    void LockedPromptCustomFieldEditor(const std::vector<std::shared_ptr<Common::DataStructs::Job>>& jobs, int columns,
                                       bool allowAdd) override;
    void UpdateZkpReportingOperation(const Reporting::ReportingOperation& report) override;
    void AddReportingOperation(const Reporting::ReportingOperation& report) override;
    bool IsClockVerified() const override { return m_clockVerified; }
    QTimeZone GetReportTimeZone() const override { return m_timeZone; }

    // The script: answers are taken in order; a missing answer is "no" or empty text.
    void ScriptQuestionAnswers(std::deque<bool> answers);
    void ScriptPsids(std::deque<QString> psids);
    // The value the operator types into every prompted field of that name.
    void ScriptUserField(const QString& name, const QString& value);
    void SetClockVerified(bool verified) { m_clockVerified = verified; }
    void SetReportTimeZone(const QTimeZone& zone) { m_timeZone = zone; }

    QStringList Calls() const;
    std::vector<std::vector<Common::DataStructs::UserField>> Published() const;
    // The reports handed over, in order.
    std::vector<Reporting::ReportingOperation> UpdatedReports() const;
    std::vector<Reporting::ReportingOperation> AddedReports() const;
    // The threads the prompts were answered on.
    std::vector<QThread*> PromptThreads() const;

private:
    void Record(const QString& call);
    void OnOwnThread(const std::function<void()>& answer);

    mutable std::mutex m_lock;
    QStringList m_calls;
    std::deque<bool> m_questionAnswers;
    std::deque<QString> m_psids;
    std::map<QString, QString> m_userFields;
    std::vector<std::vector<Common::DataStructs::UserField>> m_published;
    std::vector<QThread*> m_promptThreads;
    std::vector<Reporting::ReportingOperation> m_updated;
    std::vector<Reporting::ReportingOperation> m_added;
    bool m_clockVerified = true;
    QTimeZone m_timeZone = QTimeZone::utc();
};
