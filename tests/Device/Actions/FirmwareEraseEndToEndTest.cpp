// A firmware erase with its companion passes, run through the actions against emulated
// ATA and NVMe drives: the sample is marked, the drive erases itself, and the check
// reads the medium back.

#include "Device/Actions/Firmware.h"
#include "Device/Actions/PostFirmware.h"
#include "Device/Actions/PreFirmware.h"
#include "Device/AtaDevice.h"
#include "Device/NvmeDevice.h"
#include "Device/Platform/Windows.h"
#include "Device/Buffers/AlignedBuffer.h"
#include "Device/Buffers/RepeatingByte.h"

#include "support/FakeActionClock.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>

using Common::DataStructs::ActionState;
using Common::DataStructs::ErrorCode;
using Common::DataStructs::StorageDevice;
using T = FirmwareEraseType;

namespace {

constexpr std::uint64_t kFirmwareDriveSectors = 16384;

QJsonObject AtaEntry(const QJsonObject& sanitize)
{
    return QJsonObject {
        { "number", 0 },
        { "personality", "ata" },
        { "bus", "sata" },
        { "model", "Quill Test SSD" },
        { "serial", "QT0001" },
        { "firmware", "2.10" },
        { "sectors", static_cast<qint64>(kFirmwareDriveSectors) },
        { "capabilities", QJsonObject { { "sanitize", sanitize } } },
    };
}

class FirmwareEraseEndToEndTest : public ::testing::Test {
protected:
    std::shared_ptr<AtaDevice> MakeAta(const QJsonObject& sanitize)
    {
        StorageDrives::Set(machine, QJsonArray { AtaEntry(sanitize) }, 1000.0);
        StorageDevice record;
        record.DevicePath = "\\\\.\\PhysicalDrive0";
        record.DeviceName = "PhysicalDrive0";
        auto device = std::make_shared<AtaDevice>(record, false, false);
        EXPECT_EQ(device->Open(), ErrorCode::Success);
        EXPECT_EQ(device->Identify(), ErrorCode::Success);
        return device;
    }

    std::shared_ptr<NvmeDevice> MakeNvme()
    {
        const QJsonObject entry {
            { "number", 0 },
            { "personality", "nvme" },
            { "bus", "nvme" },
            { "model", "Quill Test NVMe" },
            { "serial", "QN0001" },
            { "firmware", "1.00" },
            { "sizeBytes", static_cast<qint64>(kFirmwareDriveSectors * 512) },
            { "nvme", QJsonObject { { "fna", 4 }, { "formatSeconds", 0 } } },
        };
        StorageDrives::Set(machine, QJsonArray { entry }, 1000.0);
        StorageDevice record;
        record.DevicePath = "\\\\.\\PhysicalDrive0";
        record.DeviceName = "PhysicalDrive0";
        EXPECT_EQ(Platform::GetDeviceDetails(record), ErrorCode::Success);
        auto device = std::make_shared<NvmeDevice>(record);
        EXPECT_EQ(device->Open(), ErrorCode::Success);
        EXPECT_EQ(device->Identify(), ErrorCode::Success);
        return device;
    }

    template <class Action, class... Args>
    std::unique_ptr<Action> Make(const device_ptr_t& device, Args&&... args)
    {
        auto action = std::make_unique<Action>(device, std::forward<Args>(args)...);
        action->SetClock(clock);
        return action;
    }

    // Whether every sector of the sample still holds the byte.
    static std::uint64_t SectorsHolding(IDevice& device, const SectorMap& map, std::uint8_t value)
    {
        std::uint64_t holding = 0;
        const std::uint32_t size = device.GetLogicalSectorSize();
        for (const auto& range : map.GetRanges()) {
            for (std::uint64_t sector = range.start; sector < range.start + range.count; ++sector) {
                AlignedBuffer buffer;
                EXPECT_TRUE(buffer.Resize(size));
                buffer.SetFirstSector(sector);
                buffer.SetSectorCount(1);
                EXPECT_EQ(device.Read(buffer), ErrorCode::Success);
                holding += std::all_of(buffer.Data(), buffer.Data() + size, [&](std::uint8_t b) {
                    return b == value;
                });
            }
        }
        return holding;
    }

