#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <libssh2.h>
#include <libssh2_sftp.h>

// Sends the product-key reports to the key-report server over SFTP: one connection, SSH
// session and public-key login per call, each file into the server's root under its own
// name. The caller's thread blocks in every network step.
class KeyReportUploader {
public:
    static constexpr quint16 Port = 2022;
    static constexpr int ConnectTimeoutMs = 5000;
    // A peer that accepts the connection and then says nothing must not hold the task
    // for ever.
    static constexpr long SessionTimeoutMs = 30000;
    static constexpr qint64 ChunkSize = 4096;

    // hostKeySha256 is the digest of the one host key the server may show.
    KeyReportUploader(const QString& host, const QByteArray& account, const QByteArray& privateKey,
                      const QByteArray& hostKeySha256);

    // True when the server was reached, was the expected one, took the login and every
    // file arrived whole; what went wrong is logged. A file that was not sent whole is
    // removed from the server again.
    bool upload(const QStringList& localFiles) const;

    // The session's last error, with the SFTP status when the error came from SFTP and a
    // handle is given; empty when nothing failed.
    static QString sshErrorText(LIBSSH2_SESSION* session, LIBSSH2_SFTP* sftp = nullptr);

private:
    bool hostKeyMatches(LIBSSH2_SESSION* session) const;
    bool sendFile(LIBSSH2_SESSION* session, LIBSSH2_SFTP* sftp, const QString& localPath) const;

    QString m_host;
    QByteArray m_account;
    QByteArray m_privateKey;
    QByteArray m_hostKeySha256;
};
