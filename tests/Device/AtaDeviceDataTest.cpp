#include "Device/Ata/EmulatedAtaFixture.h"

#include "Device/Ata/AtaData.h"
#include "Device/Buffers/AlignedBuffer.h"
#include "Device/Buffers/RepeatingByte.h"

#include "support/LogCapture.h"

#include <QStringList>

#include <cstring>
#include <sstream>

using Common::DataStructs::ErrorCode;

namespace {

constexpr std::uint8_t kReadDmaExt = 0x25;
constexpr std::uint8_t kWriteDmaExt = 0x35;
constexpr std::uint8_t kDataSetManagement = 0x06;
constexpr std::uint8_t kWriteLogExt = 0x3F;
constexpr std::uint8_t kReadLogExt = 0x2F;
constexpr std::uint8_t kTrustedReceive = 0x5C;
constexpr std::uint8_t kTrustedSend = 0x5E;
constexpr std::uint8_t kGetPhysicalElementStatus = 0x12;
constexpr std::uint8_t kRemoveElement = 0x7C;
constexpr std::uint8_t kRestoreElements = 0x7D;

class AtaDeviceDataTest : public EmulatedAtaFixture {
protected:
    static bool Fill(AlignedBuffer& buffer, std::uint32_t bytes, std::uint64_t first, std::uint8_t seed)
    {
        if (!buffer.Resize(bytes))
            return false;
        for (std::uint32_t i = 0; i < bytes; ++i)
            buffer.Data()[i] = static_cast<std::uint8_t>(seed + i * 7);
        buffer.SetFirstSector(first);
        return true;
    }
    static std::vector<std::uint8_t> ReadSectors(AtaDevice& device, std::uint64_t first, std::uint32_t count)
    {
        AlignedBuffer buffer;
        EXPECT_TRUE(buffer.Resize(count * device.GetLogicalSectorSize()));
        buffer.SetFirstSector(first);
        EXPECT_EQ(device.Read(buffer), ErrorCode::Success);
        return { buffer.Data(), buffer.Data() + buffer.Size() };
    }
    static QStringList AtaSection(AtaDevice& device)
    {
        const QStringList lines = QString::fromStdString(device.GetInfoText()).split('\n');
        const auto at = lines.indexOf("---------- ATA ----------");
        return at < 0 ? QStringList {} : lines.mid(at + 1);
    }
};

} // namespace

// ---- sector transfer ---------------------------------------------------------------------

TEST_F(AtaDeviceDataTest, FourKnDrivesMoveSectorsWithDmaExt)
{
    auto device = Identified(Entry({}, { { "logicalSectorSize", 4096 }, { "sectors", 2048 } }));
    ASSERT_EQ(device->GetLogicalSectorSize(), 4096u);
    const std::vector<std::uint8_t> before = ReadSectors(*device, 99, 1);
    device->sent.clear();

    AlignedBuffer buffer;
    ASSERT_TRUE(Fill(buffer, 32768, 100, 0x3C));
    ASSERT_EQ(device->Write(buffer), ErrorCode::Success);
    AlignedBuffer back;
    ASSERT_TRUE(back.Resize(32768));
    back.SetFirstSector(100);
    ASSERT_EQ(device->Read(back), ErrorCode::Success);
    EXPECT_EQ(std::memcmp(back.Data(), buffer.Data(), 32768), 0);
    EXPECT_EQ(ReadSectors(*device, 99, 1), before);

    for (std::uint8_t code : { kWriteDmaExt, kReadDmaExt }) {
        const auto sent = device->Sent(code);
        ASSERT_FALSE(sent.empty()) << int(code);
        const Ata::Command& c = sent.front();
        EXPECT_EQ(c.count, 8);
        EXPECT_EQ(c.lba, 100u);
        EXPECT_EQ(c.device, 0x40);
        EXPECT_EQ(c.dataLength, 32768u);
        EXPECT_TRUE(c.flags & Ata::Command::FlagDma);
        EXPECT_TRUE(c.flags & Ata::Command::Flag48Bit);
        EXPECT_TRUE(c.flags & (code == kReadDmaExt ? Ata::Command::FlagDataIn : Ata::Command::FlagDataOut));
    }

    AlignedBuffer odd;
    ASSERT_TRUE(Fill(odd, 5000, 0, 0));
    EXPECT_EQ(device->Read(odd), ErrorCode::InvalidBuffer);
}

