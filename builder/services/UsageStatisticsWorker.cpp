#include "builder/services/UsageStatisticsWorker.h"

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
    : m_manager(new QNetworkAccessManager(this))
    , m_endpoint(endpoint())
{
    connect(this, &UsageStatisticsWorker::sendMessage, this, &UsageStatisticsWorker::onSendMessage);
    connect(m_manager, &QNetworkAccessManager::finished, this, &UsageStatisticsWorker::onMessageSent);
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
    // One upload at a time: the one in flight carries the first message, and its end
    // starts the next.
    if (m_uploading || m_attemptsLeft <= 0)
        return;
    QByteArray document;
    {
        QMutexLocker guard(&m_queueLock);
        if (m_queue.isEmpty())
            return;
        document = body(m_queue.first());
    }
    QNetworkRequest request(m_endpoint);
    request.setRawHeader("Content-Type", "application/json");
#ifndef _WIN32
    if (m_endpoint.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        QSslConfiguration tls = request.sslConfiguration();
        tls.setCaCertificates(winapi::RootStore::Certificates());
        request.setSslConfiguration(tls);
    }
#endif
    m_uploading = true;
    m_manager->post(request, document);
}

void UsageStatisticsWorker::onMessageSent(QNetworkReply* reply)
{
    reply->deleteLater();
    m_uploading = false;
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcBuilderStatistics).noquote()
            << "Usage statistic upload result:"
            << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
        if (--m_attemptsLeft <= 0) {
            qCDebug(lcBuilderStatistics)
                << "Aborting the upload of the usage statistics due to too many failed attempts";
            return;
        }
    } else {
        QMutexLocker guard(&m_queueLock);
        m_queue.removeFirst();
    }
    bool more = false;
    {
        QMutexLocker guard(&m_queueLock);
        more = !m_queue.isEmpty();
    }
    if (more)
        emit sendMessage();
}
