#include "Device/DeviceManager.h"

#include "DeviceTestSupport.h"

#include "Device/Ata/AtaIdentify.h"
#include "Device/AtaDevice.h"
#include "Device/Platform/Windows.h"
#include "Device/SatDevice.h"
#include "Device/ScsiDevice.h"

#include "datastructs/DeviceNotificationCodes.h"

#include "support/LogCapture.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <BuildSecrets.h>

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

using Common::DataStructs::ErrorCode;
using Common::DataStructs::StorageDevice;
namespace Id = Ata::Identify;

namespace {

constexpr qint64 kPreparedSectors = 4096;
namespace Code = Common::DataStructs::DeviceNotificationCode;

constexpr std::uint8_t kSetFeatures = 0xEF;
constexpr std::uint16_t kEnableSataFeature = 0x10;
constexpr std::uint16_t kDisableSataFeature = 0x90;
constexpr std::uint8_t kSecurityUnlock = 0xF2;
constexpr std::uint8_t kSecurityDisablePassword = 0xF6;
constexpr std::uint8_t kSecurityFreezeLock = 0xF5;
constexpr std::uint8_t kSetMaxAddressExt = 0x37;
constexpr std::uint8_t kDeviceConfiguration = 0xB1;
constexpr std::uint16_t kDcoRestore = 0xC0;
constexpr std::uint8_t kAccessibleMax = 0x78;

using DeviceTestSupport::PathOf;

QJsonObject AtaDrive(int number, const QJsonObject& capabilities = {}, const QJsonObject& extra = {})
{
    QJsonObject entry { { "number", number },
                        { "personality", "ata" },
                        { "bus", "sata" },
                        { "model", QString("Prep Disk %1").arg(number) },
                        { "serial", QString("PD%1").arg(number) },
                        { "sectors", kPreparedSectors },
                        { "capabilities", capabilities } };
    for (auto it = extra.begin(); it != extra.end(); ++it)
        entry.insert(it.key(), it.value());
    return entry;
}

QJsonObject ScsiDrive(int number, const QJsonObject& extra = {})
{
    QJsonObject entry {
        { "number", number },           { "personality", "scsi" },  { "bus", "sas" },
        { "vendor", "SEAGATE" },        { "model", "ST600MM0006" }, { "serial", QString("SAS%1").arg(number) },
        { "sectors", kPreparedSectors }
    };
    for (auto it = extra.begin(); it != extra.end(); ++it)
        entry.insert(it.key(), it.value());
    return entry;
}

QJsonObject SatDrive(int number, const QJsonObject& capabilities, const QJsonObject& extra = {})
{
    QJsonObject entry = AtaDrive(number, capabilities, extra);
    entry.insert("personality", "sat");
    entry.insert("bus", "sas");
    return entry;
}

QJsonObject NvmeDrive(int number)
{
    return QJsonObject { { "number", number },
                         { "personality", "nvme" },
                         { "bus", "nvme" },
                         { "model", "NVMe Disk" },
                         { "serial", QString("NV%1").arg(number) },
                         { "sectors", kPreparedSectors } };
}

QJsonObject SupportedSecurity(const QJsonObject& extra = {})
{
    QJsonObject security { { "supported", true } };
    for (auto it = extra.begin(); it != extra.end(); ++it)
        security.insert(it.key(), it.value());
    return security;
}

QJsonObject FailingCommand(int code, int feature)
{
    return QJsonObject { { "failCommands", QJsonArray { QJsonObject { { "code", code }, { "feature", feature } } } } };
}

// An ATA device that keeps the registers of what it sent.
class RecordingAtaDevice : public AtaDevice {
public:
    using AtaDevice::AtaDevice;

    struct Sent {
        std::uint8_t command;
        std::uint16_t feature;
        std::uint16_t count;
    };

    ErrorCode Passthrough(Ata::Command& command) override
    {
        const ErrorCode result = AtaDevice::Passthrough(command);
        sent.push_back({ command.command, command.feature, command.count });
        return result;
    }

