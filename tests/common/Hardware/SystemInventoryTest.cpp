#include "support/TestMachine.h"

#include "common/Hardware/HardwareInfoImpl.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using Common::Hardware::HardwareInfoImpl;

namespace {

constexpr const char* kGlobalVariables = "8be4df61-93ca-11d2-aa0d-00e098032b8c";
constexpr const char* kSecuredCoreVariables = "77fa9abd-0359-4d32-bd60-28f4e78f784b";

class SystemInventoryTest : public ::testing::Test {
protected:
    void Rows(const char* className, const QJsonArray& rows)
    {
        machine.WriteFile(QStringLiteral("wmi/%1.json").arg(QLatin1String(className)), QJsonDocument(rows).toJson());
    }

    TestMachine machine { QJsonObject { { "hardwareSource", "fixtures" } } };
};

} // namespace

TEST_F(SystemInventoryTest, ComputerFromEnclosureSystemPortsAndSlots)
{
    Rows("Win32_ComputerSystemProduct", { QJsonObject { { "UUID", "4C4C4544-0042-3510-8052-B4C04F4D4E32" } } });
    Rows("Win32_BIOS", { QJsonObject { { "SerialNumber", "BIOS-SERIAL" } } });
    Rows("Win32_SystemEnclosure",
         { QJsonObject { { "SMBIOSAssetTag", "Tag\x01 42 " },
                         { "SerialNumber", "Not Specified" },
                         { "ChassisTypes", QJsonArray { 10, 9 } } },
           QJsonObject { { "ChassisTypes", QJsonArray { 37 } } } });
    Rows("Win32_ComputerSystem",
         { QJsonObject {
             { "Model", "Latitude 7490" }, { "Manufacturer", "Dell Inc." }, { "SystemSKUNumber", "0818" } } });
    Rows("Win32_PortConnector",
         { QJsonObject { { "PortType", 16 } }, QJsonObject { { "PortType", 17 } },
           QJsonObject { { "PortType", 0x10010 } }, QJsonObject { { "PortType", 0 } } });
    Rows("Win32_SystemSlot",
         { QJsonObject { { "ConnectorType", QJsonArray { 100, 100 } } },
           QJsonObject { { "ConnectorType", QJsonArray { 43 } } },
           QJsonObject { { "ConnectorType", QJsonValue::Null } } });
    HardwareInfoImpl impl;
    const auto computer = impl.GatherComputer();
    EXPECT_EQ(computer.UUID, "4C4C4544-0042-3510-8052-B4C04F4D4E32");
    EXPECT_EQ(computer.EntityId, -1);
    // The second enclosure's null serial reads as empty, so it takes the BIOS serial;
    // its chassis 37 has no text and leaves the first one's.
    EXPECT_EQ(computer.Serial, "BIOS-SERIAL");
    EXPECT_EQ(computer.ChassisType, "Notebook");
    EXPECT_EQ(computer.Model, "Latitude 7490");
    EXPECT_EQ(computer.Manufacturer, "Dell Inc.");
    EXPECT_EQ(computer.SKU, "0818");
    EXPECT_EQ(computer.USBPorts, 2u); // the low 16 bits count
    EXPECT_EQ(computer.FirewirePorts, 1u);
    EXPECT_EQ(computer.PCIExpressSlots, 1u);
    EXPECT_EQ(computer.TPM, 1);
}

TEST_F(SystemInventoryTest, EnclosureSerialsAndChassisTypes)
{
    struct Case {
        QJsonValue serial;
        QJsonValue chassis;
        const char* expectedSerial;
        const char* expectedChassis;
    };
    const Case cases[] = {
        { "Not Specified", QJsonArray { 10, 9 }, "BIOS-SERIAL", "Notebook" },
        { "", QJsonArray { 0 }, "BIOS-SERIAL", "" },
        { "Not Specified Yet", QJsonArray { 3 }, "Not Specified Yet", "Desktop" },
        { "ABC", QJsonArray { 37 }, "ABC", "" },
        { "ABC", QJsonArray {}, "ABC", "" },
        { "ABC", QJsonArray { 36, 1 }, "ABC", "Stick PC" },
    };
    Rows("Win32_BIOS", { QJsonObject { { "SerialNumber", "BIOS-SERIAL" } } });
    for (const Case& c : cases) {
        Rows("Win32_SystemEnclosure", { QJsonObject { { "SerialNumber", c.serial }, { "ChassisTypes", c.chassis } } });
        HardwareInfoImpl impl;
        const auto computer = impl.GatherComputer();
        EXPECT_EQ(computer.Serial, c.expectedSerial) << c.serial.toString().toStdString();
        EXPECT_EQ(computer.ChassisType, c.expectedChassis) << c.serial.toString().toStdString();
    }
}

