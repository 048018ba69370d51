#pragma once

#include "Workflow/WorkflowItem.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

// A workflow step whose outcome the test writes into the workflow file:
//   "succeed": true      succeeds, else fails;
//   "message": "text"    the error text a failing run sets (none when absent);
//   "wait": true         blocks until Release() before it ends;
//   "failAfter": N       succeeds on its first N runs only (with "succeed" true);
//   "failSerial": "text" fails in a drive's copy whose drive serial contains the text;
//   "setVariable": "name" sets that workflow variable to the copy's drive key first.
// Registered under the type text "Scripted step" while a ScriptedStep::Registration lives.
class ScriptedStep : public Workflows::WorkflowItem {
    Q_OBJECT
public:
    static inline const QString Type = QStringLiteral("Scripted step");

    struct Registration {
        Registration();
        ~Registration();
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
    };

    ScriptedStep(const rapidjson::Value& item, Workflows::MainWorkflow* owner);
    explicit ScriptedStep(Workflows::MainWorkflow* owner);

    bool Run() override;
    std::shared_ptr<WorkflowItem> Clone(Workflows::MainWorkflow* owner) override;

    // Lets every waiting step (and every later one) end.
    static void Release();
    // Waits until count steps are blocked in their wait; false after the deadline.
    static bool WaitUntilWaiting(int count, int milliseconds);
    // The threads the steps ran on, in order, since the registration.
    static std::vector<QThread*> RunThreads();

private:
    bool m_succeed = false;
    QString m_message;
    bool m_wait = false;
    int m_failAfter = -1;
    QString m_failSerial;
    QString m_setVariable;
    int m_runs = 0;
};
