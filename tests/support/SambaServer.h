#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

// A real Samba server for share tests: smbd with a configuration, state and password
// database of its own, serving five shares on 127.0.0.1 port 445 to one user. The SMB
// clients only speak to port 445, so when it can, the test process first moves into a
// network namespace of its own, where 445 is free and loopback is its alone.
class SambaServer {
public:
    static constexpr const char* Address = "127.0.0.1";
    // Loopback, but nothing listens there: a host whose SMB service is down.
    static constexpr const char* DownAddress = "127.0.0.2";
    // A documentation address (RFC 5737): no route leads to it inside the private
    // network namespace. On the host's own network what it gives depends on the host.
    static constexpr const char* UnreachableAddress = "192.0.2.1";
    static constexpr const char* User = "qmuser";
    static constexpr const char* Password = "Pa55 \"word\\";
    static constexpr const char* Workgroup = "QMTEST";
    // Open to the user, read and write.
    static constexpr const char* Share = "reports";
    // Exists, but the user may not use it.
    static constexpr const char* RestrictedShare = "restricted";
    // Open to the user for reading only.
    static constexpr const char* ReadOnlyShare = "readonly";
    // Images to restore: open to the user, read and write (a listing completes descriptors).
    static constexpr const char* ImagesShare = "images";
    // Open to anyone without an account, for reading.
    static constexpr const char* GuestShare = "public";

    SambaServer();
    ~SambaServer();

    SambaServer(const SambaServer&) = delete;
    SambaServer& operator=(const SambaServer&) = delete;

    // Starts smbd and waits (with a deadline) until it accepts connections. False with
    // the reason in Error() when this host cannot run it.
    bool Start();
    void Stop();
    QString Error() const { return m_error; }

    // The folder the share serves.
    QString SharePath() const;
    QString ImagesPath() const;
    QString GuestPath() const;

    // Whether this process runs in a network namespace of its own (with only loopback).
    static bool InPrivateNetwork();

    // Why a FUSE mount cannot work here, or empty.
    static QString FuseUnavailableReason();

private:
    static bool EnterPrivateNetwork(QString& error);
    bool WriteConfiguration();
    bool AddUser();

    QTemporaryDir m_dir;
    QString m_error;
    pid_t m_pid = -1;
};
