#include "Device/BasicDevice.h"

#include "DeviceTestSupport.h"

#include "Device/Buffers/AlignedBuffer.h"
#include "Device/Platform/Windows.h"

#include "support/LogCapture.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using Common::DataStructs::ErrorCode;
using Common::DataStructs::StorageDevice;

namespace {

using DeviceTestSupport::kMiB;

// A device whose drive is always there and identified as its record says, so that the
// shared logic can be checked on any record.
class RecordDevice : public BasicDevice {
public:
    using BasicDevice::BasicDevice;
    ErrorCode Open() override { return ErrorCode::Success; }
    ErrorCode Identify() override
    {
        ++identifications;
        return identifyResult;
    }
    void SetQuirk(const Common::DataStructs::StorageDeviceQuirk& quirk) { m_quirk = quirk; }
    ErrorCode identifyResult = ErrorCode::Success;
    int identifications = 0;
};

StorageDevice Record(std::int32_t commandSet, std::int32_t mediaType)
{
    StorageDevice d;
    d.DeviceName = "PhysicalDrive9";
    d.DevicePath = "\\\\.\\PhysicalDrive9";
    d.CommandSet = commandSet;
    d.MediaType = mediaType;
    return d;
}

int CountNotifications(const StorageDevice& d, std::int32_t id)
{
    int count = 0;
    for (const auto& n : d.Notifications)
        count += n.Id == id ? 1 : 0;
    return count;
}

} // namespace

TEST(BasicDeviceTest, ManufacturerFromModel)
{
    struct Case {
        const char* model;
        bool result;
        const char* manufacturer;
        const char* modelAfter;
    };
    const Case cases[] = {
        { "SAMSUNG MZ7LH960", true, "Samsung", " MZ7LH960" },
        { "ST2000DM008-2FR102", true, "Seagate", "ST2000DM008-2FR102" },
        { "WDC WD10EZEX", true, "Western Digital", "WDC WD10EZEX" },
        { "INTEL SSDSC2KB480G8", true, "Intel", " SSDSC2KB480G8" },
        // A name anywhere but the start: the model stays as it is.
        { "Disk by Kingston", true, "Kingston", "Disk by Kingston" },
        { "HGST HUS726T4TALA6L4", true, "Hitachi", "HGST HUS726T4TALA6L4" },
        { "LITEONIT LCS-256", true, "Lite-On", "LITEONIT LCS-256" },
        { "VBOX HARDDISK", true, "VirtualBox", "VBOX HARDDISK" },
        // Prefixes count letter case.
        { "st2000", false, "", "st2000" },
        { "MB2000GCWDA", false, "HP", "MB2000GCWDA" },
        { "VK0800GEYJU", false, "HP", "VK0800GEYJU" },
        { "MB", false, "", "MB" },
        { "MBX000", false, "", "MBX000" },
        { "Unknown Drive", false, "", "Unknown Drive" },
        { "Apple\x01SSD\xC3", true, "Apple", "SSD" },
    };
    for (const Case& c : cases) {
        std::string model = c.model;
        std::string manufacturer;
        EXPECT_EQ(BasicDevice::DetermineManufacturer(model, manufacturer), c.result) << c.model;
        EXPECT_EQ(manufacturer, c.manufacturer) << c.model;
        EXPECT_EQ(model, c.modelAfter) << c.model;
    }
}

