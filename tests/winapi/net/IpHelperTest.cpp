/*
 * Checks GetAdaptersInfo and GetAdaptersAddresses against a fixed set of adapters and, in the last
 * test, against the host's own interfaces. IpHelperTest writes the set to adapters.json in the
 * test machine before each of its tests, and the calls build their records from it. Both calls
 * follow a size-then-fill order: without a buffer they report the bytes needed, and a second call
 * fills a buffer of that size. The records are then walked through their Next pointers, so the
 * buffer has to stay alive while they are read.
 */
#include "winapi/net/IpHelper.h"

#include "support/TestMachine.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Three differing adapters: a wired one with IPv4 and IPv6 addresses, a loopback, and a radio one
// with an eight-byte MAC and no addresses, gateways or "dhcp" value. The tests rely on this order
// and on the indexes 4, 1 and 7.
const char* const fixedAdapters = R"({"adapters": [
  {"adapterName": "{11111111-2222-3333-4444-555555555555}", "friendlyName": "Ethernet", "description": "Wired Adapter",
   "index": 4, "type": "ethernet", "mac": "00:11:22:33:44:55", "operStatus": "up", "dhcp": false,
   "addresses": [{"address": "10.0.0.5", "mask": "255.255.255.0"}, {"address": "fe80::1", "prefixLength": 64}],
   "gateways": ["10.0.0.1"], "dns": ["10.0.0.1", "fd00::53"]},
  {"adapterName": "lo", "friendlyName": "Loopback", "index": 1, "type": "loopback",
   "addresses": [{"address": "127.0.0.1", "mask": "255.0.0.0"}]},
  {"adapterName": "{AAAAAAAA-2222-3333-4444-555555555555}", "friendlyName": "Wi-Fi", "description": "Radio",
   "index": 7, "type": "wifi", "mac": "00:11:22:33:44:55:66:77", "operStatus": "nolink"}
]})";

class IpHelperTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(machine.WriteFile(QStringLiteral("adapters.json"), fixedAdapters)); }

    // Makes both calls and hands back the filled buffer, with its byte count in size. T is deduced
    // from the function passed in, so a call with more parameters needs a two-parameter wrapper
    // such as AllAddresses. The checks are EXPECT because ASSERT can't be used in a function that
    // returns a value.
    template <class T>
    std::unique_ptr<std::byte[]> Query(ULONG (*call)(T*, PULONG), ULONG& size)
    {
        size = 0;
        EXPECT_EQ(call(nullptr, &size), ERROR_BUFFER_OVERFLOW);
        auto buffer = std::make_unique<std::byte[]>(size);
        EXPECT_EQ(call(reinterpret_cast<T*>(buffer.get()), &size), ERROR_SUCCESS);
        return buffer;
    }

    TestMachine machine;
};

// Reads whatever isn't AF_INET as IPv6, so callers must pass one of those two families. The 64
// characters exceed the 46 that the longest IPv6 text needs with its ending zero.
std::string Text(const sockaddr* address)
{
    char text[64] = {};
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    else
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    return text;
}

ULONG AllAddresses(PIP_ADAPTER_ADDRESSES buffer, PULONG size)
{
    return GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_INCLUDE_PREFIX | GAA_FLAG_INCLUDE_GATEWAYS, nullptr, buffer, size);
}

TEST_F(IpHelperTest, AdaptersInfoListsIpv4AdaptersWithoutLoopback)
{
    // One adapter record is too small for two adapters: the caller is told the size.
    ULONG size = sizeof(IP_ADAPTER_INFO);
    auto small = std::make_unique<std::byte[]>(size);
    ASSERT_EQ(GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(small.get()), &size), ERROR_BUFFER_OVERFLOW);
    EXPECT_GT(size, sizeof(IP_ADAPTER_INFO));

    auto buffer = Query(GetAdaptersInfo, size);
    auto* first = reinterpret_cast<PIP_ADAPTER_INFO>(buffer.get());
    EXPECT_STREQ(first->AdapterName, "{11111111-2222-3333-4444-555555555555}");
    EXPECT_STREQ(first->Description, "Wired Adapter");
    EXPECT_EQ(first->Index, 4u);
    EXPECT_EQ(first->DhcpEnabled, 0u);
    EXPECT_EQ(first->AddressLength, 6u);
    EXPECT_STREQ(first->IpAddressList.IpAddress.String, "10.0.0.5");
    EXPECT_STREQ(first->IpAddressList.IpMask.String, "255.255.255.0");
    EXPECT_EQ(first->IpAddressList.Next, nullptr);
    EXPECT_STREQ(first->GatewayList.IpAddress.String, "10.0.0.1");

    // The loopback sits between these two in the file but is left out of this list, so index 7
    // follows index 4.
    ASSERT_NE(first->Next, nullptr);
    const IP_ADAPTER_INFO* second = first->Next;
    EXPECT_EQ(second->Index, 7u);
    // The file gives this adapter no "dhcp" value, which counts as enabled.
    EXPECT_EQ(second->DhcpEnabled, 1u);
    // Windows lists 0.0.0.0 where there is no address or gateway.
    EXPECT_STREQ(second->IpAddressList.IpAddress.String, "0.0.0.0");
    EXPECT_STREQ(second->GatewayList.IpAddress.String, "0.0.0.0");
    EXPECT_EQ(second->Next, nullptr);
}