TEST_F(AtaDeviceDataTest, WithoutFortyEightBitAddressingTheShortCommandsCarryTheTransfer)
{
    auto device = Identified(Entry({}, { { "logicalSectorSize", 4096 }, { "sectors", 2048 } }));
    // The drive as one without the 48-bit feature set: words 83 and 86 bit 10 clear.
    device->answer = [](Ata::Command& command, ErrorCode&) {
        if (command.command != 0xEC || !command.data)
            return;
        auto* data = static_cast<std::uint8_t*>(command.data);
        data[2 * 83 + 1] &= ~0x04;
        data[2 * 86 + 1] &= ~0x04;
        unsigned sum = 0;
        for (int i = 0; i < 511; ++i)
            sum += data[i];
        data[511] = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
    };
    ASSERT_EQ(device->Identify(), ErrorCode::Success);
    EXPECT_EQ(device->GetMaxTransferSectors(), 254u);
    device->sent.clear();

    AlignedBuffer buffer;
    ASSERT_TRUE(Fill(buffer, 8 * 4096, 100, 0x77));
    ASSERT_EQ(device->Write(buffer), ErrorCode::Success);
    const auto back = ReadSectors(*device, 100, 8);
    EXPECT_EQ(std::memcmp(back.data(), buffer.Data(), buffer.Size()), 0);
    const auto writes = device->Sent(0xCA);
    const auto reads = device->Sent(0xC8);
    ASSERT_EQ(writes.size(), 1u);
    ASSERT_EQ(reads.size(), 1u);
    for (const Ata::Command& c : { writes[0], reads[0] }) {
        EXPECT_EQ(c.count, 8);
        EXPECT_EQ(c.lba, 100u);
        EXPECT_EQ(c.device, 0x40);
        EXPECT_TRUE(c.flags & Ata::Command::FlagDma);
        EXPECT_FALSE(c.flags & Ata::Command::Flag48Bit);
    }

    // More sectors than a 28-bit COUNT carries.
    AlignedBuffer large;
    ASSERT_TRUE(Fill(large, 257 * 4096, 0, 0));
    device->sent.clear();
    EXPECT_EQ(device->Read(large), ErrorCode::InvalidParameter);
    EXPECT_TRUE(device->sent.empty());
}

TEST_F(AtaDeviceDataTest, FiveTwelveByteDrivesUseTheFileInterface)
{
    auto device = Identified(Entry());
    AlignedBuffer buffer;
    ASSERT_TRUE(Fill(buffer, 8192, 40, 0x11));
    ASSERT_EQ(device->Write(buffer), ErrorCode::Success);
    const auto back = ReadSectors(*device, 40, 16);
    EXPECT_EQ(std::memcmp(back.data(), buffer.Data(), 8192), 0);
    EXPECT_TRUE(device->sent.empty());
}

// ---- trim --------------------------------------------------------------------------------

TEST_F(AtaDeviceDataTest, TrimTypes)
{
    const struct {
        QJsonValue trim;
        bool supported;
        int type;
    } cases[] = {
        { true, true, 0 },
        { QJsonObject { { "deterministicZeroes", false } }, true, 1 },
        { false, false, 2 },
    };
    for (const auto& c : cases) {
        auto device = Identified(Entry({ { "trim", c.trim } }));
        EXPECT_EQ(device->SupportsTrim(), c.supported);
        EXPECT_EQ(Common::DataStructs::ToInt(device->GetTrimType()), c.type);
        EXPECT_EQ(device->GetStorageDevice().TrimType, c.type);
    }
}