TEST(BasicDeviceTest, PredictionByCapabilities)
{
    struct Case {
        const char* name;
        std::int32_t commandSet;
        std::int32_t mediaType;
        void (*setUp)(StorageDevice&);
        std::int32_t nist;
        std::int32_t ieee;
    };
    const Case cases[] = {
        { "ata ssd enhanced", 1, 1,
          [](StorageDevice& d) {
              d.SupportsEnhancedSecureErase = true;
          },
          2, 3 },
        { "ata platter enhanced", 1, 0,
          [](StorageDevice& d) {
              d.SupportsEnhancedSecureErase = true;
          },
          3, 3 },
        { "ata platter plain", 1, 0, [](StorageDevice&) {}, 2, 2 },
        { "ata sanitize", 1, 1,
          [](StorageDevice& d) {
              d.SupportsSanitizeDeviceBlockErase = true;
          },
          3, 3 },
        { "scsi tcg crypto", 2, 1,
          [](StorageDevice& d) {
              d.SupportsTcgCryptoErase = true;
          },
          3, 3 },
        { "nvme format crypto", 3, 1,
          [](StorageDevice& d) {
              d.SupportsNvmeFormatCryptoErase = true;
          },
          3, 2 },
        { "nvme unknown media", 3, -1,
          [](StorageDevice& d) {
              d.SupportsNvmeFormatCryptoErase = true;
          },
          1, 2 },
        { "nvme plain", 3, 1, [](StorageDevice&) {}, 2, 2 },
        { "scsi unknown media", 2, -1, [](StorageDevice&) {}, 2, 2 },
        { "sshd", 1, 2,
          [](StorageDevice& d) {
              d.SupportsSanitizeDeviceOverwrite = true;
          },
          1, 3 },
        { "zoned", 2, 0,
          [](StorageDevice& d) {
              d.ZoneType = 2;
          },
          2, 1 },
        { "write protected", 2, 0,
          [](StorageDevice& d) {
              d.WriteProtectionType = 1;
          },
          2, 1 },
        { "raid virtual", 2, -1,
          [](StorageDevice& d) {
              d.Transport = 9;
          },
          1, 1 },
        { "undetermined command set", 0, 1, [](StorageDevice&) {}, 2, 1 },
        { "mmc", 4, 1, [](StorageDevice&) {}, 2, 2 },
    };
    for (const Case& c : cases) {
        StorageDevice record = Record(c.commandSet, c.mediaType);
        c.setUp(record);
        auto device = std::make_shared<RecordDevice>(record);
        ASSERT_TRUE(device->PredictErasureLevels()) << c.name;
        EXPECT_EQ(device->GetStorageDevice().PredictedNistLevel, c.nist) << c.name;
        EXPECT_EQ(device->GetStorageDevice().PredictedIeeeLevel, c.ieee) << c.name;
    }
}

TEST(BasicDeviceTest, PredictionNotificationsOnce)
{
    struct Case {
        const char* name;
        void (*setUp)(StorageDevice&);
        std::int32_t id;
        std::int32_t type;
        const char* primary;
    };
    const Case cases[] = {
        { "hpa",
          [](StorageDevice& d) {
              d.HpaCurrently = true;
          },
          6, 1, "HPA" },
        { "amax",
          [](StorageDevice& d) {
              d.AmaxCurrently = true;
          },
          6, 1, "HPA" },
        { "raid",
          [](StorageDevice& d) {
              d.Transport = 9;
              d.Model = "Logical Volume";
          },
          11, 1, "RAID" },
        { "depopulated",
          [](StorageDevice& d) {
              d.DepopulatedElementCount = 2;
          },
          2, 4, "DEPO" },
        { "zoned",
          [](StorageDevice& d) {
              d.ZoneType = 1;
          },
          22, 4, "ZSD" },
    };
    for (const Case& c : cases) {
        StorageDevice record = Record(1, 0);
        c.setUp(record);
        auto device = std::make_shared<RecordDevice>(record);
        ASSERT_TRUE(device->PredictErasureLevels());
        ASSERT_TRUE(device->PredictErasureLevels());
        EXPECT_EQ(device->identifications, 1) << c.name;
        const StorageDevice& d = device->GetStorageDevice();
        ASSERT_EQ(CountNotifications(d, c.id), 1) << c.name;
        for (const auto& n : d.Notifications)
            if (n.Id == c.id) {
                EXPECT_EQ(n.Type, c.type) << c.name;
                EXPECT_EQ(n.PrimaryText, c.primary) << c.name;
            }
    }
    auto plain = std::make_shared<RecordDevice>(Record(1, 0));
    ASSERT_TRUE(plain->PredictErasureLevels());
    EXPECT_TRUE(plain->GetStorageDevice().Notifications.empty());
}

