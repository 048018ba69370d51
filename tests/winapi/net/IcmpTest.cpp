/*
 * Runs the ICMP echo calls against loopback and checks the reply record, the error codes and the
 * life of a handle. The fixture opens a fresh handle for each test and closes it afterwards. The
 * tests share its request text and its raw reply buffer, which Reply() reads as an
 * ICMP_ECHO_REPLY. Failed sends return 0 replies and leave their reason in GetLastError().
 */
#include "winapi/net/Icmp.h"

#include "winapi/base/LastError.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>

namespace {

IPAddr Address(const char* text)
{
    in_addr address {};
    inet_pton(AF_INET, text, &address);
    return address.s_addr;
}

class IcmpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        handle = IcmpCreateFile();
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    }
    void TearDown() override { IcmpCloseHandle(handle); }

    HANDLE handle = nullptr;
    // The whole array is sent, so the payload is 32 bytes: the 11 characters of the text and 21
    // zero bytes.
    char request[32] = "Packet Data";
    // Holds one reply record, the 32 echoed bytes and 8 spare bytes. The alignment lets Reply()
    // view the bytes as a record.
    alignas(ICMP_ECHO_REPLY) unsigned char reply[sizeof(ICMP_ECHO_REPLY) + 32 + 8] = {};
    const ICMP_ECHO_REPLY* Reply() const { return reinterpret_cast<const ICMP_ECHO_REPLY*>(reply); }
};

TEST_F(IcmpTest, EchoOfLoopbackComesBackWithTheData)
{
    ASSERT_EQ(IcmpSendEcho(handle, Address("127.0.0.1"), request, sizeof request, nullptr, reply, sizeof reply, 2000),
              1u);
    EXPECT_EQ(Reply()->Status, IP_SUCCESS);
    EXPECT_EQ(Reply()->Address, Address("127.0.0.1"));
    EXPECT_EQ(Reply()->DataSize, 32);
    ASSERT_NE(Reply()->Data, nullptr);
    EXPECT_EQ(std::memcmp(Reply()->Data, request, sizeof request), 0);
    EXPECT_GT(Reply()->Options.Ttl, 0);
}

TEST_F(IcmpTest, EchoFromASourceAddress)
{
    ASSERT_EQ(IcmpSendEcho2Ex(handle, nullptr, nullptr, nullptr, Address("127.0.0.1"), Address("127.0.0.1"), request,
                              sizeof request, nullptr, reply, sizeof reply, 2000),
              1u);
    EXPECT_EQ(Reply()->Status, IP_SUCCESS);
}

TEST_F(IcmpTest, FailuresSetTheIpStatus)
{
    struct Case {
        const char* what;
        HANDLE handle;
        IPAddr source;
        DWORD replySize;
        DWORD error;
    };
    // A source of 0 selects the plain IcmpSendEcho. The second row offers 8 bytes after the record
    // where the data needs 32.
    const Case cases[] = {
        { "unknown handle", reinterpret_cast<HANDLE>(0x7777), 0, sizeof reply, ERROR_INVALID_HANDLE },
        { "reply buffer without room for the data", handle, 0, sizeof(ICMP_ECHO_REPLY) + 8, IP_BUF_TOO_SMALL },
        // 192.0.2.1 (TEST-NET-1) is no address of this computer.
        { "source that is not ours", handle, Address("192.0.2.1"), sizeof reply, IP_BAD_REQ },
    };
    for (const Case& c : cases) {
        // Clears the error of the previous row so that it can't pass for this one's.
        SetLastError(0);
        const DWORD replies = c.source
            ? IcmpSendEcho2Ex(c.handle, nullptr, nullptr, nullptr, c.source, Address("127.0.0.1"), request,
                              sizeof request, nullptr, reply, c.replySize, 500)
            : IcmpSendEcho(c.handle, Address("127.0.0.1"), request, sizeof request, nullptr, reply, c.replySize, 500);
        EXPECT_EQ(replies, 0u) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
}

TEST_F(IcmpTest, AsynchronousFormIsRefusedAndHandlesCloseOnce)
{
    int context = 0;
    EXPECT_EQ(IcmpSendEcho2Ex(handle, reinterpret_cast<HANDLE>(&context), nullptr, nullptr, Address("127.0.0.1"),
                              Address("127.0.0.1"), request, sizeof request, nullptr, reply, sizeof reply, 500),
              0u);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    // TearDown still has to close the fixture's handle, so the double close uses a handle of its
    // own.
    HANDLE other = IcmpCreateFile();
    EXPECT_TRUE(IcmpCloseHandle(other));
    EXPECT_FALSE(IcmpCloseHandle(other));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

} // namespace