    long Count(std::uint8_t code, int feature = -1, int count = -1) const
    {
        return std::count_if(sent.begin(), sent.end(), [&](const Sent& s) {
            return s.command == code && (feature < 0 || s.feature == feature) && (count < 0 || s.count == count);
        });
    }

    // SECURITY FREEZE LOCK, as a host's firmware sends it at start-up.
    ErrorCode Freeze()
    {
        Ata::Command command = NewCommand(kSecurityFreezeLock);
        const ErrorCode result = Passthrough(command);
        Identify();
        return result;
    }

    std::vector<Sent> sent;
};

class DeviceManagerPreparationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.RegisterDeviceUpdatedCallback([this](device_ptr_t device) {
            announced.push_back(device->GetUuid());
        });
    }

    void Drives(const QJsonArray& drives) { StorageDrives::Set(machine, drives, 1000.0); }

    // A probed device under the key "drive<number>", as the registry would hold it.
    std::shared_ptr<RecordingAtaDevice> Ata(int number)
    {
        StorageDevice record;
        record.DevicePath = PathOf(number);
        EXPECT_EQ(Platform::GetDeviceDetails(record), ErrorCode::Success);
        auto device = std::make_shared<RecordingAtaDevice>(record, false, false);
        EXPECT_TRUE(device->PredictErasureLevels());
        device->GetStorageDevice().UUID = Key(number);
        device->sent.clear();
        return device;
    }

    device_ptr_t Fresh(int number)
    {
        device_ptr_t device = manager.CreateDriveForPath(PathOf(number));
        EXPECT_NE(device, nullptr);
        if (device)
            device->GetStorageDevice().UUID = Key(number);
        return device;
    }

    static std::string Key(int number) { return "drive" + std::to_string(number); }

    TestMachine machine;
    DeviceManager manager;
    std::vector<std::string> announced;
};

// ---- a map without ATA drives ------------------------------------------------------------

TEST_F(DeviceManagerPreparationTest, NothingToDoWithoutAtaDrives)
{
    Drives({ ScsiDrive(0), NvmeDrive(1) });
    const std::map<device_key_t, device_ptr_t> devices { { Key(0), Fresh(0) }, { Key(1), Fresh(1) } };
    EXPECT_EQ(manager.ThawDrives(devices), ErrorCode::NotSupported);
    EXPECT_EQ(manager.UnlockDrives(devices), ErrorCode::NotSupported);
    EXPECT_EQ(manager.RemoveProtectedAreaFromDrives(devices), ErrorCode::Success);
    EXPECT_TRUE(announced.empty());
    EXPECT_EQ(manager.ThawDrives({}), ErrorCode::NotSupported);
}

// ---- thaw -------------------------------------------------------------------------------

TEST_F(DeviceManagerPreparationTest, FrozenDriveIsThawedWithPreservationOffMeanwhile)
{
    Drives({ AtaDrive(
        0, { { "security", SupportedSecurity({ { "frozen", true } }) }, { "ssp", true }, { "dco", true } }) });
    auto drive = Ata(0);
    ASSERT_TRUE(drive->GetStorageDevice().SecurityFrozenOnCreate);
    ASSERT_TRUE(Id::Bit(drive->GetIdentifyData(), 79, 6));

    EXPECT_EQ(manager.ThawDrives({ { Key(0), drive } }), ErrorCode::Success);
    EXPECT_FALSE(Id::Bit(drive->GetIdentifyData(), 128, 3)) << "thawed";
    EXPECT_FALSE(drive->GetStorageDevice().SecurityFrozenCurrently);
    EXPECT_TRUE(Id::Bit(drive->GetIdentifyData(), 79, 6)) << "preservation is on again";
    std::vector<std::uint16_t> switches;
    for (const auto& sent : drive->sent)
        if (sent.command == kSetFeatures)
            switches.push_back(sent.feature);
    EXPECT_EQ(switches, (std::vector<std::uint16_t> { kDisableSataFeature, kEnableSataFeature }));
}