TEST_F(AtaDeviceDataTest, TrimSendsTheRangeBlocksAndZeroesTheDrive)
{
    auto device = Identified(Entry({ { "trim", true } }, { { "sectors", 200000 } }));
    AlignedBuffer buffer;
    ASSERT_TRUE(Fill(buffer, 4096, 199990, 0x5A));
    ASSERT_EQ(device->Write(buffer), ErrorCode::Success);

    std::vector<Ata::Block> blocks;
    device->answer = [&](Ata::Command& command, ErrorCode&) {
        if (command.command == kDataSetManagement && command.data) {
            Ata::Block block {};
            std::memcpy(block.data(), command.data, block.size());
            blocks.push_back(block);
        }
    };
    ASSERT_EQ(device->Trim(), ErrorCode::Success);
    const auto sent = device->Sent(kDataSetManagement);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].feature, 0x0001);
    EXPECT_EQ(sent[0].count, 1);
    EXPECT_EQ(sent[0].device, 0x00);
    EXPECT_EQ(sent[0].dataLength, 512u);
    EXPECT_EQ(sent[0].flags & (Ata::Command::FlagDma | Ata::Command::Flag48Bit | Ata::Command::FlagDataOut),
              Ata::Command::FlagDma | Ata::Command::Flag48Bit | Ata::Command::FlagDataOut);
    ASSERT_EQ(blocks.size(), 1u);
    const auto ranges = Ata::Data::ReadRanges(blocks[0]);
    ASSERT_EQ(ranges.size(), 4u);
    const std::pair<std::uint64_t, std::uint16_t> expected[]
        = { { 0, 65535 }, { 65535, 65535 }, { 131070, 65535 }, { 196605, 3395 } };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ranges[i].lba, expected[i].first);
        EXPECT_EQ(ranges[i].sectors, expected[i].second);
    }
    const auto back = ReadSectors(*device, 199990, 8);
    EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](std::uint8_t b) {
        return b == 0;
    }));
}

TEST_F(AtaDeviceDataTest, TrimGoesOnAfterAFailedBlockAndReturnsTheFirstFailure)
{
    auto device = Identified(Entry({ { "trim", true } }, { { "sectors", 4194241 } }));
    int blocks = 0;
    device->answer = [&](Ata::Command& command, ErrorCode& result) {
        if (command.command == kDataSetManagement && blocks++ == 0)
            result = ErrorCode::DeviceError;
    };
    EXPECT_EQ(device->Trim(), ErrorCode::DeviceError);
    EXPECT_EQ(device->Sent(kDataSetManagement).size(), 2u);

    blocks = 0;
    device->answer = [&](Ata::Command& command, ErrorCode& result) {
        if (command.command == kDataSetManagement && blocks++ == 1)
            result = ErrorCode::CommandAborted;
    };
    EXPECT_EQ(device->Trim(), ErrorCode::CommandAborted);

    auto plain = Identified(Entry({ { "trim", false } }));
    EXPECT_EQ(plain->Trim(), ErrorCode::NotSupported);
    EXPECT_TRUE(plain->sent.empty());

    Common::DataStructs::StorageDeviceQuirk quirk;
    quirk.OverrideTrim = true;
    device->SetQuirk(quirk);
    device->sent.clear();
    LogCapture log;
    EXPECT_EQ(device->Trim(), ErrorCode::NotSupported);
    EXPECT_TRUE(log.Contains("[PhysicalDrive0] Quirk mode! Preventing Trim"));
    EXPECT_TRUE(device->sent.empty());
}

// ---- SCT write same ------------------------------------------------------------------------

