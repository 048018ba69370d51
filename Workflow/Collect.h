#pragma once

#include "Workflow/WorkflowItem.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace Workflows {

// The "Collect" item: waits for the background run of the sub-workflow of its name
// and takes over that run's result.
class Collect : public WorkflowItem {
    Q_OBJECT
public:
    Collect(const rapidjson::Value& item, MainWorkflow* owner);
    explicit Collect(MainWorkflow* owner);

    bool Run() override;
    std::shared_ptr<WorkflowItem> Clone(MainWorkflow* owner) override;
    QString GetWorkflowName() const { return m_workflowName; }
    // Set when a background run of the sub-workflow starts.
    void SetPending(bool pending);
    bool IsPending() const { return m_pending; }

public slots:
    // On the sub-workflow's thread.
    void OnSubWorkflowFinished(MainWorkflow* workflow, bool result);

private:
    QString m_workflowName;
    std::atomic<bool> m_pending { false };
    std::atomic<bool> m_result { false };
    // A background run ended and its result is kept for the next collection.
    std::atomic<bool> m_hasResult { false };
    // Guards nothing but the wait for the end of a run.
    std::mutex m_waitLock;
    std::condition_variable m_finished;
};

} // namespace Workflows
