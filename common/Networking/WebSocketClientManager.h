#pragma once

#include "datastructs/ConnectionStartup.h"
#include "datastructs/Operation.h"
#include "datastructs/Report.h"
#include "datastructs/WipeProgress.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <vector>

class WCWebSocket;

// The WebSocket progress link: one client per listener address, each greeted with the
// hello on every connection. The manager lives on a thread of its own; the message
// operations compose their JSON on the caller's thread and reach the sockets queued.
class WebSocketClientManager : public QObject {
    Q_OBJECT

public:
    explicit WebSocketClientManager(QObject* parent = nullptr);
    ~WebSocketClientManager() override;

    virtual void SendJobsStarting(const Common::DataStructs::Report& report);
    virtual void SendJobsComplete(const Common::DataStructs::Report& report);
    virtual void SendOperationResults(std::shared_ptr<Common::DataStructs::Operation> operation);
    virtual void SendWipeProgress(const std::vector<Common::DataStructs::WipeProgress>& packets);

    // This run's identifier in every message.
    QString GetSessionId() const { return sessionId_; }
    // The wait before a lost connection is opened again (10 s) and the longest wait for
    // the first connections (30 s); set before ConnectClients.
    void SetReconnectPeriod(std::chrono::milliseconds period) { reconnect_ = period; }
    void SetConnectTimeout(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }

signals:
    void SendTextMessage(QString message);
    void ConnectClients(QStringList urls, Common::DataStructs::ConnectionStartup hello);
    void ConnectionStatus(bool connected);
    void CloseClients(bool remove);

private slots:
    void OnCloseClients(bool remove);
    void OnSendTextMessage(QString message);
    void OnConnectClients(QStringList urls, Common::DataStructs::ConnectionStartup hello);

private:
    // False when a client for that address exists already.
    bool AddClient(const QUrl& url, const QString& hello, int reconnectMs);
    // {"SessionId":..,"Timestamp":..,"<kind>":<payload>}
    template <typename Payload>
    void Compose(const char* kind, Payload&& payload);

    std::vector<WCWebSocket*> clients_;
    const QString sessionId_;
    std::chrono::milliseconds reconnect_ { 10000 };
    std::chrono::milliseconds connectTimeout_ { 30000 };
};
