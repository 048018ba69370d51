/*
 * Sends one ICMP echo request through a Linux socket and writes the answer, an echo reply or an
 * ICMP error, into the caller's buffer. Both public send calls end in SendEcho, which opens a
 * fresh socket, sends, then polls until an answer matches or the time runs out. A datagram socket
 * is tried first and a raw one second; they need separate parsers because the kernel delivers
 * headers and errors differently on each. The parsers meet in Outcome, from which the reply is
 * built.
 */
#include "winapi/net/Icmp.h"

#ifndef _WIN32

#include "winapi/base/HandleTable.h"
#include "winapi/base/LastError.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

// Holds no state: the socket lives only as long as one send, and the handle is just checked for
// this type.
class IcmpFile : public winapi::HandleObject {};

// RFC 792: one's complement sum of the 16-bit words.
std::uint16_t Checksum(const std::uint8_t* data, std::size_t size)
{
    // Words are built high byte first whatever the host's byte order, so the result needs htons at
    // the end. Bytes 08 00 00 00 00 01 00 01 sum to 0x0802, and the checksum is 0xF7FD.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        sum += std::uint32_t(data[i] << 8 | data[i + 1]);
    // An odd last byte counts as the high half of a word padded with zero.
    if (size & 1)
        sum += std::uint32_t(data[size - 1] << 8);
    // Loops because a fold can carry again: 0x1FFFF becomes 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return htons(std::uint16_t(~sum));
}

ULONG StatusOfUnreachable(int code)
{
    switch (code) {
    case ICMP_NET_UNREACH:
        return IP_DEST_NET_UNREACHABLE;
    case ICMP_PROT_UNREACH:
        return IP_DEST_PROT_UNREACHABLE;
    case ICMP_PORT_UNREACH:
        return IP_DEST_PORT_UNREACHABLE;
    // Codes without a case of their own are reported as an unreachable host.
    default:
        return IP_DEST_HOST_UNREACHABLE;
    }
}

ULONG StatusOfError(int type, int code)
{
    if (type == ICMP_DEST_UNREACH)
        return StatusOfUnreachable(code);
    if (type == ICMP_TIME_EXCEEDED)
        return IP_TTL_EXPIRED_TRANSIT;
    return IP_GENERAL_FAILURE;
}

// What either parser found. replied means that some answer arrived, an ICMP error included; status
// tells which. The address stays in network byte order.
struct Outcome {
    bool replied = false;
    ULONG status = IP_REQ_TIMED_OUT;
    in_addr_t from = 0;
    int ttl = 0;
    std::vector<std::uint8_t> data;
};

class Socket {
public:
    Socket()
    {
        // Linux lets a process without privileges open this kind only if its group is in the ping
        // group range; the raw kind needs CAP_NET_RAW.
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (m_fd < 0) {
            m_fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
            // Set even if the second attempt fails too, so check fd() before relying on raw().
            m_raw = true;
        }
    }
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return m_fd; }
    bool raw() const { return m_raw; }

private:
    int m_fd = -1;
    bool m_raw = false;
};

// One reply from a raw socket: the IP header comes first. Answers false for packets
// that belong to another exchange.
bool ParseRaw(const std::uint8_t* packet, std::size_t size, std::uint16_t id, std::uint16_t sequence, Outcome& outcome)
{
    if (size < sizeof(iphdr))
        return false;
    const auto* ip = reinterpret_cast<const iphdr*>(packet);
    // ihl counts 32-bit words, so 5 means 20 bytes. The length is checked before anything behind
    // the header is read.
    const std::size_t headerLength = std::size_t(ip->ihl) * 4;
    if (headerLength < sizeof(iphdr) || size < headerLength + ICMP_MINLEN)
        return false;
    const auto* icmp = reinterpret_cast<const icmphdr*>(packet + headerLength);
    if (icmp->type == ICMP_ECHOREPLY) {
        // A raw socket sees ICMP traffic of other processes as well, so both id and sequence must
        // match.
        if (ntohs(icmp->un.echo.id) != id || ntohs(icmp->un.echo.sequence) != sequence)
            return false;
        outcome.status = IP_SUCCESS;
        outcome.data.assign(packet + headerLength + ICMP_MINLEN, packet + size);
    } else if (icmp->type == ICMP_DEST_UNREACH || icmp->type == ICMP_TIME_EXCEEDED) {
        // The error quotes our IP header and the first 8 bytes of our echo request.
        const std::size_t quoted = headerLength + ICMP_MINLEN;
        if (size < quoted + sizeof(iphdr))
            return false;
        const auto* inner = reinterpret_cast<const iphdr*>(packet + quoted);
        const std::size_t innerLength = std::size_t(inner->ihl) * 4;
        // The quoted header has its own length, so the bounds are checked anew before the quoted
        // request is read.
        if (innerLength < sizeof(iphdr) || size < quoted + innerLength + ICMP_MINLEN)
            return false;
        // The error's own header carries no id or sequence; only the quoted request shows whose it
        // is.
        const auto* request = reinterpret_cast<const icmphdr*>(packet + quoted + innerLength);
        if (request->type != ICMP_ECHO || ntohs(request->un.echo.id) != id
            || ntohs(request->un.echo.sequence) != sequence)
            return false;
        outcome.status = StatusOfError(icmp->type, icmp->code);
    } else {
        // Other types are skipped, including our own echo request, which a raw socket also sees
        // when the target is this host.
        return false;
    }
    outcome.replied = true;
    outcome.from = ip->saddr;
    outcome.ttl = ip->ttl;
    return true;
}

