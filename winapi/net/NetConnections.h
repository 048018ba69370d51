#pragma once

#include "winapi/base/Types.h"
#include "winapi/net/RemoteName.h"
#include "winapi/net/SmbCredentials.h"

#include <QChar>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace winapi::net {

class SmbMount;

// The process's network connections: which drive letters and \\server\share roots are
// attached, each backed by its own mount. Connections belong to the machine in force
// and are dropped when another machine is loaded.
class NetConnections {
public:
    static constexpr int TimeoutMs = 15000;
    static constexpr const char* ProfileState = "net-connections";
    // machine.json's disconnections that fail (see WNetCancelConnection2A).
    static constexpr const char* FailDisconnectsKey = "failDisconnects";

    static NetConnections& Instance();

    // letter: an upper-case letter, or a null QChar for a connection without a drive.
    DWORD Add(QChar letter, const RemoteName& remote, const SmbCredentials& credentials, bool remember);
    // name: "X:" or a remote name.
    DWORD Cancel(const QString& name, bool forgetRemembered, bool force);
    void CancelAll();

private:
    NetConnections();
    ~NetConnections();

    struct Connection {
        QChar letter;
        RemoteName remote;
        std::unique_ptr<SmbMount> mount;
    };

    // Whether the letter already stands for something: a local drive or volume, a
    // connection, one being made, or another attachment of the path map.
    bool IsLetterInUseLocked(QChar letter) const;
    void Remember(QChar letter, const RemoteName& remote, bool remember) const;
    void AttachShareRoot(const RemoteName& remote);
    // The error a disconnection of name is made to fail with, or ERROR_SUCCESS.
    DWORD InjectedDisconnectFailureLocked(const QString& name);

    mutable std::mutex connectionsLock;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::set<QChar> m_pendingLetters;
    int m_nextFolder = 1;
    // How often each entry of FailDisconnectsKey has failed, until the machine reloads.
    std::map<int, int> m_disconnectFailures;
};

} // namespace winapi::net