TEST_F(DeviceManagerPreparationTest, FrozenDriveWithoutPreservationIsReset)
{
    Drives({ AtaDrive(0, { { "security", SupportedSecurity({ { "frozen", true } }) } }) });
    auto drive = Ata(0);
    EXPECT_EQ(manager.ThawDrives({ { Key(0), drive } }), ErrorCode::Success);
    EXPECT_FALSE(Id::Bit(drive->GetIdentifyData(), 128, 3));
    EXPECT_EQ(drive->Count(kSetFeatures), 0);
}

TEST_F(DeviceManagerPreparationTest, DriveStillFrozenAfterTheReset)
{
    // The drive refuses to drop preservation, so it keeps its frozen state over the reset.
    Drives(
        { AtaDrive(0, { { "security", SupportedSecurity({ { "frozen", true } }) }, { "ssp", true }, { "dco", true } },
                   { { "faults", FailingCommand(kSetFeatures, kDisableSataFeature) } }) });
    auto drive = Ata(0);
    LogCapture log;
    EXPECT_EQ(manager.ThawDrives({ { Key(0), drive } }), ErrorCode::DeviceError);
    EXPECT_TRUE(log.Contains("[PhysicalDrive0] Could not be thawed"));
    EXPECT_TRUE(Id::Bit(drive->GetIdentifyData(), 128, 3));
    EXPECT_EQ(drive->Count(kSetFeatures, kEnableSataFeature), 1) << "preservation is switched on again all the same";
}

TEST_F(DeviceManagerPreparationTest, DriveThatCannotBeReset)
{
    Drives({ AtaDrive(0, { { "security", SupportedSecurity({ { "frozen", true } }) } }) });
    auto drive = Ata(0);
    ASSERT_TRUE(StorageDrives::SetPresent(0, false));
    LogCapture log;
    EXPECT_EQ(manager.ThawDrives({ { Key(0), drive } }), ErrorCode::DeviceError);
    EXPECT_TRUE(log.Contains("[PhysicalDrive0] Could not be reloaded"));
    EXPECT_TRUE(log.Contains("[PhysicalDrive0] Could not be thawed")) << "as last identified";
}

TEST_F(DeviceManagerPreparationTest, OnlyDrivesFrozenWhenFoundAreReset)
{
    Drives({ AtaDrive(0, { { "security", SupportedSecurity() }, { "ssp", true }, { "dco", true } }),
             AtaDrive(1, { { "security", SupportedSecurity({ { "frozen", true } }) } }) });
    auto plain = Ata(0);
    auto frozen = Ata(1);
    EXPECT_EQ(manager.ThawDrives({ { Key(0), plain } }), ErrorCode::NotSupported);
    EXPECT_TRUE(plain->sent.empty());
    EXPECT_EQ(manager.ThawDrives({ { Key(0), plain }, { Key(1), frozen } }), ErrorCode::Success);
    EXPECT_TRUE(plain->sent.empty());
}

// ---- unlock -----------------------------------------------------------------------------

TEST_F(DeviceManagerPreparationTest, DriveLockedWithTheBuiltInPasswordIsUnlockedAndFreed)
{
    Drives({ AtaDrive(
        0,
        { { "security",
            SupportedSecurity(
                { { "userPassword",
                    QString::fromLatin1(BuildSecrets::AtaSecurityPassword.data(),
                                        static_cast<qsizetype>(BuildSecrets::AtaSecurityPassword.size())) } }) } }) });
    auto drive = Ata(0);
    ASSERT_TRUE(drive->GetStorageDevice().SecurityLocked);
    ASSERT_TRUE(drive->GetStorageDevice().HasNotification(Code::SecurityLocked));

    EXPECT_EQ(manager.UnlockDrives({ { Key(0), drive } }), ErrorCode::Success);
    EXPECT_FALSE(drive->GetStorageDevice().SecurityLocked);
    EXPECT_FALSE(drive->GetStorageDevice().HasNotification(Code::SecurityLocked));
    EXPECT_FALSE(Id::Bit(drive->GetIdentifyData(), 128, 1)) << "no password left";
    EXPECT_EQ(drive->Count(kSecurityUnlock), 1);
    EXPECT_EQ(drive->Count(kSecurityDisablePassword), 1);
}

