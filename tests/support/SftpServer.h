#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

#include <sys/types.h>

// A real OpenSSH server for the key-report upload: sshd on <address>:2022 with a given
// host key, one account (the user running the test) let in by one public key, and only
// internal-sftp, chrooted into a folder of its own so "/<name>" lands in Root(). sshd
// chroots only as root and only into a folder whose every parent is root's alone, so
// the folder lies in a private folder of the server's own below /run (wherever the
// checkout is).
class SftpServer {
public:
    static constexpr quint16 Port = 2022;

    SftpServer();
    ~SftpServer();

    SftpServer(const SftpServer&) = delete;
    SftpServer& operator=(const SftpServer&) = delete;

    // Why this host cannot run the server at all, or empty.
    static QString UnavailableReason();

    // Starts sshd and waits (with a deadline) until it accepts connections. False with
    // the reason in Error(). deniedRequests are SFTP requests the server refuses
    // ("write", "remove", ...: internal-sftp's -P list).
    bool Start(const QString& address, const QString& hostKeyPath, const QString& authorizedKeyPath,
               const QString& deniedRequests = QString());
    void Stop();
    QString Error() const { return m_error; }

    // The folder that the account sees as "/".
    QString Root() const;
    // What sshd wrote so far.
    QString Log() const;

private:
    QTemporaryDir m_config;
    // Declared before the root inside it, so that it goes last.
    std::unique_ptr<QTemporaryDir> m_private;
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_error;
    pid_t m_pid = -1;
};
