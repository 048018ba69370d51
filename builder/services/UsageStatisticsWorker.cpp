#include "builder/services/UsageStatisticsWorker.h"

#include "common/Trust/BoundedRequest.h"

#ifndef _WIN32
#include "winapi/trust/RootStore.h"
#endif

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace {

Q_LOGGING_CATEGORY(lcBuilderStatistics, "builder.statistics")

constexpr char EndpointVariable[] = "JXW_UST_URL";
constexpr int ServicePort = 443;
const QString ServicePath = QStringLiteral("/api/ust/una");
// The statistics service's number for this program.
constexpr int SourceId = 1700;

} // namespace

UsageStatisticsWorker::UsageStatisticsWorker()
    : m_endpoint(endpoint())
{
    connect(this, &UsageStatisticsWorker::sendMessage, this, &UsageStatisticsWorker::onSendMessage);
    if (m_endpoint.isEmpty())
        qCDebug(lcBuilderStatistics) << "Usage statistics are off: no statistics endpoint is set";
}

QUrl UsageStatisticsWorker::endpoint()
{
    if (qEnvironmentVariableIsSet(EndpointVariable))
        return QUrl(qEnvironmentVariable(EndpointVariable), QUrl::TolerantMode);
    // The one service the eraser reports to as well; without it nothing leaves the machine.
    const QString host = QUrl(QStringLiteral(QM_USAGE_STATISTICS_ENDPOINT), QUrl::TolerantMode).host();
    if (host.isEmpty())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPort(ServicePort);
    url.setPath(ServicePath);
    return url;
}

QByteArray UsageStatisticsWorker::body(const StatisticMessage& message)
{
    // QJsonObject keeps its keys sorted, as the service wants them.
    const QJsonObject hit {
        { QStringLiteral("action"), message.action },        { QStringLiteral("category"), message.category },
        { QStringLiteral("kind"), QStringLiteral("event") }, { QStringLiteral("label"), message.label },
        { QStringLiteral("locale"), QLocale().name() },
    };
    const QJsonObject source {
        { QStringLiteral("clientId"), message.clientId },
        { QStringLiteral("id"), SourceId },
        { QStringLiteral("name"), QCoreApplication::applicationName() },
        { QStringLiteral("version"), QCoreApplication::applicationVersion() },
    };
    return QJsonDocument(QJsonObject { { QStringLiteral("hit"), hit }, { QStringLiteral("source"), source } })
        .toJson(QJsonDocument::Compact);
}

void UsageStatisticsWorker::addMessage(const StatisticMessage& message)
{
    // With statistics off nothing is kept for later either.
    if (m_endpoint.isEmpty())
        return;
    {
        QMutexLocker guard(&m_queueLock);
        m_queue.append(message);
    }
    emit sendMessage();
}

void UsageStatisticsWorker::addMessages(const QList<StatisticMessage>& messages)
{
    if (m_endpoint.isEmpty())
        return;
    {
        QMutexLocker guard(&m_queueLock);
        m_queue.append(messages);
    }
    emit sendMessage();
}

void UsageStatisticsWorker::onSendMessage()
{
    // One upload at a time, in order: this loop sends the queue's first message until the
    // queue is empty or the budget spent. A message added meanwhile (its signal arrives
    // while an upload runs) waits for it.
    if (m_uploading)
        return;
    m_uploading = true;
    while (m_attemptsLeft > 0) {
        QByteArray document;
        {
            QMutexLocker guard(&m_queueLock);
            if (m_queue.isEmpty())
                break;
            document = body(m_queue.first());
        }
        const Common::Trust::BoundedReply reply = upload(document);
        emit uploadEnded();
        // No status is no delivery, as an answer a limit ended is none.
        if (reply.error != QNetworkReply::NoError || reply.status == 0 || !reply.Complete()) {
            // Qt's name of the error; for an answer without one, what the bound made of it.
            QString result
                = QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply.error));
            if (reply.error == QNetworkReply::NoError)
                result = reply.Failure().isEmpty() ? QStringLiteral("no answer") : reply.Failure();
            qCDebug(lcBuilderStatistics).noquote() << "Usage statistic upload result:" << result;
            if (--m_attemptsLeft <= 0)
                qCDebug(lcBuilderStatistics)
                    << "Aborting the upload of the usage statistics due to too many failed attempts";
            continue;
        }
        QMutexLocker guard(&m_queueLock);
        m_queue.removeFirst();
    }
    m_uploading = false;
}

bool UsageStatisticsWorker::isUploading() const
{
    return m_uploading;
}

Common::Trust::BoundedReply UsageStatisticsWorker::upload(const QByteArray& document) const
{
    QNetworkRequest request(m_endpoint);
    request.setRawHeader("Content-Type", "application/json");
    // The service answers with a status; a peer that holds on to the upload ends it.
    request.setTransferTimeout(Common::Trust::DefaultTransferTimeoutMs);
#ifndef _WIN32
    if (m_endpoint.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        QSslConfiguration tls = request.sslConfiguration();
        tls.setCaCertificates(winapi::RootStore::Certificates());
        request.setSslConfiguration(tls);
    }
#endif
    // As the other programs' web clients: redirects within the origin only, the reply
    // read against its bound, the deadline.
    return Common::Trust::SendBounded(request, Common::Trust::ReplyBounds(),
                                      [&document](QNetworkAccessManager& manager, const QNetworkRequest& prepared) {
                                          return manager.post(prepared, document);
                                      },
                                      {});
}
