#pragma once

#include "Workflow/WorkflowItem.h"
#include "datastructs/Operation.h"
#include "datastructs/WipeProgress.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Workflows {

// The "Reimage" item: restores a Windows image named in the file, by a reference or by
// the operator, with the item's own product-key and licence choices; waits for the
// re-imaging to end and succeeds only when it succeeded.
class Reimage : public WorkflowItem {
    Q_OBJECT
public:
    Reimage(const rapidjson::Value& item, MainWorkflow* owner);

    bool Run() override;
    // A re-imaging belongs to the computer: a drive's copy gets an item that records it
    // was not run.
    std::shared_ptr<WorkflowItem> Clone(MainWorkflow* owner) override;

public slots:
    void OnDeviceOperationFinished(Common::DataStructs::Operation operation);
    void OnUpdateProgress(std::vector<Common::DataStructs::WipeProgress> packets);

private:
    bool Fail(const QString& message);
    // The name the reference gives; false when it names something outside the images
    // folder (the run must not start then).
    bool ResolveFromReference();
    // Waits for the re-imaging's end; false when the back end shut down first.
    bool WaitForEnd();

    QString m_imageName;
    bool m_fromVariable = false;
    QString m_variableExpression = QStringLiteral("<VARIABLE image_name>");
    bool m_prompt = false;
    bool m_installDpk = false;
    bool m_useCitizenshipLicense = false;
    // Set while this item's re-imaging runs: ends and progress of others are not its own.
    std::atomic<bool> m_waiting { false };
    std::atomic<bool> m_finished { false };
    // Written before m_finished is set, read after Run has seen it.
    std::atomic<std::int32_t> m_operationResult { 1 };
    std::mutex m_endLock;
    std::condition_variable m_ended;
};

} // namespace Workflows