TEST_F(SystemInventoryTest, AMachineWithoutEnclosureOrPortsKeepsDefaults)
{
    Rows("Win32_BIOS", { QJsonObject { { "SerialNumber", "BIOS-SERIAL" } } });
    Rows("Win32_PortConnector", {});
    HardwareInfoImpl impl;
    const auto computer = impl.GatherComputer();
    EXPECT_EQ(computer.Serial, "");
    EXPECT_EQ(computer.AssetTag, "");
    EXPECT_EQ(computer.USBPorts, 0u);
    EXPECT_EQ(computer.FirewirePorts, 0u);
    // Without Win32_ComputerSystemProduct the UUID comes from the operating system.
    EXPECT_EQ(computer.UUID.size(), 36u);
    EXPECT_EQ(QString::fromStdString(computer.UUID), QString::fromStdString(computer.UUID).toUpper());
}

TEST_F(SystemInventoryTest, ProcessorNamesUnitsAndCaches)
{
    Rows("Win32_Processor",
         { QJsonObject { { "Manufacturer", "GenuineIntel" },
                         { "Name", "Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz" },
                         { "NumberOfCores", 4 },
                         { "ThreadCount", 8 },
                         { "L2CacheSize", 1024 },
                         { "L3CacheSize", 8192 },
                         { "ProcessorId", "BFEBFBFF000806EA" },
                         { "AssetTag", "To Be Filled By O.E.M." },
                         { "OtherFamilyDescription", QJsonValue::Null },
                         { "CurrentVoltage", 12 },
                         { "CurrentClockSpeed", 2112 },
                         { "MaxClockSpeed", 2112 },
                         { "SerialNumber", "" },
                         { "ExtClock", 100 } },
           QJsonObject { { "Name", "x" }, { "CurrentVoltage", QJsonValue::Null }, { "NumberOfCores", "many" } } });
    Rows("Win32_CacheMemory",
         { QJsonObject { { "Purpose", "L2 Cache" }, { "MaxCacheSize", 1024 } },
           QJsonObject { { "Purpose", "L1 Cache" }, { "MaxCacheSize", 256 } } });
    HardwareInfoImpl impl;
    const auto processors = impl.GatherProcessors();
    ASSERT_EQ(processors.size(), 2u);
    const auto& cpu = processors[0];
    EXPECT_EQ(cpu.Model, "Intel Core i7-8650U   1.90GHz");
    EXPECT_EQ(cpu.Cores, 4u);
    EXPECT_EQ(cpu.Threads, 8u);
    EXPECT_EQ(cpu.L1Cache, "256 kB");
    EXPECT_EQ(cpu.L2Cache, "1024 kB");
    EXPECT_EQ(cpu.L3Cache, "8192 kB");
    EXPECT_EQ(cpu.Voltage, "1.2");
    EXPECT_EQ(cpu.Speed, "2112 MHz");
    EXPECT_EQ(cpu.ExternalClock, "100 MHz");
    EXPECT_EQ(cpu.ID, "BFEBFBFF000806EA");
    EXPECT_EQ(processors[1].Voltage, "0.0");
    EXPECT_EQ(processors[1].Cores, 0u);
    EXPECT_EQ(processors[1].L2Cache, " kB");
}

