#pragma once

#include "Device/IDevice.h"
#include "Reporting/ReportingOperation.h"
#include "common/Options.h"
#include "datastructs/StorageDevice.h"
#include "datastructs/UserField.h"
#include "eraser/Controller/ControllerContext.h"

#include <QCoreApplication>
#include <QMap>
#include <QReadWriteLock>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QTimer;

// The management console: the network check that starts the session and builds the
// automatic workflow, the session itself, the console's requests, its clock, the
// WebSocket progress link's start, and the custom fields the console hears.
class ConsoleLink {
    Q_DECLARE_TR_FUNCTIONS(Controller)

public:
    using Request = std::vector<std::pair<Common::DataStructs::StorageDevice, std::optional<Options>>>;

    // What the console link asks of the workflow, the operations, the reports, the drives
    // and the prompts.
    struct Links {
        std::function<void()> runWorkflow;
        std::function<Reporting::ReportingOperation(Request request, bool prompt)> startErasure;
        std::function<void(const Reporting::ReportingOperation& reporting)> storeStartedReport;
        // Cancels the listed drives' operations (every operation for an empty list).
        std::function<void(const std::vector<device_key_t>& uuids)> cancel;
        std::function<bool()> hasRunningOperations;
        std::function<void(int& pendingReports, int& pendingOperations, bool& anyFailed)> checkPending;
        // The erasable drive with this console entity id, or null.
        std::function<device_ptr_t(std::uint64_t entityId, std::string* uuid)> findByEntity;
        std::function<void(const std::function<void(const std::string& uuid, const device_ptr_t& device)>& visit)>
            forEachDevice;
        // The known drives and their lock, for the status the console asks for.
        const std::map<std::string, device_ptr_t>& devices;
        QReadWriteLock& devicesLock;
        std::function<void(QString type, QString header, QString message, int dismissSeconds)> messageUser;
    };

    ConsoleLink(const ControllerContext& context, QTimer& sessionPollTimer, Links links);

    // Hands the session worker the console settings of the options.
    void ApplySettings();
    // Why the console's time will not set the clock (it sets it only when it comes over a
    // verified secure connection); empty when nothing rules that out.
    QString ClockWarning() const;
    // Refreshes the hardware inventory on the pool, then tells the front ends and hands the
    // session the computer's user fields.
    void GatherHardware();
    void CheckNetworkStatus();
    void ReestablishConnection();
    void StartSession();
    void EndSession();
    void StatusUpdateRequest();
    void ConnectWebSockets();
    // The console's time sets the clock only when it came over a verified secure connection.
    void TryConsoleTime();
    void SendSystemDescription();
    void TestCommunication(QString url, QString user, QString password, bool validate);
    void CustomFieldsConfigurationChanged();

    void ShutdownRequested(bool force, bool restart);
    void ErasureRequested(QMap<std::uint64_t, Options> entityIds);
    void OperationActionRequested(QString action, QMap<std::uint64_t, bool> entityIds);
    void WorkflowRequested(std::uint32_t id);
    void CustomFieldsUpdateRequested(std::vector<Common::DataStructs::UserField> newFields);

private:
    // Builds the main workflow of an automatic run on the pool; workflowReady follows.
    void StartWorkflowBuild();

    ControllerContext context;
    QTimer& sessionPollTimer;
    Links links;
    // One workflow request at a time, so that the next one finds the run the last one started.
    std::mutex workflowRequestLock;
};
