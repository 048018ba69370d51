#include "Device/AtaDevice.h"
#include "Device/DeviceManager.h"
#include "Device/NvmeDevice.h"
#include "Device/SatDevice.h"
#include "Device/ScsiDevice.h"

#include "support/EraseTestDrives.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <string>

// Each kind of drive the erasure tests use is found by discovery, gets its device class
// and identifies with what its erasures need.
namespace {

using Common::DataStructs::CommandSet;
using Common::DataStructs::MediaType;
using Common::DataStructs::StorageDevice;
using Common::DataStructs::ToInt;
using EraseTestDrives::Kind;
using F = FirmwareEraseType;

std::string PathOf(int number)
{
    return "\\\\.\\PhysicalDrive" + std::to_string(number);
}

enum class DeviceClass { Ata, Sat, Scsi, Nvme };

struct Expected {
    Kind kind;
    DeviceClass deviceClass;
    CommandSet commandSet;
    MediaType mediaType;
    std::set<F> firmware; // at least these methods
    std::set<F> absent;   // and none of these
};

const Expected kExpected[] = {
    { Kind::AtaSsd,
      DeviceClass::Ata,
      CommandSet::Ata,
      MediaType::Ssd,
      { F::SecureErase, F::Enhanced, F::SanitizeOverwrite, F::SanitizeBlock, F::SanitizeCrypto },
      { F::TcgCrypto } },
    { Kind::AtaHdd,
      DeviceClass::Ata,
      CommandSet::Ata,
      MediaType::Platter,
      { F::SecureErase, F::Enhanced },
      { F::SanitizeCrypto, F::SanitizeBlock, F::TcgCrypto } },
    { Kind::Sat,
      DeviceClass::Sat,
      CommandSet::Ata,
      MediaType::Ssd,
      { F::SecureErase, F::SanitizeBlock, F::SanitizeCrypto },
      { F::SanitizeOverwrite, F::TcgCrypto } },
    { Kind::SasHdd,
      DeviceClass::Scsi,
      CommandSet::Scsi,
      MediaType::Platter,
      { F::ScsiFormatUnit, F::SanitizeOverwrite, F::SanitizeBlock },
      { F::SanitizeCrypto, F::TcgCrypto } },
    { Kind::NvmeSsd,
      DeviceClass::Nvme,
      CommandSet::Nvme,
      MediaType::Nvme,
      { F::NvmeFormatUserData, F::NvmeFormatCrypto, F::SanitizeBlock, F::SanitizeCrypto },
      { F::TcgCrypto } },
    { Kind::OpalSed,
      DeviceClass::Ata,
      CommandSet::Ata,
      MediaType::Ssd,
      { F::SecureErase, F::TcgCrypto },
      { F::SanitizeCrypto } },
};

bool IsClass(const device_ptr_t& device, DeviceClass expected)
{
    const bool sat = std::dynamic_pointer_cast<SatDevice>(device) != nullptr;
    switch (expected) {
    case DeviceClass::Ata:
        return std::dynamic_pointer_cast<AtaDevice>(device) && !sat;
    case DeviceClass::Sat:
        return sat;
    case DeviceClass::Scsi:
        return std::dynamic_pointer_cast<ScsiDevice>(device) != nullptr;
    case DeviceClass::Nvme:
        return std::dynamic_pointer_cast<NvmeDevice>(device) != nullptr;
    }
    return false;
}

class EraseTestDrivesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StorageDrives::Set(machine, EraseTestDrives::AllEntries(), EraseTestDrives::kSpeedFactor);
        manager.RegisterDeviceAddedCallback([this](device_ptr_t device) {
            std::lock_guard<std::mutex> guard(lock);
            added[device->GetPath()] = device;
        });
        manager.StartActiveScanning(true);
        manager.StopActiveScanning();
    }

    device_ptr_t Found(int number)
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto it = added.find(PathOf(number));
        return it == added.end() ? nullptr : it->second;
    }

    TestMachine machine;
    DeviceManager manager;
    std::mutex lock;
    std::map<std::string, device_ptr_t> added;
};

} // namespace

TEST_F(EraseTestDrivesTest, DiscoveryGivesEachKindItsClassAndFirmwareMethods)
{
    ASSERT_EQ(std::size(kExpected), EraseTestDrives::AllKinds().size());
    int number = 0;
    for (const Expected& e : kExpected) {
        const std::string name = EraseTestDrives::Name(e.kind).toStdString();
        SCOPED_TRACE(name);
        ASSERT_EQ(EraseTestDrives::AllKinds()[number], e.kind);
        const device_ptr_t device = Found(number++);
        ASSERT_NE(device, nullptr);
        EXPECT_TRUE(IsClass(device, e.deviceClass));
        const StorageDevice& record = device->GetStorageDevice();
        EXPECT_EQ(record.CommandSet, ToInt(e.commandSet));
        EXPECT_EQ(record.MediaType, ToInt(e.mediaType));
        EXPECT_EQ(device->GetSectorCount(), EraseTestDrives::ReportedSectors(e.kind));
        EXPECT_EQ(device->GetLogicalSectorSize(), EraseTestDrives::kSectorSize);
        EXPECT_TRUE(record.AllowWiping);
        const std::set<F> supported = device->GetSupportedFirmwareEraseTypes();
        for (F method : e.firmware)
            EXPECT_TRUE(supported.count(method)) << "method " << static_cast<int>(method);
        for (F method : e.absent)
            EXPECT_FALSE(supported.count(method)) << "method " << static_cast<int>(method);
    }
}

TEST_F(EraseTestDrivesTest, TheHddReportsItsHpaAndDco)
{
    const device_ptr_t hdd = Found(1);
    ASSERT_NE(hdd, nullptr);
    const StorageDevice& record = hdd->GetStorageDevice();
    EXPECT_TRUE(record.SupportsHpa);
    EXPECT_TRUE(record.SupportsDco);
    EXPECT_TRUE(record.HpaOnCreate);
    EXPECT_TRUE(record.HpaCurrently);
    EXPECT_TRUE(record.DcoOnCreate);
    EXPECT_TRUE(record.DcoCurrently);
    EXPECT_FALSE(record.DcoLockCurrently);
    EXPECT_EQ(record.SectorsHPA, EraseTestDrives::kHddDcoSectors);
    EXPECT_EQ(record.SectorsDCO, EraseTestDrives::kNativeSectors);
    for (int other : { 0, 2, 3, 4, 5 }) {
        const device_ptr_t device = Found(other);
        ASSERT_NE(device, nullptr) << other;
        EXPECT_FALSE(device->GetStorageDevice().HpaOnCreate) << other;
        EXPECT_FALSE(device->GetStorageDevice().DcoOnCreate) << other;
    }
}

TEST_F(EraseTestDrivesTest, TheOpalDriveReportsTcgLockingAndCryptoErase)
{
    const device_ptr_t sed = Found(5);
    ASSERT_NE(sed, nullptr);
    const StorageDevice& record = sed->GetStorageDevice();
    EXPECT_TRUE(record.SupportsTcgFeatures);
    EXPECT_TRUE(record.SupportsTcgCryptoErase);
    EXPECT_FALSE(record.TcgLocked);
    EXPECT_FALSE(sed->IsTcgLockingEnabled()) << "the locking SP is not yet activated";
    for (int plain : { 0, 1, 2, 3, 4 }) {
        const device_ptr_t device = Found(plain);
        ASSERT_NE(device, nullptr) << plain;
        EXPECT_FALSE(device->GetStorageDevice().SupportsTcgFeatures) << plain;
    }
}
