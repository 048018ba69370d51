/*
 * Checks the Network helpers for interfaces, ping, address texts, the proxy and synchronous
 * requests. Interface tests write an adapters.json into a TestMachine and call helpers that take
 * no machine argument, so the file has to be in place before the call. The request tests talk to
 * TlsServer on the calling thread: SendRequest runs an event loop until the reply is finished, and
 * the server answers from inside that loop. Its certificates are made beforehand with the openssl
 * tool.
 */
#include "common/Utils/Network.h"

#include "support/TestMachine.h"

#include <QHttpMultiPart>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <regex>

using namespace Common::Utils::Network;

namespace {

// Ethernet first with two IPv4 addresses; a cable-less port; a Bluetooth PAN adapter;
// a Wi-Fi with an eight-byte hardware address and no gateway; a link-local port; the
// loopback, a PPP link and a port without an address.
const char* const fixedAdapters = R"({"adapters": [
  {"adapterName": "{E1}", "friendlyName": "Ethernet", "description": "Wired One", "index": 4, "type": "ethernet",
   "mac": "00:11:22:33:44:55", "dhcp": false,
   "addresses": [{"address": "10.0.0.5", "mask": "255.255.255.0"}, {"address": "fe80::5", "prefixLength": 64},
                 {"address": "10.0.0.6", "mask": "255.255.0.0"}], "gateways": ["10.0.0.1"]},
  {"adapterName": "{E2}", "friendlyName": "Ethernet 2", "index": 5, "type": "ethernet", "mac": "00:11:22:33:44:56",
   "operStatus": "nolink", "addresses": [{"address": "10.1.0.5", "mask": "255.255.255.0"}], "gateways": ["10.1.0.1"]},
  {"adapterName": "{B1}", "friendlyName": "Bluetooth Network Connection", "index": 6, "type": "ethernet",
   "addresses": [{"address": "10.2.0.5", "mask": "255.255.255.0"}], "gateways": ["10.2.0.1"]},
  {"adapterName": "{W1}", "friendlyName": "Wi-Fi", "description": "Radio", "index": 7, "type": "wifi",
   "mac": "00:11:22:33:44:55:66:77", "addresses": [{"address": "192.168.5.5", "mask": "255.255.255.0"}]},
  {"adapterName": "{L1}", "friendlyName": "Link", "index": 8, "type": "ethernet", "mac": "00:11:22:33:44:58",
   "addresses": [{"address": "169.254.3.4", "mask": "255.255.0.0"}], "gateways": ["169.254.0.1"]},
  {"adapterName": "lo", "friendlyName": "Loopback", "index": 1, "type": "loopback",
   "addresses": [{"address": "127.0.0.1", "mask": "255.0.0.0"}]},
  {"adapterName": "ppp0", "friendlyName": "VPN", "index": 9, "type": "ppp",
   "addresses": [{"address": "10.9.0.2", "mask": "255.255.255.255"}]},
  {"adapterName": "{N1}", "friendlyName": "No Address", "index": 10, "type": "ethernet", "gateways": ["10.3.0.1"]}
]})";

// Keeps the list's order, so a comparison with the result checks the order as well as the names.
std::vector<std::string> Names(const QList<InterfaceInfo>& list)
{
    std::vector<std::string> names;
    for (const InterfaceInfo& info : list)
        names.push_back(info.Name);
    return names;
}

class NetworkInterfacesTest : public ::testing::Test {
protected:
    // Written anew for each test. A test may replace the file later, and the next call then
    // reports the new adapters.
    void SetUp() override { ASSERT_TRUE(machine.WriteFile(QStringLiteral("adapters.json"), fixedAdapters)); }
    TestMachine machine;
};

