#include "builder/services/FileDownload.h"

#ifndef _WIN32
#include "winapi/trust/RootStore.h"
#endif

#include <QEventLoop>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>

namespace {

Q_LOGGING_CATEGORY(lcBuilderDownload, "builder.download")

// How often wait() looks whether its thread was asked to stop.
constexpr int InterruptionPollMs = 20;
// The reply holds no more than this before the socket is read no further, so a disk
// slower than the network does not fill the memory.
constexpr qint64 ReadBufferBytes = 8 * 1024 * 1024;
// What one read from the reply and one write to the file move at most.
constexpr qsizetype ChunkBytes = 1024 * 1024;

// The URL as a log shows it: without a user name or password.
QString Shown(const QUrl& url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo);
}

QString ErrorName(QNetworkReply::NetworkError error)
{
    return QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}

} // namespace

FileDownload::FileDownload(const QUrl& url, const QString& filePath, QObject* parent,
                           std::chrono::milliseconds stallLimit)
    : QObject(parent)
    , m_file(filePath)
{
    connect(&m_manager, &QNetworkAccessManager::finished, this, &FileDownload::onFinished);
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty()) {
        qCDebug(lcBuilderDownload).noquote() << "FileDownload: refusing URL:" << Shown(url);
        m_finished = true;
        m_failed = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit downloadError(QNetworkReply::ProtocolUnknownError);
            },
            Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Qt ends a transfer that moves no data for this long.
    request.setTransferTimeout(int(stallLimit.count()));
#ifndef _WIN32
    QSslConfiguration tls = request.sslConfiguration();
    tls.setCaCertificates(winapi::RootStore::Certificates());
    request.setSslConfiguration(tls);
#endif
    m_reply = m_manager.get(request);
    m_reply->setReadBufferSize(ReadBufferBytes);
    connect(m_reply, &QNetworkReply::readyRead, this, &FileDownload::onReadyRead);
}

FileDownload::~FileDownload()
{
    // The manager takes an unfinished reply with it; its end must not reach this object.
    m_manager.disconnect(this);
    if (m_reply)
        m_reply->disconnect(this);
    if (m_file.isOpen())
        m_file.close();
}

bool FileDownload::wait()
{
    if (!m_finished) {
        QThread* thread = QThread::currentThread();
        QEventLoop loop;
        connect(this, &FileDownload::downloaded, &loop, &QEventLoop::quit);
        connect(this, &FileDownload::downloadError, &loop, &QEventLoop::quit);
        QTimer interruption;
        interruption.setInterval(InterruptionPollMs);
        connect(&interruption, &QTimer::timeout, &loop, [&loop, thread] {
            if (thread->isInterruptionRequested())
                loop.quit();
        });
        if (!thread->isInterruptionRequested()) {
            interruption.start();
            loop.exec();
        }
        if (!m_finished) {
            qCDebug(lcBuilderDownload).noquote() << "FileDownload: stopped on request:" << m_file.fileName();
            m_failed = true;
            m_reply->abort();
        }
    }
    return !m_failed;
}

void FileDownload::onReadyRead()
{
    if (!m_reply || m_failed)
        return;
    if (!m_file.isOpen() && !m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        qCDebug(lcBuilderDownload).noquote()
            << "FileDownload: cannot open" << m_file.fileName() << m_file.errorString();
        failLocally();
        return;
    }
    // Each read from the reply wakes its network thread to fill it up again, so the reply
    // is left to fill for a while and then read in large pieces into one buffer kept for
    // the whole transfer. At the end (m_reply finished) whatever is left is read.
    if (!m_reply->isFinished() && m_reply->bytesAvailable() < ChunkBytes)
        return;
    if (m_chunk.isEmpty())
        m_chunk.resize(ChunkBytes);
    qint64 got = 0;
    while ((got = m_reply->read(m_chunk.data(), m_chunk.size())) > 0) {
        if (m_file.write(m_chunk.constData(), got) != got) {
            qCDebug(lcBuilderDownload).noquote()
                << "FileDownload: cannot write" << m_file.fileName() << m_file.errorString();
            failLocally();
            return;
        }
    }
}

// A file that takes no data ends the transfer: the rest would be lost anyway.
void FileDownload::failLocally()
{
    m_failed = true;
    QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

void FileDownload::onFinished(QNetworkReply* reply)
{
    if (reply != m_reply)
        return;
    // The last bytes may still be waiting in the reply.
    if (reply->bytesAvailable() > 0)
        onReadyRead();
    if (m_file.isOpen() && !m_file.flush() && !m_failed) {
        qCDebug(lcBuilderDownload).noquote()
            << "FileDownload: cannot write" << m_file.fileName() << m_file.errorString();
        m_failed = true;
    }
    if (reply->error() != QNetworkReply::NoError || m_failed) {
        if (reply->error() != QNetworkReply::NoError)
            qCDebug(lcBuilderDownload).noquote()
                << "FileDownload: failed:" << Shown(reply->url()) << ErrorName(reply->error()) << reply->errorString();
        m_failed = true;
        m_file.close();
        emit downloadError(reply->error());
    } else {
        m_file.close();
        emit downloaded();
    }
    reply->deleteLater();
    m_reply = nullptr;
    m_finished = true;
}
