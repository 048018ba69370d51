#include "support/TestMachine.h"

#include "winapi/wmi/WbemCli.h"
#include "winapi/wmi/WmiProvider.h"

#include "WmiTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using winapi::wmi::FindProperty;
using winapi::wmi::WmiProvider;
using winapi::wmi::WmiRow;

namespace {

class FakeDmiHost {
public:
    QString Root() const { return m_dir.path(); }
    void Write(const QString& relative, const QByteArray& content) const
    {
        const QString path = QDir(m_dir.path()).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    void Entry(const QString& name, std::vector<std::uint8_t> formatted, const std::vector<std::string>& strings) const
    {
        formatted[1] = static_cast<std::uint8_t>(formatted.size());
        QByteArray raw(reinterpret_cast<const char*>(formatted.data()), static_cast<int>(formatted.size()));
        for (const std::string& text : strings)
            raw += QByteArray::fromStdString(text) + '\0';
        raw += strings.empty() ? QByteArray(2, '\0') : QByteArray(1, '\0');
        Write(QStringLiteral("sys/firmware/dmi/entries/%1/raw").arg(name), raw);
    }

private:
    QTemporaryDir m_dir;
};

WmiRow Only(const char* className)
{
    const auto answer = WmiProvider::Rows(WmiProvider::DefaultNamespace, className);
    EXPECT_EQ(answer.result, S_OK) << className;
    EXPECT_EQ(answer.rows.size(), 1u) << className;
    return answer.rows.empty() ? WmiRow {} : answer.rows.front();
}

using WmiTestSupport::NumberOf;
using WmiTestSupport::TextOf;

std::vector<std::int32_t> ArrayOf(const WmiRow& row, const char* name)
{
    const auto* value = FindProperty(row, name);
    return value ? value->Integers() : std::vector<std::int32_t> { -1 };
}

} // namespace

TEST(SystemClassesTest, IdentityFirmwareProcessorsPortsAndSlotsFromAFakeTree)
{
    FakeDmiHost host;
    for (const auto& [file, text] : std::initializer_list<std::pair<const char*, const char*>> {
             { "product_uuid", "4c4c4544-0042-3510-8052-b4c04f4d4e32\n" },
             { "product_name", "Latitude 7490\n" },
             { "product_serial", "ABC1234\n" },
             { "sys_vendor", "Dell Inc.\n" },
             { "chassis_type", "10\n" },
             { "chassis_serial", "ABC1234\n" },
             { "chassis_asset_tag", "\n" },
             { "bios_vendor", "Dell Inc.\n" },
             { "bios_version", "1.38.0\n" },
             { "bios_date", "01/15/2023\n" },
         })
        host.Write(QStringLiteral("sys/class/dmi/id/") + file, text);
    std::vector<std::uint8_t> firmware(0x18, 0);
    firmware[0] = 0;
    firmware[0x0A] = 0x80; // bit 7: PCI
    firmware[0x0B] = 0x02; // bit 9: PNP
    firmware[0x12] = 0x01; // extension byte 1 bit 0: ACPI
    firmware[0x16] = 1, firmware[0x17] = 23;
    host.Entry("0-0", firmware, {});
    std::vector<std::uint8_t> port(0x09, 0);
    port[0] = 8, port[0x04] = 1, port[0x08] = 0x10;
    host.Entry("8-0", port, { "USB1" });
    port[0x08] = 0x11;
    host.Entry("8-1", port, { "1394" });
    std::vector<std::uint8_t> slot(0x11, 0);
    slot[0] = 9, slot[0x04] = 1, slot[0x05] = 0xB6;
    host.Entry("9-0", slot, { "PCIe x16" });
    slot[0x05] = 0x06;
    host.Entry("9-1", slot, { "PCI1" });
    std::vector<std::uint8_t> socket(0x28, 0);
    socket[0] = 4, socket[0x11] = 0x80 | 12, socket[0x12] = 100, socket[0x20] = 1, socket[0x21] = 2;
    host.Entry("4-0", socket, { "SER-0", "TAG-0" });
    const QByteArray cpu
        = "processor\t: %1\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 142\n"
          "model name\t: Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz\nstepping\t: 10\ncpu MHz\t\t: 2112.000\n"
          "physical id\t: %2\ncpu cores\t: 2\nflags\t\t: fpu vme de pse tsc msr pae mce cx8 apic sep mtrr "
          "pge mca cmov pat pse36 clflush dts acpi mmx fxsr sse sse2 ss ht tm pbe sse3\n\n";
    QByteArray cpuinfo;
    for (int i = 0; i < 4; ++i)
        cpuinfo += QString::fromLatin1(cpu).arg(i).arg(i / 2).toLatin1();
    host.Write("proc/cpuinfo", cpuinfo);
    host.Write("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "4200000\n");
    const std::tuple<const char*, const char*, const char*> caches[]
        = { { "index0", "1", "32K" }, { "index1", "1", "32K" }, { "index2", "2", "256K" }, { "index3", "3", "8M" } };
    for (const auto& [index, level, size] : caches) {
        host.Write(QStringLiteral("sys/devices/system/cpu/cpu0/cache/%1/level").arg(QLatin1String(index)), level);
        host.Write(QStringLiteral("sys/devices/system/cpu/cpu0/cache/%1/size").arg(QLatin1String(index)), size);
    }
    TestMachine machine({ { "hostRoot", host.Root() } });

    EXPECT_EQ(TextOf(Only("Win32_ComputerSystemProduct"), "UUID"), "4C4C4544-0042-3510-8052-B4C04F4D4E32");
    const WmiRow enclosure = Only("Win32_SystemEnclosure");
    EXPECT_EQ(ArrayOf(enclosure, "ChassisTypes"), (std::vector<std::int32_t> { 10 }));
    EXPECT_EQ(TextOf(enclosure, "SerialNumber"), "ABC1234");
    EXPECT_EQ(TextOf(enclosure, "SMBIOSAssetTag"), "<null>");
    const WmiRow bios = Only("Win32_BIOS");
    EXPECT_EQ(TextOf(bios, "ReleaseDate"), "20230115000000.000000+000");
    EXPECT_EQ(TextOf(bios, "SMBIOSBIOSVersion"), "1.38.0");
    EXPECT_EQ(NumberOf(bios, "EmbeddedControllerMajorVersion"), 1);
    EXPECT_EQ(NumberOf(bios, "EmbeddedControllerMinorVersion"), 23);
    EXPECT_EQ(ArrayOf(bios, "BiosCharacteristics"), (std::vector<std::int32_t> { 7, 9, 32 }));

    const auto processors = WmiProvider::Rows(WmiProvider::DefaultNamespace, "Win32_Processor");
    ASSERT_EQ(processors.rows.size(), 2u); // two packages of two threads
    const WmiRow& first = processors.rows[0];
    EXPECT_EQ(TextOf(first, "Name"), "Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz");
    EXPECT_EQ(NumberOf(first, "NumberOfCores"), 2);
    EXPECT_EQ(NumberOf(first, "ThreadCount"), 2);
    EXPECT_EQ(NumberOf(first, "MaxClockSpeed"), 4200);
    EXPECT_EQ(NumberOf(first, "CurrentClockSpeed"), 2112);
    EXPECT_EQ(NumberOf(first, "L2CacheSize"), 256);
    EXPECT_EQ(NumberOf(first, "L3CacheSize"), 8192);
    EXPECT_EQ(TextOf(first, "ProcessorId"), "BFEBFBFF000806EA");
    EXPECT_EQ(NumberOf(first, "CurrentVoltage"), 12);
    EXPECT_EQ(NumberOf(first, "ExtClock"), 100);
    EXPECT_EQ(TextOf(first, "SerialNumber"), "SER-0");
    EXPECT_EQ(TextOf(processors.rows[1], "SerialNumber"), "<null>"); // one socket entry only

    const auto cachesRows = WmiProvider::Rows(WmiProvider::DefaultNamespace, "Win32_CacheMemory");
    ASSERT_EQ(cachesRows.rows.size(), 3u);
    EXPECT_EQ(TextOf(cachesRows.rows[0], "Purpose"), "L1 Cache");
    EXPECT_EQ(NumberOf(cachesRows.rows[0], "MaxCacheSize"), 64);

    const auto ports = WmiProvider::Rows(WmiProvider::DefaultNamespace, "Win32_PortConnector");
    ASSERT_EQ(ports.rows.size(), 2u);
    EXPECT_EQ(NumberOf(ports.rows[0], "PortType"), 16);
    EXPECT_EQ(NumberOf(ports.rows[1], "PortType"), 17);
    const auto systemSlots = WmiProvider::Rows(WmiProvider::DefaultNamespace, "Win32_SystemSlot");
    ASSERT_EQ(systemSlots.rows.size(), 2u);
    EXPECT_EQ(ArrayOf(systemSlots.rows[0], "ConnectorType"), (std::vector<std::int32_t> { 100 }));
    EXPECT_EQ(ArrayOf(systemSlots.rows[1], "ConnectorType"), (std::vector<std::int32_t> { 43 }));
}

TEST(SystemClassesTest, AComputerWithoutDmiHasNoIdentityObjects)
{
    FakeDmiHost host;
    host.Write("proc/cpuinfo", "");
    TestMachine machine({ { "hostRoot", host.Root() } });
    for (const char* className :
         { "Win32_ComputerSystemProduct", "Win32_SystemEnclosure", "Win32_BIOS", "Win32_Processor",
           "Win32_PortConnector", "Win32_SystemSlot", "Win32_CacheMemory" }) {
        const auto answer = WmiProvider::Rows(WmiProvider::DefaultNamespace, className);
        EXPECT_EQ(answer.result, S_OK) << className;
        EXPECT_TRUE(answer.rows.empty()) << className;
    }
}

// A machine's own firmware table texts stand in for the host's files of sys/class/dmi/id,
// whichever of them the host has or lacks; the others still come from the host.
TEST(SystemClassesTest, TheMachinesFirmwareTablesStandInForTheHosts)
{
    FakeDmiHost host;
    host.Write("proc/cpuinfo", "");
    host.Write("sys/class/dmi/id/chassis_serial", "HOST-SERIAL\n");
    host.Write("sys/class/dmi/id/chassis_asset_tag", "HOST-TAG\n");
    TestMachine machine({ { "hostRoot", host.Root() },
                          { "dmi",
                            QJsonObject { { "chassis_type", "3" },
                                          { "chassis_serial", "DEMO0000PC0000" },
                                          { "product_serial", "DEMO0000PC0000" },
                                          { "sys_vendor", "Demo" },
                                          { "product_name", "Demo Desktop" } } } });
    const WmiRow enclosure = Only("Win32_SystemEnclosure");
    EXPECT_EQ(TextOf(enclosure, "SerialNumber"), "DEMO0000PC0000");
    EXPECT_EQ(TextOf(enclosure, "SMBIOSAssetTag"), "HOST-TAG");
    EXPECT_EQ(ArrayOf(enclosure, "ChassisTypes"), std::vector<std::int32_t> { 3 });
    const WmiRow product = Only("Win32_ComputerSystemProduct");
    EXPECT_EQ(TextOf(product, "IdentifyingNumber"), "DEMO0000PC0000");
    EXPECT_EQ(TextOf(product, "Vendor"), "Demo");
    EXPECT_EQ(TextOf(product, "Name"), "Demo Desktop");
}