TEST_F(NetworkInterfacesTest, FiltersByAddressAndConnection)
{
    struct Case {
        bool requireAddress;
        bool requireConnected;
        std::vector<std::string> names;
    };
    // Of the 8 adapters, the Bluetooth, loopback and PPP ones appear in no row, which leaves 5.
    // Wi-Fi is missing from the connected rows because it has no gateway, while No Address counts
    // as connected through its gateway and drops out when an address is asked for.
    const Case cases[] = {
        { false, false, { "Ethernet", "Ethernet 2", "Wi-Fi", "Link", "No Address" } },
        { true, false, { "Ethernet", "Ethernet 2", "Wi-Fi", "Link" } },
        // No link, and a gateway of 0.0.0.0, both count as not connected.
        { false, true, { "Ethernet", "Link", "No Address" } },
        { true, true, { "Ethernet", "Link" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Names(GetInterfaces(c.requireAddress, c.requireConnected)), c.names)
            << c.requireAddress << c.requireConnected;
}

TEST_F(NetworkInterfacesTest, RecordFields)
{
    const QList<InterfaceInfo> list = GetInterfaces(false, false);
    // Guards the indexes up to 4 used below. The entries keep the file's order without the
    // left-out adapters, so 2 is Wi-Fi and 4 is No Address.
    ASSERT_EQ(list.size(), 5);
    const InterfaceInfo& ethernet = list[0];
    EXPECT_EQ(ethernet.Index, 4);
    EXPECT_EQ(ethernet.Kind, KindEthernet);
    EXPECT_TRUE(ethernet.IsUp);
    EXPECT_EQ(ethernet.MacAddress, "00:11:22:33:44:55");
    // The last IPv4 entry wins, with its own mask.
    EXPECT_EQ(ethernet.IpAddress, "10.0.0.6");
    EXPECT_EQ(ethernet.SubnetMask, "255.255.0.0");
    EXPECT_EQ(ethernet.Gateway, "10.0.0.1");
    EXPECT_EQ(ethernet.Description, "Wired One");
    EXPECT_EQ(ethernet.AdapterName, "{E1}");
    EXPECT_FALSE(ethernet.DhcpEnabled);

    EXPECT_FALSE(list[1].IsUp); // up without a link
    const InterfaceInfo& wifi = list[2];
    EXPECT_EQ(wifi.Kind, KindWifi);
    EXPECT_TRUE(wifi.IsUp);
    EXPECT_EQ(wifi.MacAddress, ""); // eight pairs
    EXPECT_EQ(wifi.Gateway, "0.0.0.0");
    EXPECT_TRUE(list[4].IpAddress.empty());
}

TEST_F(NetworkInterfacesTest, WirelessInterfaces)
{
    EXPECT_EQ(Names(GetWirelessInterfaces(false, false)), std::vector<std::string> { "Wi-Fi" });
    // Wi-Fi stays in the list with true as the second argument, although GetInterfaces drops it
    // for the same value because it has no gateway.
    EXPECT_EQ(Names(GetWirelessInterfaces(false, true)), std::vector<std::string> { "Wi-Fi" });
    // Both the friendly name and the adapter name are accepted, and upper and lower case must
    // agree.
    EXPECT_TRUE(IsWirelessInterface(QStringLiteral("Wi-Fi")));
    EXPECT_TRUE(IsWirelessInterface(QStringLiteral("{W1}")));
    EXPECT_FALSE(IsWirelessInterface(QStringLiteral("Ethernet")));
    EXPECT_FALSE(IsWirelessInterface(QStringLiteral("wi-fi")));
}

TEST_F(NetworkInterfacesTest, LocalAddressSkipsLinkLocalAndGatewayLess)
{
    EXPECT_EQ(GetLocalIpAddress(), QStringLiteral("10.0.0.6"));
    // Now neither adapter qualifies: Wi-Fi has an ordinary address but no gateway, and Link has a
    // gateway but an address in 169.254.
    ASSERT_TRUE(machine.WriteFile(QStringLiteral("adapters.json"), R"({"adapters": [
      {"adapterName": "{W1}", "friendlyName": "Wi-Fi", "index": 7, "type": "wifi",
       "addresses": [{"address": "192.168.5.5", "mask": "255.255.255.0"}]},
      {"adapterName": "{L1}", "friendlyName": "Link", "index": 8, "type": "ethernet",
       "addresses": [{"address": "169.254.3.4", "mask": "255.255.0.0"}], "gateways": ["169.254.0.1"]}]})"));
    EXPECT_EQ(GetLocalIpAddress(), QString());
}

TEST_F(NetworkInterfacesTest, PingFailuresBeforeAnyEcho)
{
    struct Case {
        const char* interfaceName;
        const char* target;
        const char* error;
    };
    // The first row leaves both arguments empty and so fixes the order of the checks: the
    // interface name comes before the address. An adapter that exists without an address gets the
    // same message as an unknown name.
    const Case cases[] = {
        { "", "", "Interface not set." },
        { "Ethernet", "", "IP address not set." },
        { "Nowhere", "127.0.0.1", "Interface not found." },
        { "No Address", "127.0.0.1", "Interface not found." },
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(PingFromInterface(c.interfaceName, c.target, error)) << c.interfaceName;
        EXPECT_EQ(error, c.error) << c.interfaceName;
    }
    std::string error;
    EXPECT_FALSE(PingAddress("", error));
    EXPECT_EQ(error, "IP address not set.");
}

TEST_F(NetworkInterfacesTest, PingFromAnInterfaceUsesItsAddress)
{
    // An ethernet adapter that carries the loopback address lets a real echo go out and be
    // answered on this machine, without another host.
    ASSERT_TRUE(machine.WriteFile(QStringLiteral("adapters.json"), R"({"adapters": [
      {"adapterName": "{E9}", "friendlyName": "Loop Port", "index": 3, "type": "ethernet",
       "addresses": [{"address": "127.0.0.1", "mask": "255.0.0.0"}]}]})"));
    const std::regex line(R"(Reply from 127\.0\.0\.1: bytes=32 time=\d+ms TTL=\d+)");
    std::string result;
    // The last argument carries the reply line on success and the reason on failure.
    EXPECT_TRUE(PingFromInterface("Loop Port", "127.0.0.1", result)) << result;
    EXPECT_TRUE(std::regex_match(result, line)) << result;
    EXPECT_TRUE(PingAddress("127.0.0.1", result)) << result;
    EXPECT_TRUE(std::regex_match(result, line)) << result;
}

