#include "common/Networking/WCWebSocket.h"

#include "winapi/trust/RootStore.h"

#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QWebSocket>

WCWebSocket::WCWebSocket(int reconnectMs)
    : socket_(new QWebSocket(QString(), QWebSocketProtocol::Version13, nullptr))
    , reconnectMs_(reconnectMs)
{
    connect(socket_, &QWebSocket::connected, this, &WCWebSocket::OnConnected);
    connect(socket_, &QWebSocket::disconnected, this, &WCWebSocket::OnDisconnected);
    // A failed attempt emits no disconnection of its own; it counts as one.
    connect(socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] {
        if (socket_->state() == QAbstractSocket::UnconnectedState)
            OnDisconnected();
    });
    connect(this, &WCWebSocket::Close, this, &WCWebSocket::OnClose);
}

WCWebSocket::~WCWebSocket()
{
    emit Close();
    socket_->disconnect(this);
    socket_->deleteLater();
}

void WCWebSocket::Open(const QUrl& url, const QString& message)
{
    closing_ = false;
    if (!message.isEmpty() && !messages_.contains(message))
        messages_.append(message);
    url_ = url;
    OpenSocket();
}

void WCWebSocket::OpenSocket()
{
    QNetworkRequest request(url_);
#ifndef _WIN32
    // Listeners over wss are checked against the same roots as every other TLS peer.
    if (url_.scheme() == QLatin1String("wss")) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(winapi::RootStore::Certificates());
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        socket_->setSslConfiguration(tls);
    }
#endif
    socket_->open(request);
}

qint64 WCWebSocket::SendTextMessage(const QString& text)
{
    if (socket_->state() != QAbstractSocket::ConnectedState)
        return 0;
    return socket_->sendTextMessage(text);
}

QAbstractSocket::SocketState WCWebSocket::GetState() const
{
    return socket_->state();
}

void WCWebSocket::OnClose()
{
    if (socket_->state() != QAbstractSocket::ConnectedState)
        return;
    closing_ = true;
    socket_->close(QWebSocketProtocol::CloseCodeNormal, QString());
}

void WCWebSocket::OnConnected()
{
    for (const QString& message : messages_)
        if (socket_->state() == QAbstractSocket::ConnectedState)
            socket_->sendTextMessage(message);
}

void WCWebSocket::OnDisconnected()
{
    if (reconnectMs_ > 0 && !closing_ && !timerPending_) {
        timerPending_ = true;
        QTimer::singleShot(reconnectMs_, this, &WCWebSocket::OnTimer);
    }
}

void WCWebSocket::OnTimer()
{
    timerPending_ = false;
    if (socket_->state() != QAbstractSocket::UnconnectedState)
        return;
    closing_ = false;
    OpenSocket();
}