TEST_F(SystemInventoryTest, VideoAdaptersAreListedOncePerPciId)
{
    Rows("Win32_VideoController",
         { QJsonObject { { "Name", "NVIDIA GeForce GTX 1050" },
                         { "AdapterCompatibility", "NVIDIA" },
                         { "PNPDeviceID", "PCI\\VEN_10DE&DEV_1C8D&SUBSYS_07BE1028&REV_A1\\4&1" },
                         { "AdapterRAM", -1048576 },
                         { "VideoMemoryType", 2 } },
           QJsonObject { { "Name", "Second head" }, { "PNPDeviceID", "PCI\\VEN_10DE&DEV_1C8D&SUBSYS_0\\4&2" } },
           QJsonObject { { "Name", "Basic Display" },
                         { "PNPDeviceID", "ROOT\\BasicDisplay\\0000" },
                         { "AdapterRAM", QJsonValue::Null },
                         { "VideoMemoryType", 14 } },
           QJsonObject { { "Name", "Remote Display" }, { "PNPDeviceID", "ROOT\\Remote\\0000" } } });
    HardwareInfoImpl impl;
    const auto adapters = impl.GatherDisplayAdapters();
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0].Model, "NVIDIA GeForce GTX 1050");
    EXPECT_EQ(adapters[0].Manufacturer, "NVIDIA");
    EXPECT_EQ(adapters[0].PciId, "10DE:1C8D");
    EXPECT_EQ(adapters[0].VideoMemory, "4.29 GB"); // 4293918720 bytes
    EXPECT_EQ(adapters[0].MemoryType, "Unknown");
    EXPECT_EQ(adapters[1].Model, "Basic Display");
    EXPECT_EQ(adapters[1].PciId, "");
    EXPECT_EQ(adapters[1].VideoMemory, "0 B");
    EXPECT_EQ(adapters[1].MemoryType, "");
}

TEST_F(SystemInventoryTest, FirmwareVersionsFeaturesAndBootPolicy)
{
    Rows("Win32_BIOS",
         { QJsonObject { { "Manufacturer", "Dell Inc." },
                         { "ReleaseDate", "20230115000000.000000+000" },
                         { "SMBIOSBIOSVersion", "1.38.0" },
                         { "EmbeddedControllerMajorVersion", 255 },
                         { "EmbeddedControllerMinorVersion", 255 },
                         { "BiosCharacteristics", QJsonArray { 3, 7, 9, 4, 32 } } },
           QJsonObject { { "BiosCharacteristics", QJsonArray { 33 } } } });
    struct Case {
        const char* firmware;
        const char* secureBoot;
        const char* securedCore;
        int mode;
        int policy;
    };
    const Case cases[] = {
        { "bios", nullptr, nullptr, 1, 1 }, { "uefi", "\x01", nullptr, 2, 2 }, { "uefi", "\x00", nullptr, 2, 0 },
        { "uefi", nullptr, nullptr, 2, 0 }, { "uefi", "\x01", "\x01", 2, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.firmware) + (c.secureBoot ? " secure boot" : "")
                     + (c.securedCore ? " secured core" : ""));
        TestMachine firmware({ { "hardwareSource", "fixtures" }, { "firmware", c.firmware } });
        firmware.WriteFile("wmi/Win32_BIOS.json", machine.ReadFile("wmi/Win32_BIOS.json"));
        if (c.secureBoot)
            firmware.AddFirmwareVariable("SecureBoot", kGlobalVariables, QByteArray(c.secureBoot, 1));
        if (c.securedCore)
            firmware.AddFirmwareVariable("BuiltAsSecuredCorePC", kSecuredCoreVariables, QByteArray(c.securedCore, 1));
        HardwareInfoImpl impl;
        const auto bios = impl.GatherBios();
        EXPECT_EQ(bios.Mode, c.mode);
        EXPECT_EQ(bios.SecurityPolicy, c.policy);
        EXPECT_EQ(bios.Manufacturer, "");      // the second row's null overwrites
        EXPECT_EQ(bios.FirmwareRevision, "."); // null major, null minor after the point
        EXPECT_EQ(bios.Features, (std::vector<std::string> { "PCI", "PNP", "ACPI", "Legacy USB" }));
    }
}

TEST_F(SystemInventoryTest, FirmwareRevisionJoinsTheControllerVersions)
{
    Rows("Win32_BIOS",
         { QJsonObject { { "Manufacturer", "Dell Inc." },
                         { "ReleaseDate", "20230115000000.000000+000" },
                         { "SMBIOSBIOSVersion", "1.38.0" },
                         { "EmbeddedControllerMajorVersion", 255 },
                         { "EmbeddedControllerMinorVersion", 255 } } });
    HardwareInfoImpl impl;
    const auto bios = impl.GatherBios();
    EXPECT_EQ(bios.FirmwareRevision, "255.255");
    EXPECT_EQ(bios.Version, "1.38.0");
    EXPECT_EQ(bios.Date, "01-15-2023");
    EXPECT_EQ(bios.Manufacturer, "Dell Inc.");
    EXPECT_EQ(bios.UUID.size(), 36u);
}