TEST(NetworkAddressTest, AddressTexts)
{
    struct Case {
        const char* text;
        bool ipv4;
        bool ip;
    };
    const Case cases[] = {
        { "192.168.1.1", true, true }, { "::1", false, true },           { "fe80::1", false, true },
        { "256.1.1.1", false, false }, { "host.example", false, false }, { "", false, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidIpv4Address(QString::fromLatin1(c.text)), c.ipv4) << c.text;
        EXPECT_EQ(IsValidIpAddress(QString::fromLatin1(c.text)), c.ip) << c.text;
    }
    EXPECT_FALSE(GetHostName().isEmpty());
}

TEST(NetworkProxyTest, EstablishAndRelinquish)
{
    EXPECT_FALSE(IsHttpProxyEstablished());
    EstablishHttpProxy(QStringLiteral("proxy.local"), 3128, QStringLiteral("user"), QStringLiteral("pass"));
    EXPECT_TRUE(IsHttpProxyEstablished());
    const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
    EXPECT_EQ(proxy.type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(proxy.hostName(), QStringLiteral("proxy.local"));
    EXPECT_EQ(proxy.port(), 3128);
    EXPECT_EQ(proxy.user(), QStringLiteral("user"));
    EXPECT_EQ(proxy.password(), QStringLiteral("pass"));
    // The proxy belongs to the whole application and would outlast the test.
    RelinquishHttpProxy();
    EXPECT_FALSE(IsHttpProxyEstablished());
    EXPECT_EQ(QNetworkProxy::applicationProxy().hostName(), QString());
}

// A small HTTPS server on loopback: "/ok" answers 200 "hello", "/echo" answers the
// request body, anything else 404. It runs on the test's thread, served by the event
// loop that the synchronous request runs.
class TlsServer {
public:
    // Must succeed before Url is used. Reports false when either file can't be opened or the
    // server can't listen.
    bool Start(const QString& certificatePath, const QString& keyPath)
    {
        QFile certificateFile(certificatePath);
        QFile keyFile(keyPath);
        if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            return false;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(certificateFile.readAll()));
        configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(configuration);
        QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, [this] {
            Accept();
        });
        // Without a port number the system picks a free one, which Url then reads back.
        return m_server.listen(QHostAddress::LocalHost);
    }

    QUrl Url(const QString& path) const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

