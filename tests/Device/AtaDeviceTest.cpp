#include "Device/AtaDevice.h"

#include "DeviceTestSupport.h"

#include "Device/Ata/AtaDco.h"
#include "Device/Ata/AtaIdentify.h"
#include "Device/Ata/RecordedAtaDevice.h"
#include "Device/Platform/Windows.h"

#include "support/FakeActionClock.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include "winapi/base/HandleApi.h"
#include "winapi/storage/FileApi.h"

#include <BuildSecrets.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using Common::DataStructs::ErrorCode;
using Common::DataStructs::StorageDevice;

namespace {

constexpr std::uint64_t kSectors = 16384;
using DeviceTestSupport::kChunk;
constexpr const char* kPath = "\\\\.\\PhysicalDrive0";

void SetWord(std::uint8_t* data, int word, std::uint16_t value)
{
    data[2 * word] = static_cast<std::uint8_t>(value);
    data[2 * word + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Reseal(std::uint8_t* data)
{
    unsigned sum = 0;
    for (int i = 0; i < 511; ++i)
        sum += data[i];
    data[510] = 0xA5;
    data[511] = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
}

QJsonObject Entry(const QJsonObject& capabilities = {}, const QJsonObject& extra = {})
{
    QJsonObject entry {
        { "number", 0 },
        { "personality", "ata" },
        { "bus", "sata" },
        { "model", "Quill Test SSD" },
        { "serial", "QT0001" },
        { "firmware", "2.10" },
        { "sectors", static_cast<qint64>(kSectors) },
        { "wwn", "5000C500A1B2C3D4" },
        { "capabilities", capabilities },
        { "smart", QJsonObject { { "percentUsed", 7 } } },
    };
    for (auto it = extra.begin(); it != extra.end(); ++it)
        entry.insert(it.key(), it.value());
    return entry;
}

QJsonObject Security(const QJsonObject& extra = {})
{
    QJsonObject security {
        { "supported", true }, { "eraseMinutes", 2 }, { "enhancedErase", true }, { "enhancedEraseMinutes", 4 }
    };
    for (auto it = extra.begin(); it != extra.end(); ++it)
        security.insert(it.key(), it.value());
    return security;
}

class AtaDeviceTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordedAtaDevice> Make(const QJsonObject& entry, bool ignoreDco = false, bool ignoreAmax = false)
    {
        StorageDrives::Set(machine, QJsonArray { entry }, 1000.0);
        StorageDevice record;
        record.DevicePath = kPath;
        record.DeviceName = "PhysicalDrive0";
        auto device = std::make_shared<RecordedAtaDevice>(record, ignoreDco, ignoreAmax);
        device->SetClock(clock);
        EXPECT_EQ(device->Open(), ErrorCode::Success);
        return device;
    }

    std::shared_ptr<RecordedAtaDevice> Identified(const QJsonObject& entry)
    {
        auto device = Make(entry);
        EXPECT_EQ(device->Identify(), ErrorCode::Success);
        return device;
    }

    // The medium through the Windows calls, past the device class.
    static HANDLE OpenRaw()
    {
        return CreateFileA(kPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH, nullptr);
    }
    static std::vector<std::uint8_t> Pattern()
    {
        std::vector<std::uint8_t> pattern(kChunk);
        for (std::size_t i = 0; i < pattern.size(); ++i)
            pattern[i] = static_cast<std::uint8_t>(0xA7 ^ (i * 13));
        return pattern;
    }
    static std::vector<std::uint64_t> Offsets(std::uint32_t sectorSize = 512)
    {
        return { 0, kSectors * sectorSize / 2, kSectors * sectorSize - kChunk };
    }
    static void FillMedium()
    {
        HANDLE h = OpenRaw();
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        const auto pattern = Pattern();
        for (std::uint64_t offset : Offsets()) {
            OVERLAPPED at {};
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            DWORD done = 0;
            ASSERT_TRUE(WriteFile(h, pattern.data(), kChunk, &done, &at));
        }
        CloseHandle(h);
    }
    static std::vector<std::vector<std::uint8_t>> ReadMedium()
    {
        std::vector<std::vector<std::uint8_t>> chunks;
        HANDLE h = OpenRaw();
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        for (std::uint64_t offset : Offsets()) {
            std::vector<std::uint8_t> chunk(kChunk, 0x11);
            OVERLAPPED at {};
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            DWORD done = 0;
            EXPECT_TRUE(ReadFile(h, chunk.data(), kChunk, &done, &at));
            chunks.push_back(std::move(chunk));
        }
        CloseHandle(h);
        return chunks;
    }
    static void ExpectZeroes()
    {
        for (const auto& chunk : ReadMedium())
            EXPECT_TRUE(std::all_of(chunk.begin(), chunk.end(), [](std::uint8_t b) {
                return b == 0;
            }));
    }
    // Nothing of what was written is left, whatever the drive put in its place.
    static void ExpectPatternGone()
    {
        const auto pattern = Pattern();
        for (const auto& chunk : ReadMedium())
            for (std::uint32_t sector = 0; sector < kChunk / 512; ++sector)
                ASSERT_NE(std::memcmp(chunk.data() + sector * 512, pattern.data() + sector * 512, 512), 0) << sector;
    }
    static void ExpectPatternKept()
    {
        const auto pattern = Pattern();
        for (const auto& chunk : ReadMedium())
            EXPECT_EQ(chunk, pattern);
    }

    TestMachine machine;
    std::shared_ptr<FakeActionClock> clock = std::make_shared<FakeActionClock>();
};

} // namespace

// ---- command road ----------------------------------------------------------------------

TEST_F(AtaDeviceTest, CompletionRegisters)
{
    auto device = Identified(Entry());
    const struct {
        std::uint8_t status, error;
        ErrorCode expected;
    } cases[] = {
        { 0x50, 0x00, ErrorCode::Success },       { 0x51, 0x04, ErrorCode::CommandAborted },
        { 0x51, 0x40, ErrorCode::DeviceError },   { 0x51, 0x01, ErrorCode::Timeout },
        { 0x54, 0x00, ErrorCode::InvalidBuffer }, { 0xD0, 0x00, ErrorCode::DeviceNotReady },
        { 0x50, 0x01, ErrorCode::Success },
    };
    for (const auto& c : cases) {
        Ata::Command command;
        command.resultStatus = c.status;
        command.resultError = c.error;
        EXPECT_EQ(device->CheckCompletion(command), c.expected) << std::hex << int(c.status) << " " << int(c.error);
    }
}

TEST_F(AtaDeviceTest, SenseDataDecidesWhenTheDriveReportsIt)
{
    const struct {
        std::uint64_t senseLba;
        ErrorCode expected;
    } cases[] = {
        { 0x052000, ErrorCode::NotSupported },   { 0x052400, ErrorCode::InvalidParameter },
        { 0x000000, ErrorCode::Success },        { 0x072000, ErrorCode::AccessDenied },
        { 0x020400, ErrorCode::DeviceNotReady },
    };
    auto device = Identified(Entry());
    for (const auto& c : cases) {
        device->answer = [&](Ata::Command& command, ErrorCode&) {
            if (command.command == 0x0B)
                command.resultLba = c.senseLba;
        };
        Ata::Command failed;
        failed.resultStatus = 0x53; // DRDY, SENSE DATA AVAILABLE, ERR
        failed.resultError = 0x04;
        const std::size_t before = device->Count(0x0B);
        EXPECT_EQ(device->CheckCompletion(failed), c.expected) << std::hex << c.senseLba;
        EXPECT_EQ(device->Count(0x0B), before + 1);
    }
}

TEST_F(AtaDeviceTest, NoSenseRequestWithoutTheDataLogPages)
{
    QJsonObject entry = Entry({ { "senseData", false } });
    auto device = Identified(entry);
    Ata::Command failed;
    failed.resultStatus = 0x53;
    failed.resultError = 0x04;
    EXPECT_EQ(device->CheckCompletion(failed), ErrorCode::CommandAborted);
    EXPECT_EQ(device->Count(0x0B), 0u);
}

TEST_F(AtaDeviceTest, UnsupportedCommandAnswersNotSupportedThroughSense)
{
    auto device = Identified(Entry({ { "amax", false } }));
    Ata::Command command;
    command.handle = device->GetHandle();
    command.timeout = 5000;
    command.command = 0x78; // the drive does not know AMAX
    command.flags = Ata::Command::Flag48Bit;
    EXPECT_EQ(device->Passthrough(command), ErrorCode::NotSupported);
}

TEST_F(AtaDeviceTest, ReadLogPageChecksTheBufferBeforeSending)
{
    auto device = Identified(Entry());
    std::vector<std::uint8_t> buffer(1024, 0);
    const std::size_t before = device->sent.size();
    EXPECT_EQ(device->ReadLogPage(0x30, 0, 2, buffer.data(), 512), ErrorCode::InvalidBuffer);
    EXPECT_EQ(device->sent.size(), before);
    EXPECT_EQ(device->ReadLogPage(0x30, 3, 2, buffer.data(), 1024), ErrorCode::Success) << "pages 03h and 04h";
    EXPECT_EQ(device->ReadLogPage(0x30, 3, 1, buffer.data(), 512), ErrorCode::Success);
    const Ata::Command* read = device->Last(0x2F);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->lba, 0x0330u);
    EXPECT_EQ(read->count, 1);
    EXPECT_EQ(read->device, 0x40);
    EXPECT_TRUE(read->flags & Ata::Command::Flag48Bit);
}