// Reads a reply from a datagram socket, which delivers no IP header. The kernel sets the id itself
// and passes on only replies to this socket, so comparing the sequence is enough.
bool ReadDatagram(int fd, std::uint16_t sequence, Outcome& outcome)
{
    std::uint8_t packet[65536];
    char control[512];
    sockaddr_in from {};
    iovec io { packet, sizeof packet };
    msghdr message {};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t size = ::recvmsg(fd, &message, MSG_DONTWAIT);
    // The signed comparison also catches the -1 of a failed read.
    if (size < ssize_t(ICMP_MINLEN))
        return false;
    const auto* icmp = reinterpret_cast<const icmphdr*>(packet);
    if (icmp->type != ICMP_ECHOREPLY || ntohs(icmp->un.echo.sequence) != sequence)
        return false;
    // With no IP header to look in, the TTL comes as a control message, which SendEcho enables
    // with IP_RECVTTL.
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_TTL)
            std::memcpy(&outcome.ttl, CMSG_DATA(c), sizeof(int));
    outcome.replied = true;
    outcome.status = IP_SUCCESS;
    outcome.from = from.sin_addr.s_addr;
    outcome.data.assign(packet + ICMP_MINLEN, packet + size);
    return true;
}

// An ICMP error for a datagram socket arrives on its error queue.
bool ReadDatagramError(int fd, Outcome& outcome)
{
    std::uint8_t packet[1024];
    char control[512];
    iovec io { packet, sizeof packet };
    msghdr message {};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0)
        return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR)
            continue;
        sock_extended_err error {};
        std::memcpy(&error, CMSG_DATA(c), sizeof error);
        // The queue can also hold errors raised locally, which are no answer from the network.
        if (error.ee_origin != SO_EE_ORIGIN_ICMP)
            continue;
        sockaddr_in offender {};
        // The address of the node that sent the error lies directly behind the error record. No
        // sequence is compared, since the socket carries a single request.
        std::memcpy(&offender, reinterpret_cast<const std::uint8_t*>(CMSG_DATA(c)) + sizeof error, sizeof offender);
        outcome.replied = true;
        outcome.status = StatusOfError(error.ee_type, error.ee_code);
        outcome.from = offender.sin_addr.s_addr;
        return true;
    }
    return false;
}

// Tells apart simultaneous calls in this process, which share one id; it wraps from 65535 to 0.
std::atomic<std::uint16_t> nextSequence { 1 };