private:
    void Accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            // One buffer per connection. The lambda shares its ownership, so it lives on after
            // Accept returns, as long as the socket's handler does.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer] {
                Serve(*socket, *buffer);
            });
            // Deferred, because the signal can come from inside a call on the socket that is still
            // running.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Data that came before readyRead was connected raises no further signal, so it is
            // handled at once. With nothing to read yet, Serve simply returns.
            Serve(*socket, *buffer);
        }
    }

    // Called for each piece that arrives, and answers once the buffer holds a complete request.
    // Until then it returns and leaves the bytes for the next call.
    static void Serve(QTcpSocket& socket, QByteArray& buffer)
    {
        buffer += socket.readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        // Stays 0 without a Content-Length header, so a GET is complete at its blank line.
        qsizetype length = 0;
        // The header name with its colon is 15 characters long, so mid(15) is the value; trimmed
        // takes away the space and the carriage return that splitting at line feeds leaves.
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        // The 4 covers the two line ends that close the head. With end at 100 and a length of 7,
        // at least 111 bytes are needed.
        if (buffer.size() < end + 4 + length)
            return;
        const QByteArray body = buffer.mid(end + 4, length);
        // "GET /ok HTTP/1.1" splits at spaces into verb, path and the rest; value(1) gives an
        // empty path if there is none, which ends as a 404.
        const QByteArray path = head.split(' ').value(1);
        QByteArray status = "404 Not Found";
        QByteArray content = "no such page";
        if (path == "/ok") {
            status = "200 OK";
            content = "hello";
        } else if (path == "/echo") {
            status = "200 OK";
            content = head.split(' ').value(0) + "\n" + body;
        }
        socket.write("HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: "
                     + QByteArray::number(content.size()) + "\r\n\r\n" + content);
        socket.disconnectFromHost();
        // An emptied buffer keeps a later readyRead from answering the same request again.
        buffer.clear();
    }

    QSslServer m_server;
};

class SendRequestTest : public ::testing::Test {
protected:
    // Runs once for the suite. The folder has to exist first, since both certificates are written
    // into it.
    static void SetUpTestSuite()
    {
        folder = std::make_unique<QTemporaryDir>();
        MakeCertificate(QStringLiteral("server"), QStringLiteral("serverAuth"));
        MakeCertificate(QStringLiteral("client-only"), QStringLiteral("clientAuth"));
    }
    static void TearDownTestSuite() { folder.reset(); }

    // A self-signed certificate for 127.0.0.1 with the given extended key usage.
    static void MakeCertificate(const QString& name, const QString& usage)
    {
        // The alternative name has to be the IP address because Url uses it as host, and -nodes
        // leaves the key without a passphrase so that QSslKey can read it.
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                        QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                        QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                        QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                        QStringLiteral("-addext"), QStringLiteral("extendedKeyUsage=") + usage,
                        QStringLiteral("-keyout"), folder->filePath(name + QStringLiteral(".key")),
                        QStringLiteral("-out"), folder->filePath(name + QStringLiteral(".crt")) });
        ASSERT_TRUE(openssl.waitForFinished(60000));
        ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    }

    void Start(const QString& name)
    {
        ASSERT_TRUE(server.Start(folder->filePath(name + QStringLiteral(".crt")),
                                 folder->filePath(name + QStringLiteral(".key"))));
    }

    // The caller owns the reply that SendRequest returns, so it goes straight into a unique_ptr.
    static std::unique_ptr<QNetworkReply> Get(const QUrl& url, bool validate)
    {
        return std::unique_ptr<QNetworkReply>(SendRequest(QNetworkRequest(url), "GET", validate));
    }

    static inline std::unique_ptr<QTemporaryDir> folder;
    TlsServer server;
};