// ---- identification --------------------------------------------------------------------

TEST_F(AtaDeviceTest, IdentifiesTheDrive)
{
    auto device = Identified(
        Entry({ { "security", Security() }, { "sanitize", QJsonObject { { "block", true }, { "crypto", true } } } }));
    const StorageDevice& d = device->GetStorageDevice();
    EXPECT_EQ(d.Model, "Quill Test SSD");
    EXPECT_EQ(d.Serial, "QT0001");
    EXPECT_EQ(d.Firmware, "2.10");
    EXPECT_EQ(d.WWID, "0x5000C500A1B2C3D4");
    EXPECT_EQ(d.CommandSet, 1);
    EXPECT_EQ(d.Sectors, kSectors);
    EXPECT_EQ(d.Size, kSectors * 512);
    EXPECT_EQ(d.LogicalSectorSize, 512u);
    EXPECT_EQ(d.PhysicalSectorSize, 512u);
    EXPECT_EQ(d.MediaType, 1);
    EXPECT_EQ(d.SSDPercentageLifeUsed, 7);
    EXPECT_EQ(device->GetMajorVersion(), 8);
    EXPECT_TRUE(d.SecurityCapable);
    EXPECT_FALSE(d.SecurityLocked);
    EXPECT_TRUE(d.SupportsSecureErase);
    EXPECT_TRUE(d.SupportsEnhancedSecureErase);
    EXPECT_TRUE(d.SupportsSanitizeDeviceBlockErase);
    EXPECT_TRUE(d.SupportsSanitizeDeviceCryptoScramble);
    EXPECT_FALSE(d.SupportsSanitizeDeviceOverwrite);
    EXPECT_TRUE(d.SelfEncryptingDrive);
    EXPECT_EQ(d.ZoneType, 0) << "a passing diagnostic is no error and no zoned signature";
    EXPECT_EQ(device->DetectZoneType(), ErrorCode::Success) << "ERROR 01h after EXECUTE DEVICE DIAGNOSTIC means passed";
    EXPECT_EQ(device->GetMaxTransferSectors(), 4096u);
    EXPECT_EQ(device->GetMaxWriteSameSectors(), 262144u);
}

