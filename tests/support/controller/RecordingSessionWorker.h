#pragma once

#include "eraser/CommunicationSessionWorker.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>
#include <vector>

// A session worker that records what the Controller asks of it, from any thread; the
// statistics queue and its once-only rule are the real worker's, but nothing is
// uploaded, so the queue keeps what was sent.
class RecordingSessionWorker : public CommunicationSessionWorker {
    Q_OBJECT

public:
    void SetConsoleSettings(const Reporting::ReportingCredentials& settings) override;
    void SetUsageStatisticsUrl(const QString& url) override;
    Reporting::ReportingCredentials ConsoleSettings() const;
    void EndSession() override;
    void UpdateProgress(const std::vector<Common::DataStructs::WipeProgress>& packets) override;
    void UpdateCustomFields(const std::vector<Common::DataStructs::UserField>& fields) override;
    void SendSessionMessage(const QString& message) override;

protected slots:
    void onSendStatisticMessage() override {}

public:
    // The names of the calls, in order.
    QStringList Calls() const;
    int Count(const QString& call) const { return Calls().count(call); }
    QString UsageStatisticsUrl() const;
    std::vector<Common::DataStructs::UserField> UpdatedFields() const;
    std::vector<std::vector<Common::DataStructs::WipeProgress>> Progress() const;
    // The session messages handed over for posting, in order.
    QStringList SessionMessages() const;

private:
    void Record(const QString& call);

    // Guards everything below.
    mutable std::mutex recordLock_;
    QStringList calls_;
    QString usageStatisticsUrl_;
    Reporting::ReportingCredentials consoleSettings_;
    std::vector<Common::DataStructs::UserField> updatedFields_;
    std::vector<std::vector<Common::DataStructs::WipeProgress>> progress_;
    QStringList sessionMessages_;
};
