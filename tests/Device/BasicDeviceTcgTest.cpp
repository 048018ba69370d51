#include "Device/NvmeDevice.h"
#include "Device/Platform/Windows.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include "DeviceTestSupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The base device's TCG operations reach the drive through the device class's own
// security commands: an emulated NVMe Opal drive, spoken to only through the device.
namespace {

using Common::DataStructs::ErrorCode;

constexpr qint64 kTcgDriveBytes = 8 * 1024 * 1024;
using DeviceTestSupport::kChunk;
const char* const kPsid = "BASEPSID0BASEPSID1BASEPSID2BASE3";

QJsonObject OpalNvme(const QJsonObject& tcg)
{
    return QJsonObject {
        { "number", 0 },
        { "personality", "nvme" },
        { "bus", "nvme" },
        { "model", "Base TCG NVMe" },
        { "serial", "BASETCG0001" },
        { "firmware", "1.0" },
        { "sizeBytes", kTcgDriveBytes },
        { "capabilities", QJsonObject { { "tcg", tcg } } },
        { "nvme", QJsonObject { { "fna", 4 } } },
    };
}

class BasicDeviceTcg : public ::testing::Test {
protected:
    std::shared_ptr<NvmeDevice> Identified(const QJsonObject& entry)
    {
        StorageDrives::Set(machine, QJsonArray { entry }, 400.0);
        Common::DataStructs::StorageDevice record;
        record.DevicePath = "\\\\.\\PhysicalDrive0";
        record.DeviceName = "PhysicalDrive0";
        EXPECT_EQ(Platform::GetDeviceDetails(record), ErrorCode::Success);
        auto device = std::make_shared<NvmeDevice>(record);
        EXPECT_EQ(device->Open(), ErrorCode::Success);
        EXPECT_EQ(device->Identify(), ErrorCode::Success);
        return device;
    }

    TestMachine machine;
};

TEST_F(BasicDeviceTcg, IdentifyFillsTheTcgFieldsFromDiscovery)
{
    const auto opal = Identified(OpalNvme(QJsonObject { { "ssc", "opal2" }, { "psid", kPsid } }));
    EXPECT_TRUE(opal->GetStorageDevice().SupportsTcgFeatures);
    EXPECT_TRUE(opal->GetStorageDevice().SupportsTcgCryptoErase);

    const auto plain = Identified(QJsonObject { { "number", 0 },
                                                { "personality", "nvme" },
                                                { "bus", "nvme" },
                                                { "model", "Plain NVMe" },
                                                { "serial", "PLAIN0001" },
                                                { "firmware", "1.0" },
                                                { "sizeBytes", kTcgDriveBytes } });
    EXPECT_FALSE(plain->GetStorageDevice().SupportsTcgFeatures);
}

TEST_F(BasicDeviceTcg, PsidRevertThroughTheDeviceErasesTheMedium)
{
    const auto device = Identified(OpalNvme(QJsonObject { { "ssc", "opal2" }, { "psid", kPsid } }));
    std::vector<std::uint8_t> secret(kChunk);
    for (std::size_t i = 0; i < secret.size(); ++i)
        secret[i] = static_cast<std::uint8_t>(0x5A ^ (i * 31));
    ASSERT_EQ(Platform::Write(device->GetHandle(), 0, secret.data(), kChunk), ErrorCode::Success);

    EXPECT_NE(device->SetPsid("WRONGPSIDWRONGPSIDWRONGPSIDWRONG"), ErrorCode::Success);
    ASSERT_EQ(device->SetPsid(kPsid), ErrorCode::Success);
    ASSERT_EQ(device->TcgRevertTperWithPsid(), ErrorCode::Success);

    std::vector<std::uint8_t> back(kChunk, 0xEE);
    ASSERT_EQ(Platform::Read(device->GetHandle(), 0, back.data(), kChunk), ErrorCode::Success);
    EXPECT_NE(back, secret);
}

TEST_F(BasicDeviceTcg, DeviceWithoutAnOwnerStillCarriesItsCommands)
{
    StorageDrives::Set(machine, QJsonArray { OpalNvme(QJsonObject { { "ssc", "opal2" } }) }, 400.0);
    Common::DataStructs::StorageDevice record;
    record.DevicePath = "\\\\.\\PhysicalDrive0";
    record.DeviceName = "PhysicalDrive0";
    ASSERT_EQ(Platform::GetDeviceDetails(record), ErrorCode::Success);
    NvmeDevice device(record);
    ASSERT_EQ(device.Open(), ErrorCode::Success);
    ASSERT_EQ(device.Identify(), ErrorCode::Success);
    EXPECT_TRUE(device.GetStorageDevice().SupportsTcgFeatures);
}

} // namespace