TEST_F(AtaDeviceTest, SectorSizesAndLogReadsOnLargeSectors)
{
    const struct {
        int logical, physical;
        std::uint32_t maxTransfer;
    } cases[] = { { 512, 4096, 4096 }, { 4096, 4096, 256 } };
    for (const auto& c : cases) {
        auto device
            = Identified(Entry({}, { { "logicalSectorSize", c.logical }, { "physicalSectorSize", c.physical } }));
        const StorageDevice& d = device->GetStorageDevice();
        EXPECT_EQ(d.LogicalSectorSize, std::uint32_t(c.logical));
        EXPECT_EQ(d.PhysicalSectorSize, std::uint32_t(c.physical));
        EXPECT_EQ(d.Size, kSectors * c.logical);
        EXPECT_EQ(device->GetMaxTransferSectors(), c.maxTransfer);
        EXPECT_EQ(d.SSDPercentageLifeUsed, 7) << "log pages stay 512 bytes on " << c.logical << "-byte sectors";
    }
}

TEST_F(AtaDeviceTest, CapacityBeyondTwentyEightBits)
{
    const std::uint64_t sectors = 0x10000010;
    auto device = Identified(Entry({}, { { "sectors", static_cast<qint64>(sectors) } }));
    EXPECT_EQ(device->GetStorageDevice().Sectors, sectors);
    EXPECT_EQ(Ata::Identify::Word(device->GetIdentifyData(), 61), 0x0FFF) << "words 60-61 are capped";
}

TEST_F(AtaDeviceTest, MediaTypes)
{
    const struct {
        QJsonObject extra;
        QJsonObject caps;
        int media;
    } cases[] = {
        { { { "rotationRate", 7200 } }, {}, 0 },
        { { { "rotationRate", 7200 } }, { { "hybrid", true } }, 2 },
        { { { "acsMajor", 7 } }, {}, -1 }, // major version 4: word 217 is not read
    };
    for (const auto& c : cases)
        EXPECT_EQ(Identified(Entry(c.caps, c.extra))->GetStorageDevice().MediaType, c.media);
}

TEST_F(AtaDeviceTest, HostManagedSignature)
{
    auto device = Identified(Entry({ { "hostManagedZoned", true } }));
    EXPECT_EQ(device->GetStorageDevice().ZoneType, 2);
}

TEST_F(AtaDeviceTest, ZoneTypeFromTheZonedDeviceInformationPage)
{
    const struct {
        std::uint8_t byte56;
        int zoneType;
    } cases[] = { { 0x02, 4 }, { 0x01, 3 }, { 0x00, 1 } };
    for (const auto& c : cases) {
        auto device = Make(Entry());
        device->answer = [&](Ata::Command& command, ErrorCode& result) {
            if (command.command != 0x2F || (command.lba & 0xFF) != 0x30)
                return;
            auto* page = static_cast<std::uint8_t*>(command.data);
            const int number = static_cast<int>(command.lba >> 8 & 0xFF);
            if (number == 0)
                page[9 + page[8]++] = 0x09;
            if (number == 9) {
                std::fill(page, page + 512, 0);
                page[0] = 1;
                page[2] = 9;
                page[56] = c.byte56;
                result = ErrorCode::Success;
            }
        };
        ASSERT_EQ(device->Identify(), ErrorCode::Success);
        EXPECT_EQ(device->GetStorageDevice().ZoneType, c.zoneType);
    }
}

TEST_F(AtaDeviceTest, LockedAndFrozenSecurity)
{
    auto locked = Identified(Entry({ { "security", Security({ { "userPassword", "someone else" } }) } }));
    ASSERT_EQ(locked->Identify(), ErrorCode::Success);
    const StorageDevice& d = locked->GetStorageDevice();
    EXPECT_TRUE(d.SecurityLocked);
    EXPECT_EQ(std::count_if(d.Notifications.begin(), d.Notifications.end(),
                            [](const auto& n) {
                                return n.Id == 13;
                            }),
              1);

    auto frozen = Identified(Entry({ { "security", Security({ { "frozen", true } }) } }));
    EXPECT_TRUE(frozen->GetStorageDevice().SecurityFrozenCurrently);
    EXPECT_TRUE(frozen->GetStorageDevice().SecurityFrozenOnCreate);
    EXPECT_FALSE(frozen->GetStorageDevice().SecurityLocked);
}

