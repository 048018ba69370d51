#include "support/TestMachine.h"

#include "common/Hardware/HardwareInfoImpl.h"
#include "common/Hardware/WmiAccess.h"
#include "winapi/base/LastError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Common::Hardware;

namespace {

struct VariantCase {
    VARTYPE type;
    std::int64_t integer;
    const wchar_t* text;
    VARTYPE forced;
    const char* expected;
};

} // namespace

TEST(WmiAccessTest, VariantToStringByType)
{
    const VariantCase cases[] = {
        { VT_BOOL, VARIANT_TRUE, nullptr, 0, "" },
        { VT_I4, -5, nullptr, 0, "-5" },
        { VT_I4, -1, nullptr, VT_UINT, "4294967295" },
        { VT_I8, -9223372036854775807LL, nullptr, 0, "-9223372036854775807" },
        { VT_UI4, 4000000000LL, nullptr, 0, "4000000000" },
        { VT_I2, -2, nullptr, 0, "-2" },
        { VT_UI1, 255, nullptr, 0, "255" },
        { VT_NULL, 0, nullptr, 0, "" },
        { VT_EMPTY, 0, nullptr, 0, "" },
        { VT_R8, 0, nullptr, 0, "" },
        { VT_BSTR, 0, L"  Samsung\t", 0, "Samsung" },
        { VT_BSTR, 0, L"\n\v\f x y \r", 0, "x y" },
        { VT_BSTR, 0, L"Gr\u00FC\u00DFe", 0,
          "Gr\xC3\xBC\xC3\x9F"
          "e" },
    };
    for (const VariantCase& c : cases) {
        VARIANT value;
        VariantInit(&value);
        value.vt = c.type;
        if (c.type == VT_BSTR)
            value.bstrVal = SysAllocString(c.text);
        else if (c.type == VT_BOOL)
            value.boolVal = static_cast<VARIANT_BOOL>(c.integer);
        else if (c.type == VT_I2)
            value.iVal = static_cast<SHORT>(c.integer);
        else if (c.type == VT_UI1)
            value.bVal = static_cast<BYTE>(c.integer);
        else
            value.llVal = c.integer;
        if (c.type == VT_I4)
            value.llVal = 0, value.lVal = static_cast<LONG>(c.integer);
        if (c.type == VT_UI4)
            value.llVal = 0, value.ulVal = static_cast<ULONG>(c.integer);
        EXPECT_EQ(VariantToString(value, c.forced), c.expected) << c.type;
        VariantClear(&value);
    }
}

TEST(WmiAccessTest, FormatWmiDate)
{
    const std::pair<const char*, const char*> cases[] = {
        { "20230115000000.000000+000", "01-15-2023" },
        { "20230115", "01-15-2023" },
        { "2023011", "" },
        { "", "" },
    };
    for (const auto& [date, expected] : cases)
        EXPECT_EQ(FormatWmiDate(date), expected) << date;
}

TEST(WmiAccessTest, QuerySinglePropertyTakesTheFirstObjectAndHonoursWhere)
{
    TestMachine machine({ { "hardwareSource", "fixtures" } });
    machine.WriteFile("wmi/Win32_CacheMemory.json", R"([
        {"Purpose": "L2 Cache", "MaxCacheSize": 1024},
        {"Purpose": "L1 Cache", "MaxCacheSize": 256},
        {"Purpose": "L1 Cache", "MaxCacheSize": 128}])");
    HardwareInfoImpl impl;
    ASSERT_NE(impl.Services(), nullptr);
    EXPECT_EQ(QuerySingleProperty(impl.Services(), "Win32_CacheMemory", "MaxCacheSize"), "1024");
    EXPECT_EQ(QuerySingleProperty(impl.Services(), "Win32_CacheMemory WHERE Purpose = \"L1 Cache\"", "MaxCacheSize"),
              "256");
    EXPECT_EQ(QuerySingleProperty(impl.Services(), "Win32_CacheMemory WHERE Purpose = 'L3 Cache'", "MaxCacheSize"), "");
    EXPECT_EQ(QuerySingleProperty(impl.Services(), "Win32_NoSuchClass", "MaxCacheSize"), "");
    EXPECT_EQ(QuerySingleProperty(impl.Services(), "Win32_CacheMemory WHERE", "MaxCacheSize"), "");
    EXPECT_EQ(QuerySingleProperty(nullptr, "Win32_CacheMemory", "MaxCacheSize"), "");
}

