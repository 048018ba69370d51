#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QTimer;
class QWebSocket;

// One connection of the progress link to one listener. It greets the listener with its
// stored messages on every connection and opens again on its own after a disconnection.
class WCWebSocket : public QObject {
    Q_OBJECT

public:
    // A listener's messages are never read; one larger than this is refused (the
    // connection is closed) before it is buffered.
    static constexpr quint64 MaxIncomingMessageBytes = 1024 * 1024;

    // reconnectMs 0 or less: never open again after a disconnection.
    explicit WCWebSocket(int reconnectMs);
    ~WCWebSocket() override;

    void Open(const QUrl& url, const QString& message);
    // The bytes sent; 0 when the socket is not connected.
    qint64 SendTextMessage(const QString& text);
    QAbstractSocket::SocketState GetState() const;
    QString GetUrl() const { return url_.toString(); }
    // The code of the last closing handshake, sent or received.
    int GetCloseCode() const;

signals:
    void Close();

private slots:
    void OnClose();
    void OnConnected();
    void OnDisconnected();
    void OnTimer();

private:
    void OpenSocket();

    QWebSocket* socket_;
    QTimer* reconnectTimer_;
    int reconnectMs_;
    QUrl url_;
    QStringList messages_;
    bool closing_ = false;
};