TEST_F(AtaDeviceTest, IdentifyRetries)
{
    const struct {
        int commandFailures;
        int badChecksums;
        ErrorCode expected;
        std::size_t attempts;
    } cases[] = {
        { 2, 0, ErrorCode::Success, 3 },       { 3, 0, ErrorCode::InvalidBuffer, 3 }, { 0, 2, ErrorCode::Success, 3 },
        { 0, 3, ErrorCode::InvalidBuffer, 3 }, { 0, 0, ErrorCode::Success, 1 },
    };
    for (const auto& c : cases) {
        QJsonObject faults { { "failCommands",
                               QJsonArray { QJsonObject { { "code", 0xEC }, { "times", c.commandFailures } } } } };
        auto device = Make(Entry({}, c.commandFailures ? QJsonObject { { "faults", faults } } : QJsonObject {}));
        int corrupted = 0;
        device->answer = [&](Ata::Command& command, ErrorCode&) {
            if (command.command == 0xEC && corrupted < c.badChecksums) {
                static_cast<std::uint8_t*>(command.data)[511] ^= 0xFF;
                ++corrupted;
            }
        };
        EXPECT_EQ(device->Identify(), c.expected) << c.commandFailures << " " << c.badChecksums;
        EXPECT_EQ(device->Count(0xEC), c.attempts);
        if (c.expected != ErrorCode::Success) {
            EXPECT_TRUE(device->GetStorageDevice().Model.empty()) << "the record is left untouched";
        }
    }
}

// ---- security erase --------------------------------------------------------------------

TEST_F(AtaDeviceTest, SecureEraseNormalAndEnhanced)
{
    for (bool enhanced : { false, true }) {
        auto device = Identified(Entry({ { "security", Security() } }));
        FillMedium();
        EXPECT_EQ(device->FirmwareErase(enhanced ? FirmwareEraseType::Enhanced : FirmwareEraseType::SecureErase),
                  ErrorCode::Success);
        const Ata::Command* erase = device->Last(0xF4);
        ASSERT_NE(erase, nullptr);
        EXPECT_EQ(erase->timeout, Platform::GetMaxPassthroughTimeout());
        EXPECT_EQ(device->Count(0xF1), 1u);
        EXPECT_EQ(device->Count(0xF6), 0u) << "the erase itself leaves security disabled";
        EXPECT_FALSE(Ata::Identify::Bit(device->GetIdentifyData(), 128, 1)) << "security disabled afterwards";
        if (enhanced)
            ExpectPatternGone();
        else
            ExpectZeroes();
    }
}

TEST_F(AtaDeviceTest, SecureEraseRefusesAFrozenDrive)
{
    auto device = Identified(Entry({ { "security", Security({ { "frozen", true } }) } }));
    FillMedium();
    EXPECT_EQ(device->SecureErase(false), ErrorCode::DeviceNotReady);
    EXPECT_EQ(device->Count(0xF1) + device->Count(0xF3) + device->Count(0xF4), 0u);
    ExpectPatternKept();
}

TEST_F(AtaDeviceTest, SecureEraseWithThePasswordAlreadySet)
{
    auto device = Identified(Entry({ { "security", Security() } }));
    ASSERT_EQ(device->SecuritySetPassword(BuildSecrets::AtaSecurityPassword, false, false), ErrorCode::Success);
    EXPECT_TRUE(Ata::Identify::Bit(device->GetIdentifyData(), 128, 1));
    FillMedium();
    const std::size_t before = device->Count(0xF1);
    EXPECT_EQ(device->SecureErase(false), ErrorCode::Success);
    EXPECT_EQ(device->Count(0xF1), before) << "no second SET PASSWORD";
    EXPECT_FALSE(Ata::Identify::Bit(device->GetIdentifyData(), 128, 1));
    ExpectZeroes();
}

TEST_F(AtaDeviceTest, SecureEraseRetriesTheEraseUnit)
{
    QJsonObject faults { { "failCommands", QJsonArray { QJsonObject { { "code", 0xF4 }, { "times", 2 } } } } };
    auto device = Identified(Entry({ { "security", Security() } }, { { "faults", faults } }));
    FillMedium();
    EXPECT_EQ(device->SecureErase(false), ErrorCode::Success);
    EXPECT_EQ(device->Count(0xF4), 3u);
    ExpectZeroes();
}

TEST_F(AtaDeviceTest, SecureEraseGivesUpAfterFourAttemptsAndCleansUp)
{
    QJsonObject faults { { "failCommands", QJsonArray { QJsonObject { { "code", 0xF4 }, { "times", -1 } } } } };
    auto device = Identified(Entry({ { "security", Security() } }, { { "faults", faults } }));
    FillMedium();
    EXPECT_NE(device->SecureErase(false), ErrorCode::Success);
    EXPECT_EQ(device->Count(0xF4), 4u);
    EXPECT_EQ(device->Count(0xF6), 1u);
    EXPECT_FALSE(Ata::Identify::Bit(device->GetIdentifyData(), 128, 1)) << "the password is removed again";
    ExpectPatternKept();
}