TEST_F(AtaDeviceDataTest, SctWriteSameFillsTheRangeAndReadsItsStatus)
{
    auto device = Identified(Entry({ { "sctWriteSame", true } }));
    ASSERT_TRUE(device->SupportsWriteSame());
    EXPECT_TRUE(device->GetStorageDevice().SupportsWriteSame);
    AlignedBuffer buffer;
    ASSERT_TRUE(Fill(buffer, 512 * 60, 95, 0x21));
    ASSERT_EQ(device->Write(buffer), ErrorCode::Success);

    std::vector<Ata::Block> commandBlocks;
    device->answer = [&](Ata::Command& command, ErrorCode&) {
        if (command.command == kWriteLogExt && (command.lba & 0xFF) == 0xE0 && command.data) {
            Ata::Block block {};
            std::memcpy(block.data(), command.data, block.size());
            commandBlocks.push_back(block);
        }
    };
    const WriteSameRequest request { std::make_shared<Buffers::RepeatingByte>(0xC3), 100, 50 };
    ASSERT_EQ(device->WriteSame(request), ErrorCode::Success);

    std::vector<std::pair<std::uint8_t, std::uint8_t>> road;
    for (const auto& c : device->sent)
        road.emplace_back(c.command, static_cast<std::uint8_t>(c.lba));
    const std::vector<std::pair<std::uint8_t, std::uint8_t>> expected
        = { { kWriteLogExt, 0xE0 }, { kReadLogExt, 0xE0 }, { kWriteLogExt, 0xE1 }, { kReadLogExt, 0xE0 } };
    EXPECT_EQ(road, expected);
    for (const auto& c : device->Sent(kWriteLogExt)) {
        EXPECT_EQ(c.count, 1);
        EXPECT_EQ(c.device, 0x40);
        EXPECT_TRUE(c.flags & Ata::Command::Flag48Bit);
    }
    ASSERT_EQ(commandBlocks.size(), 1u);
    EXPECT_EQ(commandBlocks[0], Ata::Data::SctWriteSameBlock(100, 50));

    const auto back = ReadSectors(*device, 95, 60);
    for (std::size_t sector = 0; sector < 60; ++sector) {
        const bool inside = sector >= 5 && sector < 55;
        const std::uint8_t* at = back.data() + sector * 512;
        if (inside)
            EXPECT_TRUE(std::all_of(at, at + 512, [](std::uint8_t b) {
                return b == 0xC3;
            })) << sector;
        else
            EXPECT_EQ(std::memcmp(at, buffer.Data() + sector * 512, 512), 0) << sector;
    }
}

TEST_F(AtaDeviceDataTest, SctWriteSameFailures)
{
    auto device = Identified(Entry({ { "sctWriteSame", true } }));
    const auto pattern = std::make_shared<Buffers::RepeatingByte>(0x00);
    EXPECT_EQ(device->WriteSame({ pattern, 0, 0 }), ErrorCode::InvalidParameter);
    EXPECT_EQ(device->WriteSame({ nullptr, 0, 8 }), ErrorCode::InvalidParameter);
    EXPECT_TRUE(device->sent.empty());

    // The drive refuses a range past its end in the command itself.
    EXPECT_NE(device->WriteSame({ pattern, 16380, 100 }), ErrorCode::Success);
    EXPECT_TRUE(device->Sent(kWriteLogExt).size() == 1);

    // A status page that reports the command rejected, after either step.
    for (int rejectAt : { 1, 2 }) {
        int statusReads = 0;
        device->answer = [&](Ata::Command& command, ErrorCode&) {
            if (command.command == kReadLogExt && (command.lba & 0xFF) == 0xE0 && ++statusReads == rejectAt) {
                auto* status = static_cast<std::uint8_t*>(command.data);
                status[14] = status[15] = 0xFF;
                std::memset(status + 40, 0xFF, 4);
            }
        };
        device->sent.clear();
        EXPECT_EQ(device->WriteSame({ pattern, 0, 8 }), ErrorCode::DeviceError) << rejectAt;
        EXPECT_EQ(device->Sent(kWriteLogExt).size(), std::size_t(rejectAt)) << rejectAt;
    }

    auto plain = Identified(Entry());
    EXPECT_FALSE(plain->SupportsWriteSame());
    EXPECT_EQ(plain->WriteSame({ pattern, 0, 8 }), ErrorCode::NotSupported);
    EXPECT_TRUE(plain->sent.empty());
}