DWORD SendEcho(HANDLE handle, const in_addr_t* source, IPAddr destination, LPVOID requestData, WORD requestSize,
               PIP_OPTION_INFORMATION options, LPVOID replyBuffer, DWORD replySize, DWORD timeout)
{
    if (!winapi::HandleTable::Get<IcmpFile>(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!replyBuffer || (requestSize && !requestData)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Room for one reply, the echoed data and an ICMP error's quoted header.
    if (replySize < sizeof(ICMP_ECHO_REPLY) + requestSize + 8) {
        SetLastError(IP_BUF_TOO_SMALL);
        return 0;
    }
    Socket socket;
    if (socket.fd() < 0) {
        SetLastError(IP_GENERAL_FAILURE);
        return 0;
    }
    const int on = 1;
    // A raw socket needs neither option: it receives the TTL in the IP header and errors as
    // ordinary packets.
    if (!socket.raw()) {
        ::setsockopt(socket.fd(), SOL_IP, IP_RECVTTL, &on, sizeof on);
        ::setsockopt(socket.fd(), SOL_IP, IP_RECVERR, &on, sizeof on);
    }
    // A TTL of zero leaves the system's default in place.
    if (options && options->Ttl) {
        const int ttl = options->Ttl;
        ::setsockopt(socket.fd(), SOL_IP, IP_TTL, &ttl, sizeof ttl);
    }
    if (source) {
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = *source;
        if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            SetLastError(IP_BAD_REQ);
            return 0;
        }
    }

    // Keeps the low 16 bits: process 70000 uses id 4464.
    const std::uint16_t id = std::uint16_t(::getpid());
    const std::uint16_t sequence = nextSequence.fetch_add(1);
    // The vector starts zeroed, which leaves the code and checksum fields at 0; the sum must be
    // taken with a zero checksum field.
    std::vector<std::uint8_t> packet(ICMP_MINLEN + requestSize);
    auto* header = reinterpret_cast<icmphdr*>(packet.data());
    header->type = ICMP_ECHO;
    header->un.echo.id = htons(id);
    header->un.echo.sequence = htons(sequence);
    if (requestSize)
        std::memcpy(packet.data() + ICMP_MINLEN, requestData, requestSize);
    // Has to come after every other write to the packet, since it covers header and data.
    header->checksum = Checksum(packet.data(), packet.size());

    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = destination;
    const auto start = std::chrono::steady_clock::now();
    if (::sendto(socket.fd(), packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                 sizeof target)
        < 0) {
        SetLastError(errno == ENETUNREACH ? IP_DEST_NET_UNREACHABLE : IP_GENERAL_FAILURE);
        return 0;
    }

    Outcome outcome;
    const auto deadline = start + std::chrono::milliseconds(timeout);
    while (!outcome.replied) {
        // Worked out anew each round, so unrelated packets cannot extend the wait. A timeout of 0
        // ends the loop at once.
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                  .count();
        if (left <= 0)
            break;
        pollfd wait { socket.fd(), POLLIN, 0 };
        // Expiry and an interrupted wait both go back to the clock check above.
        if (::poll(&wait, 1, int(left)) <= 0)
            continue;
        if (socket.raw()) {
            std::uint8_t buffer[65536];
            const ssize_t size = ::recv(socket.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (size > 0)
                ParseRaw(buffer, std::size_t(size), id, sequence, outcome);
        } else if (wait.revents & POLLERR) {
            // poll reports POLLERR without being asked for it; reading the error queue clears it.
            ReadDatagramError(socket.fd(), outcome);
        } else {
            ReadDatagram(socket.fd(), sequence, outcome);
        }
    }
    if (!outcome.replied) {
        SetLastError(IP_REQ_TIMED_OUT);
        return 0;
    }

    auto* reply = static_cast<ICMP_ECHO_REPLY*>(replyBuffer);
    std::memset(reply, 0, sizeof *reply);
    reply->Address = outcome.from;
    // An ICMP error also fills the reply and returns 1, so callers must look at Status, not just
    // the count.
    reply->Status = outcome.status;
    reply->RoundTripTime = ULONG(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    auto* data = static_cast<std::uint8_t*>(replyBuffer) + sizeof(ICMP_ECHO_REPLY);
    // Cannot wrap: the size check at the top leaves at least requestSize + 8 bytes here.
    const std::size_t room = replySize - sizeof(ICMP_ECHO_REPLY);
    const std::size_t copied = std::min(room, outcome.data.size());
    std::memcpy(data, outcome.data.data(), copied);
    reply->DataSize = USHORT(copied);
    // Points into the caller's own buffer, so it is valid only as long as that buffer.
    reply->Data = data;
    reply->Options.Ttl = UCHAR(outcome.ttl);
    SetLastError(ERROR_SUCCESS);
    return 1;
}

} // namespace

HANDLE IcmpCreateFile()
{
    return winapi::HandleTable::Add(std::make_shared<IcmpFile>());
}

BOOL IcmpCloseHandle(HANDLE IcmpHandle)
{
    // The type is checked first, so a handle of another kind is refused and stays open.
    if (!winapi::HandleTable::Get<IcmpFile>(IcmpHandle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    winapi::HandleTable::Remove(IcmpHandle);
    return TRUE;
}

DWORD IcmpSendEcho(HANDLE IcmpHandle, IPAddr DestinationAddress, LPVOID RequestData, WORD RequestSize,
                   PIP_OPTION_INFORMATION RequestOptions, LPVOID ReplyBuffer, DWORD ReplySize, DWORD Timeout)
{
    // A null source skips the bind, leaving the choice of local address to the kernel.
    return SendEcho(IcmpHandle, nullptr, DestinationAddress, RequestData, RequestSize, RequestOptions, ReplyBuffer,
                    ReplySize, Timeout);
}

DWORD IcmpSendEcho2Ex(HANDLE IcmpHandle, HANDLE Event, PIO_APC_ROUTINE ApcRoutine, PVOID, IPAddr SourceAddress,
                      IPAddr DestinationAddress, LPVOID RequestData, WORD RequestSize,
                      PIP_OPTION_INFORMATION RequestOptions, LPVOID ReplyBuffer, DWORD ReplySize, DWORD Timeout)
{
    // Only the blocking form exists here, so a request for completion by event or callback is
    // refused before anything is sent.
    if (Event || ApcRoutine) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    const in_addr_t source = SourceAddress;
    return SendEcho(IcmpHandle, &source, DestinationAddress, RequestData, RequestSize, RequestOptions, ReplyBuffer,
                    ReplySize, Timeout);
}

#endif
