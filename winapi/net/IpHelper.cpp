#include "winapi/net/IpHelper.h"

#ifndef _WIN32

#include "winapi/base/LastError.h"
#include "winapi/machine/Machine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <vector>

Q_LOGGING_CATEGORY(lcWinapiIpHelper, "winapi.iphlpapi")

namespace {

struct AddressModel {
    QHostAddress address;
    int prefixLength = 0;
};

struct AdapterModel {
    QByteArray adapterName;
    QString friendlyName;
    QString description;
    DWORD index = 0;
    DWORD type = IF_TYPE_OTHER;
    QByteArray mac;
    IF_OPER_STATUS operStatus = IfOperStatusDown;
    bool dhcp = true;
    std::vector<AddressModel> addresses;
    std::vector<QHostAddress> gateways;
    std::vector<QHostAddress> dns;
};

DWORD TypeFromJson(const QJsonValue& value)
{
    if (value.isDouble())
        return DWORD(value.toInt());
    static const std::map<QString, DWORD> names = {
        { QStringLiteral("ethernet"), IF_TYPE_ETHERNET_CSMACD },
        { QStringLiteral("wifi"), IF_TYPE_IEEE80211 },
        { QStringLiteral("loopback"), IF_TYPE_SOFTWARE_LOOPBACK },
        { QStringLiteral("ppp"), IF_TYPE_PPP },
        { QStringLiteral("tunnel"), IF_TYPE_TUNNEL },
    };
    const auto it = names.find(value.toString().toLower());
    return it == names.end() ? IF_TYPE_OTHER : it->second;
}

IF_OPER_STATUS OperStatusFromJson(const QString& text)
{
    if (text == QLatin1String("up"))
        return IfOperStatusUp;
    if (text == QLatin1String("nolink"))
        return IfOperStatusLowerLayerDown;
    return IfOperStatusDown;
}

// "00:11:22:33:44:55" or "00-11-22-..."; at most eight bytes, as Windows keeps.
QByteArray MacFromText(QString text)
{
    text.remove(QLatin1Char(':')).remove(QLatin1Char('-'));
    return QByteArray::fromHex(text.toLatin1()).left(MAX_ADAPTER_ADDRESS_LENGTH);
}

int PrefixFromMask(const QString& mask)
{
    const QHostAddress address(mask);
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return 0;
    quint32 bits = address.toIPv4Address();
    int count = 0;
    while (bits & 0x80000000u) {
        ++count;
        bits <<= 1;
    }
    return count;
}

std::vector<AdapterModel> AdaptersFromJson(const QJsonObject& root)
{
    std::vector<AdapterModel> adapters;
    for (const QJsonValue& value : root.value(QStringLiteral("adapters")).toArray()) {
        const QJsonObject entry = value.toObject();
        AdapterModel adapter;
        adapter.adapterName = entry.value(QStringLiteral("adapterName")).toString().toUtf8();
        adapter.friendlyName = entry.value(QStringLiteral("friendlyName")).toString();
        adapter.description = entry.value(QStringLiteral("description")).toString();
        adapter.index = DWORD(entry.value(QStringLiteral("index")).toInt());
        adapter.type = TypeFromJson(entry.value(QStringLiteral("type")));
        adapter.mac = MacFromText(entry.value(QStringLiteral("mac")).toString());
        adapter.operStatus
            = OperStatusFromJson(entry.value(QStringLiteral("operStatus")).toString(QStringLiteral("up")));
        adapter.dhcp = entry.value(QStringLiteral("dhcp")).toBool(true);
        for (const QJsonValue& a : entry.value(QStringLiteral("addresses")).toArray()) {
            const QJsonObject item = a.toObject();
            AddressModel address { QHostAddress(item.value(QStringLiteral("address")).toString()), 0 };
            if (address.address.isNull())
                continue;
            address.prefixLength = item.contains(QStringLiteral("prefixLength"))
                ? item.value(QStringLiteral("prefixLength")).toInt()
                : PrefixFromMask(item.value(QStringLiteral("mask")).toString());
            adapter.addresses.push_back(address);
        }
        for (const QJsonValue& g : entry.value(QStringLiteral("gateways")).toArray())
            if (const QHostAddress address(g.toString()); !address.isNull())
                adapter.gateways.push_back(address);
        for (const QJsonValue& d : entry.value(QStringLiteral("dns")).toArray())
            if (const QHostAddress address(d.toString()); !address.isNull())
                adapter.dns.push_back(address);
        adapters.push_back(std::move(adapter));
    }
    return adapters;
}

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Default routes of /proc/net/route, by interface.
std::map<QString, QHostAddress> DefaultGateways()
{
    std::map<QString, QHostAddress> gateways;
    const QStringList lines = ReadText(QStringLiteral("/proc/net/route")).split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char('\t'), Qt::SkipEmptyParts);
        if (fields.size() < 3 || fields[1] != QLatin1String("00000000"))
            continue;
        bool ok = false;
        // The kernel prints the address as a host-order number of network-order bytes.
        const quint32 raw = fields[2].trimmed().toUInt(&ok, 16);
        if (ok && !gateways.count(fields[0]))
            gateways[fields[0]] = QHostAddress(ntohl(raw));
    }
    return gateways;
}

