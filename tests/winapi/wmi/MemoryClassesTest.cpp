#include "support/TestMachine.h"

#include "winapi/wmi/WbemCli.h"
#include "winapi/wmi/WmiProvider.h"

#include "WmiTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using winapi::wmi::WmiProvider;
using winapi::wmi::WmiRow;

namespace {

// One SMBIOS structure: the formatted area (its length byte set from its size unless
// given) and the string set.
QByteArray Structure(std::vector<std::uint8_t> formatted, const std::vector<std::string>& strings,
                     int statedLength = -1)
{
    formatted[1] = static_cast<std::uint8_t>(statedLength < 0 ? formatted.size() : statedLength);
    QByteArray raw(reinterpret_cast<const char*>(formatted.data()), static_cast<int>(formatted.size()));
    for (const std::string& text : strings)
        raw += QByteArray::fromStdString(text) + '\0';
    raw += strings.empty() ? QByteArray(2, '\0') : QByteArray(1, '\0');
    return raw;
}

void Put16(std::vector<std::uint8_t>& bytes, int offset, std::uint16_t value)
{
    bytes[offset] = value & 0xFF;
    bytes[offset + 1] = value >> 8;
}

void Put32(std::vector<std::uint8_t>& bytes, int offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = (value >> (8 * i)) & 0xFF;
}

// A type 17 memory device of SMBIOS 3.3 length (0x5C).
std::vector<std::uint8_t> MemoryDevice(std::uint16_t size, std::uint8_t form, std::uint8_t type, std::uint16_t detail,
                                       std::uint16_t speed)
{
    std::vector<std::uint8_t> bytes(0x5C, 0);
    bytes[0] = 17;
    Put16(bytes, 0x0C, size);
    bytes[0x0E] = form;
    bytes[0x10] = 1; // locator
    bytes[0x11] = 2; // bank
    bytes[0x12] = type;
    Put16(bytes, 0x13, detail);
    Put16(bytes, 0x15, speed);
    bytes[0x17] = 3; // manufacturer
    bytes[0x18] = 4; // serial
    bytes[0x1A] = 5; // part number
    return bytes;
}

class FakeHost {
public:
    FakeHost() { QDir().mkpath(Path("sys/firmware/dmi/entries")); }
    QString Root() const { return m_dir.path(); }
    QString Path(const QString& relative) const { return QDir(m_dir.path()).filePath(relative); }
    void Write(const QString& relative, const QByteArray& content) const
    {
        QDir().mkpath(QFileInfo(Path(relative)).path());
        QFile file(Path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    void Entry(const QString& name, const QByteArray& raw) const
    {
        Write(QStringLiteral("sys/firmware/dmi/entries/%1/raw").arg(name), raw);
    }

private:
    QTemporaryDir m_dir;
};

using WmiTestSupport::NumberOf;
using WmiTestSupport::TextOf;

} // namespace

TEST(MemoryClassesTest, MemoryDevicesFromSmbiosEntries)
{
    FakeHost host;
    const std::vector<std::string> strings { "DIMM 0", "BANK 0", "Samsung", "12345678", "M378A1K43CB2-CTD" };
    host.Entry("17-0", Structure(MemoryDevice(8192, 0x09, 0x1A, 0x0080, 3200), strings));
    // Empty slot: left out, as Windows lists installed modules only.
    host.Entry("17-1", Structure(MemoryDevice(0, 0x09, 0x1A, 0, 0), strings));
    // Size in KiB, SO-DIMM, unknown speed.
    host.Entry("17-2", Structure(MemoryDevice(0x8000 | 512, 0x0D, 0x22, 0x4080, 0), { "A" }));
    // Extended size in MiB and extended speed.
    auto extended = MemoryDevice(0x7FFF, 0x0D, 0x22, 0, 0xFFFF);
    Put32(extended, 0x1C, 65536);
    Put32(extended, 0x54, 8400);
    host.Entry("17-10", Structure(extended, strings));
    // Stated longer than it is: the fields past the end are absent, the strings are none.
    auto shortEntry = MemoryDevice(4096, 0x09, 0x18, 0, 1600);
    shortEntry.resize(0x14);
    QByteArray truncated = Structure(shortEntry, {}, 0x5C);
    host.Entry("17-3", truncated.left(0x14));
    // Cut inside the header: not an entry at all.
    host.Entry("17-4", QByteArray("\x11\x5C", 2));
    // Another type in the same folder is not read.
    host.Entry("16-0", Structure(std::vector<std::uint8_t>(0x17, 0), {}));

    TestMachine machine({ { "hostRoot", host.Root() } });
    const WmiProvider::Answer answer = WmiProvider::Rows(WmiProvider::DefaultNamespace, "Win32_PhysicalMemory");
    ASSERT_EQ(answer.result, S_OK);
    ASSERT_EQ(answer.rows.size(), 4u);

    const WmiRow& first = answer.rows[0];
    EXPECT_EQ(TextOf(first, "Capacity"), "8589934592");
    EXPECT_EQ(NumberOf(first, "FormFactor"), 8);
    EXPECT_EQ(NumberOf(first, "SMBIOSMemoryType"), 26);
    EXPECT_EQ(NumberOf(first, "TypeDetail"), 0x80);
    EXPECT_EQ(NumberOf(first, "Speed"), 3200);
    EXPECT_EQ(TextOf(first, "Manufacturer"), "Samsung");
    EXPECT_EQ(TextOf(first, "SerialNumber"), "12345678");
    EXPECT_EQ(TextOf(first, "PartNumber"), "M378A1K43CB2-CTD");
    EXPECT_EQ(TextOf(first, "DeviceLocator"), "DIMM 0");

    const WmiRow& kib = answer.rows[1];
    EXPECT_EQ(TextOf(kib, "Capacity"), "524288");
    EXPECT_EQ(NumberOf(kib, "FormFactor"), 12);
    EXPECT_EQ(NumberOf(kib, "Speed"), -1);
    EXPECT_EQ(TextOf(kib, "Manufacturer"), "<null>"); // string 3 of a one-string set

    const WmiRow& truncatedRow = answer.rows[2];
    EXPECT_EQ(TextOf(truncatedRow, "Capacity"), "4294967296");
    EXPECT_EQ(NumberOf(truncatedRow, "SMBIOSMemoryType"), 0x18);
    EXPECT_EQ(NumberOf(truncatedRow, "Speed"), -1); // offset 15h lies past the end
    EXPECT_EQ(TextOf(truncatedRow, "SerialNumber"), "<null>");

    const WmiRow& large = answer.rows[3]; // 17-10 after 17-3: instances sort by number
    EXPECT_EQ(TextOf(large, "Capacity"), "68719476736");
    EXPECT_EQ(NumberOf(large, "Speed"), 8400);
}

TEST(MemoryClassesTest, ArraysBoardAndMemoryFigures)
{
    FakeHost host;
    std::vector<std::uint8_t> array(0x17, 0);
    array[0] = 16;
    array[0x04] = 3;
    array[0x05] = 3;
    Put32(array, 0x07, 0x02000000);
    Put16(array, 0x0D, 4);
    host.Entry("16-0", Structure(array, {}));
    std::vector<std::uint8_t> shortArray(array.begin(), array.begin() + 0x0D);
    host.Entry("16-1", Structure(shortArray, {}, 0x17).left(0x0D));
    for (const auto& [file, text] : std::initializer_list<std::pair<const char*, const char*>> {
             { "board_vendor", "LENOVO\n" },
             { "board_name", "20L8S2N800\n" },
             { "board_serial", "L1HF88M00KL\n" },
             { "board_version", "SDK0J40697 WIN\n" },
             { "board_asset_tag", "Not Available\n" },
         })
        host.Write(QStringLiteral("sys/class/dmi/id/") + file, text);
    host.Write("proc/meminfo", "MemTotal:       16310588 kB\nMemFree:         1000 kB\nMemAvailable:    4194304 kB\n");

    TestMachine machine({ { "hostRoot", host.Root() } });
    auto arrays = WmiProvider::Rows(WmiProvider::DefaultNamespace, "Win32_PhysicalMemoryArray");
    ASSERT_EQ(arrays.rows.size(), 2u);
    EXPECT_EQ(NumberOf(arrays.rows[0], "MemoryDevices"), 4);
    EXPECT_EQ(NumberOf(arrays.rows[0], "MaxCapacity"), 0x02000000);
    EXPECT_EQ(NumberOf(arrays.rows[1], "MemoryDevices"), -1);

    auto boards = WmiProvider::Rows(WmiProvider::DefaultNamespace, "Win32_BaseBoard");
    ASSERT_EQ(boards.rows.size(), 1u);
    EXPECT_EQ(TextOf(boards.rows[0], "Manufacturer"), "LENOVO");
    EXPECT_EQ(TextOf(boards.rows[0], "Product"), "20L8S2N800");
    EXPECT_EQ(TextOf(boards.rows[0], "SerialNumber"), "L1HF88M00KL");
    EXPECT_EQ(TextOf(boards.rows[0], "Version"), "SDK0J40697 WIN");
    EXPECT_EQ(TextOf(boards.rows[0], "Tag"), "Not Available");

    auto system = WmiProvider::Rows(WmiProvider::DefaultNamespace, "Win32_OperatingSystem");
    ASSERT_EQ(system.rows.size(), 1u);
    EXPECT_EQ(TextOf(system.rows[0], "FreePhysicalMemory"), "4194304");
    auto computer = WmiProvider::Rows(WmiProvider::DefaultNamespace, "Win32_ComputerSystem");
    ASSERT_EQ(computer.rows.size(), 1u);
    EXPECT_EQ(TextOf(computer.rows[0], "TotalPhysicalMemory"), std::to_string(16310588ull * 1024));
}

TEST(MemoryClassesTest, MissingSourcesGiveNoObjectsOrAFailedQuery)
{
    FakeHost host; // no DMI, no meminfo
    TestMachine machine({ { "hostRoot", host.Root() } });
    EXPECT_TRUE(WmiProvider::Rows(WmiProvider::DefaultNamespace, "Win32_PhysicalMemory").rows.empty());
    EXPECT_TRUE(WmiProvider::Rows(WmiProvider::DefaultNamespace, "Win32_BaseBoard").rows.empty());
    EXPECT_EQ(WmiProvider::Rows(WmiProvider::DefaultNamespace, "Win32_OperatingSystem").result, WBEM_E_FAILED);
}