TEST(BasicDeviceTest, FailedIdentificationLeavesLevelsForTheNextCall)
{
    StorageDevice record = Record(1, 0);
    record.SupportsSanitizeDeviceBlockErase = true;
    auto device = std::make_shared<RecordDevice>(record);
    device->identifyResult = ErrorCode::InvalidParameter;
    EXPECT_FALSE(device->PredictErasureLevels());
    EXPECT_FALSE(device->LevelsPredicted());
    EXPECT_EQ(device->GetStorageDevice().PredictedNistLevel, 1);
    device->identifyResult = ErrorCode::Success;
    EXPECT_TRUE(device->PredictErasureLevels());
    EXPECT_EQ(device->GetStorageDevice().PredictedNistLevel, 3);
}

TEST(BasicDeviceTest, IdentifyNeedsPathAndGeometry)
{
    struct Case {
        const char* name;
        void (*setUp)(StorageDevice&);
        ErrorCode expected;
    };
    const Case cases[] = {
        { "complete", [](StorageDevice&) {}, ErrorCode::Success },
        { "no path",
          [](StorageDevice& d) {
              d.DevicePath.clear();
          },
          ErrorCode::InvalidParameter },
        { "no sector size",
          [](StorageDevice& d) {
              d.LogicalSectorSize = 0;
          },
          ErrorCode::InvalidParameter },
        { "no sectors",
          [](StorageDevice& d) {
              d.Sectors = 0;
          },
          ErrorCode::InvalidParameter },
        { "no size",
          [](StorageDevice& d) {
              d.Size = 0;
          },
          ErrorCode::InvalidParameter },
    };
    for (const Case& c : cases) {
        StorageDevice record = Record(1, 1);
        record.Model = "ST1000DM003";
        record.LogicalSectorSize = 512;
        record.Sectors = 2048;
        record.Size = 2048 * 512;
        c.setUp(record);
        auto device = std::make_shared<BasicDevice>(record);
        EXPECT_EQ(device->Identify(), c.expected) << c.name;
        if (c.expected == ErrorCode::Success) {
            EXPECT_EQ(device->GetManufacturer(), "Seagate");
        }
    }
}

TEST(BasicDeviceTest, FirmwareEraseTypesFromFlags)
{
    StorageDevice record = Record(1, 1);
    record.SupportsSecureErase = true;
    record.SupportsSanitizeDeviceCryptoScramble = true;
    record.SupportsNvmeFormatUserDataErase = true;
    record.SupportsTcgCryptoErase = true;
    record.SupportsTcgUnmap = true;
    auto device = std::make_shared<BasicDevice>(record);
    const std::set<FirmwareEraseType> withoutTcg { FirmwareEraseType::SecureErase, FirmwareEraseType::SanitizeCrypto,
                                                   FirmwareEraseType::NvmeFormatUserData };
    EXPECT_EQ(device->GetSupportedFirmwareEraseTypes(), withoutTcg);
    device->GetStorageDevice().SupportsTcgFeatures = true;
    std::set<FirmwareEraseType> withTcg = withoutTcg;
    withTcg.insert(FirmwareEraseType::TcgCrypto);
    withTcg.insert(FirmwareEraseType::TcgUnmap);
    EXPECT_EQ(device->GetSupportedFirmwareEraseTypes(), withTcg);
    EXPECT_TRUE(device->SupportsFirmwareEraseType(FirmwareEraseType::ScsiFormatUnit));
    EXPECT_FALSE(
        std::make_shared<BasicDevice>(Record(1, 1))->SupportsFirmwareEraseType(FirmwareEraseType::SecureErase));
}

