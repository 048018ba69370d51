#include "../EmuTestSupport.h"

#include "emulator/nvme/NvmeDrive.h"

#include <algorithm>

using namespace emu;
using namespace emu::test;

namespace {

constexpr const char* kNvme = R"({
    "number": 4, "personality": "nvme", "bus": "nvme", "model": "Demo NVMe 1T", "serial": "NVME0001", "firmware": "N1.2",
    "sectors": 8192, "capabilities": {"sanitize": {"crypto": true, "block": true, "overwrite": true, "seconds": 100}, "tcg": false,
                     "selfTests": {"shortMinutes": 1, "extendedMinutes": 10}},
    "smart": {"temperature": 40, "percentUsed": 3},
    "nvme": {"vendorId": "0x144d", "fna": 4, "formatSeconds": 50, "hostMemoryPreferredPages": 256, "writeProtectCapabilities": 7,
             "bootPartitionUnits": 2,
             "namespaces": [{"id": 1}, {"id": 2, "sizeBytes": 1048576, "attached": false},
                            {"id": 3, "sizeBytes": 2097152, "writeProtect": 1, "csi": 2}]}
})";

uint64_t Le(std::span<const uint8_t> d, size_t offset, size_t width)
{
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i)
        v |= uint64_t { d[offset + i] } << (8 * i);
    return v;
}

