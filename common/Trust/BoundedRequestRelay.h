#pragma once

#include "common/Trust/OwnClientListener.h"

#include <QByteArray>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <deque>
#include <memory>
#include <vector>

class QTcpSocket;

namespace Common::Trust {

// A loopback relay between one bounded request and its peer that counts every byte the
// peer sends. Qt reads a reply's status line and headers without limit and shows nothing
// of them until they are complete, so their bound is kept below Qt: the request's manager
// takes the relay as its proxy. The request reaches the relay as a SOCKS 5 client, with a
// user name and password made for this relay alone, and the relay connects only to the
// request's host and port: directly, or through the proxy the request would have used
// itself, whose answer it reads and counts. Over TLS the relay sees the records only, so
// everything the peer sends counts, its handshake too. A client that has not shown the
// relay's user name and password within the handshake deadline is dropped. The relay takes
// only connections this process opened itself: another user here can neither fill its port's
// queue nor hold one of its places.
class BoundedRequestRelay : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds DefaultHandshakeDeadline { 2000 };

    BoundedRequestRelay(const QUrl& origin, qint64 maxBytes,
                        std::chrono::milliseconds handshakeDeadline = DefaultHandshakeDeadline);
    ~BoundedRequestRelay() override;

    // Listens on a free loopback port; false when none could be had, or when the kernel
    // cannot tell this process's connections from others' (StartFailure says which).
    bool Start();
    QString StartFailure() const { return m_startFailure; }
    // The proxy the request's manager is to use.
    QNetworkProxy Proxy() const;
    // Why the relay could not lead the request on, as the request's own failure (the proxy
    // the request would have used refused or could not be reached), with the error the
    // request would have had; empty while the relay has failed no connection.
    QString Failure() const { return m_failure; }
    QNetworkReply::NetworkError FailureError() const { return m_failureError; }
    // Whether a client of the relay asked it for the request's peer, and was led on.
    bool LedOn() const { return m_ledOn; }
    // How many connections of other processes to the relay's port were reset.
    quint64 RefusedOthers() const { return m_listener.Refused(); }

    // What a SOCKS 5 client's bytes so far ask of the relay at its stage: more bytes; a
    // greeting, or a user name and password that are the relay's, to be answered with reply;
    // a connection to host and port; or a refusal, with the reply to send before closing
    // (none for a client that speaks no SOCKS 5). used is how many of the bytes the step took.
    enum class SocksStage { Greeting, Authentication, Request };
    struct SocksStep {
        enum class Kind { More, Greeting, Authenticated, Connect, Refuse };
        Kind kind = Kind::More;
        qsizetype used = 0;
        QByteArray reply;
        QString host;
        quint16 port = 0;
    };
    static SocksStep ReadSocks(const QByteArray& bytes, SocksStage stage, const QByteArray& user,
                               const QByteArray& password);

signals:
    // The peer sent more than the bound; every connection is closed.
    void BoundExceeded();

private:
    struct Link;
    // Takes the connections that came, and gives those waiting the places that are free.
    void OnConnection();
    void Admit(int descriptor);
    // Has OnConnection run again soon, when connections wait for a place.
    void OfferPlaces();
    void OnClientData(Link* link);
    void Refuse(Link* link, const QByteArray& reply);
    void ConnectPeer(Link* link, const QString& host, quint16 port);
    void OnPeerConnected(Link* link);
    void OnPeerError(Link* link);
    // Passes on what the peer sent while the request's side keeps up with it.
    void Pump(Link* link);
    // Reads the proxy's answer to the tunnel asked of it, counted as the peer's bytes.
    void ReadTunnelAnswer(Link* link);
    void FailLink(Link* link, char socksCode, QNetworkReply::NetworkError error, const QString& why);
    // Drops the clients whose handshake deadline has passed, and waits for the next.
    void SweepHandshakes();
    void ArmHandshakeSweep();
    void Drop(Link* link);
    bool HasRoomForAuthenticated() const;
    bool Counts(qint64 bytes);
    void Close(Link* link);
    void CloseAll();
    // Whether a client may be connected to host and port: only the request's own.
    bool IsOwnPeer(const QString& host, quint16 port) const;
    bool ThroughUpstream() const { return m_upstream.type() != QNetworkProxy::NoProxy; }

    QUrl m_origin;
    qint64 m_maxBytes;
    std::chrono::milliseconds m_handshakeDeadline;
    qint64 m_received = 0;
    bool m_exceeded = false;
    bool m_ledOn = false;
    QString m_failure;
    QString m_startFailure;
    QNetworkReply::NetworkError m_failureError = QNetworkReply::NoError;
    // The proxy the request would have used itself; the relay then leads through it.
    QNetworkProxy m_upstream;
    // What a SOCKS 5 client must present; only the request's manager is given them.
    QByteArray m_user;
    QByteArray m_password;
    OwnClientListener m_listener;
    QTimer m_handshakeSweep;
    std::vector<std::unique_ptr<Link>> m_links;
    // This process's connections that came while every place for a client not yet
    // authenticated was held, in the order they came; their bytes wait in their sockets.
    std::deque<int> m_waiting;
};

} // namespace Common::Trust