    TestMachine machine;
    std::shared_ptr<FakeActionClock> clock = std::make_shared<FakeActionClock>();
    std::atomic<bool> cancel { false };
};

TEST_F(FirmwareEraseEndToEndTest, SanitizeBlockEraseOnAnEmulatedAtaDrive)
{
    auto device = MakeAta(QJsonObject { { "block", true }, { "seconds", 0 } });
    ASSERT_TRUE(device->GetSupportedFirmwareEraseTypes().count(T::SanitizeBlock));
    auto map = std::make_shared<SectorMap>(device->GetSectorCount(), 1, 0, 0);
    map->Seed(3);
    map->SelectPercentage(5);
    auto buffer = std::make_shared<Buffers::RepeatingByte>(0x5A);

    ASSERT_EQ(Make<PreFirmware>(device, map, buffer, false, false, -1)->Execute(cancel), ActionState::Success);
    EXPECT_EQ(SectorsHolding(*device, *map, 0x5A), map->GetSelectedCount());

    FirmwareMethodSelection selection;
    selection.Set(T::SanitizeBlock, true);
    auto firmware = Make<Firmware>(device, selection, false);
    ASSERT_EQ(firmware->Execute(cancel), ActionState::Success);
    EXPECT_EQ(firmware->GetDetails().State, 4u);

    auto post = Make<PostFirmware>(device, map, buffer, false, true, -1);
    EXPECT_EQ(post->Execute(cancel), ActionState::Success);
    EXPECT_EQ(post->GetDetails().DirtySectors, 0u);
    EXPECT_EQ(SectorsHolding(*device, *map, 0x00), map->GetSelectedCount());
}

TEST_F(FirmwareEraseEndToEndTest, UserDataFormatOnAnEmulatedNvmeDrive)
{
    auto device = MakeNvme();
    ASSERT_TRUE(device->GetSupportedFirmwareEraseTypes().count(T::NvmeFormatUserData));
    auto map = std::make_shared<SectorMap>(device->GetSectorCount(),
                                           device->GetPhysicalSectorSize() / device->GetLogicalSectorSize(), 0, 0);
    map->Seed(5);
    map->SelectPercentage(5);
    auto buffer = std::make_shared<Buffers::RepeatingByte>(0xC3);

    ASSERT_EQ(Make<PreFirmware>(device, map, buffer, false, false, -1)->Execute(cancel), ActionState::Success);
    EXPECT_EQ(SectorsHolding(*device, *map, 0xC3), map->GetSelectedCount());

    FirmwareMethodSelection selection;
    selection.Set(T::NvmeFormatUserData, true);
    selection.Set(T::SecureErase, true);
    auto firmware = Make<Firmware>(device, selection, false);
    ASSERT_EQ(firmware->Execute(cancel), ActionState::Success);
    EXPECT_EQ(firmware->GetDetails().State, 43u);

    auto post = Make<PostFirmware>(device, map, buffer, false, false, -1);
    EXPECT_EQ(post->Execute(cancel), ActionState::Success);
    EXPECT_EQ(SectorsHolding(*device, *map, 0xC3), 0u);
}

TEST_F(FirmwareEraseEndToEndTest, CheckFailsWhenTheDriveDidNotErase)
{
    auto device = MakeAta(QJsonObject { { "block", true }, { "seconds", 0 } });
    auto map = std::make_shared<SectorMap>(device->GetSectorCount(), 1, 0, 0);
    map->SelectPercentage(5);
    auto buffer = std::make_shared<Buffers::RepeatingByte>(0x5A);
    ASSERT_EQ(Make<PreFirmware>(device, map, buffer, false, false, -1)->Execute(cancel), ActionState::Success);
    // No erase between the two passes.
    auto post = Make<PostFirmware>(device, map, buffer, false, false, -1);
    EXPECT_EQ(post->Execute(cancel), ActionState::Failure);
    EXPECT_EQ(post->GetDetails().Error, ErrorCode::VerificationError);
    EXPECT_EQ(post->GetDetails().DirtySectors, map->GetSelectedCount());
}

} // namespace
