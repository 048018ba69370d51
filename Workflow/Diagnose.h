#pragma once

#include "Reporting/ReportingOperation.h"
#include "Workflow/WorkflowItem.h"
#include "common/Options.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Workflows {

// The "Diagnose" item: turns the listed hardware tests on in an option set of its own,
// has the front end that runs testing sessions run them as one batch, waits for the
// session's report and takes its results into the workflow's report. It succeeds only
// when the session succeeded and no test was skipped.
class Diagnose : public WorkflowItem {
    Q_OBJECT
public:
    Diagnose(const rapidjson::Value& item, MainWorkflow* owner);

    bool Run() override;
    // A testing session belongs to the computer: a drive's copy gets an item that
    // records it was not run.
    std::shared_ptr<WorkflowItem> Clone(MainWorkflow* owner) override;

    int GetTestCount() const { return m_testCount; }
    const Options& GetOptions() const { return m_options; }

public slots:
    void OnHardwareTestingFinished(Reporting::ReportingOperation report);

private:
    void ReadDefaultAction(const rapidjson::Value& item);
    // False when the entry ends the reading of the list (an error was set).
    bool ReadTest(const rapidjson::Value& entry);
    bool ReadThreshold(const rapidjson::Value& entry, const char* test, const char* option, const QString& message);
    bool ReadDuration(const rapidjson::Value& entry, const char* test, const char* option, const QString& message);
    bool ReadChoice(const rapidjson::Value& entry, const char* test, const char* key, const char* option,
                    std::initializer_list<const char*> allowed, const QString& message);
    bool Fail(const QString& message);
    // Waits for the session's report; false when the back end shut down first.
    bool WaitForSession();
    // Folds the hardware-test operations of the report's first job into the first one.
    void MergeHardwareTests();

    int m_testCount = 0;
    std::atomic<bool> m_finished { false };
    std::string m_sessionUuid;
    Options m_options;
    std::int32_t m_result = 1;
    Reporting::ReportingOperation m_reportingOperation;
    // Guards the session uuid, the result and the reporting operation, which the
    // session's end writes from the back end's thread.
    mutable std::mutex m_sessionLock;
    std::condition_variable m_sessionEnded;
};

} // namespace Workflows