// ---- trusted commands ------------------------------------------------------------------------

TEST_F(AtaDeviceDataTest, TrustedCommandFields)
{
    auto device = Identified(Entry({ { "tcg", true } }));
    std::vector<std::uint8_t> buffer(512, 0xEE);
    ASSERT_EQ(device->SecurityReceive(0x00, 0x0000, buffer.data(), 512), ErrorCode::Success);
    EXPECT_GE(buffer[7], 1); // at least protocol 0 is listed
    EXPECT_EQ(buffer[8], 0x00);

    device->sent.clear();
    device->SecurityReceive(0x01, 0x0001, buffer.data(), 512);
    device->SecuritySend(0x02, 0x1234, buffer.data(), 1024);
    std::vector<std::uint8_t> large(256 * 512, 0);
    device->SecurityReceive(0x01, 0x0001, large.data(), static_cast<std::uint32_t>(large.size()));
    const struct {
        std::uint8_t command;
        std::uint16_t feature, count;
        std::uint64_t lba;
        std::uint16_t direction;
    } expected[] = {
        { kTrustedReceive, 0x01, 1, 0x000100, Ata::Command::FlagDataIn },
        { kTrustedSend, 0x02, 2, 0x123400, Ata::Command::FlagDataOut },
        // 256 units: COUNT 7:0 = 0 and the high byte of the length in LBA 7:0.
        { kTrustedReceive, 0x01, 0, 0x000101, Ata::Command::FlagDataIn },
    };
    // Failures may add REQUEST SENSE DATA EXT; only the trusted commands are looked at.
    std::vector<Ata::Command> trusted;
    std::copy_if(device->sent.begin(), device->sent.end(), std::back_inserter(trusted), [](const Ata::Command& c) {
        return c.command == kTrustedReceive || c.command == kTrustedSend;
    });
    ASSERT_EQ(trusted.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Ata::Command& c = trusted[i];
        EXPECT_EQ(c.command, expected[i].command) << i;
        EXPECT_EQ(c.feature, expected[i].feature) << i;
        EXPECT_EQ(c.count, expected[i].count) << i;
        EXPECT_EQ(c.lba, expected[i].lba) << i;
        EXPECT_TRUE(c.flags & expected[i].direction) << i;
        EXPECT_TRUE(c.flags & Ata::Command::FlagDeviceReady) << i;
        EXPECT_FALSE(c.flags & (Ata::Command::Flag48Bit | Ata::Command::FlagDma)) << i;
    }

    auto plain = Identified(Entry());
    EXPECT_EQ(plain->SecurityReceive(0x00, 0, buffer.data(), 512), ErrorCode::NotSupported);
    EXPECT_EQ(plain->SecuritySend(0x01, 0, buffer.data(), 512), ErrorCode::NotSupported);
    EXPECT_TRUE(plain->sent.empty());
}

// ---- storage element depopulation ------------------------------------------------------------

