#include "Device/Nvme/NvmeLogs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put(Bytes& b, std::size_t offset, std::uint64_t value, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        b[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::map<std::string, std::string> ById(const std::vector<Common::DataStructs::SmartAttribute>& attributes)
{
    std::map<std::string, std::string> values;
    for (const auto& a : attributes)
        values[a.ID] = a.RawValue;
    return values;
}

TEST(NvmeLogsTest, SmartAttributeTexts)
{
    struct Case {
        const char* name;
        std::size_t offset;
        std::uint64_t value;
        std::size_t length;
        const char* id;
        const char* text;
    };
    const Case cases[] = {
        { "critical warning", 0, 0x04, 1, "7000", "0x04" },
        { "no critical warning", 0, 0x00, 1, "7000", "0x00" },
        { "temperature", 1, 310, 2, "7001", "37 Celsius" },
        { "temperature 0 K", 1, 0, 2, "7001", "-273 Celsius" },
        { "spare", 3, 97, 1, "7002", "97%" },
        { "spare threshold", 4, 10, 1, "7003", "10%" },
        { "percentage used", 5, 3, 1, "7004", "3%" },
        { "data units read", 32, 1000, 8, "7005", "1000" },
        { "data units read, upper half", 40, 1, 8, "7005", "0X10000000000000000" },
        { "power on hours", 128, 4242, 8, "7011", "4242" },
        { "error log entries", 176, 7, 8, "7014", "7" },
        { "warning time", 192, 12, 4, "7015", "12" },
        { "critical time", 196, 3, 4, "7016", "3" },
    };
    for (const Case& c : cases) {
        Bytes log(512, 0);
        Put(log, c.offset, c.value, c.length);
        EXPECT_EQ(ById(Nvme::DecodeSmartAttributes(log))[c.id], c.text) << c.name;
    }
    Bytes log(512, 0);
    Put(log, 32, 5, 8);
    Put(log, 40, 1, 8);
    EXPECT_EQ(ById(Nvme::DecodeSmartAttributes(log))["7005"], "0X10000000000000005");
}

TEST(NvmeLogsTest, SmartAttributeOrderAndOptionalOnes)
{
    Bytes log(512, 0);
    const auto plain = Nvme::DecodeSmartAttributes(log);
    ASSERT_EQ(plain.size(), 17u);
    for (std::size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(plain[i].ID, std::to_string(7000 + i));
    EXPECT_EQ(plain[5].Name, "Data Units Read");
    EXPECT_EQ(plain[16].Name, "Critical Comp. Temperature Time");
    EXPECT_TRUE(plain[0].Flag.empty());
    EXPECT_TRUE(plain[0].Value.empty());

    Put(log, 200, 300, 2); // sensor 1
    Put(log, 204, 305, 2); // sensor 3
    Put(log, 220, 9, 4);   // thermal 2 transitions
    const auto attributes = Nvme::DecodeSmartAttributes(log);
    ASSERT_EQ(attributes.size(), 20u);
    EXPECT_EQ(attributes[17].ID, "7017");
    EXPECT_EQ(attributes[17].Name, "Temperature Sensor 1");
    EXPECT_EQ(attributes[17].RawValue, "300");
    EXPECT_EQ(attributes[18].ID, "7019");
    EXPECT_EQ(attributes[18].Name, "Temperature Sensor 3");
    EXPECT_EQ(attributes[19].ID, "7026");
    EXPECT_EQ(attributes[19].Name, "Thermal Temp. 2 Transition Count");
    EXPECT_EQ(attributes[19].RawValue, "9");

    EXPECT_TRUE(Nvme::DecodeSmartAttributes(Bytes(511, 0)).empty());
}

TEST(NvmeLogsTest, HealthText)
{
    EXPECT_EQ(Nvme::HealthText(0), "PASSED");
    EXPECT_EQ(Nvme::HealthText(0x04), "FAILED!");
}

Bytes SelfTestLog(std::initializer_list<Bytes> entries)
{
    Bytes log(564, 0);
    std::size_t at = 4;
    for (const Bytes& e : entries) {
        std::copy(e.begin(), e.end(), log.begin() + static_cast<std::ptrdiff_t>(at));
        at += 28;
    }
    return log;
}

TEST(NvmeLogsTest, SelfTestLogEntries)
{
    Bytes failed(28, 0);
    failed[0] = 0x27; // extended, failed segment known
    failed[1] = 3;
    failed[2] = 0x0F;
    Put(failed, 4, 1234, 8);
    Put(failed, 12, 1, 4);
    Put(failed, 16, 0x1000, 8);
    failed[24] = 0x02;
    failed[25] = 0x81;
    Bytes unused(28, 0);
    unused[0] = 0x1F;
    Bytes emptySlot(28, 0);
    emptySlot[0] = 0x0F;
    Bytes vendor(28, 0);
    vendor[0] = 0xE0;
    Bytes partial(28, 0);
    partial[0] = 0x10;
    partial[2] = 0x02;
    Put(partial, 12, 5, 4); // NSID not valid: ignored
    Put(partial, 16, 77, 8);

    const auto entries = Nvme::DecodeSelfTestLog(SelfTestLog({ failed, emptySlot, unused, vendor, partial }));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Type, 3);
    EXPECT_EQ(entries[0].Name, "Extended device self-test operation");
    EXPECT_EQ(entries[0].Result,
              "Operation completed with one or more failed segments and the first segment that failed is "
              "indicated in the Segment Number field");
    EXPECT_EQ(entries[0].LifeTimeHours, 1234u);
    EXPECT_EQ(entries[0].NvmeSegmentNumber, 3u);
    EXPECT_EQ(entries[0].NvmeNamespaceId, 1u);
    EXPECT_EQ(entries[0].AddressOfFirstFailure, 0x1000u);
    EXPECT_EQ(entries[0].NvmeStatusCodeType, 2u);
    EXPECT_EQ(entries[0].NvmeStatusCode, 0x81u);
    EXPECT_EQ(entries[0].NvmeValidDiagnosticInfo, "SC Valid, SCT Valid, FLBA Valid, NSID Valid");
    EXPECT_EQ(entries[1].Type, 2);
    EXPECT_EQ(entries[1].Result, "Entry not used (does not contain a test result)");
    EXPECT_EQ(entries[2].Name, "Short device self-test operation");
    EXPECT_EQ(entries[2].Result, "Operation completed without error");
    EXPECT_EQ(entries[2].NvmeValidDiagnosticInfo, "SC Invalid, SCT Invalid, FLBA Valid, NSID Invalid");
    EXPECT_EQ(entries[2].NvmeNamespaceId, 0u);
    EXPECT_EQ(entries[2].AddressOfFirstFailure, 77u);
    EXPECT_EQ(entries[2].RemainingPercent, 0);

    EXPECT_TRUE(Nvme::DecodeSelfTestLog(Bytes(563, 0x11)).empty());
}