TEST_F(IpHelperTest, AdapterAddressesCarryNamesAddressesAndServers)
{
    ULONG size = 0;
    auto buffer = Query(AllAddresses, size);
    auto* adapter = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.get());
    EXPECT_EQ(std::wstring(adapter->FriendlyName), L"Ethernet");
    EXPECT_EQ(std::wstring(adapter->Description), L"Wired Adapter");
    EXPECT_EQ(adapter->IfIndex, 4u);
    EXPECT_EQ(adapter->IfType, IF_TYPE_ETHERNET_CSMACD);
    EXPECT_EQ(adapter->OperStatus, IfOperStatusUp);
    EXPECT_EQ(adapter->Flags & IP_ADAPTER_DHCP_ENABLED, 0u);
    ASSERT_EQ(adapter->PhysicalAddressLength, 6u);
    EXPECT_EQ(adapter->PhysicalAddress[5], 0x55);

    std::vector<std::pair<std::string, int>> unicast;
    for (auto* u = adapter->FirstUnicastAddress; u; u = u->Next)
        unicast.emplace_back(Text(u->Address.lpSockaddr), u->OnLinkPrefixLength);
    EXPECT_EQ(unicast, (std::vector<std::pair<std::string, int>> { { "10.0.0.5", 24 }, { "fe80::1", 64 } }));
    std::vector<std::string> dns;
    for (auto* d = adapter->FirstDnsServerAddress; d; d = d->Next)
        dns.push_back(Text(d->Address.lpSockaddr));
    EXPECT_EQ(dns, (std::vector<std::string> { "10.0.0.1", "fd00::53" }));
    ASSERT_NE(adapter->FirstGatewayAddress, nullptr);
    EXPECT_EQ(Text(adapter->FirstGatewayAddress->Address.lpSockaddr), "10.0.0.1");

    // Unlike GetAdaptersInfo, this call keeps the loopback, in the order of the file.
    adapter = adapter->Next;
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->IfType, IF_TYPE_SOFTWARE_LOOPBACK);
    adapter = adapter->Next;
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->IfType, IF_TYPE_IEEE80211);
    EXPECT_EQ(adapter->OperStatus, IfOperStatusLowerLayerDown);
    EXPECT_EQ(adapter->PhysicalAddressLength, 8u);
    EXPECT_EQ(adapter->FirstUnicastAddress, nullptr);
    EXPECT_EQ(adapter->Next, nullptr);
}

TEST_F(IpHelperTest, FamilyFilterAndGatewayFlag)
{
    ULONG size = 0;
    ASSERT_EQ(GetAdaptersAddresses(AF_INET, 0, nullptr, nullptr, &size), ERROR_BUFFER_OVERFLOW);
    auto buffer = std::make_unique<std::byte[]>(size);
    ASSERT_EQ(GetAdaptersAddresses(AF_INET, 0, nullptr, reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.get()), &size),
              ERROR_SUCCESS);
    auto* adapter = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.get());
    ASSERT_NE(adapter->FirstUnicastAddress, nullptr);
    EXPECT_EQ(adapter->FirstUnicastAddress->Next, nullptr);
    ASSERT_NE(adapter->FirstDnsServerAddress, nullptr);
    EXPECT_EQ(adapter->FirstDnsServerAddress->Next, nullptr);
    EXPECT_EQ(adapter->FirstGatewayAddress, nullptr);
}

TEST_F(IpHelperTest, BadArgumentsAndEmptyLists)
{
    EXPECT_EQ(GetAdaptersInfo(nullptr, nullptr), ERROR_INVALID_PARAMETER);
    ULONG size = 0;
    EXPECT_EQ(GetAdaptersAddresses(12345, 0, nullptr, nullptr, &size), ERROR_INVALID_PARAMETER);
    // Replaces the file written by SetUp. With no adapters the size query itself answers
    // ERROR_NO_DATA, so a caller can't count on an overflow first.
    ASSERT_TRUE(machine.WriteFile(QStringLiteral("adapters.json"), R"({"adapters": []})"));
    EXPECT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_NO_DATA);
    EXPECT_EQ(AllAddresses(nullptr, &size), ERROR_NO_DATA);
}

TEST(IpHelperHostTest, HostAdaptersIncludeLoopback)
{
    TestMachine machine; // no adapters.json: this computer's own interfaces
    ULONG size = 0;
    ASSERT_EQ(AllAddresses(nullptr, &size), ERROR_BUFFER_OVERFLOW);
    auto buffer = std::make_unique<std::byte[]>(size);
    ASSERT_EQ(AllAddresses(reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.get()), &size), ERROR_SUCCESS);
    bool loopback = false;
    for (auto* a = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.get()); a; a = a->Next)
        for (auto* u = a->FirstUnicastAddress; u; u = u->Next)
            if (a->IfType == IF_TYPE_SOFTWARE_LOOPBACK && Text(u->Address.lpSockaddr) == "127.0.0.1"
                && u->OnLinkPrefixLength == 8)
                loopback = true;
    EXPECT_TRUE(loopback);
}

} // namespace