TEST_F(AtaDeviceDataTest, DepopulationCountsRemovesAndRestores)
{
    auto device = Identified(Entry({ { "depopulation", QJsonObject { { "elements", 4 }, { "seconds", 600 } } } }));
    ASSERT_TRUE(device->SupportsDepopulation());
    EXPECT_EQ(device->GetDepopulationTimeout(), 600u);
    EXPECT_EQ(device->GetStorageDevice().DepopulatedElementCount, 0u);
    EXPECT_EQ(device->CountDepopulatedElements(), 0u);
    const auto status = device->Sent(kGetPhysicalElementStatus);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].count, 4);
    EXPECT_EQ(status[0].lba, 0u);
    EXPECT_EQ(status[0].feature, 0);
    EXPECT_TRUE(status[0].flags & Ata::Command::FlagDma);
    EXPECT_TRUE(status[0].flags & Ata::Command::Flag48Bit);

    // Element 0 is the default one: the last storage element in service.
    ASSERT_EQ(device->RemoveElementAndTruncate(0), ErrorCode::Success);
    const auto removed = device->Sent(kRemoveElement);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].feature, 0);
    EXPECT_EQ(removed[0].count, 4);
    EXPECT_EQ(removed[0].lba, 0u);
    EXPECT_TRUE(removed[0].flags & Ata::Command::Flag48Bit);

    EXPECT_EQ(device->GetElementDepopulationState(0), ErrorCode::Pending);
    EXPECT_EQ(device->GetElementDepopulationState(99), ErrorCode::InvalidParameter);
    EXPECT_EQ(PollWhilePending([&] {
                  return device->GetElementDepopulationState(4);
              }),
              ErrorCode::Success);
    EXPECT_EQ(device->GetStorageDevice().DepopulatedElementCount, 1u);
    // The count moved the default to the last element still in service.
    device->sent.clear();
    device->RemoveElementAndTruncate(0);
    ASSERT_EQ(device->Sent(kRemoveElement).size(), 1u);
    EXPECT_EQ(device->Sent(kRemoveElement)[0].count, 3);
    EXPECT_EQ(PollWhilePending([&] {
                  return device->GetElementDepopulationState(3);
              }),
              ErrorCode::Success);
    EXPECT_EQ(device->GetStorageDevice().DepopulatedElementCount, 2u);

    device->sent.clear();
    ASSERT_EQ(device->RestoreElementsAndRebuild(), ErrorCode::Success);
    ASSERT_EQ(device->Sent(kRestoreElements).size(), 1u);
    EXPECT_TRUE(device->Sent(kRestoreElements)[0].flags & Ata::Command::Flag48Bit);
    EXPECT_EQ(device->CheckDepopulationComplete(), ErrorCode::Pending);
    EXPECT_EQ(device->GetStorageDevice().DepopulatedElementCount, 2u);
    EXPECT_EQ(PollWhilePending([&] {
                  return device->CheckDepopulationComplete();
              }),
              ErrorCode::Success);
    EXPECT_EQ(device->GetStorageDevice().DepopulatedElementCount, 0u);
}

TEST_F(AtaDeviceDataTest, DepopulationElementFields)
{
    auto device = Identified(Entry({ { "depopulation", QJsonObject { { "elements", 4 } } } }));
    device->RemoveElementAndTruncate(0x00020003);
    ASSERT_EQ(device->Sent(kRemoveElement).size(), 1u);
    EXPECT_EQ(device->Sent(kRemoveElement)[0].feature, 0x0002);
    EXPECT_EQ(device->Sent(kRemoveElement)[0].count, 0x0003);

    // A removal that the drive reports as failed (health FDh) on element 2.
    device->answer = [](Ata::Command& command, ErrorCode&) {
        if (command.command == kGetPhysicalElementStatus && command.data)
            static_cast<std::uint8_t*>(command.data)[64 + 15] = 0xFD;
    };
    EXPECT_EQ(device->GetElementDepopulationState(2), ErrorCode::DeviceError);
    EXPECT_EQ(device->GetStorageDevice().DepopulatedElementCount, 1u);
    EXPECT_EQ(device->GetElementDepopulationState(1), ErrorCode::Success);
    // A failed command's own result comes back.
    device->answer = [](Ata::Command& command, ErrorCode& result) {
        if (command.command == kGetPhysicalElementStatus)
            result = ErrorCode::CommandAborted;
    };
    EXPECT_EQ(device->GetElementDepopulationState(1), ErrorCode::CommandAborted);
    EXPECT_EQ(device->CheckDepopulationComplete(), ErrorCode::CommandAborted);
    EXPECT_EQ(device->CountDepopulatedElements(), 0u);
}

