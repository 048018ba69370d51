#include "winapi/storage/StorageTestDrives.h"

#include "winapi/base/HandleApi.h"
#include "winapi/base/LastError.h"
#include "winapi/setupapi/CfgMgr32.h"
#include "winapi/setupapi/SetupApi.h"
#include "winapi/storage/FileApi.h"
#include "winapi/storage/StorageMachine.h"
#include "winapi/storage/WinIoCtl.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

struct Found {
    std::string path;
    DWORD deviceNumber = 0;
    std::string parentId;
};

// The walk the device layer makes: every present disk interface, opened by its path,
// matched by device number, and its parent's instance identifier.
std::vector<Found> WalkDiskInterfaces()
{
    std::vector<Found> found;
    HDEVINFO set
        = SetupDiGetClassDevsA(&GUID_DEVINTERFACE_DISK, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    EXPECT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVICE_INTERFACE_DATA data {};
    data.cbSize = sizeof(data);
    for (DWORD index = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_DISK, index, &data); ++index) {
        DWORD required = 0;
        EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &required, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_GT(required, 8u);
        EXPECT_LE(required, 1024u);
        std::vector<std::uint8_t> buffer(required);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        SP_DEVINFO_DATA info {};
        info.cbSize = sizeof(info);
        EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, required, nullptr, &info));
        Found entry;
        entry.path = detail->DevicePath;
        HANDLE h = CreateFileA(detail->DevicePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << entry.path;
        STORAGE_DEVICE_NUMBER number {};
        DWORD returned = 0;
        EXPECT_TRUE(DeviceIoControl(h, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof(number), &returned,
                                    nullptr));
        CloseHandle(h);
        entry.deviceNumber = number.DeviceNumber;
        DEVINST parent = 0;
        EXPECT_EQ(CM_Get_Parent(&parent, info.DevInst, 0), CR_SUCCESS);
        char id[255] = {};
        EXPECT_EQ(CM_Get_Device_IDA(parent, id, sizeof(id), 0), CR_SUCCESS);
        entry.parentId = id;
        found.push_back(entry);
    }
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    return found;
}

class SetupApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QJsonObject nvmeLike = UsbStickEntry(2);
        nvmeLike.insert("bus", "sata");
        nvmeLike.insert("parentId", "PCI\\VEN_144D&DEV_A808&SUBSYS_A801144D&REV_00\\4&2BE1D2D&0&0008");
        SetDrives(machine, QJsonArray { UsbStickEntry(0), nvmeLike });
    }

    TestMachine machine;
};

} // namespace

TEST_F(SetupApiTest, DiskInterfacesLeadToTheDriveAndItsParent)
{
    const std::vector<Found> found = WalkDiskInterfaces();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].deviceNumber, 0u);
    EXPECT_EQ(found[0].parentId, "usb\\VID_1234&PID_5678\\USB0");
    EXPECT_EQ(found[1].deviceNumber, 2u);
    EXPECT_EQ(found[1].parentId, "PCI\\VEN_144D&DEV_A808&SUBSYS_A801144D&REV_00\\4&2BE1D2D&0&0008");
    for (const Found& f : found)
        EXPECT_NE(f.path.find("#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"), std::string::npos) << f.path;
}

TEST_F(SetupApiTest, RemovedDriveLeavesTheClass)
{
    winapi::storage::StorageMachine::Current()->SetDrivePresent(0, false);
    const std::vector<Found> found = WalkDiskInterfaces();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].deviceNumber, 2u);
}

TEST_F(SetupApiTest, OtherClassesHaveNoDevicesAndBadArgumentsFail)
{
    const GUID other = { 0x12345678, 0x1, 0x2, { 1, 2, 3, 4, 5, 6, 7, 8 } };
    HDEVINFO set = SetupDiGetClassDevsA(&other, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVICE_INTERFACE_DATA data {};
    data.cbSize = sizeof(data);
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &other, 0, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    SetupDiDestroyDeviceInfoList(set);

    EXPECT_EQ(SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    set = SetupDiGetClassDevsA(&GUID_DEVINTERFACE_DISK, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    data.cbSize = 12;
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_DISK, 0, &data));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
    data.cbSize = sizeof(data);
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_DISK, 0, &data));
    std::vector<std::uint8_t> buffer(16);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    DWORD required = 0;
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, 16, &required, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    buffer.resize(required);
    detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
    detail->cbSize = 5;
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, required, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
    SetupDiDestroyDeviceInfoList(set);
    EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(SetupApiTest, DeviceInfoPropertiesAndTheTreeAboveTheParent)
{
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_DISKDRIVE, nullptr, nullptr, DIGCF_PRESENT);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA info {};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &info));
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 2, &info));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    char text[256] = {};
    DWORD type = 0;
    DWORD required = 0;
    ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_FRIENDLYNAME, &type, reinterpret_cast<BYTE*>(text),
                                                  sizeof(text), &required));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(text, "Test Stick");
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_HARDWAREID, &type, reinterpret_cast<BYTE*>(text),
                                                   4, &required));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(type, REG_MULTI_SZ);
    ASSERT_TRUE(SetupDiGetDeviceInstanceIdA(set, &info, text, sizeof(text), &required));
    EXPECT_EQ(std::string(text).rfind("USBSTOR\\DISK&VEN_TEST&PROD_STICK", 0), 0u) << text;

    DEVINST parent = 0;
    DEVINST root = 0;
    DEVINST above = 0;
    ASSERT_EQ(CM_Get_Parent(&parent, info.DevInst, 0), CR_SUCCESS);
    ASSERT_EQ(CM_Get_Parent(&root, parent, 0), CR_SUCCESS);
    ASSERT_EQ(CM_Get_Device_IDA(root, text, sizeof(text), 0), CR_SUCCESS);
    EXPECT_STREQ(text, "HTREE\\ROOT\\0");
    EXPECT_EQ(CM_Get_Parent(&above, root, 0), CR_NO_SUCH_DEVNODE);
    EXPECT_EQ(CM_Get_Parent(&above, 0xFFFFFF, 0), CR_INVALID_DEVNODE);
    EXPECT_EQ(CM_Get_Device_IDA(parent, text, 5, 0), CR_BUFFER_SMALL);
    ULONG length = 0;
    ASSERT_EQ(CM_Get_Device_ID_Size(&length, parent, 0), CR_SUCCESS);
    EXPECT_EQ(length, std::string("usb\\VID_1234&PID_5678\\USB0").size());
    SetupDiDestroyDeviceInfoList(set);
}
