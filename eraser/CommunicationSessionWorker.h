#pragma once

#include "Integrations/CorvaneManagementConsole.h"
#include "Integrations/SessionMessages.h"
#include "Integrations/WorkflowSnapshot.h"
#include "Reporting/ReportingCredentials.h"
#include "common/Options.h"
#include "datastructs/UserField.h"
#include "datastructs/WipeProgress.h"
#include "eraser/StatisticMessage.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QTimer;

namespace Workflows {
class MainWorkflow;
}

// The console connection as the user sees it. The worker itself only reports
// Disconnected and Connected; the failure kinds come from ProbeConnection. The names
// live in their own namespace so that they clash with no other "Connected".
namespace SessionConnection {
enum ConnectionStatus : int {
    Disconnected = -1,
    Connected = 0,
    CredentialsRejected = 1,
    HostNotFound = 2,
    TimedOut = 3,
    ServerError = 4,
    TlsError = 5,
};
} // namespace SessionConnection
using SessionConnection::ConnectionStatus;

// The management-console session of the eraser, one per process, living on a thread of
// its own: it opens, polls, feeds and ends the session, decodes the console's requests
// into signals, and queues and uploads usage statistics. The members are virtual so that
// tests can record what the Controller asks.
class CommunicationSessionWorker : public QObject {
    Q_OBJECT

public:
    explicit CommunicationSessionWorker(QObject* parent = nullptr);

    // The process-wide worker.
    static CommunicationSessionWorker& Global();

    // The console client's address, credentials and certificate check; the record's other
    // fields are not read.
    virtual void SetConsoleSettings(const Reporting::ReportingCredentials& settings);
    virtual void SetUsageStatisticsUrl(const QString& url);
    virtual bool StartSession(const Options& options);
    // Ends an established session (state 1); otherwise nothing.
    virtual void EndSession();
    virtual void resetSession();
    // Posts one session message into the established session; with no session it is
    // dropped. A request in the answer is handled like a polled one.
    virtual void SendSessionMessage(const QString& message);
    // The status and progress of every device heard of, then devices done are forgotten.
    virtual void SendStatusUpdate(const SessionMessages::DeviceRegistry& devices, const WorkflowSnapshot& workflow,
                                  const Options& options);
    void SendStatusUpdate(const SessionMessages::DeviceRegistry& devices, const Workflows::MainWorkflow* workflow,
                          const Options& options);
    virtual void UpdateProgress(const std::vector<Common::DataStructs::WipeProgress>& packets);
    virtual void SetCustomFields(std::int64_t entityId, const std::vector<Common::DataStructs::UserField>& fields);
    virtual void UpdateCustomFields(const std::vector<Common::DataStructs::UserField>& fields);
    virtual std::vector<Common::DataStructs::UserField> GetCustomFields() const;
    // Whether the portal is reachable and takes the credentials; changes nothing.
    virtual ConnectionStatus ProbeConnection();

    virtual ConnectionStatus GetConnectionStatus() const;
    virtual int GetPollingFrequency() const;
    virtual QString GetSessionId() const;
    // 0 never started, 1 established, -1 reset, 3 ended.
    virtual int GetSessionState() const;
    virtual QString GetConsoleUrl() const;
    virtual bool IsStartingSession() const;
    QString GetHostAddress() const;
    int GetIdentifier() const;

    // Queue a usage-statistics event; a once-only event whose kind and action were queued
    // before is dropped. Callable from any thread.
    virtual void AddStatisticMessage(const StatisticMessage& message);
    virtual void AddStatisticMessages(const QList<StatisticMessage>& messages);
    virtual void resetUsageStatisticUploadRetries();
    QList<StatisticMessage> GetQueuedStatistics() const;
    static QString CreateStatisticsPayload(const StatisticMessage& message);
    // The wait before a failed upload is tried again (3 s).
    void SetStatisticsRetryWait(std::chrono::milliseconds wait) { retryWait_ = wait; }
    // The statistics service's own endpoint of the embedded client.
    void SetStatisticsEndpoint(const QUrl& endpoint);

public slots:
    virtual void onGetSessionRequest();

protected slots:
    virtual void onSendStatisticMessage();

private slots:
    void onSessionRequestReceived(QString request);

signals:
    void sendStatisticMessage();
    void statusUpdateRequest();
    void sessionRequestReceived(QString request);
    void shutdownRequested(bool force, bool restart);
    void erasureRequested(QMap<std::uint64_t, Options> entityIds);
    void operationActionRequested(QString action, QMap<std::uint64_t, bool> entityIds);
    void workflowRequested(std::uint32_t id);
    void reportsRequested();
    void issueReportRequested(QString comment);
    void endSessionRequested();
    void customFieldsUpdateRequested(std::vector<Common::DataStructs::UserField> newFields);
    void sessionIdentifierChanged(int identifier);
    void sessionConnectionStatusChanged(ConnectionStatus status);
    void sessionHostAddressChanged(QString address);

private:
    // Queues under the held statistics lock; false when a once-only event was dropped.
    bool QueueLocked(const StatisticMessage& message);
    // The client as it is now; a call works on the copy without holding the lock.
    CorvaneManagementConsole Client() const;
    // Keeps an https upgrade that a call on a copy made.
    void KeepUpgrade(const CorvaneManagementConsole& used);
    // Posts into the session and hands a request in the answer on.
    void Post(const QString& message, const QString& sessionId);
    void ResetLocked();
    // The request decoders, one per kind of request.
    void DecodeActions(const QString& action, const QDomElement& message);
    void DecodeStart(const QDomElement& message);
    void DecodeShutdown(const QDomElement& message);
    void DecodeWorkflow(const QDomElement& message);
    void DecodeIssueReport(const QDomElement& message);
    void DecodeCustomFields(const QDomElement& message);

    // Guards the console client and the session fields below it.
    mutable QMutex sessionLock_;
    CorvaneManagementConsole console_;
    int identifier_ = -1;
    QString sessionId_;
    QString sessionType_;
    QString hostAddress_;
    int pollingFrequency_ = 5;
    bool startingSession_ = false;
    ConnectionStatus connectionStatus_ = SessionConnection::Disconnected;
    int sessionState_ = 0;
    // What the last session start offered the console.
    bool remoteWorkflow_ = false;
    bool customFieldRemoteUpdate_ = false;

    // Guards the progress table and the devices done.
    mutable QMutex progressLock_;
    SessionMessages::ProgressTable progressByDevice_;
    std::vector<std::string> finishedDevices_;

    // Guards the custom-field store.
    mutable QMutex customFieldsLock_;
    std::map<std::int64_t, std::vector<Common::DataStructs::UserField>> customFields_;

    // Guards the statistics queue, the once-only keys and the retry budget.
    mutable QRecursiveMutex statisticsLock_;
    QList<StatisticMessage> statisticsQueue_;
    QList<QPair<int, QString>> sentOnceOnlyKeys_;
    int uploadRetriesLeft_ = 3;
    bool retryPending_ = false;
    QTimer* retryTimer_;
    std::chrono::milliseconds retryWait_ { 3000 };
};
