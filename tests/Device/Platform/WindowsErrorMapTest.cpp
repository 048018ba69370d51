#include "Device/Platform/Windows.h"

#include <gtest/gtest.h>

using Common::DataStructs::ErrorCode;
using Common::DataStructs::Transport;

TEST(WindowsErrorMapTest, WindowsErrors)
{
    struct Case {
        DWORD error;
        ErrorCode expected;
    };
    const Case cases[] = {
        { 0, ErrorCode::Success },
        { 1223, ErrorCode::Canceled },
        { 50, ErrorCode::NotSupported },
        { 1, ErrorCode::NotSupported },
        { 87, ErrorCode::InvalidParameter },
        { 86, ErrorCode::InvalidPassword },
        { 14, ErrorCode::OutOfMemory },
        { 5, ErrorCode::AccessDenied },
        { 122, ErrorCode::BufferTooSmall },
        { 234, ErrorCode::BufferTooSmall },
        { 2, ErrorCode::FileNotFound },
        { 3, ErrorCode::FileNotFound },
        { 21, ErrorCode::DeviceNotReady },
        { 123, ErrorCode::InvalidParameter },
        { 31, ErrorCode::DeviceError },
        { 1117, ErrorCode::DeviceError },
        { 27, ErrorCode::InvalidRange },
        { 1167, ErrorCode::DeviceMissing },
        { 55, ErrorCode::DeviceMissing },
        { 433, ErrorCode::DeviceMissing },
        { 121, ErrorCode::Timeout },
        // Not in the table.
        { 1450, ErrorCode::Unknown },
        { 6, ErrorCode::Unknown },
        { 0xFFFFFFFF, ErrorCode::Unknown },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::FromWindowsError(c.error), c.expected) << c.error;
}

TEST(WindowsErrorMapTest, StorageProtocolStatus)
{
    struct Case {
        DWORD status;
        ErrorCode expected;
    };
    const Case cases[] = {
        { 1, ErrorCode::Success },
        { 2, ErrorCode::DeviceError },
        { 3, ErrorCode::InvalidParameter },
        { 4, ErrorCode::DeviceMissing },
        { 5, ErrorCode::DeviceNotReady },
        { 6, ErrorCode::BufferTooSmall },
        { 255, ErrorCode::NotSupported },
        // Pending and insufficient resources are not outcomes the layer knows.
        { 0, ErrorCode::Unknown },
        { 7, ErrorCode::Unknown },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::FromStorageProtocolStatus(c.status), c.expected) << c.status;
}

TEST(WindowsErrorMapTest, BusTypes)
{
    struct Case {
        DWORD bus;
        Transport expected;
    };
    const Case cases[] = {
        { 1, Transport::Scsi },
        { 2, Transport::Ata },
        { 3, Transport::Ata },
        { 6, Transport::FibreChannel },
        { 7, Transport::Usb },
        { 8, Transport::Raid },
        { 9, Transport::Iscsi },
        { 10, Transport::Scsi },
        { 11, Transport::Ata },
        { 13, Transport::Mmc },
        { 17, Transport::Nvme },
        { 19, Transport::Ufs },
        { 0, Transport::Undetermined },
        { 4, Transport::Undetermined },
        { 12, Transport::Undetermined },
        { 14, Transport::Undetermined },
        { 0x7F, Transport::Undetermined },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::StorageBusTypeToTransport(c.bus), c.expected) << c.bus;
}

TEST(WindowsErrorMapTest, TheLongestPassthroughTimeoutIsThirtyHours)
{
    EXPECT_EQ(Platform::GetMaxPassthroughTimeout(), 30u * 60 * 60 * 1000);
}
