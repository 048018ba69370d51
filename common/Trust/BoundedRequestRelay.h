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
// as a SOCKS 5 client and the relay connects to the request's port; with one it speaks
// that proxy's protocol through the relay, which passes it on unread. Over TLS the relay
// sees the records only, so everything the peer sends counts, its handshake too.
class BoundedRequestRelay : public QObject {
    Q_OBJECT
public:
    BoundedRequestRelay(const QUrl& origin, qint64 maxBytes);
    ~BoundedRequestRelay() override;

    // Listens on a free loopback port; false when none could be had.
    bool Start();
    // The proxy the request's manager is to use.
    QNetworkProxy Proxy() const;

    // What a SOCKS 5 client's bytes so far ask of the relay: more bytes; a greeting, to be
    // answered with reply; a connection to host and port; or a refusal, with the reply to
    // send before closing (none for a client that speaks no SOCKS 5). used is how many of
    // the bytes the step took. greeted: the greeting was read already.
    struct SocksStep {
        enum class Kind { More, Greeting, Connect, Refuse };
        Kind kind = Kind::More;
        qsizetype used = 0;
        QByteArray reply;
        QString host;
        quint16 port = 0;
    };
    static SocksStep ReadSocks(const QByteArray& bytes, bool greeted);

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

    QUrl m_origin;
    qint64 m_maxBytes;
    qint64 m_received = 0;
    bool m_exceeded = false;
    // The proxy the request would have used itself; the relay then leads to it.
    QNetworkProxy m_upstream;
    QTcpServer m_server;
    std::vector<std::unique_ptr<Link>> m_links;
};

} // namespace Common::Trust
