#pragma once

#include "Workflow/ClonableItem.h"
#include "Workflow/RunState.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace Workflows {

// The "Collect" item: waits for the background run of the sub-workflow of its name
// and takes over that run's result.
class Collect : public ClonableItem<Collect> {
    Q_OBJECT
public:
    Collect(const rapidjson::Value& item, MainWorkflow* owner);
    explicit Collect(MainWorkflow* owner);

    bool Run() override;
    QString GetWorkflowName() const { return m_workflowName; }
    // Set when a background run of the sub-workflow starts.
    void SetPending(bool pending);
    bool IsPending() const { return m_pending; }

public slots:
    // On the sub-workflow's thread.
    void OnSubWorkflowFinished(MainWorkflow* workflow, bool result);

private:
    QString m_workflowName;
    RunState<std::atomic<bool>> m_pending { false };
    RunState<std::atomic<bool>> m_result { false };
    // A background run ended and its result is kept for the next collection.
    RunState<std::atomic<bool>> m_hasResult { false };
    // Guards nothing but the wait for the end of a run.
    RunState<std::mutex> m_waitLock;
    RunState<std::condition_variable> m_finished;
};

} // namespace Workflows