std::vector<QHostAddress> ResolverServers()
{
    std::vector<QHostAddress> servers;
    for (const QString& line : ReadText(QStringLiteral("/etc/resolv.conf")).split(QLatin1Char('\n'))) {
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (fields.size() >= 2 && fields[0] == QLatin1String("nameserver"))
            if (const QHostAddress address(fields[1]); !address.isNull())
                servers.push_back(address);
    }
    return servers;
}

DWORD LinuxType(const QString& name, unsigned flags)
{
    if (flags & IFF_LOOPBACK)
        return IF_TYPE_SOFTWARE_LOOPBACK;
    const QString sys = QStringLiteral("/sys/class/net/") + name;
    if (QFileInfo::exists(sys + QStringLiteral("/wireless")))
        return IF_TYPE_IEEE80211;
    if (flags & IFF_POINTOPOINT)
        return IF_TYPE_PPP;
    if (ReadText(sys + QStringLiteral("/type")).trimmed() == QLatin1String("1"))
        return IF_TYPE_ETHERNET_CSMACD;
    return IF_TYPE_TUNNEL;
}

std::vector<AdapterModel> HostAdapters()
{
    std::vector<AdapterModel> adapters;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return adapters;
    const auto gateways = DefaultGateways();
    const auto dns = ResolverServers();
    auto adapterFor = [&adapters, &gateways, &dns](const char* rawName, unsigned flags) -> AdapterModel& {
        const QString name = QString::fromUtf8(rawName);
        for (AdapterModel& adapter : adapters)
            if (adapter.friendlyName == name)
                return adapter;
        AdapterModel adapter;
        adapter.adapterName = QByteArray(rawName);
        adapter.friendlyName = name;
        adapter.description = name;
        adapter.index = if_nametoindex(rawName);
        adapter.type = LinuxType(name, flags);
        adapter.operStatus = !(flags & IFF_UP) ? IfOperStatusDown
            : (flags & IFF_RUNNING)            ? IfOperStatusUp
                                               : IfOperStatusLowerLayerDown;
        if (const auto it = gateways.find(name); it != gateways.end())
            adapter.gateways.push_back(it->second);
        if (adapter.type != IF_TYPE_SOFTWARE_LOOPBACK)
            adapter.dns = dns;
        adapters.push_back(std::move(adapter));
        return adapters.back();
    };
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        AdapterModel& adapter = adapterFor(entry->ifa_name, entry->ifa_flags);
        if (!entry->ifa_addr)
            continue;
        const int family = entry->ifa_addr->sa_family;
        if (family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            adapter.mac = QByteArray(reinterpret_cast<const char*>(link->sll_addr),
                                     std::min<int>(link->sll_halen, MAX_ADAPTER_ADDRESS_LENGTH));
        } else if (family == AF_INET || family == AF_INET6) {
            AddressModel address { QHostAddress(entry->ifa_addr), 0 };
            if (entry->ifa_netmask) {
                const QHostAddress mask(entry->ifa_netmask);
                if (family == AF_INET) {
                    address.prefixLength = PrefixFromMask(mask.toString());
                } else {
                    const Q_IPV6ADDR bytes = mask.toIPv6Address();
                    for (int i = 0; i < 16; ++i)
                        for (quint8 b = bytes[i]; b & 0x80; b = quint8(b << 1))
                            ++address.prefixLength;
                }
            }
            adapter.addresses.push_back(address);
        }
    }
    freeifaddrs(list);
    return adapters;
}

