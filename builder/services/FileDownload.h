#pragma once

#include "reimaging/Crypto/lib/Data.h"
#include "reimaging/Crypto/lib/TlsClient.h"

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <future>
#include <memory>
#include <string_view>
#include <vector>

class QHostInfo;
class QSocketNotifier;

// Fetches one https URL into one file for a caller without an event loop of its own. The
// object must live on the thread that calls wait(). The image it fetches is booted on
// other computers, so nothing but https with a checked certificate is fetched.
//
// It speaks HTTP/1.1 itself over the crypto library's TLS client on a socket of the calling
// thread, decrypting straight into a buffer that a writer thread puts into the file once it
// is full, while the other buffer fills: the network access manager hands its data over
// from a thread of its own in pieces of a few KiB, one event each, which cost several times
// the decryption.
class FileDownload : public QObject {
    Q_OBJECT
public:
    // A transfer that sends no data for this long has stalled.
    static constexpr std::chrono::milliseconds DefaultStallLimit = std::chrono::seconds(60);

    // Starts the download at once; another scheme than https fails it at once.
    FileDownload(const QUrl& url, const QString& filePath, QObject* parent = nullptr,
                 std::chrono::milliseconds stallLimit = DefaultStallLimit);
    ~FileDownload() override;

    // Processes this thread's events until the download ends; true when it succeeded.
    // False as well after the stall limit without data, or as soon as the thread is asked
    // to stop (QThread::requestInterruption), the partial file then left as it is.
    bool wait();

signals:
    // The whole response is in the file and the file is closed.
    void downloaded();
    void downloadError(QNetworkReply::NetworkError error);

private slots:
    // The socket is ready for the step the transfer is at.
    void onReadyRead();

private:
    // Where the transfer is; the stages after Head are the body's.
    enum class Stage {
        Connecting,
        Handshake,
        Request,
        Head,
        Length,
        UntilClose,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailer
    };

    void request(const QUrl& url);
    void onResolved(const QHostInfo& info);
    void connectNext();
    void onConnected();
    void advance();
    bool watchFor(CorvaneCrypto::TlsClient::Status status);
    void watch(bool read, bool write);
    void closeConnection();
    void receive();
    bool consume();
    bool readHead();
    bool readChunked();
    bool takeLine(std::string_view& line);
    bool flush();
    bool awaitWrite();
    void endOfStream(bool closingAlert);
    void failLocally();
    void finish(QNetworkReply::NetworkError error, const QString& reason = {});

    QUrl m_url;
    std::chrono::milliseconds m_stallLimit;
    QTimer m_stall;
    // The trusted roots, read once for the transfer and its redirects.
    std::vector<CorvaneCrypto::Data> m_roots;
    int m_lookup = -1;
    QList<QHostAddress> m_addresses;
    int m_socket = -1;
    int m_connectError = 0;
    QSocketNotifier* m_readable = nullptr;
    QSocketNotifier* m_writable = nullptr;
    std::unique_ptr<CorvaneCrypto::TlsClient> m_tls;
    QByteArray m_request;
    int m_redirects = 0;
    bool m_rereadQueued = false;

    // The reply fills one buffer while the file's writer takes the other one's body. In
    // m_buffer, [m_bodyBegin, m_bodyEnd) is body for the file, [m_raw, m_filled) is still to
    // be parsed; m_bodyEnd <= m_raw.
    std::unique_ptr<char[]> m_buffers[2];
    char* m_buffer = nullptr;
    qsizetype m_bodyBegin = 0;
    qsizetype m_bodyEnd = 0;
    qsizetype m_raw = 0;
    qsizetype m_filled = 0;
    // Where the current head or trailer began.
    qsizetype m_headBegin = 0;
    Stage m_stage = Stage::Connecting;
    int m_status = 0;
    bool m_chunked = false;
    // A transfer coding was named: a length sent beside it counts for nothing.
    bool m_coded = false;
    QByteArray m_location;
    // The body's bytes left to come (Length), or the current chunk's.
    qint64 m_left = 0;

    QFile m_file;
    // Writes to the file beside the decryption, which costs about as much; one write at a
    // time, its result in m_written.
    QThreadPool m_writer;
    std::future<bool> m_written;
    bool m_finished = false;
    bool m_failed = false;
};
