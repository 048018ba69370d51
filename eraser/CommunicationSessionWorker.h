#pragma once

#include "Integrations/CorvaneManagementConsole.h"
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

#include <cstdint>
#include <map>
#include <vector>

// The management-console session of the eraser, one per process, living on a thread of
// its own. Sessions with the console are not part of this build: no session is ever
// established, the poll asks for nothing, and usage statistics are queued but never
// sent. The members are virtual so that tests can record what the Controller asks.
class CommunicationSessionWorker : public QObject {
    Q_OBJECT

public:
    explicit CommunicationSessionWorker(QObject* parent = nullptr);

    // The process-wide worker.
    static CommunicationSessionWorker& Global();

    virtual int GetPollingFrequency() const { return 5; }
    // The console client's address, credentials and certificate check; the record's other
    // fields are not read.
    virtual void SetConsoleSettings(const Reporting::ReportingCredentials& settings);
    virtual void SetUsageStatisticsUrl(const QString& url);
    virtual QString GetConsoleUrl() const;
    virtual QString GetSessionId() const { return {}; }
    virtual bool StartSession(const Options& options);
    // Ends an established session (state 1); otherwise nothing.
    virtual void EndSession();
    virtual void resetSession() {}
    // 1 established, 3 ended, -1 none.
    virtual int GetSessionState() const { return -1; }
    virtual bool IsStartingSession() const { return false; }
    virtual int GetConnectionStatus() const { return -1; }
    virtual void UpdateProgress(const std::vector<Common::DataStructs::WipeProgress>& packets);
    // Posts one session message into the established session; with no session it is dropped.
    virtual void SendSessionMessage(const QString& message);
    virtual void SetCustomFields(std::int64_t entityId, const std::vector<Common::DataStructs::UserField>& fields);
    virtual void UpdateCustomFields(const std::vector<Common::DataStructs::UserField>& fields);
    virtual std::vector<Common::DataStructs::UserField> GetCustomFields() const;

    // Queue a usage-statistics event; a once-only event whose kind and action were queued
    // before is dropped. Callable from any thread.
    virtual void AddStatisticMessage(const StatisticMessage& message);
    virtual void AddStatisticMessages(const QList<StatisticMessage>& messages);
    QList<StatisticMessage> GetQueuedStatistics() const;

public slots:
    virtual void onGetSessionRequest();

signals:
    void statusUpdateRequest();
    void endSessionRequested();
    void shutdownRequested(bool force, bool restart);
    void workflowRequested(std::uint32_t id);
    void customFieldsUpdateRequested(std::vector<Common::DataStructs::UserField> newFields);
    void erasureRequested(QMap<std::uint64_t, Options> entityIds);
    void operationActionRequested(QString action, QMap<std::uint64_t, bool> entityIds);
    void reportsRequested();
    void issueReportRequested(QString comment);
    void sendStatisticMessage();

private:
    // Queues under the held statistics lock; false when a once-only event was dropped.
    bool QueueLocked(const StatisticMessage& message);

    // Guards the console client.
    mutable QMutex consoleLock_;
    CorvaneManagementConsole console_;
    QString usageStatisticsUrl_;

    // Guards the custom-field store.
    mutable QMutex customFieldsLock_;
    std::map<std::int64_t, std::vector<Common::DataStructs::UserField>> customFields_;

    // Guards the statistics queue and the once-only keys.
    mutable QRecursiveMutex statisticsLock_;
    QList<StatisticMessage> statisticsQueue_;
    QList<QPair<int, QString>> sentOnceOnlyKeys_;
};
