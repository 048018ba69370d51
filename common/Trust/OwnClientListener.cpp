#include "common/Trust/OwnClientListener.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Common::Trust {

namespace {

// As many as the kernel lets wait: the thread takes them at once, but a burst may come
// between two of its turns.
constexpr int ListenBacklog = SOMAXCONN > 4096 ? SOMAXCONN : 4096;

int DiagnosticsSocket()
{
    return ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
}

struct PeerSocket {
    uid_t uid = 0;
    unsigned inode = 0;
};

// The socket whose own end is from and whose other end is to, asked of the kernel by its
// exact address: one lookup, however many sockets there are.
bool FindSocket(int diagnostics, const sockaddr_in& from, const sockaddr_in& to, PeerSocket& found)
{
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } ask {};
    ask.header.nlmsg_len = sizeof(ask);
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST;
    ask.request.sdiag_family = AF_INET;
    ask.request.sdiag_protocol = IPPROTO_TCP;
    ask.request.idiag_states = ~0U;
    ask.request.id.idiag_sport = from.sin_port;
    ask.request.id.idiag_dport = to.sin_port;
    ask.request.id.idiag_src[0] = from.sin_addr.s_addr;
    ask.request.id.idiag_dst[0] = to.sin_addr.s_addr;
    ask.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    ask.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diagnostics, &ask, sizeof(ask), 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof(kernel))
        != static_cast<ssize_t>(sizeof(ask)))
        return false;
    alignas(nlmsghdr) char answer[8192];
    ssize_t got = ::recv(diagnostics, answer, sizeof(answer), 0);
    if (got < 0)
        return false;
    for (auto* header = reinterpret_cast<nlmsghdr*>(answer); NLMSG_OK(header, got); header = NLMSG_NEXT(header, got)) {
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            return false;
        const auto* message = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
        found.uid = message->idiag_uid;
        found.inode = message->idiag_inode;
        return true;
    }
    return false;
}

// Whether this process holds the socket of that inode.
bool HoldsSocket(unsigned inode)
{
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder)
        return false;
    char wanted[32];
    std::snprintf(wanted, sizeof(wanted), "socket:[%u]", inode);
    const std::size_t wantedLength = std::strlen(wanted);
    bool held = false;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        char target[64];
        const ssize_t length = ::readlinkat(::dirfd(folder), entry->d_name, target, sizeof(target));
        if (length == static_cast<ssize_t>(wantedLength) && std::memcmp(target, wanted, wantedLength) == 0) {
            held = true;
            break;
        }
    }
    ::closedir(folder);
    return held;
}

bool IsOwnProcessPeer(int diagnostics, int fd)
{
    sockaddr_in local {};
    sockaddr_in peer {};
    socklen_t localLength = sizeof(local);
    socklen_t peerLength = sizeof(peer);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0
        || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 || local.sin_family != AF_INET
        || peer.sin_family != AF_INET)
        return false;
    PeerSocket found;
    // A socket already closed by its owner has no inode, and its user reads as root.
    if (!FindSocket(diagnostics, peer, local, found) || found.inode == 0 || found.uid != ::geteuid())
        return false;
    return HoldsSocket(found.inode);
}

// Resets a connection: the other end learns at once, and nothing of it lingers here.
void Reset(int fd)
{
    const linger now { 1, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof(now));
    ::close(fd);
}

} // namespace

OwnClientListener::~OwnClientListener()
{
    Close();
}

bool OwnClientListener::PeerIsOwnProcess(int fd)
{
    const int diagnostics = DiagnosticsSocket();
    if (diagnostics < 0)
        return false;
    const bool own = IsOwnProcessPeer(diagnostics, fd);
    ::close(diagnostics);
    return own;
}

bool OwnClientListener::Listen(std::function<void()> ready, QString* why)
{
    const auto fail = [this, why](const char* what) {
        if (why)
            *why = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
        Close();
        return false;
    };
    m_ready = std::move(ready);
    const int diagnostics = DiagnosticsSocket();
    if (diagnostics < 0)
        return fail("the kernel cannot tell whose a loopback connection is");
    ::close(diagnostics);
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return fail("no socket");
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(m_listener, ListenBacklog) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return fail("no loopback port");
    m_port = ntohs(address.sin_port);
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0)
        return fail("no event descriptor");
    m_thread = std::thread([this] {
        Run();
    });
    return true;
}

void OwnClientListener::Run()
{
    const int diagnostics = DiagnosticsSocket();
    pollfd watched[] = { { m_listener, POLLIN, 0 }, { m_wake, POLLIN, 0 } };
    for (;;) {
        if (::poll(watched, 2, -1) < 0 && errno != EINTR)
            break;
        if (watched[1].revents != 0)
            break;
        // Under a flood the queue may never run dry: the end is looked for at each connection.
        while (!m_stopping.load()) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                break;
            }
            if (diagnostics < 0 || !IsOwnProcessPeer(diagnostics, fd)) {
                Reset(fd);
                ++m_refused;
                continue;
            }
            {
                std::lock_guard lock(m_mutex);
                m_accepted.push_back(fd);
            }
            // At once, for the same reason.
            if (m_ready)
                m_ready();
        }
    }
    if (diagnostics >= 0)
        ::close(diagnostics);
}

std::vector<int> OwnClientListener::TakeAccepted()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_accepted, {});
}

void OwnClientListener::Close()
{
    if (m_thread.joinable()) {
        m_stopping = true;
        const eventfd_t one = 1;
        ::eventfd_write(m_wake, one);
        m_thread.join();
    }
    for (int* fd : { &m_listener, &m_wake }) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    for (const int fd : TakeAccepted())
        ::close(fd);
}

} // namespace Common::Trust
