#include "common/Networking/WebSocketClientManager.h"

#include "common/Networking/WCWebSocket.h"
#include "common/Utils/Time.h"
#include "common/Utils/Uuid.h"
#include "datastructs/Json.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

Q_LOGGING_CATEGORY(lcWebSockets, "common.websockets")

using Common::DataStructs::MessageWriter;

WebSocketClientManager::WebSocketClientManager(QObject* parent)
    : QObject(parent)
    , sessionId_(Common::Utils::Uuid::CreateUpper())
{
    qRegisterMetaType<Common::DataStructs::ConnectionStartup>("Common::DataStructs::ConnectionStartup");
    connect(this, &WebSocketClientManager::SendTextMessage, this, &WebSocketClientManager::OnSendTextMessage);
    connect(this, &WebSocketClientManager::ConnectClients, this, &WebSocketClientManager::OnConnectClients);
    connect(this, &WebSocketClientManager::CloseClients, this, &WebSocketClientManager::OnCloseClients);
}

WebSocketClientManager::~WebSocketClientManager()
{
    OnCloseClients(true);
}

bool WebSocketClientManager::AddClient(const QUrl& url, const QString& hello, int reconnectMs)
{
    for (const WCWebSocket* client : clients_)
        if (client->GetUrl() == url.toString())
            return false;
    auto* client = new WCWebSocket(reconnectMs);
    client->Open(url, hello);
    clients_.push_back(client);
    return true;
}

void WebSocketClientManager::OnConnectClients(QStringList urls, Common::DataStructs::ConnectionStartup hello)
{
    hello.SessionId = sessionId_.toStdString();
    for (const QString& text : urls) {
        const QString helloText = QString::fromStdString(hello.ToJson());
        const QUrl url(text, QUrl::TolerantMode);
        // The link speaks WebSocket only: any other scheme would hand the progress to
        // whatever the address names.
        const bool webSocket = url.scheme() == QLatin1String("ws") || url.scheme() == QLatin1String("wss");
        if (!webSocket || !AddClient(url, helloText, int(reconnect_.count())))
            qCWarning(lcWebSockets).noquote() << "Unable to establish web socket connection to url:" << text;
    }
    // The first connections are awaited on socket events, for a bounded time.
    const QDeadlineTimer deadline(connectTimeout_);
    auto connecting = [this] {
        for (const WCWebSocket* client : clients_)
            if (client->GetState() == QAbstractSocket::ConnectingState
                || client->GetState() == QAbstractSocket::HostLookupState)
                return true;
        return false;
    };
    while (!clients_.empty() && connecting() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        // A thread asked to end leaves its event loops at once: stop waiting then.
        if (loop.exec() != 0)
            break;
    }
    bool all = true;
    for (const WCWebSocket* client : clients_)
        all = all && client->GetState() == QAbstractSocket::ConnectedState;
    if (!all)
        qCWarning(lcWebSockets) << "Not all web socket connections could be established.";
    emit ConnectionStatus(all);
}

void WebSocketClientManager::OnSendTextMessage(QString message)
{
    for (WCWebSocket* client : clients_)
        if (client->SendTextMessage(message) == 0)
            qCWarning(lcWebSockets).noquote() << "Error sending message to web socket at url:" << client->GetUrl();
}

void WebSocketClientManager::OnCloseClients(bool remove)
{
    for (WCWebSocket* client : clients_)
        emit client->Close();
    if (!remove)
        return;
    for (WCWebSocket* client : clients_)
        delete client;
    clients_.clear();
}

template <typename Payload>
void WebSocketClientManager::Compose(const char* kind, Payload&& payload)
{
    Common::DataStructs::JsonBuffer buffer;
    MessageWriter writer(buffer);
    writer.StartObject();
    writer.Key("SessionId");
    const QByteArray id = sessionId_.toUtf8();
    writer.String(id.constData(), rapidjson::SizeType(id.size()));
    writer.Key("Timestamp");
    const std::string now = Common::Utils::Time::ToIsoDateTime(0);
    writer.String(now.c_str(), rapidjson::SizeType(now.size()));
    writer.Key(kind);
    payload(writer);
    writer.EndObject();
    emit SendTextMessage(QString::fromUtf8(buffer.GetString(), qsizetype(buffer.GetSize())));
}

void WebSocketClientManager::SendJobsStarting(const Common::DataStructs::Report& report)
{
    Compose("JobsStarting", [&report](MessageWriter& writer) {
        writer.StartArray();
        for (const auto& job : report.Jobs)
            if (job)
                job->WriteJson(writer);
        writer.EndArray();
    });
}

void WebSocketClientManager::SendJobsComplete(const Common::DataStructs::Report& report)
{
    Compose("JobsComplete", [&report](MessageWriter& writer) {
        writer.StartArray();
        for (const auto& job : report.Jobs)
            if (job)
                job->WriteJson(writer);
        writer.EndArray();
    });
}

void WebSocketClientManager::SendOperationResults(std::shared_ptr<Common::DataStructs::Operation> operation)
{
    Compose("OperationResults", [&operation](MessageWriter& writer) {
        if (operation) {
            operation->WriteJson(writer);
        } else {
            writer.StartObject();
            writer.EndObject();
        }
    });
}

void WebSocketClientManager::SendWipeProgress(const std::vector<Common::DataStructs::WipeProgress>& packets)
{
    Compose("WipeProgress", [&packets](MessageWriter& writer) {
        writer.StartArray();
        for (const auto& packet : packets)
            packet.WriteJson(writer);
        writer.EndArray();
    });
}