TEST_F(AtaDeviceTest, SecureEraseOfADriveWithAnotherPasswordFails)
{
    auto device = Identified(Entry({ { "security", Security({ { "userPassword", "not ours" } }) } }));
    EXPECT_NE(device->SecureErase(false), ErrorCode::Success);
    EXPECT_EQ(device->Count(0xF1), 0u);
    EXPECT_TRUE(device->GetStorageDevice().SecurityLocked) << "still locked with its own password";
}

TEST_F(AtaDeviceTest, SecureEraseThatNeverReadsBackTimesOut)
{
    QJsonObject faults { { "readErrors", QJsonArray { 0 } } };
    auto device = Identified(Entry({ { "security", Security() } }, { { "faults", faults } }));
    EXPECT_EQ(device->SecureErase(false), ErrorCode::DeviceNotReady);
    // Erase word 89 = 1 (two minutes): 120 s + 300 s of margin, polled every 3 s.
    EXPECT_EQ(clock->SleepCount(std::chrono::seconds(3)), 141u);
}

TEST_F(AtaDeviceTest, EraseTimeEstimates)
{
    auto device = Identified(Entry({ { "security", Security() } }));
    std::uint64_t seconds = 0;
    EXPECT_EQ(device->EstimateFirmwareEraseTime(FirmwareEraseType::SecureErase, seconds), ErrorCode::Success);
    EXPECT_EQ(seconds, 120u);
    EXPECT_EQ(device->EstimateFirmwareEraseTime(FirmwareEraseType::Enhanced, seconds), ErrorCode::Success);
    EXPECT_EQ(seconds, 240u);
    double percent = 1;
    EXPECT_EQ(device->GetFirmwareProgress(FirmwareEraseType::SecureErase, percent), ErrorCode::NotSupported);
    EXPECT_EQ(percent, 0.0);

    // Without the drive's own time the write speed decides.
    auto untimed
        = Identified(Entry({ { "security", Security({ { "eraseMinutes", 0 }, { "enhancedErase", false } }) } }));
    EXPECT_EQ(untimed->EstimateFirmwareEraseTime(FirmwareEraseType::SecureErase, seconds), ErrorCode::NotSupported);
    untimed->SetWriteSpeedBenchmark(512 * 1024);
    EXPECT_EQ(untimed->EstimateFirmwareEraseTime(FirmwareEraseType::SecureErase, seconds), ErrorCode::Success);
    EXPECT_EQ(seconds, kSectors * 512 / (512 * 1024));
}

TEST_F(AtaDeviceTest, LongPasswordsAreRefused)
{
    auto device = Identified(Entry({ { "security", Security() } }));
    const std::string password(32, 'x');
    EXPECT_EQ(device->SecuritySetPassword(password, false, false), ErrorCode::InvalidPassword);
    EXPECT_EQ(device->SecurityUnlock(password, false), ErrorCode::InvalidPassword);
    EXPECT_EQ(device->SecurityDisablePassword(password, false), ErrorCode::InvalidPassword);
    EXPECT_EQ(device->SecurityEraseUnit(password, false, false), ErrorCode::InvalidPassword);
    EXPECT_EQ(device->Count(0xF1) + device->Count(0xF2) + device->Count(0xF3) + device->Count(0xF6), 0u);
    EXPECT_EQ(Identified(Entry())->SecurityUnlock("pw", false), ErrorCode::NotSupported);
}

// ---- sanitize --------------------------------------------------------------------------

namespace {

void WaitForSanitize(AtaDevice& device, FirmwareEraseType type)
{
    QElapsedTimer timer;
    timer.start();
    double percent = 0;
    while (timer.elapsed() < 30000) {
        ASSERT_EQ(device.GetFirmwareProgress(type, percent), ErrorCode::Success);
        ASSERT_GE(percent, 0.0);
        if (percent >= 100.0)
            return;
        std::this_thread::yield();
    }
    FAIL() << "sanitize did not finish; at " << percent;
}

} // namespace

TEST_F(AtaDeviceTest, SanitizeMethodsEraseAndReportProgress)
{
    const struct {
        FirmwareEraseType type;
        std::uint16_t feature;
        bool zeroes;
    } cases[] = {
        { FirmwareEraseType::SanitizeBlock, 0x0012, true },
        { FirmwareEraseType::SanitizeCrypto, 0x0011, false },
        { FirmwareEraseType::SanitizeOverwrite, 0x0014, true },
    };
    const QJsonObject sanitize { { "block", true }, { "crypto", true }, { "overwrite", true }, { "seconds", 20 } };
    for (const auto& c : cases) {
        auto device = Identified(Entry({ { "sanitize", sanitize } }));
        FillMedium();
        EXPECT_TRUE(device->SupportsFirmwareProgress(c.type));
        ASSERT_EQ(device->FirmwareErase(c.type), ErrorCode::Success);
        const Ata::Command* command = device->Last(0xB4);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->feature, c.feature);
        EXPECT_EQ(command->count & 0x10, 0x10) << "failure mode on a current drive";
        EXPECT_EQ(command->device, 0);
        WaitForSanitize(*device, c.type);
        if (c.zeroes)
            ExpectZeroes();
        else
            ExpectPatternGone();
    }
}