TEST_F(DeviceManagerPreparationTest, ForeignPasswordIsTriedOnceOfEachKind)
{
    Drives({ AtaDrive(0, { { "security", SupportedSecurity({ { "userPassword", "not our password" } }) } }) });
    auto drive = Ata(0);
    const std::map<device_key_t, device_ptr_t> devices { { Key(0), drive } };
    LogCapture log;
    const ErrorCode first = manager.UnlockDrives(devices);
    EXPECT_NE(first, ErrorCode::Success);
    EXPECT_NE(first, ErrorCode::NotSupported);
    EXPECT_EQ(log.Count("[PhysicalDrive0] Could not be unlocked"), 1);
    EXPECT_EQ(drive->Count(kSecurityUnlock), 1);
    EXPECT_EQ(drive->Count(kSecurityDisablePassword), 1) << "the removal is still tried while security is enabled";

    // The erasure start asks a second time after the thaw: no further attempt is spent.
    EXPECT_EQ(manager.UnlockDrives(devices), first);
    EXPECT_EQ(log.Count("[PhysicalDrive0] Could not be unlocked"), 2);
    EXPECT_EQ(drive->Count(kSecurityUnlock), 1);
    EXPECT_EQ(drive->Count(kSecurityDisablePassword), 1);

    ASSERT_EQ(drive->Identify(), ErrorCode::Success);
    EXPECT_TRUE(drive->GetStorageDevice().SecurityLocked);
    EXPECT_TRUE(drive->GetStorageDevice().HasNotification(Code::SecurityLocked));
    EXPECT_FALSE(Id::Bit(drive->GetIdentifyData(), 128, 4)) << "attempt counter not used up";
}

TEST_F(DeviceManagerPreparationTest, UnlockedDriveWithTheBuiltInPasswordLosesIt)
{
    Drives({ AtaDrive(0, { { "security", SupportedSecurity() } }) });
    auto drive = Ata(0);
    ASSERT_EQ(drive->SecuritySetPassword(BuildSecrets::AtaSecurityPassword, false, false), ErrorCode::Success);
    drive->sent.clear();
    EXPECT_EQ(manager.UnlockDrives({ { Key(0), drive } }), ErrorCode::NotSupported) << "nothing was locked";
    EXPECT_EQ(drive->Count(kSecurityUnlock), 0);
    EXPECT_EQ(drive->Count(kSecurityDisablePassword), 1);
    EXPECT_FALSE(Id::Bit(drive->GetIdentifyData(), 128, 1));
}

TEST_F(DeviceManagerPreparationTest, RefusalOfAFrozenDriveIsNotRemembered)
{
    Drives({ AtaDrive(0, { { "security", SupportedSecurity() } }) });
    auto drive = Ata(0);
    ASSERT_EQ(drive->SecuritySetPassword(BuildSecrets::AtaSecurityPassword, false, false), ErrorCode::Success);
    ASSERT_EQ(drive->Freeze(), ErrorCode::Success);
    const std::map<device_key_t, device_ptr_t> devices { { Key(0), drive } };
    manager.UnlockDrives(devices);
    EXPECT_EQ(drive->Count(kSecurityDisablePassword), 1);
    EXPECT_TRUE(Id::Bit(drive->GetIdentifyData(), 128, 1)) << "a frozen drive keeps its password";

    // Thawed (and so locked again), the drive takes the password at the next call.
    ASSERT_EQ(Platform::ResetDevice(drive->GetHandle()), ErrorCode::Success);
    ASSERT_EQ(drive->Identify(), ErrorCode::Success);
    EXPECT_EQ(manager.UnlockDrives(devices), ErrorCode::Success);
    EXPECT_EQ(drive->Count(kSecurityDisablePassword), 2);
    EXPECT_FALSE(Id::Bit(drive->GetIdentifyData(), 128, 1));
}