TEST(BasicDeviceTest, FirmwareEraseEstimateFromBenchmark)
{
    StorageDevice record = Record(1, 1);
    record.Size = 1000000000000ull;
    auto device = std::make_shared<BasicDevice>(record);
    std::uint64_t seconds = 99;
    EXPECT_EQ(device->EstimateFirmwareEraseTime(FirmwareEraseType::TcgCrypto, seconds), ErrorCode::NotSupported);
    EXPECT_EQ(seconds, 0u);
    device->SetWriteSpeedBenchmark(100000000ull);
    EXPECT_EQ(device->EstimateFirmwareEraseTime(FirmwareEraseType::SanitizeBlock, seconds), ErrorCode::Success);
    EXPECT_EQ(seconds, 10000u);
}

TEST(BasicDeviceTest, AnyTcgQuirkBlocksEveryTcgErase)
{
    auto device = std::make_shared<RecordDevice>(Record(1, 1));
    Common::DataStructs::StorageDeviceQuirk quirk;
    quirk.OverrideTcgUnmap = true;
    device->SetQuirk(quirk);
    LogCapture log;
    EXPECT_EQ(device->FirmwareErase(FirmwareEraseType::TcgCrypto), ErrorCode::NotSupported);
    EXPECT_TRUE(log.Contains("[PhysicalDrive9] Quirk mode! Preventing TCG Revert"));
    EXPECT_EQ(device->FirmwareErase(FirmwareEraseType::SecureErase), ErrorCode::NotSupported);
    EXPECT_EQ(log.Count("Quirk mode!"), 1);
}

TEST(BasicDeviceTest, PsidIsNeverLogged)
{
    auto device = std::make_shared<BasicDevice>(Record(1, 1));
    LogCapture log;
    EXPECT_EQ(device->SetPsid("SECRETPSID0123456789ABCDEFGHIJKL"), ErrorCode::NotSupported);
    EXPECT_TRUE(log.Contains("SetPsid()"));
    for (const QString& message : log.Messages())
        EXPECT_FALSE(message.contains("SECRETPSID")) << message.toStdString();
    EXPECT_TRUE(device->GetStorageDevice().PSID.empty());
}

TEST(BasicDeviceTest, BaseOperationsAreNotSupported)
{
    auto device = std::make_shared<BasicDevice>(Record(1, 1));
    Common::DataStructs::Smart smart;
    std::uint64_t count = 0;
    double percent = 0;
    EXPECT_EQ(device->GatherSmartData(smart), ErrorCode::NotSupported);
    EXPECT_EQ(device->Trim(), ErrorCode::NotSupported);
    EXPECT_EQ(device->WriteSame({}), ErrorCode::NotSupported);
    EXPECT_EQ(device->GetErrorLogCount(count), ErrorCode::NotSupported);
    EXPECT_EQ(device->GetFirmwareProgress(FirmwareEraseType::SanitizeBlock, percent), ErrorCode::NotSupported);
    EXPECT_EQ(device->TcgRevertTperWithPsid(), ErrorCode::NotSupported);
    EXPECT_EQ(device->CheckSelfTestStatus(), ErrorCode::NotSupported);
    EXPECT_EQ(device->GetTrimType(), Common::DataStructs::TrimType::None);
    EXPECT_EQ(device->GetMaxTransferSectors(), 4096u);
    EXPECT_EQ(device->GetMaxWriteSameSectors(), 4096u);
    EXPECT_EQ(device->GetLogicalSectorSize(), 512u);
    EXPECT_EQ(device->GetPhysicalSectorSize(), 512u);
    EXPECT_FALSE(device->GetTemperature().IsOverheated);
}

TEST(BasicDeviceTest, SelfTestDurationText)
{
    const std::pair<std::uint32_t, const char*> cases[]
        = { { 0, "0 m 0 s" }, { 2, "2 m 0 s" }, { 60, "60 m 0 s" }, { 61, "1 h 1 m" }, { 125, "2 h 5 m" } };
    for (const auto& [minutes, text] : cases)
        EXPECT_EQ(BasicDevice::FormatSelfTestDuration(minutes), text) << minutes;
}

