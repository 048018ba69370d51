/*
 * Stores the arguments of each call under recordLock_, then adds the call's name through Record.
 * Settings, the statistics URL and custom fields also go on to the real worker, while EndSession,
 * UpdateProgress and SendSessionMessage stop here. The getters return copies taken under the same
 * lock.
 */
#include "RecordingSessionWorker.h"

void RecordingSessionWorker::Record(const QString& call)
{
    std::lock_guard<std::mutex> guard(recordLock_);
    calls_.append(call);
}

void RecordingSessionWorker::SetConsoleSettings(const Reporting::ReportingCredentials& settings)
{
    {
        // The inner block releases the lock before Record takes it again; std::mutex is not
        // recursive, so holding on to it would deadlock. Storing first also means that whoever
        // sees the name in Calls finds the value in place.
        std::lock_guard<std::mutex> guard(recordLock_);
        consoleSettings_ = settings;
    }
    Record(QStringLiteral("SetConsoleSettings"));
    CommunicationSessionWorker::SetConsoleSettings(settings);
}

Reporting::ReportingCredentials RecordingSessionWorker::ConsoleSettings() const
{
    std::lock_guard<std::mutex> guard(recordLock_);
    return consoleSettings_;
}

void RecordingSessionWorker::SetUsageStatisticsUrl(const QString& url)
{
    {
        std::lock_guard<std::mutex> guard(recordLock_);
        usageStatisticsUrl_ = url;
    }
    Record(QStringLiteral("SetUsageStatisticsUrl"));
    CommunicationSessionWorker::SetUsageStatisticsUrl(url);
}

void RecordingSessionWorker::EndSession()
{
    Record(QStringLiteral("EndSession"));
}

void RecordingSessionWorker::UpdateProgress(const std::vector<Common::DataStructs::WipeProgress>& packets)
{
    {
        std::lock_guard<std::mutex> guard(recordLock_);
        // Keeps the packets of one call together, so the outer size is the number of calls.
        progress_.push_back(packets);
    }
    Record(QStringLiteral("UpdateProgress"));
}

void RecordingSessionWorker::UpdateCustomFields(const std::vector<Common::DataStructs::UserField>& fields)
{
    {
        std::lock_guard<std::mutex> guard(recordLock_);
        // Joins the fields of all calls into one list: calls with 2 and 3 fields leave 5, and a
        // repeated field appears again.
        updatedFields_.insert(updatedFields_.end(), fields.begin(), fields.end());
    }
    Record(QStringLiteral("UpdateCustomFields"));
    CommunicationSessionWorker::UpdateCustomFields(fields);
}

QStringList RecordingSessionWorker::Calls() const
{
    std::lock_guard<std::mutex> guard(recordLock_);
    return calls_;
}

QString RecordingSessionWorker::UsageStatisticsUrl() const
{
    std::lock_guard<std::mutex> guard(recordLock_);
    return usageStatisticsUrl_;
}

std::vector<Common::DataStructs::UserField> RecordingSessionWorker::UpdatedFields() const
{
    std::lock_guard<std::mutex> guard(recordLock_);
    return updatedFields_;
}

std::vector<std::vector<Common::DataStructs::WipeProgress>> RecordingSessionWorker::Progress() const
{
    std::lock_guard<std::mutex> guard(recordLock_);
    return progress_;
}

void RecordingSessionWorker::SendSessionMessage(const QString& message)
{
    {
        std::lock_guard<std::mutex> guard(recordLock_);
        sessionMessages_.append(message);
    }
    Record(QStringLiteral("SendSessionMessage"));
}

QStringList RecordingSessionWorker::SessionMessages() const
{
    std::lock_guard<std::mutex> guard(recordLock_);
    return sessionMessages_;
}
