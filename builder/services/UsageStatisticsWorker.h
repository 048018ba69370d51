#pragma once

#include "builder/image/StatisticMessage.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QUrl>

namespace Common::Trust {
struct BoundedReply;
}

// Uploads a build's usage events one at a time, in order, from the thread it lives on,
// each through the bounded request the other programs' web clients use (common/Trust).
// Failed uploads share one budget for the worker's whole life; once it is spent the
// worker is silent. Without an endpoint statistics are off: the worker says so once and
// sends nothing. addMessage and addMessages may be called from any thread.
class UsageStatisticsWorker : public QObject {
    Q_OBJECT
public:
    static constexpr qint32 FailureBudget = 3;

    UsageStatisticsWorker();

    void addMessage(const StatisticMessage& message);
    void addMessages(const QList<StatisticMessage>& messages);

    // Where every upload goes: JXW_UST_URL when set (even empty), else the service's own;
    // empty when neither names one.
    static QUrl endpoint();
    // The upload document of one message: compact JSON, keys sorted.
    static QByteArray body(const StatisticMessage& message);

    // Whether an upload runs now; on the worker's own thread only.
    bool isUploading() const;

signals:
    void sendMessage();
    // After each upload, whatever its outcome, on the worker's thread before it goes on.
    void uploadEnded();

private slots:
    void onSendMessage();

private:
    // Posts the document and waits for the answer, processing the thread's events.
    Common::Trust::BoundedReply upload(const QByteArray& document) const;

    QMutex m_queueLock; // guards m_queue
    QList<StatisticMessage> m_queue;
    QUrl m_endpoint;
    // The rest is touched on the worker's own thread only.
    qint32 m_attemptsLeft = FailureBudget;
    bool m_uploading = false;
};