TEST(BasicDeviceTest, MakeDeviceNotificationFillsTheArgument)
{
    const auto notification = MakeDeviceNotification(20, "Opal V2.0");
    EXPECT_EQ(notification.Type, 1);
    EXPECT_EQ(notification.Id, 20);
    EXPECT_EQ(notification.PrimaryText, "TCG Opal V2.0");
}

TEST(BasicDeviceTest, InfoTextLines)
{
    StorageDevice record = Record(3, 3);
    record.Manufacturer = "Maker";
    record.Model = "Model X";
    record.Transport = 4;
    record.LogicalSectorSize = 512;
    record.Sectors = 100;
    record.Size = 51200;
    auto device = std::make_shared<BasicDevice>(record);
    const std::string text = device->GetInfoText();
    EXPECT_NE(text.find("Device Name: PhysicalDrive9\n"), std::string::npos);
    EXPECT_NE(text.find("Command Set: NVMe\n"), std::string::npos);
    EXPECT_NE(text.find("Media Type: NVMe\n"), std::string::npos);
    EXPECT_NE(text.find("Transport: NVMe\n"), std::string::npos);
    EXPECT_NE(text.find("Supports Trim: false\nTrim Type: None\n"), std::string::npos);
    EXPECT_EQ(text.find("Estimated Life Remaining"), std::string::npos);
    device->GetStorageDevice().EstimatedLifeRemaining = 400;
    device->GetStorageDevice().EstimatedLifeRemainingReason = "Wear";
    EXPECT_NE(device->GetInfoText().find("Estimated Life Remaining: 400\nEstimated Life Remaining Reason: Wear\n"),
              std::string::npos);
}

// On an emulated drive: the built-in override record turns a hybrid model into an SSHD,
// and sector transfers reach the medium at the buffer's first sector.
TEST(BasicDeviceTest, EmulatedDriveIdentifiesWithOverridesAndTransfers)
{
    TestMachine machine;
    QJsonObject drive { { "number", 0 },          { "personality", "ata" },
                        { "bus", "sata" },        { "model", "ST500LX025-1U717D" },
                        { "serial", "S1" },       { "firmware", "SDM1" },
                        { "sizeBytes", 8 * kMiB } };
    StorageDrives::Set(machine, QJsonArray { drive });
    StorageDevice record;
    record.DevicePath = "\\\\.\\PhysicalDrive0";
    ASSERT_EQ(Platform::GetDeviceDetails(record), ErrorCode::Success);
    auto device = std::make_shared<BasicDevice>(record);
    ASSERT_TRUE(device->PredictErasureLevels());
    EXPECT_EQ(device->GetStorageDevice().MediaType, 2);
    EXPECT_EQ(device->GetQuirk().OverrideMediaType, 2);
    EXPECT_EQ(device->GetStorageDevice().PredictedNistLevel, 1);

    AlignedBuffer out;
    ASSERT_TRUE(out.Resize(4096));
    std::memset(out.Data(), 0xA5, 4096);
    out.SetFirstSector(16);
    EXPECT_EQ(device->Write(out), ErrorCode::Success);
    AlignedBuffer in;
    ASSERT_TRUE(in.Resize(4096));
    in.SetFirstSector(16);
    EXPECT_EQ(device->Read(in), ErrorCode::Success);
    EXPECT_EQ(std::memcmp(in.Data(), out.Data(), 4096), 0);
    in.SetFirstSector(record.Sectors);
    EXPECT_NE(device->Read(in), ErrorCode::Success);
    EXPECT_EQ(device->Close(), ErrorCode::Success);
    EXPECT_EQ(device->GetHandle(), INVALID_HANDLE_VALUE);
}