std::vector<AdapterModel> Adapters()
{
    const auto machine = winapi::Machine::Current();
    const QString path = QDir(machine->Root()).filePath(QString::fromLatin1(winapi::net::AdaptersFile));
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return HostAdapters();
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(winapi::Machine::ReadOwnFile(path), &error);
    if (error.error != QJsonParseError::NoError)
        qCWarning(lcWinapiIpHelper) << "Cannot parse" << path << error.errorString();
    return AdaptersFromJson(document.object());
}

// Lays the answer out in the caller's buffer. A dry run (no buffer, or one too small)
// only counts: each allocation then gets scratch memory of its own.
class Arena {
public:
    Arena(void* base, std::size_t capacity)
        : m_base(static_cast<std::byte*>(base))
        , m_capacity(capacity)
    {
    }

    template <class T>
    T* New(std::size_t count = 1)
    {
        m_used = (m_used + alignof(T) - 1) / alignof(T) * alignof(T);
        const std::size_t bytes = sizeof(T) * count;
        std::byte* place = nullptr;
        if (m_base && m_used + bytes <= m_capacity) {
            place = m_base + m_used;
        } else {
            m_scratch.emplace_back(bytes + alignof(std::max_align_t));
            place = m_scratch.back().data();
        }
        m_used += bytes;
        std::memset(place, 0, bytes);
        return reinterpret_cast<T*>(place);
    }

    WCHAR* Wide(const QString& text)
    {
        const std::wstring wide = text.toStdWString();
        WCHAR* out = New<WCHAR>(wide.size() + 1);
        std::copy(wide.begin(), wide.end(), out);
        return out;
    }

    char* Narrow(const QByteArray& text)
    {
        char* out = New<char>(std::size_t(text.size()) + 1);
        std::memcpy(out, text.constData(), std::size_t(text.size()));
        return out;
    }

    SOCKET_ADDRESS Socket(const QHostAddress& address)
    {
        SOCKET_ADDRESS result {};
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            auto* in = New<sockaddr_in>();
            in->sin_family = AF_INET;
            in->sin_addr.s_addr = htonl(address.toIPv4Address());
            result.lpSockaddr = reinterpret_cast<sockaddr*>(in);
            result.iSockaddrLength = sizeof(sockaddr_in);
        } else {
            auto* in6 = New<sockaddr_in6>();
            in6->sin6_family = AF_INET6;
            const Q_IPV6ADDR bytes = address.toIPv6Address();
            std::memcpy(in6->sin6_addr.s6_addr, bytes.c, 16);
            result.lpSockaddr = reinterpret_cast<sockaddr*>(in6);
            result.iSockaddrLength = sizeof(sockaddr_in6);
        }
        return result;
    }

    std::size_t Used() const { return m_used; }
    bool Fits() const { return m_base && m_used <= m_capacity && m_scratch.empty(); }

private:
    std::byte* m_base;
    std::size_t m_capacity;
    std::size_t m_used = 0;
    std::list<std::vector<std::byte>> m_scratch;
};