TEST(NvmeLogsTest, SelfTestResultTexts)
{
    EXPECT_EQ(Nvme::SelfTestResultText(1), "Operation was aborted by a Device Self-test command");
    EXPECT_EQ(Nvme::SelfTestResultText(9), "Operation was aborted due to a sanitize operation");
    EXPECT_EQ(Nvme::SelfTestResultText(0x0B), "");
    EXPECT_EQ(Nvme::SelfTestResultText(0x2F), "Entry not used (does not contain a test result)");
}

TEST(NvmeLogsTest, SanitizeStatus)
{
    Bytes log(512, 0);
    Put(log, 0, 0x8000, 2);
    Put(log, 2, 0x0102, 2); // upper SSTAT bits are not the status
    Put(log, 8, 100, 4);
    Put(log, 12, 20, 4);
    Put(log, 16, 0xFFFFFFFF, 4);
    const auto status = Nvme::DecodeSanitizeStatus(log);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->Progress, 0x8000);
    EXPECT_EQ(status->Status, Nvme::SanitizeStatus::InProgress);
    EXPECT_EQ(status->OverwriteSeconds, 100u);
    EXPECT_EQ(status->BlockEraseSeconds, 20u);
    EXPECT_EQ(status->CryptoEraseSeconds, 0xFFFFFFFFu);
    EXPECT_FALSE(Nvme::DecodeSanitizeStatus(Bytes(19, 0)));
}

TEST(NvmeLogsTest, ErrorCount)
{
    Bytes log(64, 0);
    Put(log, 0, 0x123456789ull, 8);
    EXPECT_EQ(Nvme::ErrorCount(log), 0x123456789ull);
    EXPECT_FALSE(Nvme::ErrorCount(Bytes(7, 0)));
}

TEST(NvmeLogsTest, CommandEffects)
{
    Bytes log(4096, 0);
    Put(log, 4 * 0x06, 0x01, 4);
    Put(log, 4 * 0x80, 0x00020003, 4);
    Put(log, 4 * 0x81, 0x02, 4); // not supported: not listed
    Put(log, 1024 + 4 * 0x01, 0x03, 4);
    EXPECT_EQ(Nvme::CommandEffectsText(log),
              "Admin Command Set\nOpCode: 6 Value: 1\nOpCode: 80 Value: 131075\nI/O Command Set\nOpCode: 1 Value: 3\n");
    EXPECT_EQ(Nvme::CommandEffectsText(Bytes(4095, 0xFF)), "");
}

} // namespace
