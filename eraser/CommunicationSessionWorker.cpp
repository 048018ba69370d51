#include "eraser/CommunicationSessionWorker.h"

#include <algorithm>

CommunicationSessionWorker::CommunicationSessionWorker(QObject* parent)
    : QObject(parent)
{
}

CommunicationSessionWorker& CommunicationSessionWorker::Global()
{
    static CommunicationSessionWorker worker;
    return worker;
}

void CommunicationSessionWorker::SetConsoleSettings(const Reporting::ReportingCredentials& settings)
{
    QMutexLocker guard(&consoleLock_);
    console_.SetUrl(settings.url);
    console_.SetCredentials(settings.user, settings.password);
    console_.SetValidateRemoteCertificate(settings.validateCertificate);
}

void CommunicationSessionWorker::SetUsageStatisticsUrl(const QString& url)
{
    QMutexLocker guard(&consoleLock_);
    usageStatisticsUrl_ = url;
}

QString CommunicationSessionWorker::GetConsoleUrl() const
{
    QMutexLocker guard(&consoleLock_);
    return console_.GetUrl();
}

bool CommunicationSessionWorker::StartSession(const Options&)
{
    return false;
}

void CommunicationSessionWorker::EndSession()
{
    // No session is ever established here, so there is nothing to end.
}

void CommunicationSessionWorker::UpdateProgress(const std::vector<Common::DataStructs::WipeProgress>&) {}

void CommunicationSessionWorker::SetCustomFields(std::int64_t entityId,
                                                 const std::vector<Common::DataStructs::UserField>& fields)
{
    if (entityId <= 0) {
        return;
    }
    QMutexLocker guard(&customFieldsLock_);
    customFields_[entityId] = fields;
}

void CommunicationSessionWorker::UpdateCustomFields(const std::vector<Common::DataStructs::UserField>& fields)
{
    QMutexLocker guard(&customFieldsLock_);
    for (const auto& field : fields) {
        if (field.EntityId <= 0) {
            continue;
        }
        auto& stored = customFields_[field.EntityId];
        const auto same = std::find_if(stored.begin(), stored.end(), [&](const Common::DataStructs::UserField& f) {
            return f.Index == field.Index;
        });
        if (same != stored.end()) {
            *same = field;
        } else {
            stored.push_back(field);
        }
    }
}

std::vector<Common::DataStructs::UserField> CommunicationSessionWorker::GetCustomFields() const
{
    QMutexLocker guard(&customFieldsLock_);
    std::vector<Common::DataStructs::UserField> all;
    for (const auto& [entity, fields] : customFields_) {
        all.insert(all.end(), fields.begin(), fields.end());
    }
    return all;
}

bool CommunicationSessionWorker::QueueLocked(const StatisticMessage& message)
{
    if (message.onceOnly) {
        const QPair<int, QString> key(message.category, message.action);
        if (sentOnceOnlyKeys_.contains(key)) {
            return false;
        }
        sentOnceOnlyKeys_.append(key);
    }
    statisticsQueue_.append(message);
    return true;
}

void CommunicationSessionWorker::AddStatisticMessage(const StatisticMessage& message)
{
    bool queued = false;
    {
        QMutexLocker guard(&statisticsLock_);
        queued = QueueLocked(message);
    }
    if (queued) {
        emit sendStatisticMessage();
    }
}

void CommunicationSessionWorker::AddStatisticMessages(const QList<StatisticMessage>& messages)
{
    {
        QMutexLocker guard(&statisticsLock_);
        for (const auto& message : messages) {
            QueueLocked(message);
        }
    }
    emit sendStatisticMessage();
}

QList<StatisticMessage> CommunicationSessionWorker::GetQueuedStatistics() const
{
    QMutexLocker guard(&statisticsLock_);
    return statisticsQueue_;
}

void CommunicationSessionWorker::SendSessionMessage(const QString&) {}

void CommunicationSessionWorker::onGetSessionRequest() {}
