#include "EmulatedScsiDevice.h"

#include "Device/Platform/Windows.h"
#include "Device/ScsiDevice.h"

#include <gtest/gtest.h>

#include <string>

namespace EmulatedScsiDevice {

std::shared_ptr<ScsiDevice> OpenDevice(int number)
{
    using Common::DataStructs::ErrorCode;
    Common::DataStructs::StorageDevice record;
    record.DevicePath = "\\\\.\\PhysicalDrive" + std::to_string(number);
    record.DeviceName = "PhysicalDrive" + std::to_string(number);
    EXPECT_EQ(Platform::GetDeviceDetails(record), ErrorCode::Success);
    auto device = std::make_shared<ScsiDevice>(record);
    EXPECT_EQ(device->Open(), ErrorCode::Success);
    return device;
}

} // namespace EmulatedScsiDevice
