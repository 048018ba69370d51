#include "winapi/net/SmbProbe.h"

#include "winapi/net/WinNetWk.h"

#include <QByteArray>
#include "winapi/net/NetLogging.h"
#include <QUrl>

#include <libsmbclient.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcWinapiNet, "winapi.net")

namespace winapi::net {

namespace {

// libsmbclient keeps process-wide state (its configuration and talloc stack frames)
// that is not safe to set up from several threads at once.
std::mutex smbclientLock;

void CopyField(char* buffer, int size, const std::string& value)
{
    if (size <= 0)
        return;
    const std::size_t length = std::min<std::size_t>(value.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
}

void SupplyCredentials(SMBCCTX* context, const char*, const char*, char* workgroup, int workgroupSize, char* user,
                       int userSize, char* password, int passwordSize)
{
    const auto* credentials = static_cast<const SmbCredentials*>(smbc_getOptionUserData(context));
    if (!credentials)
        return;
    if (!credentials->domain.empty())
        CopyField(workgroup, workgroupSize, credentials->domain);
    CopyField(user, userSize, credentials->user);
    CopyField(password, passwordSize, credentials->password);
}

struct ContextDeleter {
    void operator()(SMBCCTX* context) const { smbc_free_context(context, 1); }
};
using Context = std::unique_ptr<SMBCCTX, ContextDeleter>;

// 0 when a TCP connection to the SMB port opens within the time-out, else the errno.
int ConnectError(const addrinfo* addresses, int timeoutMs)
{
    int lastError = EHOSTUNREACH;
    for (const addrinfo* address = addresses; address; address = address->ai_next) {
        const int socket
            = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address->ai_protocol);
        if (socket < 0) {
            lastError = errno;
            continue;
        }
        int error = 0;
        if (::connect(socket, address->ai_addr, address->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                pollfd descriptor { socket, POLLOUT, 0 };
                const int ready = ::poll(&descriptor, 1, timeoutMs);
                if (ready == 0) {
                    error = ETIMEDOUT;
                } else if (ready < 0) {
                    error = errno;
                } else {
                    socklen_t length = sizeof(error);
                    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                        error = errno;
                }
            }
        }
        ::close(socket);
        if (error == 0)
            return 0;
        lastError = error;
    }
    return lastError;
}

QByteArray Url(const RemoteName& remote, bool withShare)
{
    QByteArray host = remote.server.toUtf8();
    if (host.contains(':') && !host.startsWith('['))
        host = '[' + host + ']';
    QByteArray url = "smb://" + host + '/';
    if (!withShare)
        return url;
    url += QUrl::toPercentEncoding(remote.share);
    for (const QString& folder : remote.folders)
        url += '/' + QUrl::toPercentEncoding(folder);
    return url;
}

// errno of opening the folder as a directory, 0 when it opened.
int OpenError(SMBCCTX* context, const QByteArray& url)
{
    errno = 0;
    SMBCFILE* directory = smbc_getFunctionOpendir(context)(context, url.constData());
    if (!directory)
        return errno ? errno : EIO;
    smbc_getFunctionClosedir(context)(context, directory);
    return 0;
}

} // namespace

DWORD SmbProbe::ErrorFromErrno(int error)
{
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
    case ENXIO:
    case EINVAL:
        return ERROR_BAD_NET_NAME;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ECONNREFUSED:
        return RPC_S_SERVER_UNAVAILABLE;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ENETDOWN:
    case ETIMEDOUT:
        return ERROR_NETWORK_UNREACHABLE;
    default:
        return ERROR_UNEXP_NET_ERR;
    }
}

DWORD SmbProbe::Check(const RemoteName& remote, const SmbCredentials& credentials, int timeoutMs)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    const QByteArray host = remote.server.toUtf8();
    const QByteArray port = QByteArray::number(SmbPort);
    const int resolved = ::getaddrinfo(host.constData(), port.constData(), &hints, &addresses);
    if (resolved != 0) {
        qCDebug(lcWinapiNet) << "Cannot resolve" << remote.server << gai_strerror(resolved);
        return ERROR_BAD_NETPATH;
    }
    const int connectError = ConnectError(addresses, timeoutMs);
    ::freeaddrinfo(addresses);
    if (connectError != 0) {
        qCDebug(lcWinapiNet) << "No SMB service at" << remote.server << std::strerror(connectError);
        return ErrorFromErrno(connectError);
    }

    std::lock_guard<std::mutex> guard(smbclientLock);
    Context context(smbc_new_context());
    if (!context)
        return ERROR_NOT_ENOUGH_MEMORY;
    SmbCredentials supplied = credentials;
    smbc_setDebug(context.get(), 0);
    smbc_setTimeout(context.get(), timeoutMs);
    smbc_setOptionUseKerberos(context.get(), 0);
    smbc_setOptionFallbackAfterKerberos(context.get(), 1);
    // Without this an empty password means "ask winbind's cache", which this host lacks,
    // and the client gives up before the server is asked; Windows sends the empty
    // password, and the server's answer (a logon failure for "guest" here) decides.
    smbc_setOptionUseCCache(context.get(), 0);
    // A wrong password must fail, not quietly become an anonymous session.
    smbc_setOptionNoAutoAnonymousLogin(context.get(), 1);
    smbc_setOptionUserData(context.get(), &supplied);
    smbc_setFunctionAuthDataWithContext(context.get(), SupplyCredentials);
    if (!smbc_init_context(context.get())) {
        qCWarning(lcWinapiNet) << "libsmbclient did not start:" << std::strerror(errno);
        return ERROR_UNEXP_NET_ERR;
    }

    const int shareError = OpenError(context.get(), Url(remote, true));
    if (shareError == 0)
        return ERROR_SUCCESS;
    DWORD result = ErrorFromErrno(shareError);
    if (result == ERROR_ACCESS_DENIED) {
        // The share refused us; whether the logon itself failed shows on the server's
        // share list, which any logged-on user may read.
        const int serverError = OpenError(context.get(), Url(remote, false));
        if (serverError == EACCES || serverError == EPERM)
            result = ERROR_LOGON_FAILURE;
    }
    qCDebug(lcWinapiNet) << "Connection to" << remote.ToString() << "refused:" << std::strerror(shareError);
    return result;
}

} // namespace winapi::net
