#pragma once

#include "Workflow/MainWorkflow.h"

#include <QString>

#include <mutex>
#include <thread>
#include <vector>

namespace Workflows {

class Collect;

// The "Subworkflow" item: runs the workflow it names as one step, in place, or with
// "dontWait" on a thread of its own while the enclosing workflow goes on; a Collect
// item of the same name then waits for that run's result.
class SubWorkflow : public MainWorkflow {
    Q_OBJECT
public:
    SubWorkflow(const rapidjson::Value& item, MainWorkflow* owner);
    // For Clone.
    explicit SubWorkflow(MainWorkflow* owner);
    ~SubWorkflow() override;

    bool Run() override;
    // One whole run on the calling thread.
    bool RunHelper();
    std::shared_ptr<WorkflowItem> Clone(MainWorkflow* owner) override;
    bool IsDontWait() const { return !m_wait; }
    // The Collect items that wait for this workflow's background runs.
    void AddCollect(Collect* collect);

signals:
    void Finished(MainWorkflow* workflow, bool result);

protected:
    bool IsSubWorkflow() const override { return true; }
    std::vector<device_ptr_t> DevicesForCopies() const override;
    MainWorkflow* ParentForCopies() const override { return GetParent(); }
    bool RunCopy() override { return RunHelper(); }

private:
    // Joins the last background run, never from its own thread.
    void JoinBackgroundRun();

    bool m_wait = true;
    std::thread m_thread;
    // Guards the thread and the Collect list.
    std::mutex m_threadLock;
    std::vector<Collect*> m_collects;
};

} // namespace Workflows