TEST_F(SendRequestTest, SelfSignedServerFailsWithValidationAndAnswersWithout)
{
    Start(QStringLiteral("server"));
    const auto checked = Get(server.Url(QStringLiteral("/ok")), true);
    EXPECT_TRUE(checked->isFinished());
    EXPECT_EQ(checked->error(), QNetworkReply::SslHandshakeFailedError);
    // With a parent, the reply would have a second owner beside the unique_ptr.
    EXPECT_EQ(checked->parent(), nullptr);

    const auto unchecked = Get(server.Url(QStringLiteral("/ok")), false);
    EXPECT_TRUE(unchecked->isFinished());
    EXPECT_EQ(unchecked->error(), QNetworkReply::NoError) << unchecked->errorString().toStdString();
    EXPECT_EQ(unchecked->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(unchecked->readAll(), "hello");
    EXPECT_EQ(unchecked->parent(), nullptr);
}

TEST_F(SendRequestTest, OnlyTheListedCertificateFaultsAreLetThrough)
{
    // A certificate that is not meant for servers stays refused.
    Start(QStringLiteral("client-only"));
    // Turning validation off lets the self-signed certificate pass, but the clientAuth usage is
    // still an error, so the handshake fails as it does with validation on.
    const auto reply = Get(server.Url(QStringLiteral("/ok")), false);
    EXPECT_EQ(reply->error(), QNetworkReply::SslHandshakeFailedError);
}

TEST_F(SendRequestTest, HttpErrorStatusIsAFinishedReply)
{
    Start(QStringLiteral("server"));
    const auto reply = Get(server.Url(QStringLiteral("/missing")), false);
    EXPECT_TRUE(reply->isFinished());
    // The status becomes an error code, yet the status number and the body stay readable.
    EXPECT_EQ(reply->error(), QNetworkReply::ContentNotFoundError);
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    EXPECT_EQ(reply->readAll(), "no such page");
}

TEST_F(SendRequestTest, VerbBodyAndTransferTimeout)
{
    Start(QStringLiteral("server"));
    QNetworkRequest request(server.Url(QStringLiteral("/echo")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
    std::unique_ptr<QNetworkReply> reply(SendRequest(request, "PUT", false, "payload"));
    EXPECT_EQ(reply->readAll(), "PUT\npayload");
    // A request without a time-out of its own gets the default one.
    EXPECT_EQ(reply->request().transferTimeout(), DefaultTransferTimeoutMs);

    request.setTransferTimeout(5000);
    reply.reset(SendRequest(request, "POST", false, "x"));
    EXPECT_EQ(reply->request().transferTimeout(), 5000);
}

TEST_F(SendRequestTest, MultipartBodyStaysTheCallers)
{
    Start(QStringLiteral("server"));
    // Lives on the stack and is sent twice, so neither request may take ownership or delete it.
    // The failed first attempt must also leave it fit for the second.
    QHttpMultiPart multipart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"report\""));
    part.setBody("report contents");
    multipart.append(part);

    std::unique_ptr<QNetworkReply> checked(
        SendMultipartRequest(QNetworkRequest(server.Url(QStringLiteral("/echo"))), "POST", true, &multipart));
    EXPECT_EQ(checked->error(), QNetworkReply::SslHandshakeFailedError);

    std::unique_ptr<QNetworkReply> reply(
        SendMultipartRequest(QNetworkRequest(server.Url(QStringLiteral("/echo"))), "POST", false, &multipart));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    const QByteArray echoed = reply->readAll();
    EXPECT_TRUE(echoed.startsWith("POST\n"));
    EXPECT_TRUE(echoed.contains("report contents"));
    EXPECT_TRUE(echoed.contains(multipart.boundary()));
}

TEST(SendRequestRefusedTest, RefusedConnectionIsAFinishedReply)
{
    // Listening and closing again yields a port number that nothing answers on, so the connection
    // is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    std::unique_ptr<QNetworkReply> reply(
        SendRequest(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port))), "GET", true));
    EXPECT_TRUE(reply->isFinished());
    EXPECT_EQ(reply->error(), QNetworkReply::ConnectionRefusedError);
}

} // namespace