void PutLe(std::span<uint8_t> d, size_t offset, size_t width, uint64_t v)
{
    for (size_t i = 0; i < width; ++i)
        d[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::string Text(std::span<const uint8_t> d, size_t offset, size_t length)
{
    std::string s(d.begin() + static_cast<std::ptrdiff_t>(offset),
                  d.begin() + static_cast<std::ptrdiff_t>(offset + length));
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

struct Nvme : TestDrive {
    explicit Nvme(const char* json = kNvme)
        : TestDrive(Entry(json))
    {
    }

    NvmeReply Admin(uint8_t op, uint32_t nsid, uint32_t cdw10, uint32_t cdw11 = 0, std::span<uint8_t> data = {})
    {
        NvmeCommand c;
        c.dw[0] = op;
        c.dw[1] = nsid;
        c.dw[10] = cdw10;
        c.dw[11] = cdw11;
        return drive->ExecuteNvmeAdmin(c, data, data.empty() ? DataDirection::None : DataDirection::In);
    }
    std::vector<uint8_t> Identify(uint8_t cns, uint32_t nsid = 0)
    {
        std::vector<uint8_t> d(4096);
        const NvmeReply r = Admin(0x06, nsid, cns, 0, d);
        EXPECT_EQ(r.status, 0) << "CNS " << int(cns);
        return d;
    }
    std::vector<uint8_t> Log(uint8_t id, size_t length)
    {
        std::vector<uint8_t> d(length);
        const uint32_t numd = static_cast<uint32_t>(length / 4 - 1);
        const NvmeReply r = Admin(0x02, 0xFFFFFFFF, id | (numd & 0xFFFF) << 16, numd >> 16, d);
        EXPECT_EQ(r.status, 0) << "log " << int(id);
        return d;
    }
    NvmeReply Io(uint8_t op, uint32_t nsid, uint32_t cdw10, uint32_t cdw11, uint32_t cdw12,
                 std::span<uint8_t> data = {})
    {
        NvmeCommand c;
        c.dw[0] = op;
        c.dw[1] = nsid;
        c.dw[10] = cdw10;
        c.dw[11] = cdw11;
        c.dw[12] = cdw12;
        return drive->ExecuteNvmeIo(c, data, data.empty() ? DataDirection::None : DataDirection::Out);
    }
};

} // namespace

TEST(NvmeDriveTest, IdentifyController)
{
    Nvme d;
    const auto id = d.Identify(0x01);
    EXPECT_EQ(Le(id, 0, 2), 0x144Du);
    EXPECT_EQ(Text(id, 4, 20), "NVME0001");
    EXPECT_EQ(Text(id, 24, 40), "Demo NVMe 1T");
    EXPECT_EQ(Text(id, 64, 8), "N1.2");
    EXPECT_EQ(id[77], 5);
    EXPECT_EQ(Le(id, 80, 4), 0x00010400u);
    const uint16_t oacs = static_cast<uint16_t>(Le(id, 256, 2));
    EXPECT_EQ(oacs & 0x01, 0) << "no security without TCG";
    EXPECT_EQ(oacs & 0x02, 0x02);
    EXPECT_EQ(oacs & 0x08, 0x08);
    EXPECT_EQ(oacs & 0x10, 0x10);
    EXPECT_EQ(id[261] & 0x02, 0x02);
    EXPECT_EQ(Le(id, 272, 4), 256u);
    EXPECT_EQ(Le(id, 316, 2), 10u);
    EXPECT_EQ(Le(id, 328, 4) & 0x7, 0x7u);
    EXPECT_EQ(Le(id, 516, 4), 3u);
    EXPECT_EQ(Le(id, 520, 2) & 0x0C, 0x0Cu);
    EXPECT_EQ(id[524], 0x04);
    EXPECT_EQ(id[525], 0x01);
    EXPECT_EQ(id[531], 0x07);
    EXPECT_EQ(Text(id, 768, 32).substr(0, 4), "nqn.");
}

TEST(NvmeDriveTest, IdentifyNamespacesAndLists)
{
    Nvme d;
    const auto ns = d.Identify(0x00, 1);
    EXPECT_EQ(Le(ns, 0, 8), 8192u);
    EXPECT_EQ(Le(ns, 8, 8), 8192u);
    EXPECT_EQ(ns[25], 2) << "three formats";
    EXPECT_EQ(ns[26] & 0x0F, 0);
    EXPECT_EQ(ns[32], 0x80) << "FPI supported, nothing remaining";
    EXPECT_EQ((Le(ns, 128, 4) >> 16) & 0xFF, 9u);
    EXPECT_EQ((Le(ns, 132, 4) >> 16) & 0xFF, 12u);
    EXPECT_EQ(Le(ns, 136, 4) & 0xFFFF, 8u);
    EXPECT_NE(Le(ns, 120, 8), 0u);
    EXPECT_EQ(d.Identify(0x00, 3)[99] & 0x01, 0x01) << "write protected";
    EXPECT_EQ(Le(d.Identify(0x00, 2), 0, 8), 0u) << "detached: zeroes";
    EXPECT_EQ(Le(d.Identify(0x11, 2), 0, 8), 1048576u / 512);
    std::vector<uint8_t> buffer(4096);
    EXPECT_EQ(d.Admin(0x06, 9, 0x00, 0, buffer).status, NvmeStatus::InvalidNamespace);

    const auto active = d.Identify(0x02);
    EXPECT_EQ(Le(active, 0, 4), 1u);
    EXPECT_EQ(Le(active, 4, 4), 3u);
    EXPECT_EQ(Le(active, 8, 4), 0u);
    const auto allocated = d.Identify(0x10);
    EXPECT_EQ(Le(allocated, 4, 4), 2u);
    EXPECT_EQ(Le(allocated, 8, 4), 3u);

    const auto descriptors = d.Identify(0x03, 3);
    EXPECT_EQ(descriptors[0], 1);
    EXPECT_EQ(descriptors[1], 8);
    EXPECT_EQ(descriptors[12], 2);
    EXPECT_EQ(descriptors[13], 16);
    EXPECT_EQ(descriptors[32], 4);
    EXPECT_EQ(descriptors[33], 1);
    EXPECT_EQ(descriptors[36], 2) << "zoned command set";
}

TEST(NvmeDriveTest, LogPages)
{
    Nvme d;
    const auto smart = d.Log(0x02, 512);
    EXPECT_EQ(Le(smart, 1, 2), 313u);
    EXPECT_EQ(smart[3], 100);
    EXPECT_EQ(smart[5], 3);
    EXPECT_GE(Le(smart, 128, 8), 1000u);
    const auto effects = d.Log(0x05, 4096);
    EXPECT_EQ(Le(effects, 4 * 0x80, 4) & 1, 1u);
    EXPECT_EQ(Le(effects, 1024 + 4 * 0x09, 4) & 1, 1u);
    EXPECT_EQ(Le(effects, 4 * 0x7F, 4), 0u);
    EXPECT_EQ(d.Log(0x01, 64).size(), 64u);
    EXPECT_EQ(Le(d.Log(0x15, 16), 4, 2) & 0x3FFF, 2u);
    const auto sanitize = d.Log(0x81, 512);
    EXPECT_EQ(Le(sanitize, 0, 2), 0xFFFFu);
    EXPECT_EQ(Le(sanitize, 2, 2) & 0x7, 0u) << "never sanitized";
    EXPECT_EQ(Le(sanitize, 8, 4), 100u);
    std::vector<uint8_t> data(512);
    EXPECT_EQ(d.Admin(0x02, 0xFFFFFFFF, 0x77 | 127 << 16, 0, data).status, NvmeStatus::InvalidLogPage);
}

TEST(NvmeDriveTest, Features)
{
    Nvme d;
    std::vector<uint8_t> data(4096);
    EXPECT_EQ(d.Admin(0x0A, 0, 0x0D, 0, data).status, 0);
    EXPECT_EQ(Le(data, 0, 4), 0u);
    const NvmeReply wp = d.Admin(0x0A, 3, 0x84);
    EXPECT_EQ(wp.status, 0);
    EXPECT_EQ(wp.dw0 & 0x3, 1u);
    EXPECT_EQ(d.Admin(0x0A, 1, 0x84).dw0 & 0x3, 0u);
    EXPECT_EQ(d.Admin(0x0A, 0, 0x99).status, NvmeStatus::InvalidField);
}

TEST(NvmeDriveTest, FormatNvmInTheBackground)
{
    struct Case {
        const char* name;
        uint32_t cdw10;
        bool crypto;
    };
    const Case cases[] = { { "user data erase", 1 << 9, false }, { "cryptographic erase", 2 << 9, true } };
    for (const Case& c : cases) {
        Nvme d;
        const std::vector<uint8_t> secret(4096, 0x3C);
        d.WriteBytes(4096, secret);
        ASSERT_EQ(d.Admin(0x80, 1, c.cdw10).status, 0) << c.name;
        d.clock->Advance(25);
        const uint8_t fpi = d.Identify(0x00, 1)[32];
        EXPECT_EQ(fpi & 0x80, 0x80);
        EXPECT_EQ(fpi & 0x7F, 50) << c.name;
        std::vector<uint8_t> out(4096);
        EXPECT_EQ(d->Read(4096, out).status, IoStatus::NotReady);
        EXPECT_EQ(d.Admin(0x80, 1, c.cdw10).status, NvmeStatus::FormatInProgress);
        d.clock->Advance(30);
        EXPECT_EQ(d.Identify(0x00, 1)[32], 0x80);
        const auto back = d.ReadBytes(4096, 4096);
        EXPECT_NE(back, secret);
        EXPECT_EQ(back == std::vector<uint8_t>(4096, 0), !c.crypto) << c.name;
    }
}

TEST(NvmeDriveTest, FormatNvmRejections)
{
    Nvme d;
    struct Case {
        const char* name;
        uint32_t nsid;
        uint32_t cdw10;
        uint16_t status;
    };
    const Case cases[] = {
        { "secure erase setting 3", 1, 3 << 9, NvmeStatus::InvalidField },
        { "format index beyond NLBAF", 1, 5, NvmeStatus::InvalidFormat },
        { "another data size than the medium", 1, 1, NvmeStatus::InvalidFormat },
        { "protection information", 1, 1 << 5, NvmeStatus::InvalidFormat },
        { "detached namespace", 2, 0, NvmeStatus::InvalidNamespace },
        { "unknown namespace", 7, 0, NvmeStatus::InvalidNamespace },
        { "write protected namespace", 3, 0, NvmeStatus::NamespaceWriteProtected },
    };
    for (const Case& c : cases)
        EXPECT_EQ(d.Admin(0x80, c.nsid, c.cdw10).status, c.status) << c.name;
    Nvme plain(R"({"personality": "nvme", "sectors": 4096})");
    EXPECT_EQ(plain.Admin(0x80, 1, 2 << 9).status, NvmeStatus::InvalidFormat) << "no crypto erase";
    Nvme failing(R"({"personality": "nvme", "sectors": 4096, "faults": {"failOperations": ["format"]}})");
    ASSERT_EQ(failing.Admin(0x80, 1, 1 << 9).status, 0);
    failing.clock->Advance(100);
    EXPECT_GE(Le(failing.Log(0x01, 64), 0, 8), 1u) << "a failed format is counted";
}

TEST(NvmeDriveTest, SanitizeWithProgressInLog81)
{
    struct Case {
        const char* name;
        uint32_t cdw10;
        uint32_t pattern;
    };
    const Case cases[] = { { "block", 2, 0 }, { "overwrite, 16 passes", 3, 0xA5A5A5A5 }, { "crypto", 4, 0 } };
    for (const Case& c : cases) {
        Nvme d;
        const std::vector<uint8_t> secret(512, 0x11);
        d.WriteBytes(0, secret);
        ASSERT_EQ(d.Admin(0x84, 0, c.cdw10, c.pattern).status, 0) << c.name;
        d.clock->Advance(50);
        auto log = d.Log(0x81, 512);
        EXPECT_NEAR(static_cast<double>(Le(log, 0, 2)), 32768, 700) << c.name;
        EXPECT_EQ(Le(log, 2, 2) & 0x7, 2u);
        EXPECT_EQ(Le(log, 4, 4), c.cdw10);
        EXPECT_EQ(d.Admin(0x14, 0xFFFFFFFF, 1).status, NvmeStatus::SanitizeInProgress);
        std::vector<uint8_t> range(16);
        EXPECT_EQ(d.Io(0x09, 1, 0, 4, 0, range).status, NvmeStatus::SanitizeInProgress);
        d.clock->Advance(51);
        log = d.Log(0x81, 512);
        EXPECT_EQ(Le(log, 0, 2), 0xFFFFu);
        EXPECT_EQ(Le(log, 2, 2) & 0x7, 1u) << c.name;
        const auto back = d.ReadBytes(0, 512);
        EXPECT_NE(back, secret);
        if (c.cdw10 == 2) {
            EXPECT_EQ(back, std::vector<uint8_t>(512, 0));
        }
        if (c.cdw10 == 3) {
            EXPECT_EQ(back, std::vector<uint8_t>(512, 0xA5));
        }
    }
}

TEST(NvmeDriveTest, SanitizeFailureAndExit)
{
    Nvme d(R"({"personality": "nvme", "sectors": 4096, "capabilities": {"sanitize": {"block": true, "seconds": 10}},
               "faults": {"failOperations": ["sanitize"]}})");
    EXPECT_EQ(d.Admin(0x84, 0, 4).status, NvmeStatus::InvalidField) << "crypto not supported";
    ASSERT_EQ(d.Admin(0x84, 0, 2 | 0x08).status, 0);
    d.clock->Advance(11);
    EXPECT_EQ(Le(d.Log(0x81, 512), 2, 2) & 0x7, 3u);
    std::vector<uint8_t> out(512);
    EXPECT_EQ(d->Read(0, out).status, IoStatus::NotReady);
    EXPECT_EQ(d.Admin(0x14, 0xFFFFFFFF, 1).status, NvmeStatus::SanitizeFailed);
    EXPECT_EQ(d.Admin(0x84, 0, 1).status, 0) << "exit failure mode";
    EXPECT_EQ(d->Read(0, out).status, IoStatus::Ok);
}

TEST(NvmeDriveTest, SelfTestLog)
{
    Nvme d;
    ASSERT_EQ(d.Admin(0x14, 0xFFFFFFFF, 2).status, 0);
    EXPECT_EQ(d.Admin(0x14, 0xFFFFFFFF, 1).status, NvmeStatus::SelfTestInProgress);
    d.clock->Advance(300);
    auto log = d.Log(0x06, 564);
    EXPECT_EQ(log[0] & 0x0F, 2);
    EXPECT_EQ(log[1], 50);
    ASSERT_EQ(d.Admin(0x14, 0xFFFFFFFF, 0x0F).status, 0);
    ASSERT_EQ(d.Admin(0x14, 0xFFFFFFFF, 1).status, 0);
    d.clock->Advance(61);
    log = d.Log(0x06, 564);
    EXPECT_EQ(log[0] & 0x0F, 0);
    EXPECT_EQ(log[4], 0x10) << "short, no error";
    EXPECT_EQ(log[4 + 28], 0x21) << "extended, aborted";
    EXPECT_EQ(log[4 + 56], 0x0F) << "unused";
    Nvme failing(R"({"personality": "nvme", "sectors": 4096, "faults": {"readErrors": [100]}})");
    ASSERT_EQ(failing.Admin(0x14, 0xFFFFFFFF, 1).status, 0);
    failing.clock->Advance(1000);
    const auto failed = failing.Log(0x06, 564);
    EXPECT_EQ(failed[4] & 0x0F, 7);
    EXPECT_EQ(Le(failed, 4 + 16, 8), 100u);
}

TEST(NvmeDriveTest, DatasetManagementAndWriteZeroes)
{
    Nvme d;
    d.WriteBytes(512 * 10, std::vector<uint8_t>(512 * 4, 0x99));
    std::vector<uint8_t> ranges(4096, 0);
    PutLe(ranges, 4, 4, 2);
    PutLe(ranges, 8, 8, 10);
    ASSERT_EQ(d.Io(0x09, 1, 0, 0x04, 0, ranges).status, 0);
    EXPECT_EQ(d.ReadBytes(512 * 10, 1024), std::vector<uint8_t>(1024, 0));
    EXPECT_EQ(d.ReadBytes(512 * 12, 512), std::vector<uint8_t>(512, 0x99));
    ASSERT_EQ(d.Io(0x08, 1, 12, 0, 1).status, 0) << "write zeroes of two blocks";
    EXPECT_EQ(d.ReadBytes(512 * 12, 1024), std::vector<uint8_t>(1024, 0));
    PutLe(ranges, 8, 8, 8190);
    PutLe(ranges, 4, 4, 5);
    EXPECT_EQ(d.Io(0x09, 1, 0, 0x04, 0, ranges).status, NvmeStatus::LbaOutOfRange);
    PutLe(ranges, 8, 8, 0);
    EXPECT_EQ(d.Io(0x09, 3, 0, 0x04, 0, ranges).status, NvmeStatus::NamespaceWriteProtected);
    EXPECT_EQ(d.Io(0x09, 2, 0, 0x04, 0, ranges).status, NvmeStatus::InvalidNamespace);
    EXPECT_EQ(d.Io(0x02, 1, 0, 0, 0).status, NvmeStatus::InvalidOpcode) << "reads go through the disk handle";
}

TEST(NvmeDriveTest, FaultsAndRemoval)
{
    Nvme d(R"({"personality": "nvme", "sectors": 4096, "capabilities": {"sanitize": {"block": true, "seconds": 10}},
               "faults": {"failCommands": [{"bus": "nvme", "code": 6, "times": 1}, {"bus": "nvme", "code": 2, "failure": "timeout", "times": 1}],
                          "removeDuring": {"operation": "sanitize", "atProgress": 0.3}}})");
    std::vector<uint8_t> data(4096);
    EXPECT_EQ(d.Admin(0x06, 0, 1, 0, data).status, NvmeStatus::AbortRequested);
    EXPECT_EQ(d.Admin(0x06, 0, 1, 0, data).status, 0);
    EXPECT_EQ(d.Admin(0x02, 0xFFFFFFFF, 0x02 | 127 << 16, 0, std::span(data).first(512)).transport,
              Transport::TimedOut);
    ASSERT_EQ(d.Admin(0x84, 0, 2).status, 0);
    d.clock->Advance(5);
    EXPECT_EQ(d.Admin(0x06, 0, 1, 0, data).transport, Transport::NotPresent);
}

TEST(NvmeDriveTest, ScsiOnTheNvmeHandle)
{
    Nvme d;
    std::vector<uint8_t> cdb(12, 0);
    cdb[0] = 0xA2;
    cdb[9] = 0x08;
    std::vector<uint8_t> data(512);
    const ScsiReply refused = d->ExecuteScsi(cdb, data, DataDirection::In);
    EXPECT_EQ(refused.status, ScsiStatus::CheckCondition) << "no security protocols without TCG";
    EXPECT_EQ(refused.sense[2] & 0x0F, 0x05);
    const std::vector<uint8_t> tur(6, 0);
    EXPECT_EQ(d->ExecuteScsi(tur, {}, DataDirection::None).status, ScsiStatus::Good);
}
