#pragma once

#include "winapi/base/Types.h"
#include "winapi/net/RemoteName.h"
#include "winapi/net/SmbCredentials.h"

namespace winapi::net {

// Asks the SMB server itself whether a connection would work, before anything is
// mounted: a FUSE mount reports every failure as a plain I/O error, so the reason
// (unknown host, service down, wrong password, unknown share) has to come from here.
class SmbProbe {
public:
    static constexpr int SmbPort = 445;

    // ERROR_SUCCESS, or the Windows error a connection to the share would end with:
    // ERROR_BAD_NETPATH (host name not found), RPC_S_SERVER_UNAVAILABLE (nothing
    // answers on the SMB port), ERROR_NETWORK_UNREACHABLE, ERROR_LOGON_FAILURE,
    // ERROR_ACCESS_DENIED (logged on, but not to this share), ERROR_BAD_NET_NAME
    // (no such share or folder), ERROR_UNEXP_NET_ERR.
    static DWORD Check(const RemoteName& remote, const SmbCredentials& credentials, int timeoutMs);

    // The Windows error for an errno that libsmbclient or a socket left.
    static DWORD ErrorFromErrno(int error);
};

} // namespace winapi::net