TEST_F(AtaDeviceTest, SanitizeFieldsFollowTheMajorVersion)
{
    const struct {
        int acsMajor; // highest bit of word 80
        std::uint16_t count;
        std::uint8_t device;
        std::uint16_t statusCount;
    } cases[] = { { 10, 0x10, 0x00, 0x01 }, { 9, 0x00, 0xA0, 0x00 } };
    for (const auto& c : cases) {
        auto device = Identified(
            Entry({ { "sanitize", QJsonObject { { "overwrite", true } } } }, { { "acsMajor", c.acsMajor } }));
        ASSERT_EQ(device->SanitizeDeviceOverwrite(0, 16, false), ErrorCode::Success);
        ASSERT_GE(device->sent.size(), 2u);
        const Ata::Command& status = device->sent[device->sent.size() - 2];
        const Ata::Command& overwrite = device->sent.back();
        EXPECT_EQ(status.feature, 0x0000);
        EXPECT_EQ(status.count, c.statusCount);
        EXPECT_EQ(status.device, c.device);
        EXPECT_EQ(overwrite.count, c.count);
        EXPECT_EQ(overwrite.device, c.device);
        EXPECT_EQ(overwrite.lba >> 32, 0x4F57u);
        WaitForSanitize(*device, FirmwareEraseType::SanitizeOverwrite);
    }
}

TEST_F(AtaDeviceTest, SanitizeRefusals)
{
    auto device = Identified(Entry({ { "sanitize", QJsonObject { { "block", true } } } }));
    EXPECT_EQ(device->SanitizeDeviceOverwrite(0, 1, false), ErrorCode::NotSupported);
    EXPECT_EQ(device->SanitizeDeviceCryptoScramble(), ErrorCode::NotSupported);
    auto overwrite = Identified(Entry({ { "sanitize", QJsonObject { { "overwrite", true } } } }));
    EXPECT_EQ(overwrite->SanitizeDeviceOverwrite(0, 17, false), ErrorCode::InvalidParameter);
    EXPECT_EQ(overwrite->Count(0xB4), 0u);
    double percent = 0;
    EXPECT_EQ(Identified(Entry())->GetFirmwareProgress(FirmwareEraseType::SanitizeBlock, percent),
              ErrorCode::NotSupported);
}

TEST_F(AtaDeviceTest, SoftwareSettingsPreservationSwitch)
{
    auto device = Identified(Entry({ { "ssp", true }, { "dco", true } }));
    EXPECT_TRUE(Ata::Identify::Bit(device->GetIdentifyData(), 79, 6));
    EXPECT_EQ(device->SoftwareSettingsPreservation(false), ErrorCode::Success);
    EXPECT_FALSE(Ata::Identify::Bit(device->GetIdentifyData(), 79, 6));
    EXPECT_EQ(device->SoftwareSettingsPreservation(true), ErrorCode::Success);
    EXPECT_TRUE(Ata::Identify::Bit(device->GetIdentifyData(), 79, 6));
    const Ata::Command* set = device->Last(0xEF);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->feature, 0x10);
    EXPECT_EQ(set->count, 0x06);
    EXPECT_EQ(Identified(Entry({ { "ssp", true } }))->SoftwareSettingsPreservation(false), ErrorCode::NotSupported)
        << "the check reads DCO";
    EXPECT_NE(Identified(Entry())->SoftwareSettingsPreservation(false), ErrorCode::Success);
}

// ---- hidden areas ----------------------------------------------------------------------

namespace {

// A drive answering with the given maximum LBAs for READ NATIVE MAX, DCO IDENTIFY and
// GET NATIVE MAX, and with `sectors` in IDENTIFY.
RecordedAtaDevice::Answer Limits(std::uint64_t sectors, std::uint64_t hpaLba, std::uint64_t dcoLba,
                                 std::uint64_t amaxLba, bool hpaEnabled = true)
{
    return [=](Ata::Command& command, ErrorCode&) {
        auto* data = static_cast<std::uint8_t*>(command.data);
        if (command.command == 0xEC) {
            SetWord(data, 60, static_cast<std::uint16_t>(sectors));
            SetWord(data, 61, static_cast<std::uint16_t>(sectors >> 16));
            for (int w = 0; w < 4; ++w)
                SetWord(data, 100 + w, static_cast<std::uint16_t>(sectors >> (16 * w)));
            if (!hpaEnabled)
                SetWord(data, 85, Ata::Identify::Word(*reinterpret_cast<Ata::Block*>(data), 85) & ~0x0400);
            Reseal(data);
        } else if (command.command == 0x27 || command.command == 0xF8) {
            command.resultLba = hpaLba;
        } else if (command.command == 0xB1 && command.feature == 0xC2) {
            auto& block = *reinterpret_cast<Ata::Block*>(data);
            Ata::Dco::SetMaxSectors(block, dcoLba + 1);
        } else if (command.command == 0x78 && command.feature == 0x0000) {
            command.resultLba = amaxLba;
        }
    };
}

} // namespace

