#include "startup/tasks/KeyReportUploader.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>

#include <cstring>

namespace {

constexpr char NormalShutdown[] = "Normal Shutdown";
constexpr char IrregularShutdown[] = "Irregular shutdown";
constexpr int Sha256Length = 32;

void disconnect(LIBSSH2_SESSION* session, const char* description)
{
    libssh2_session_disconnect_ex(session, SSH_DISCONNECT_BY_APPLICATION, description, "");
}

} // namespace

KeyReportUploader::KeyReportUploader(const QString& host, const QByteArray& account, const QByteArray& privateKey,
                                     const QByteArray& hostKeySha256)
    : m_host(host)
    , m_account(account)
    , m_privateKey(privateKey)
    , m_hostKeySha256(hostKeySha256)
{
}

bool KeyReportUploader::upload(const QStringList& localFiles) const
{
    QTcpSocket socket;
    socket.connectToHost(m_host, Port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    if (!socket.waitForConnected(ConnectTimeoutMs)) {
        qDebug().noquote() << QStringLiteral("Failed to connect to host: %1:%2").arg(m_host).arg(Port);
        return false;
    }

    LIBSSH2_SESSION* session = libssh2_session_init_ex(nullptr, nullptr, nullptr, nullptr);
    if (!session) {
        qDebug() << "Failed to create SSH session";
        return false;
    }
    libssh2_session_set_blocking(session, 1);
    libssh2_session_set_timeout(session, SessionTimeoutMs);
    if (libssh2_session_handshake(session, static_cast<libssh2_socket_t>(socket.socketDescriptor())) != 0) {
        qDebug() << "LIBSSH2: handshake failed" << sshErrorText(session);
        libssh2_session_free(session);
        return false;
    }
    // Nothing, not even the login, goes to a server that is not the key-report server.
    if (!hostKeyMatches(session)) {
        libssh2_session_free(session);
        return false;
    }
    if (libssh2_userauth_publickey_frommemory(session, m_account.constData(), static_cast<size_t>(m_account.size()),
                                              nullptr, 0, m_privateKey.constData(),
                                              static_cast<size_t>(m_privateKey.size()), nullptr)
        != 0) {
        qDebug() << "LIBSSH2: Authentication failed" << sshErrorText(session);
        disconnect(session, IrregularShutdown);
        libssh2_session_free(session);
        return false;
    }
    LIBSSH2_SFTP* sftp = libssh2_sftp_init(session);
    if (!sftp) {
        qDebug() << "LIBSSH2: Unable to initialize SFTP" << sshErrorText(session);
        disconnect(session, IrregularShutdown);
        libssh2_session_free(session);
        return false;
    }
    qDebug() << "LIBSSH2: Connected to SFTP server";

    bool complete = true;
    for (const QString& file : localFiles) {
        if (!sendFile(session, sftp, file))
            complete = false;
    }

    libssh2_sftp_shutdown(sftp);
    disconnect(session, NormalShutdown);
    libssh2_session_free(session);
    return complete;
}

bool KeyReportUploader::hostKeyMatches(LIBSSH2_SESSION* session) const
{
    const char* hash = libssh2_hostkey_hash(session, LIBSSH2_HOSTKEY_HASH_SHA256);
    if (hash && m_hostKeySha256.size() == Sha256Length
        && std::memcmp(hash, m_hostKeySha256.constData(), Sha256Length) == 0)
        return true;
    const QByteArray shown = hash ? QByteArray(hash, Sha256Length).toBase64(QByteArray::OmitTrailingEquals) : "none";
    qDebug() << "LIBSSH2: handshake failed"
             << "- host key" << QString::fromLatin1("SHA256:" + shown) << "is not the key-report server's";
    return false;
}

bool KeyReportUploader::sendFile(LIBSSH2_SESSION* session, LIBSSH2_SFTP* sftp, const QString& localPath) const
{
    QFile local(localPath);
    if (!local.open(QIODevice::ReadOnly)) {
        qDebug() << "Failed to open" << localPath << "-" << local.errorString();
        return false;
    }
    const QByteArray remote = '/' + QFileInfo(localPath).fileName().toUtf8();
    const QString remoteText = QString::fromUtf8(remote);
    LIBSSH2_SFTP_HANDLE* handle = libssh2_sftp_open_ex(
        sftp, remote.constData(), static_cast<unsigned int>(remote.size()),
        LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_TRUNC,
        LIBSSH2_SFTP_S_IRUSR | LIBSSH2_SFTP_S_IWUSR | LIBSSH2_SFTP_S_IRGRP | LIBSSH2_SFTP_S_IROTH,
        LIBSSH2_SFTP_OPENFILE);
    if (!handle) {
        qDebug() << "LIBSSH2: Unable to open remote file:" << remoteText << "-" << sshErrorText(session, sftp);
        return false;
    }

    bool written = true;
    while (written && !local.atEnd()) {
        const QByteArray chunk = local.read(ChunkSize);
        if (chunk.isEmpty()) {
            qDebug() << "Failed to read" << localPath << "-" << local.errorString();
            written = false;
            break;
        }
        // Each chunk goes out whole before the next is read, so the remote file is never
        // shorter than the local one without an error being seen.
        qsizetype sent = 0;
        while (sent < chunk.size()) {
            const ssize_t n
                = libssh2_sftp_write(handle, chunk.constData() + sent, static_cast<size_t>(chunk.size() - sent));
            if (n <= 0) {
                qDebug() << "LIBSSH2: Error writing to remote file" << remoteText << "-" << sshErrorText(session, sftp);
                written = false;
                break;
            }
            sent += n;
        }
    }
    // The server may report a failed store only when the handle is closed.
    const bool closed = libssh2_sftp_close_handle(handle) == 0;
    if (written && !closed)
        qDebug() << "LIBSSH2: Error writing to remote file" << remoteText << "-" << sshErrorText(session, sftp);
    if (!written || !closed) {
        // A cut-off report must not pass for a whole one.
        if (libssh2_sftp_unlink_ex(sftp, remote.constData(), static_cast<unsigned int>(remote.size())) != 0)
            qDebug() << "LIBSSH2: Unable to remove the partial remote file" << remoteText << "-"
                     << sshErrorText(session, sftp);
        return false;
    }
    qDebug() << "Uploaded OA3 key report to SFTP server";
    return true;
}

QString KeyReportUploader::sshErrorText(LIBSSH2_SESSION* session, LIBSSH2_SFTP* sftp)
{
    if (!session)
        return {};
    char* message = nullptr;
    int length = 0;
    const int code = libssh2_session_last_error(session, &message, &length, 0);
    if (code == 0 || !message || length <= 0)
        return {};
    QString text = QString::fromUtf8(message, length);
    if (code == LIBSSH2_ERROR_SFTP_PROTOCOL && sftp)
        text += QStringLiteral(" - SFTP Code: %1").arg(libssh2_sftp_last_error(sftp));
    return text;
}