bool InFamily(const QHostAddress& address, ULONG family)
{
    if (family == AF_INET)
        return address.protocol() == QAbstractSocket::IPv4Protocol;
    if (family == AF_INET6)
        return address.protocol() == QAbstractSocket::IPv6Protocol;
    return true;
}

void CopyNarrowText(char* out, std::size_t size, const QByteArray& text)
{
    const std::size_t n = std::min(size - 1, std::size_t(text.size()));
    std::memcpy(out, text.constData(), n);
    out[n] = '\0';
}

void FillAddrString(IP_ADDR_STRING& entry, const QHostAddress& address, int prefix)
{
    CopyNarrowText(entry.IpAddress.String, sizeof entry.IpAddress.String, address.toString().toLatin1());
    const quint32 mask = prefix <= 0 ? 0 : quint32(0xFFFFFFFFu << (32 - std::min(prefix, 32)));
    CopyNarrowText(entry.IpMask.String, sizeof entry.IpMask.String, QHostAddress(mask).toString().toLatin1());
}

void LayOutInfo(Arena& arena, const std::vector<AdapterModel>& adapters)
{
    IP_ADAPTER_INFO* previous = nullptr;
    for (const AdapterModel& adapter : adapters) {
        if (adapter.type == IF_TYPE_SOFTWARE_LOOPBACK)
            continue;
        auto* info = arena.New<IP_ADAPTER_INFO>();
        if (previous)
            previous->Next = info;
        previous = info;
        info->ComboIndex = adapter.index;
        CopyNarrowText(info->AdapterName, sizeof info->AdapterName, adapter.adapterName);
        CopyNarrowText(info->Description, sizeof info->Description, adapter.description.toUtf8());
        info->AddressLength = UINT(adapter.mac.size());
        std::memcpy(info->Address, adapter.mac.constData(), std::size_t(adapter.mac.size()));
        info->Index = adapter.index;
        info->Type = adapter.type;
        info->DhcpEnabled = adapter.dhcp ? 1 : 0;
        // Windows lists "0.0.0.0" where an adapter has no IPv4 address or gateway.
        IP_ADDR_STRING* last = nullptr;
        for (const AddressModel& address : adapter.addresses) {
            if (address.address.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            IP_ADDR_STRING* entry = last ? arena.New<IP_ADDR_STRING>() : &info->IpAddressList;
            if (last)
                last->Next = entry;
            FillAddrString(*entry, address.address, address.prefixLength);
            last = entry;
        }
        if (!last)
            FillAddrString(info->IpAddressList, QHostAddress(QHostAddress::AnyIPv4), 0);
        last = nullptr;
        for (const QHostAddress& gateway : adapter.gateways) {
            if (gateway.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            IP_ADDR_STRING* entry = last ? arena.New<IP_ADDR_STRING>() : &info->GatewayList;
            if (last)
                last->Next = entry;
            FillAddrString(*entry, gateway, 32);
            CopyNarrowText(entry->IpMask.String, sizeof entry->IpMask.String, "255.255.255.255");
            last = entry;
        }
        if (!last)
            FillAddrString(info->GatewayList, QHostAddress(QHostAddress::AnyIPv4), 0);
    }
}

void LayOutAddresses(Arena& arena, const std::vector<AdapterModel>& adapters, ULONG family, ULONG flags)
{
    IP_ADAPTER_ADDRESSES* previous = nullptr;
    for (const AdapterModel& adapter : adapters) {
        auto* entry = arena.New<IP_ADAPTER_ADDRESSES>();
        if (previous)
            previous->Next = entry;
        previous = entry;
        entry->Length = sizeof(IP_ADAPTER_ADDRESSES);
        entry->IfIndex = adapter.index;
        entry->Ipv6IfIndex = adapter.index;
        entry->AdapterName = arena.Narrow(adapter.adapterName);
        entry->DnsSuffix = arena.Wide(QString());
        entry->Description = arena.Wide(adapter.description);
        entry->FriendlyName = arena.Wide(adapter.friendlyName);
        std::memcpy(entry->PhysicalAddress, adapter.mac.constData(), std::size_t(adapter.mac.size()));
        entry->PhysicalAddressLength = ULONG(adapter.mac.size());
        entry->Flags = adapter.dhcp ? IP_ADAPTER_DHCP_ENABLED : 0;
        entry->Mtu = 1500;
        entry->IfType = adapter.type;
        entry->OperStatus = adapter.operStatus;
        IP_ADAPTER_UNICAST_ADDRESS* lastUnicast = nullptr;
        for (const AddressModel& address : adapter.addresses) {
            if (!InFamily(address.address, family))
                continue;
            auto* unicast = arena.New<IP_ADAPTER_UNICAST_ADDRESS>();
            unicast->Length = sizeof(IP_ADAPTER_UNICAST_ADDRESS);
            unicast->Address = arena.Socket(address.address);
            unicast->OnLinkPrefixLength = std::uint8_t(address.prefixLength);
            (lastUnicast ? lastUnicast->Next : entry->FirstUnicastAddress) = unicast;
            lastUnicast = unicast;
        }
        IP_ADAPTER_DNS_SERVER_ADDRESS* lastDns = nullptr;
        for (const QHostAddress& server : adapter.dns) {
            if (!InFamily(server, family))
                continue;
            auto* dns = arena.New<IP_ADAPTER_DNS_SERVER_ADDRESS>();
            dns->Length = sizeof(IP_ADAPTER_DNS_SERVER_ADDRESS);
            dns->Address = arena.Socket(server);
            (lastDns ? lastDns->Next : entry->FirstDnsServerAddress) = dns;
            lastDns = dns;
        }
        if (flags & GAA_FLAG_INCLUDE_GATEWAYS) {
            IP_ADAPTER_GATEWAY_ADDRESS* lastGateway = nullptr;
            for (const QHostAddress& address : adapter.gateways) {
                if (!InFamily(address, family))
                    continue;
                auto* gateway = arena.New<IP_ADAPTER_GATEWAY_ADDRESS>();
                gateway->Length = sizeof(IP_ADAPTER_GATEWAY_ADDRESS);
                gateway->Address = arena.Socket(address);
                (lastGateway ? lastGateway->Next : entry->FirstGatewayAddress) = gateway;
                lastGateway = gateway;
            }
        }
    }
}

template <class Layout>
ULONG Answer(void* buffer, PULONG size, Layout layout)
{
    if (!size)
        return ERROR_INVALID_PARAMETER;
    Arena arena(buffer, buffer ? *size : 0);
    layout(arena);
    if (arena.Used() == 0)
        return ERROR_NO_DATA;
    if (!arena.Fits()) {
        *size = ULONG(arena.Used());
        return ERROR_BUFFER_OVERFLOW;
    }
    return ERROR_SUCCESS;
}

} // namespace

ULONG GetAdaptersInfo(PIP_ADAPTER_INFO AdapterInfo, PULONG SizePointer)
{
    const auto adapters = Adapters();
    return Answer(AdapterInfo, SizePointer, [&adapters](Arena& arena) {
        LayOutInfo(arena, adapters);
    });
}

ULONG GetAdaptersAddresses(ULONG Family, ULONG Flags, PVOID, PIP_ADAPTER_ADDRESSES AdapterAddresses, PULONG SizePointer)
{
    if (Family != AF_UNSPEC && Family != AF_INET && Family != AF_INET6)
        return ERROR_INVALID_PARAMETER;
    const auto adapters = Adapters();
    return Answer(AdapterAddresses, SizePointer, [&](Arena& arena) {
        LayOutAddresses(arena, adapters, Family, Flags);
    });
}

#endif