TEST(WmiAccessTest, IntegerArraysAreReadOnlyAsI4Arrays)
{
    TestMachine machine({ { "hardwareSource", "fixtures" } });
    machine.WriteFile("wmi/Win32_SystemEnclosure.json", R"([
        {"ChassisTypes": [10, 9]}, {"ChassisTypes": null}, {"ChassisTypes": ["10"]}, {"ChassisTypes": []}])");
    HardwareInfoImpl impl;
    std::vector<std::vector<std::int32_t>> read;
    std::vector<bool> readable;
    ForEachWmiObject(impl.Services(), "SELECT ChassisTypes FROM Win32_SystemEnclosure", [&](IWbemClassObject* object) {
        std::vector<std::int32_t> values { -1 };
        readable.push_back(ReadWmiIntegerArray(object, "ChassisTypes", &values));
        read.push_back(values);
        return true;
    });
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(readable, (std::vector<bool> { true, false, false, true }));
    EXPECT_EQ(read[0], (std::vector<std::int32_t> { 10, 9 }));
    EXPECT_EQ(read[1], (std::vector<std::int32_t> { -1 }));
    EXPECT_EQ(read[2], (std::vector<std::int32_t> { -1 }));
    EXPECT_TRUE(read[3].empty());
}

class DevicePropertyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QJsonArray devices {
            QJsonObject { { "class", "Camera" },
                          { "instanceId", "USB\\VID_046D&PID_085E&MI_00\\1" },
                          { "hardwareIds", QJsonArray { "A", "B" } },
                          { "friendlyName", "Logitech BRIO" },
                          { "description", "USB Video Device" },
                          { "address", 3 } },
            QJsonObject { { "class", "Camera" },
                          { "instanceId", "USB\\VID_04F2&PID_B604&MI_00\\2" },
                          { "busReportedDescription", "Integrated Camera" },
                          { "description", QString(600, QLatin1Char('x')) } },
            QJsonObject { { "class", "{6bdd1fc6-810f-11d0-bec7-08002be2092f}" },
                          { "instanceId", "USB\\VID_1234&PID_0001\\3" } },
            QJsonObject { { "class", "Camera" }, { "instanceId", "USB\\BAD\\4" }, { "hardwareIds", "not a list" } },
            QJsonObject { { "class", "Unknown class" }, { "instanceId", "X\\5" } },
            QJsonValue("not an object"),
        };
        machine.WriteFile("devices.json", QJsonDocument(devices).toJson());
    }

    TestMachine machine { QJsonObject { { "hardwareSource", "fixtures" } } };
};

TEST_F(DevicePropertyTest, PropertyReadersTakeStringsAndTheFirstListEntry)
{
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_CAMERA, nullptr, nullptr, DIGCF_PRESENT | DIGCF_PROFILE);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA info {};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &info));
    EXPECT_TRUE(info.ClassGuid == GUID_DEVCLASS_CAMERA);

    std::string text = "kept";
    EXPECT_TRUE(GetDeviceRegistryPropertyText(set, &info, SPDRP_HARDWAREID, &text));
    EXPECT_EQ(text, "A");
    EXPECT_TRUE(GetDeviceRegistryPropertyText(set, &info, SPDRP_FRIENDLYNAME, &text));
    EXPECT_EQ(text, "Logitech BRIO");
    text = "kept";
    EXPECT_FALSE(GetDeviceRegistryPropertyText(set, &info, SPDRP_ADDRESS, &text)); // REG_DWORD
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(GetDevicePropertyText(set, &info, DEVPKEY_Device_HardwareIds, &text));
    EXPECT_EQ(text, "A");
    EXPECT_TRUE(GetDevicePropertyText(set, &info, DEVPKEY_Device_DeviceDesc, &text));
    EXPECT_EQ(text, "USB Video Device");
    EXPECT_FALSE(GetDevicePropertyText(set, &info, DEVPKEY_Device_BusReportedDeviceDesc, &text));

    // The second device's description does not fit the property buffers.
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 1, &info));
    text = "kept";
    EXPECT_FALSE(GetDeviceRegistryPropertyText(set, &info, SPDRP_DEVICEDESC, &text));
    EXPECT_FALSE(GetDevicePropertyText(set, &info, DEVPKEY_Device_DeviceDesc, &text));
    EXPECT_EQ(text, "kept");
    BYTE small[8];
    DEVPROPTYPE type = 0;
    DWORD required = 0;
    EXPECT_FALSE(
        SetupDiGetDevicePropertyW(set, &info, &DEVPKEY_Device_DeviceDesc, &type, small, sizeof(small), &required, 0));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(required, 601 * sizeof(wchar_t));
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 2, &info)); // the malformed entry is left out
    SetupDiDestroyDeviceInfoList(set);
}

TEST_F(DevicePropertyTest, ListsEveryDeviceOfTheClassWithTheFirstNameFound)
{
    std::vector<Common::DataStructs::BasicPeripheral> devices;
    ListDevicesOfSetupClass(devices, GUID_DEVCLASS_CAMERA);
    ListDevicesOfSetupClass(devices, GUID_DEVCLASS_IMAGE);
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].Description, "Logitech BRIO");
    EXPECT_EQ(devices[1].Description, "Integrated Camera");
    EXPECT_EQ(devices[2].Description, ""); // nameless, still listed
    for (const auto& device : devices) {
        EXPECT_EQ(device.EntityId, -1);
        EXPECT_EQ(device.UUID.size(), 36u);
    }
    EXPECT_NE(devices[0].UUID, devices[1].UUID);
}