TEST_F(DeviceManagerPreparationTest, DrivesWithoutPasswordAreLeftAlone)
{
    Drives({ AtaDrive(0, { { "security", SupportedSecurity() } }), AtaDrive(1) });
    auto secure = Ata(0);
    auto plain = Ata(1);
    EXPECT_EQ(manager.UnlockDrives({ { Key(0), secure }, { Key(1), plain } }), ErrorCode::NotSupported);
    EXPECT_TRUE(secure->sent.empty());
    EXPECT_TRUE(plain->sent.empty());
}

// ---- hidden areas -------------------------------------------------------------------------

TEST_F(DeviceManagerPreparationTest, HostProtectedAreaIsRemoved)
{
    Drives({ AtaDrive(0, {}, { { "accessibleSectors", 3000 } }) });
    auto drive = Ata(0);
    const StorageDevice& d = drive->GetStorageDevice();
    ASSERT_TRUE(d.HpaCurrently);
    ASSERT_TRUE(d.HasNotification(Code::Hpa));

    EXPECT_EQ(manager.RemoveProtectedAreaFromDrives({ { Key(0), drive } }), ErrorCode::Success);
    EXPECT_EQ(d.Sectors, static_cast<std::uint64_t>(kPreparedSectors));
    EXPECT_FALSE(d.HpaCurrently);
    EXPECT_TRUE(d.HpaOnCreate) << "what was found stays recorded";
    EXPECT_FALSE(d.HasNotification(Code::Hpa));
    EXPECT_EQ(drive->Count(kSetMaxAddressExt, -1, 1), 1) << "the lasting form first";
    EXPECT_EQ(drive->Count(kSetMaxAddressExt), 1);
    EXPECT_EQ(announced, std::vector<std::string> { Key(0) });
}

TEST_F(DeviceManagerPreparationTest, HostProtectedAreaTriedInBothFormsThenReported)
{
    Drives({ AtaDrive(0, {}, { { "accessibleSectors", 3000 }, { "faults", FailingCommand(kSetMaxAddressExt, 0) } }) });
    auto drive = Ata(0);
    LogCapture log;
    EXPECT_EQ(manager.RemoveProtectedAreaFromDrives({ { Key(0), drive } }), ErrorCode::DeviceError);
    EXPECT_EQ(drive->Count(kSetMaxAddressExt, -1, 1), 1);
    EXPECT_EQ(drive->Count(kSetMaxAddressExt, -1, 0), 1);
    EXPECT_TRUE(log.Contains("[PhysicalDrive0] Could not remove HPA from device"));
    EXPECT_TRUE(drive->GetStorageDevice().HasNotification(Code::Hpa));
    EXPECT_EQ(announced, std::vector<std::string> { Key(0) }) << "announced even so";
}

TEST_F(DeviceManagerPreparationTest, HostProtectedAreaAndOverlayAreRemovedAndAnnouncedOnce)
{
    Drives({ AtaDrive(0, { { "dco", true } }, { { "dcoSectors", 3000 }, { "accessibleSectors", 2000 } }) });
    auto drive = Ata(0);
    const StorageDevice& d = drive->GetStorageDevice();
    ASSERT_TRUE(d.HpaCurrently);
    ASSERT_TRUE(d.DcoCurrently);
    ASSERT_TRUE(d.HasNotification(Code::Dco));

    EXPECT_EQ(manager.RemoveProtectedAreaFromDrives({ { Key(0), drive } }), ErrorCode::Success);
    EXPECT_EQ(d.Sectors, static_cast<std::uint64_t>(kPreparedSectors));
    EXPECT_FALSE(d.HpaCurrently);
    EXPECT_FALSE(d.DcoCurrently);
    EXPECT_FALSE(d.HasNotification(Code::Hpa));
    EXPECT_FALSE(d.HasNotification(Code::Dco));
    EXPECT_EQ(announced, std::vector<std::string> { Key(0) });
}