TEST_F(AtaDeviceTest, HiddenAreasDetected)
{
    const QJsonObject caps { { "dco", true }, { "amax", true } };
    auto device = Make(Entry(caps));
    device->answer = Limits(1000, 1999, 2999, 2999);
    ASSERT_EQ(device->Identify(), ErrorCode::Success);
    const StorageDevice& d = device->GetStorageDevice();
    EXPECT_EQ(d.Sectors, 1000u);
    EXPECT_TRUE(d.SupportsHpa);
    EXPECT_TRUE(d.HpaEnabled);
    EXPECT_EQ(d.SectorsHPA, 2000u);
    EXPECT_TRUE(d.HpaCurrently);
    EXPECT_EQ(d.SectorsDCO, 3000u);
    EXPECT_TRUE(d.DcoCurrently);
    EXPECT_TRUE(d.HasNotification(0));
    EXPECT_TRUE(d.SupportsAmax);
    EXPECT_EQ(d.SectorsAMAX, 3000u);
    EXPECT_FALSE(d.AmaxCurrently) << "3000 does not exceed 3000";
    EXPECT_TRUE(d.HpaOnCreate);
    EXPECT_TRUE(d.DcoOnCreate);

    auto plain = Make(Entry(caps));
    plain->answer = Limits(1000, 1999, 999, 999, false);
    ASSERT_EQ(plain->Identify(), ErrorCode::Success);
    EXPECT_FALSE(plain->GetStorageDevice().HpaEnabled);
    EXPECT_EQ(plain->GetStorageDevice().SectorsHPA, 0u);
    EXPECT_EQ(plain->GetStorageDevice().SectorsDCO, 1000u);
    EXPECT_FALSE(plain->GetStorageDevice().DcoCurrently);
    EXPECT_FALSE(plain->GetStorageDevice().HasNotification(0));
}

TEST_F(AtaDeviceTest, IgnoredSizesStayZero)
{
    const QJsonObject caps { { "dco", true }, { "amax", true } };
    StorageDrives::Set(machine, QJsonArray { Entry(caps) }, 1000.0);
    StorageDevice record;
    record.DevicePath = kPath;
    auto device = std::make_shared<RecordedAtaDevice>(record, true, true);
    ASSERT_EQ(device->Open(), ErrorCode::Success);
    device->answer = Limits(1000, 1999, 2999, 2999);
    ASSERT_EQ(device->Identify(), ErrorCode::Success);
    EXPECT_EQ(device->GetStorageDevice().SectorsDCO, 0u);
    EXPECT_FALSE(device->GetStorageDevice().DcoCurrently);
    EXPECT_EQ(device->GetStorageDevice().SectorsAMAX, 0u);
    EXPECT_EQ(device->Count(0xB1), 0u);
}

TEST_F(AtaDeviceTest, DcoLockNotifiedOnceAndRemovedWhenDcoAnswers)
{
    QJsonObject faults { { "failCommands", QJsonArray { QJsonObject { { "code", 0xB1 }, { "times", 2 } } } } };
    auto device = Identified(Entry({ { "dco", true } }, { { "faults", faults } }));
    ASSERT_EQ(device->UpdateProtectionInfo(), ErrorCode::CommandAborted);
    const StorageDevice& d = device->GetStorageDevice();
    EXPECT_TRUE(d.DcoLockCurrently);
    EXPECT_TRUE(d.DcoLockOnCreate);
    EXPECT_EQ(std::count_if(d.Notifications.begin(), d.Notifications.end(),
                            [](const auto& n) {
                                return n.Id == 1;
                            }),
              1);
    EXPECT_EQ(device->Identify(), ErrorCode::Success);
    EXPECT_FALSE(d.DcoLockCurrently);
    EXPECT_FALSE(d.HasNotification(1));
    EXPECT_TRUE(d.DcoLockOnCreate) << "what was found first stays";
}

TEST_F(AtaDeviceTest, HiddenAreasRemovedAndReidentified)
{
    auto device = Identified(Entry({ { "dco", true }, { "amax", true } },
                                   { { "sectors", 4000 }, { "dcoSectors", 3000 }, { "accessibleSectors", 1000 } }));
    const StorageDevice& d = device->GetStorageDevice();
    EXPECT_EQ(d.Sectors, 1000u);
    EXPECT_EQ(d.SectorsHPA, 3000u);
    EXPECT_TRUE(d.HpaCurrently);
    EXPECT_TRUE(d.HpaOnCreate);
    std::uint64_t native = 0;
    ASSERT_EQ(device->GetNativeMaxSectors(native), ErrorCode::Success);
    ASSERT_EQ(device->SetMaxAddress(native, true), ErrorCode::Success);
    EXPECT_EQ(device->Last(0x37)->lba, 2999u);
    EXPECT_EQ(d.Sectors, 3000u) << "identified again";
    EXPECT_FALSE(d.HpaCurrently);
    EXPECT_TRUE(d.HpaOnCreate);

    EXPECT_EQ(device->DcoRestore(), ErrorCode::Success);
    std::uint64_t dco = 0;
    ASSERT_EQ(device->GetDcoMaxSectors(dco), ErrorCode::Success);
    EXPECT_EQ(dco, 4000u);
    EXPECT_EQ(device->AccessibleMaxSetSectors(4000), ErrorCode::Success);
    EXPECT_EQ(d.Sectors, 4000u);
}

TEST_F(AtaDeviceTest, ZeroLimitsAreRefused)
{
    auto device = Identified(Entry({ { "dco", true }, { "amax", true } }));
    const std::size_t before = device->sent.size();
    EXPECT_EQ(device->SetMaxAddress(0, true), ErrorCode::InvalidParameter);
    EXPECT_EQ(device->DcoSetMaxSectors(0), ErrorCode::InvalidParameter);
    EXPECT_EQ(device->AccessibleMaxSetSectors(0), ErrorCode::InvalidParameter);
    EXPECT_EQ(device->sent.size(), before);
    EXPECT_EQ(device->GetStorageDevice().Sectors, kSectors);
}

