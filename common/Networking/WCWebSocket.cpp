#include "common/Networking/WCWebSocket.h"

#include "winapi/trust/RootStore.h"

#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

WCWebSocket::WCWebSocket(int reconnectMs)
    : socket_(new QWebSocket(QString(), QWebSocketProtocol::Version13, nullptr))
    , reconnectTimer_(new QTimer(this))
    , reconnectMs_(reconnectMs)
{
    // A child timer, not a free single shot: it goes with the client.
    socket_->setMaxAllowedIncomingMessageSize(MaxIncomingMessageBytes);
    socket_->setMaxAllowedIncomingFrameSize(MaxIncomingMessageBytes);
    reconnectTimer_->setSingleShot(true);
    connect(reconnectTimer_, &QTimer::timeout, this, &WCWebSocket::OnTimer);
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
    // A client removed after its thread ended has no event loop to delete the socket later.
    QThread* home = socket_->thread();
    if (home == QThread::currentThread() || !home || home->isFinished())
        delete socket_;
    else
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

int WCWebSocket::GetCloseCode() const
{
    return socket_->closeCode();
}

void WCWebSocket::OnClose()
{
    // A socket is closed only on its own thread; one whose thread has ended is deleted as it is.
    if (socket_->state() != QAbstractSocket::ConnectedState || socket_->thread() != QThread::currentThread())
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
    if (reconnectMs_ > 0 && !closing_ && !reconnectTimer_->isActive())
        reconnectTimer_->start(reconnectMs_);
}

void WCWebSocket::OnTimer()
{
    if (socket_->state() != QAbstractSocket::UnconnectedState)
        return;
    closing_ = false;
    OpenSocket();
}