TEST_F(DeviceManagerPreparationTest, OverlayThatStaysIsReported)
{
    Drives({ AtaDrive(0, { { "dco", true } },
                      { { "dcoSectors", 3000 },
                        { "accessibleSectors", 2000 },
                        { "faults", FailingCommand(kDeviceConfiguration, kDcoRestore) } }) });
    auto drive = Ata(0);
    const StorageDevice& d = drive->GetStorageDevice();
    LogCapture log;
    EXPECT_EQ(manager.RemoveProtectedAreaFromDrives({ { Key(0), drive } }), ErrorCode::DeviceError);
    EXPECT_FALSE(d.HasNotification(Code::Hpa)) << "the HPA went";
    EXPECT_TRUE(d.HasNotification(Code::Dco)) << "the overlay stayed";
    EXPECT_EQ(d.Sectors, 3000u);
    EXPECT_TRUE(log.Contains("[PhysicalDrive0] Could not remove DCO from device"));
    EXPECT_FALSE(log.Contains("Could not remove HPA"));
    EXPECT_EQ(announced, std::vector<std::string> { Key(0) });
}

TEST_F(DeviceManagerPreparationTest, AccessibleMaxAddressIsRemoved)
{
    Drives({ AtaDrive(0, { { "hpa", false }, { "amax", true } }, { { "accessibleSectors", 3000 } }),
             AtaDrive(1, { { "hpa", false }, { "amax", true } },
                      { { "accessibleSectors", 3000 }, { "faults", FailingCommand(kAccessibleMax, 1) } }) });
    auto drive = Ata(0);
    auto stuck = Ata(1);
    ASSERT_TRUE(drive->GetStorageDevice().AmaxCurrently);
    ASSERT_TRUE(drive->GetStorageDevice().HasNotification(Code::Hpa));
    LogCapture log;
    EXPECT_EQ(manager.RemoveProtectedAreaFromDrives({ { Key(0), drive }, { Key(1), stuck } }), ErrorCode::DeviceError);
    EXPECT_EQ(drive->GetStorageDevice().Sectors, static_cast<std::uint64_t>(kPreparedSectors));
    EXPECT_FALSE(drive->GetStorageDevice().AmaxCurrently);
    EXPECT_FALSE(drive->GetStorageDevice().HasNotification(Code::Hpa));
    EXPECT_TRUE(stuck->GetStorageDevice().AmaxCurrently);
    EXPECT_TRUE(stuck->GetStorageDevice().HasNotification(Code::Hpa));
    EXPECT_EQ(log.Count("Could not remove AMAX from device"), 1);
    EXPECT_TRUE(log.Contains("[PhysicalDrive1] Could not remove AMAX from device"));
    EXPECT_EQ(announced, (std::vector<std::string> { Key(0), Key(1) })) << "in key order";
}

TEST_F(DeviceManagerPreparationTest, DrivesWithoutHiddenAreasAreNotAnnounced)
{
    Drives({ AtaDrive(0, { { "dco", true }, { "amax", true } }) });
    auto drive = Ata(0);
    EXPECT_EQ(manager.RemoveProtectedAreaFromDrives({ { Key(0), drive } }), ErrorCode::Success);
    EXPECT_TRUE(drive->sent.empty());
    EXPECT_TRUE(announced.empty());
}

