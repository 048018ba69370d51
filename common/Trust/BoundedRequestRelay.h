#pragma once

#include <QByteArray>
#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <memory>
#include <vector>

class QTcpSocket;

namespace Common::Trust {

// A loopback relay between one bounded request and its peer that counts every byte the
// peer sends. Qt reads a reply's status line and headers without limit and shows nothing
// of them until they are complete, so their bound is kept below Qt: the request's manager
// takes the relay as its proxy. Without a proxy of its own the request reaches the relay
// as a SOCKS 5 client, with a user name and password made for this relay alone, and the
// relay connects only to the request's host and port; with one it speaks that proxy's
// protocol through the relay, which passes it on unread. Over TLS the relay sees the
// records only, so everything the peer sends counts, its handshake too.
class BoundedRequestRelay : public QObject {
    Q_OBJECT
public:
    BoundedRequestRelay(const QUrl& origin, qint64 maxBytes);
    ~BoundedRequestRelay() override;

    // Listens on a free loopback port; false when none could be had.
    bool Start();
    // The proxy the request's manager is to use.
    QNetworkProxy Proxy() const;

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
    void OnConnection();
    void OnClientData(Link* link);
    void Refuse(Link* link, const QByteArray& reply);
    void ConnectPeer(Link* link, const QString& host, quint16 port);
    void OnPeerConnected(Link* link);
    void OnPeerError(Link* link);
    // Passes on what the peer sent while the request's side keeps up with it.
    void Pump(Link* link);
    void Close(Link* link);
    void CloseAll();
    // Whether a client may be connected to host and port: only the request's own.
    bool IsOwnPeer(const QString& host, quint16 port) const;

    QUrl m_origin;
    qint64 m_maxBytes;
    qint64 m_received = 0;
    bool m_exceeded = false;
    // The proxy the request would have used itself; the relay then leads to it.
    QNetworkProxy m_upstream;
    // What a SOCKS 5 client must present; only the request's manager is given them.
    QByteArray m_user;
    QByteArray m_password;
    QTcpServer m_server;
    std::vector<std::unique_ptr<Link>> m_links;
};

} // namespace Common::Trust