TEST_F(AtaDeviceDataTest, LongElementListsAreSizedByTheIdentification)
{
    auto device = Identified(Entry({ { "depopulation", QJsonObject { { "elements", 100 }, { "seconds", 600 } } } }));
    device->answer = [](Ata::Command& command, ErrorCode&) {
        // Element 100, the last descriptor, lies beyond the first four pages.
        if (command.command == kGetPhysicalElementStatus && command.data && command.count >= 8)
            static_cast<std::uint8_t*>(command.data)[32 * 100 + 15] = 0xFF;
    };
    EXPECT_EQ(device->CountDepopulatedElements(), 1u);
    const auto status = device->Sent(kGetPhysicalElementStatus);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].count, 100 / 16 + 2);
    EXPECT_EQ(status[0].dataLength, (100u / 16 + 2) * 512);
    EXPECT_EQ(device->GetElementDepopulationState(100), ErrorCode::Success);
}

TEST_F(AtaDeviceDataTest, DrivesWithoutDepopulation)
{
    auto device = Identified(Entry());
    EXPECT_FALSE(device->SupportsDepopulation());
    EXPECT_EQ(device->GetDepopulationTimeout(), 86400u);
    EXPECT_EQ(device->GetElementDepopulationState(0), ErrorCode::NotSupported);
    EXPECT_EQ(device->CheckDepopulationComplete(), ErrorCode::NotSupported);
    EXPECT_EQ(device->CountDepopulatedElements(), 0u);
    EXPECT_TRUE(device->sent.empty());
    std::vector<std::uint8_t> buffer(512);
    EXPECT_EQ(device->GetPhysicalElementStatus(0, 2, buffer.data(), 512), ErrorCode::InvalidBuffer);
}

// ---- information text ----------------------------------------------------------------------

TEST_F(AtaDeviceDataTest, InformationTextLines)
{
    auto device
        = Identified(Entry({ { "security", QJsonObject { { "supported", true }, { "userPassword", "secret" } } },
                             { "sctWriteSame", true },
                             { "tcg", true } },
                           { { "sectors", 1000 } }));
    const std::string text = device->GetInfoText();
    EXPECT_EQ(text.rfind("Device Name: PhysicalDrive0\n", 0), 0u);
    const QStringList lines = AtaSection(*device);
    ASSERT_GE(lines.size(), 34);
    const char* labels[] = { "Command Set Version: ",
                             "Supports SSP: ",
                             "  Enabled: ",
                             "Supports LBA48: ",
                             "  Enabled: ",
                             "Supports DCO: ",
                             "  Enabled: ",
                             "Supports HPA: ",
                             "  Enabled: ",
                             "Supports AMAX: ",
                             "Supports Security: ",
                             "  Enabled: ",
                             "Security Locked: ",
                             "  Frozen: ",
                             "Security Count Expired: ",
                             "Security Level: ",
                             "Supports Enhanced SecureErase: ",
                             "SanitizeDevice Supported: ",
                             "\tCryptoScramble: ",
                             "\tOverwrite: ",
                             "\tBlockErase: ",
                             "Supports WriteSame: ",
                             "DCO Max Sectors: ",
                             "HPA Max Sectors: ",
                             "AMAX Max Sectors: ",
                             "Max Sectors: ",
                             "Offset: ",
                             "Supports TCG Commands: ",
                             "Supports Smart Commands: ",
                             "Supports Read/Write Log DMA: ",
                             "  Enabled: ",
                             "Transport (Major): 0x",
                             "Transport (Minor): 0x",
                             "Transport (Type): 0x" };
    for (int i = 0; i < int(std::size(labels)); ++i)
        EXPECT_TRUE(lines[i].startsWith(labels[i])) << i << " " << lines[i].toStdString();
    const struct {
        int line;
        const char* text;
    } values[] = {
        { 10, "Supports Security: 1" },     { 11, "  Enabled: 1" },
        { 12, "Security Locked: 1" },       { 13, "  Frozen: 0" },
        { 21, "Supports WriteSame: 1" },    { 25, "Max Sectors: 1000 0x3e8" },
        { 27, "Supports TCG Commands: 1" }, { 28, "Supports Smart Commands: 1" },
        { 3, "Supports LBA48: 1" },
    };
    for (const auto& v : values)
        EXPECT_EQ(lines[v.line].toStdString(), v.text);
}