TEST_F(DeviceManagerPreparationTest, FrozenDriveIsThawedAgainAfterItsAreaIsRemoved)
{
    Drives({ AtaDrive(0, { { "security", SupportedSecurity({ { "frozen", true } }) } },
                      { { "accessibleSectors", 3000 } }) });
    auto drive = Ata(0);
    EXPECT_EQ(manager.RemoveProtectedAreaFromDrives({ { Key(0), drive } }), ErrorCode::Success);
    EXPECT_FALSE(Id::Bit(drive->GetIdentifyData(), 128, 3));
    EXPECT_EQ(drive->GetStorageDevice().Sectors, static_cast<std::uint64_t>(kPreparedSectors))
        << "a lasting limit survives the reset";
}

TEST_F(DeviceManagerPreparationTest, ReducedScsiCapacityIsRestored)
{
    Drives({ ScsiDrive(0, { { "accessibleSectors", 3000 } }) });
    device_ptr_t drive = Fresh(0);
    ASSERT_NE(dynamic_cast<ScsiDevice*>(drive.get()), nullptr);
    const StorageDevice& d = drive->GetStorageDevice();
    ASSERT_TRUE(d.HpaCurrently);
    ASSERT_TRUE(d.HasNotification(Code::Hpa));

    EXPECT_EQ(manager.RemoveProtectedAreaFromDrives({ { Key(0), drive } }), ErrorCode::Success);
    EXPECT_FALSE(d.HpaCurrently);
    EXPECT_FALSE(d.HasNotification(Code::Hpa));
    EXPECT_TRUE(announced.empty()) << "SCSI drives are not announced";
    EXPECT_EQ(Fresh(0)->GetStorageDevice().Sectors, static_cast<std::uint64_t>(kPreparedSectors))
        << "the drive kept the count";
}

TEST_F(DeviceManagerPreparationTest, ScsiCapacityThatDoesNotGrowBack)
{
    Drives({ ScsiDrive(0, { { "accessibleSectors", 3000 } }) });
    device_ptr_t drive = Fresh(0);
    ASSERT_TRUE(drive->GetStorageDevice().HpaCurrently);
    ASSERT_TRUE(StorageDrives::SetPresent(0, false));
    LogCapture log;
    EXPECT_EQ(manager.RemoveProtectedAreaFromDrives({ { Key(0), drive } }), ErrorCode::DeviceError);
    EXPECT_TRUE(drive->GetStorageDevice().HpaCurrently);
    EXPECT_TRUE(drive->GetStorageDevice().HasNotification(Code::Hpa));
    EXPECT_FALSE(log.Contains("Could not remove"));
    EXPECT_TRUE(announced.empty());
}

TEST_F(DeviceManagerPreparationTest, DriveBehindATranslationLayerIsPreparedAsAnAtaDrive)
{
    const QString password = QString::fromLatin1(BuildSecrets::AtaSecurityPassword.data(),
                                                 static_cast<qsizetype>(BuildSecrets::AtaSecurityPassword.size()));
    Drives(
        { SatDrive(0, { { "security", SupportedSecurity({ { "frozen", true } }) }, { "ssp", true }, { "dco", true } },
                   { { "accessibleSectors", 3000 } }),
          SatDrive(1, { { "security", SupportedSecurity({ { "userPassword", password } }) } }) });
    device_ptr_t frozen = Fresh(0);
    device_ptr_t locked = Fresh(1);
    auto* ata = dynamic_cast<SatDevice*>(frozen.get());
    ASSERT_NE(ata, nullptr);
    ASSERT_TRUE(frozen->GetStorageDevice().SecurityFrozenOnCreate);
    ASSERT_TRUE(frozen->GetStorageDevice().HpaCurrently);
    ASSERT_TRUE(locked->GetStorageDevice().SecurityLocked);
    const std::map<device_key_t, device_ptr_t> devices { { Key(0), frozen }, { Key(1), locked } };

    EXPECT_EQ(manager.ThawDrives(devices), ErrorCode::Success);
    EXPECT_FALSE(Id::Bit(ata->GetIdentifyData(), 128, 3));
    EXPECT_EQ(manager.UnlockDrives(devices), ErrorCode::Success);
    EXPECT_FALSE(locked->GetStorageDevice().SecurityLocked);
    EXPECT_EQ(manager.RemoveProtectedAreaFromDrives(devices), ErrorCode::Success);
    EXPECT_EQ(frozen->GetStorageDevice().Sectors, static_cast<std::uint64_t>(kPreparedSectors));
    EXPECT_FALSE(frozen->GetStorageDevice().HasNotification(Code::Hpa));
    EXPECT_EQ(announced, std::vector<std::string> { Key(0) });

    EXPECT_TRUE(manager.SetHpaSectors(PathOf(0), 3000));
    EXPECT_EQ(Fresh(0)->GetStorageDevice().Sectors, 3000u);
}