TEST_F(AtaDeviceTest, SetMaxAddressWithoutFortyEightBits)
{
    auto device = Make(Entry({}, { { "sectors", 0x0FFFFFFF } }));
    device->answer = [](Ata::Command& command, ErrorCode&) {
        if (command.command == 0xEC) {
            auto* data = static_cast<std::uint8_t*>(command.data);
            SetWord(data, 83, Ata::Identify::Word(*reinterpret_cast<Ata::Block*>(data), 83) & ~0x0400);
            Reseal(data);
        }
    };
    ASSERT_EQ(device->Identify(), ErrorCode::Success);
    const std::size_t before = device->sent.size();
    EXPECT_EQ(device->SetMaxAddress(0x10000000, true), ErrorCode::InvalidParameter);
    EXPECT_EQ(device->sent.size(), before);
    EXPECT_EQ(device->SetMaxAddress(0x0FFFFFFF, true), ErrorCode::Success);
    const Ata::Command* set = device->Last(0xF9);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->lba, 0x0FFFFFFEu);
    EXPECT_EQ(set->count, 1);
    EXPECT_NE(device->Last(0xF8), nullptr);
}

TEST_F(AtaDeviceTest, DcoSetSendsASealedBlock)
{
    auto device = Identified(Entry({ { "dco", true } }));
    Ata::Block sentBlock {};
    device->answer = [&](Ata::Command& command, ErrorCode&) {
        if (command.command == 0xB1 && command.feature == 0xC3)
            std::memcpy(sentBlock.data(), command.data, 512);
    };
    ASSERT_EQ(device->DcoSetMaxSectors(8000), ErrorCode::Success);
    EXPECT_EQ(sentBlock[510], 0xA5);
    unsigned sum = 0;
    for (std::uint8_t b : sentBlock)
        sum += b;
    EXPECT_EQ(sum & 0xFF, 0u);
    EXPECT_EQ(Ata::Dco::MaxSectors(sentBlock), 8000u);
    std::uint64_t dco = 0;
    device->answer = nullptr;
    ASSERT_EQ(device->GetDcoMaxSectors(dco), ErrorCode::Success);
    EXPECT_GT(dco, 8000u) << "the factory maximum stays above the overlay";
    std::uint64_t native = 0;
    ASSERT_EQ(device->GetNativeMaxSectors(native), ErrorCode::Success);
    EXPECT_EQ(native, 8000u);

    device->answer = [](Ata::Command& command, ErrorCode&) {
        if (command.command == 0xB1 && command.feature == 0xC2)
            static_cast<std::uint8_t*>(command.data)[100] ^= 0x01;
    };
    const std::size_t sets = device->Count(0xB1, 0xC3);
    EXPECT_EQ(device->DcoSetMaxSectors(4000), ErrorCode::InvalidBuffer);
    EXPECT_EQ(device->GetDcoMaxSectors(dco), ErrorCode::InvalidBuffer);
    EXPECT_EQ(device->Count(0xB1, 0xC3), sets);
}

TEST_F(AtaDeviceTest, NoHiddenAreaFeatures)
{
    auto device = Identified(Entry({ { "hpa", false } }));
    std::uint64_t sectors = 0;
    Ata::Block block {};
    EXPECT_EQ(device->GetNativeMaxSectors(sectors), ErrorCode::NotSupported);
    EXPECT_EQ(device->SetMaxAddress(100, true), ErrorCode::NotSupported);
    EXPECT_EQ(device->DcoIdentify(block), ErrorCode::NotSupported);
    EXPECT_EQ(device->DcoRestore(), ErrorCode::NotSupported);
    EXPECT_EQ(device->DcoSetMaxSectors(100), ErrorCode::NotSupported);
    EXPECT_EQ(device->AccessibleMaxSetSectors(100), ErrorCode::NotSupported);
    EXPECT_EQ(device->UpdateProtectionInfo(), ErrorCode::NotSupported);
    EXPECT_FALSE(device->GetStorageDevice().SupportsHpa);
    EXPECT_FALSE(device->GetStorageDevice().SupportsDco);
}

TEST_F(AtaDeviceTest, OverrideRecordsSwitchMethodsOff)
{
    auto seagate = Identified(Entry({ { "sanitize", QJsonObject { { "overwrite", true } } } },
                                    { { "model", "ST6000NM0024-1HT17Z" }, { "firmware", "PN02" } }));
    EXPECT_EQ(seagate->SanitizeDeviceOverwrite(0, 1, false), ErrorCode::NotSupported);
    EXPECT_EQ(seagate->Count(0xB4), 0u);

    auto liteon = Make(Entry({ { "amax", true } }, { { "model", "LITEON CV5-8Q256-HP" } }));
    ASSERT_EQ(liteon->Identify(), ErrorCode::Success);
    EXPECT_TRUE(liteon->GetStorageDevice().SupportsAmax);
    EXPECT_EQ(liteon->GetStorageDevice().SectorsAMAX, 0u);
    EXPECT_EQ(liteon->Count(0x78), 0u);
}
