#pragma once

#include "winapi/base/Types.h"
#include "winapi/net/RemoteName.h"
#include "winapi/net/SmbCredentials.h"

#include <QString>

#include <sys/types.h>

namespace winapi::net {

// One share made reachable as files: an smbnetfs (FUSE) process mounted on a folder of
// the machine. Its configuration, the only place the password is written, lives in a
// private folder (0700, files 0600) and goes when the mount goes.
class SmbMount {
public:
    // folder: a folder of the machine that this mount alone uses.
    explicit SmbMount(QString folder);
    ~SmbMount();

    SmbMount(const SmbMount&) = delete;
    SmbMount& operator=(const SmbMount&) = delete;

    // Mounts and waits, up to the time-out, until the share answers through the mount.
    // ERROR_SUCCESS, or ERROR_NO_NET_OR_BAD_PATH when it did not come up.
    DWORD Start(const RemoteName& remote, const SmbCredentials& credentials, int timeoutMs);

    // Unmounts and ends the process. Without force, open files keep the mount and give
    // ERROR_OPEN_FILES.
    DWORD Stop(bool force);

    bool IsMounted() const;
    QString MountFolder() const;
    // The native folder of \\server\share inside the mount.
    QString ShareRoot() const;

private:
    bool WritePrivateFiles(const RemoteName& remote, const SmbCredentials& credentials) const;
    void RemovePrivateFiles() const;
    bool WaitForExit(int timeoutMs);

    QString m_folder;
    QString m_shareRoot;
    pid_t m_pid = -1;
};

} // namespace winapi::net