// ---- one-shot commands ----------------------------------------------------------------------

TEST_F(DeviceManagerPreparationTest, HpaShrink)
{
    Drives({ AtaDrive(0), AtaDrive(1, { { "hpa", false } }), NvmeDrive(2), ScsiDrive(3) });
    EXPECT_TRUE(manager.SetHpaSectors(PathOf(0), 3000));
    EXPECT_EQ(Fresh(0)->GetStorageDevice().Sectors, 3000u);
    EXPECT_TRUE(Fresh(0)->GetStorageDevice().HpaCurrently);
    EXPECT_FALSE(manager.SetHpaSectors(PathOf(0), kPreparedSectors + 1)) << "beyond the native capacity";
    EXPECT_FALSE(manager.SetHpaSectors(PathOf(1), 3000)) << "no HPA feature";
    EXPECT_FALSE(manager.SetHpaSectors(PathOf(2), 3000)) << "not an ATA or SCSI drive";
    EXPECT_FALSE(manager.SetHpaSectors(PathOf(7), 3000)) << "no drive";
    EXPECT_TRUE(manager.SetHpaSectors(PathOf(3), 3000));
    EXPECT_TRUE(Fresh(3)->GetStorageDevice().HpaCurrently);
    EXPECT_EQ(Fresh(3)->GetStorageDevice().Sectors, 3000u);
    EXPECT_TRUE(announced.empty());
}

TEST_F(DeviceManagerPreparationTest, DcoShrink)
{
    Drives({ AtaDrive(0, { { "dco", true }, { "ssp", true } }), AtaDrive(1) });
    EXPECT_TRUE(manager.SetDcoSectors(PathOf(0), 3000));
    auto after = std::dynamic_pointer_cast<AtaDevice>(Fresh(0));
    ASSERT_NE(after, nullptr);
    std::uint64_t overlay = 0;
    ASSERT_EQ(after->GetNativeMaxSectors(overlay), ErrorCode::Success);
    EXPECT_EQ(overlay, 3000u) << "the overlay's maximum";
    EXPECT_EQ(after->GetStorageDevice().Sectors, 3000u);
    EXPECT_FALSE(Id::Bit(after->GetIdentifyData(), 79, 6)) << "preservation switched off";
    EXPECT_FALSE(manager.SetDcoSectors(PathOf(1), 3000)) << "no DCO feature";
    EXPECT_TRUE(announced.empty());
}

TEST_F(DeviceManagerPreparationTest, AmaxShrink)
{
    Drives({ AtaDrive(0, { { "hpa", false }, { "amax", true } }),
             AtaDrive(1, { { "amax", true } }, { { "acsMajor", 6 } }), AtaDrive(2) });
    EXPECT_TRUE(manager.SetAmaxSectors(PathOf(0), 3000));
    EXPECT_EQ(Fresh(0)->GetStorageDevice().Sectors, 3000u);
    EXPECT_TRUE(Fresh(0)->GetStorageDevice().AmaxCurrently);
    EXPECT_FALSE(manager.SetAmaxSectors(PathOf(1), 3000)) << "a major version before 7";
    EXPECT_FALSE(manager.SetAmaxSectors(PathOf(2), 3000)) << "no AMAX feature";
    EXPECT_TRUE(announced.empty());
}

} // namespace
