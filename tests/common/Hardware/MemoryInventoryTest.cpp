/*
 * Checks how memory modules, the motherboard and the memory totals are read from WMI rows. Each
 * test writes rows as JSON files into a TestMachine set to the "fixtures" source, then lets
 * HardwareInfoImpl gather them. The files are written before the gathering call that is meant to
 * see them. The expectations fix how codes become names, which row wins, where lists end and what
 * null or unreadable input turns into.
 */
#include "support/TestMachine.h"

#include "common/Hardware/HardwareInfoImpl.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using Common::Hardware::HardwareInfoImpl;

namespace {

class MemoryInventoryTest : public ::testing::Test {
protected:
    // The file is named after the WMI class, so a second call for the same class replaces the rows
    // of the first.
    void Rows(const char* className, const QJsonArray& rows)
    {
        machine.WriteFile(QStringLiteral("wmi/%1.json").arg(QLatin1String(className)), QJsonDocument(rows).toJson());
    }

    // The test framework builds a new fixture object for each test, so no rows carry over from one
    // test to the next.
    TestMachine machine { QJsonObject { { "hardwareSource", "fixtures" } } };
};

// The manufacturer and part number carry extra blanks on purpose, so that the test sees them
// trimmed. The arguments are JSON values because null and strings are cases too.
QJsonObject Module(const QJsonValue& speed, const QJsonValue& capacity, const QJsonValue& formFactor,
                   const QJsonValue& type, const QJsonValue& detail)
{
    return QJsonObject { { "Manufacturer", " Samsung " }, { "Speed", speed },
                         { "Capacity", capacity },        { "PartNumber", "M471A1K43DB1-CWE " },
                         { "SerialNumber", "3A1B2C3D" },  { "FormFactor", formFactor },
                         { "SMBIOSMemoryType", type },    { "TypeDetail", detail } };
}

} // namespace

TEST_F(MemoryInventoryTest, ModulesTurnTheirCodesIntoNames)
{
    struct Case {
        QJsonValue speed, capacity, formFactor, type, detail;
        const char* expectedSpeed;
        const char* expectedCapacity;
        const char* expectedForm;
        const char* expectedType;
        const char* expectedDetail;
    };
    // Type details are bit flags whose names are joined from the lowest bit up: 0x2080 is 0x80
    // "Synchronous" plus 0x2000 "Registered (Buffered)". The two lowest bits have no name, so
    // 0x0002 gives an empty text. Sizes are decimal: 8589934592 bytes is 8.59 GB. Form factor 0 is
    // "Unknown" while null or the string "8" is empty, and 0x10008 reads as 8 because the high
    // bits are dropped.
    const Case cases[] = {
        { 3200, "8589934592", 8, 26, 0x80, "3200 MHz", "8.59 GB", "DIMM", "DDR4", "Synchronous" },
        { QJsonValue::Null, QJsonValue::Null, 12, 34, 0x2080, " MHz", "0 B", "SODIMM", "DDR5",
          "Synchronous Registered (Buffered)" },
        { 4800, "512", 0, 0, 0x4080, "4800 MHz", "512 B", "Unknown", "", "Synchronous Unbuffered (Unregistered)" },
        { 2400, "17179869184", 23, 40, 0x0002, "2400 MHz", "17.18 GB", "LGA", "", "" },
        { 2400, "1000", 24, 35, 0x0004, "2400 MHz", "1.00 KB", "", "LPDDR5", "Unknown" },
        { 2400, "1000", QJsonValue::Null, QJsonValue::Null, 0x0088, "2400 MHz", "1.00 KB", "", "",
          "Fast-paged Synchronous" },
        { 2400, "1000", "8", 26, QJsonValue::Null, "2400 MHz", "1.00 KB", "", "DDR4", "" },
        { 2400, "1000", 0x10008, 21, 0xFFFF, "2400 MHz", "1.00 KB", "DIMM", "Reserved",
          "Unknown Fast-paged Static Column Pseudo-static RAMBUS Synchronous CMOS EDO Window DRAM Cache DRAM "
          "Non-volatile Registered (Buffered) Unbuffered (Unregistered) LRDIMM" },
    };
    QJsonArray rows;
    for (const Case& c : cases)
        rows.append(Module(c.speed, c.capacity, c.formFactor, c.type, c.detail));
    Rows("Win32_PhysicalMemory", rows);

    HardwareInfoImpl impl;
    const auto sticks = impl.GatherRamSticks();
    // Stops the test on a wrong count, since the loop indexes the cases by the position of the
    // stick.
    ASSERT_EQ(sticks.size(), std::size(cases));
    for (std::size_t i = 0; i < sticks.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(sticks[i].Speed, c.expectedSpeed);
        EXPECT_EQ(sticks[i].Capacity, c.expectedCapacity);
        EXPECT_EQ(sticks[i].FormFactor, c.expectedForm);
        EXPECT_EQ(sticks[i].Type, c.expectedType);
        EXPECT_EQ(sticks[i].TypeDetail, c.expectedDetail);
        EXPECT_EQ(sticks[i].Manufacturer, "Samsung");
        EXPECT_EQ(sticks[i].PartNumber, "M471A1K43DB1-CWE");
        EXPECT_EQ(sticks[i].Serial, "3A1B2C3D");
        EXPECT_EQ(sticks[i].AssetTag, "");
        EXPECT_EQ(sticks[i].EntityId, -1);
        EXPECT_EQ(sticks[i].UUID.size(), 36u);
    }
}

TEST_F(MemoryInventoryTest, ListsStopAt128Modules)
{
    // The serial number is the row index, so "127" as the last one shows that the first 128 rows
    // are kept, in order.
    for (int count : { 130, 200 }) {
        QJsonArray rows;
        for (int i = 0; i < count; ++i)
            rows.append(QJsonObject { { "SerialNumber", QString::number(i) } });
        Rows("Win32_PhysicalMemory", rows);
        HardwareInfoImpl impl;
        const auto sticks = impl.GatherRamSticks();
        ASSERT_EQ(sticks.size(), 128u) << count;
        EXPECT_EQ(sticks.back().Serial, "127");
    }
}

TEST_F(MemoryInventoryTest, BoardTakesTheLastRowAndTheFirstArraysSlots)
{
    Rows("Win32_BaseBoard",
         QJsonArray {
             QJsonObject { { "Manufacturer", "First" },
                           { "Product", "P1" },
                           { "SerialNumber", "S1" },
                           { "Version", "V1" },
                           { "Tag", "T1" } },
             QJsonObject { { "Manufacturer", "Second" }, { "Product", "P2" }, { "Tag", "T2" } },
         });
    // Slots are neither summed nor taken from the last row: 4 and 2 give 4.
    Rows("Win32_PhysicalMemoryArray",
         QJsonArray { QJsonObject { { "MemoryDevices", 4 } }, QJsonObject { { "MemoryDevices", 2 } } });
    HardwareInfoImpl impl;
    const auto board = impl.GatherMotherboard();
    EXPECT_EQ(board.Manufacturer, "Second");
    EXPECT_EQ(board.Model, "P2");
    EXPECT_EQ(board.AssetTag, "T2");
    // The second row's serial and version are null: read as empty, they overwrite too.
    EXPECT_EQ(board.Serial, "");
    EXPECT_EQ(board.Version, "");
    EXPECT_EQ(board.TotalRamSlots, 4u);
    EXPECT_EQ(board.EntityId, -1);
    EXPECT_EQ(board.UUID.size(), 36u);
}

TEST_F(MemoryInventoryTest, UnreadableSlotsAndFailedQueriesGiveDefaults)
{
    // Three kinds of bad input: a null number, a file that is no JSON and a result without rows.
    // All read as 0 or empty, and the board still gets a UUID.
    Rows("Win32_PhysicalMemoryArray", QJsonArray { QJsonObject { { "MemoryDevices", QJsonValue::Null } } });
    machine.WriteFile("wmi/Win32_BaseBoard.json", "not json");
    machine.WriteFile("wmi/Win32_OperatingSystem.json", "[]");
    HardwareInfoImpl impl;
    const auto board = impl.GatherMotherboard();
    EXPECT_EQ(board.TotalRamSlots, 0u);
    EXPECT_EQ(board.Manufacturer, "");
    EXPECT_EQ(board.UUID.size(), 36u);
    EXPECT_EQ(impl.GetFreePhysicalMemory(), 0u);
    EXPECT_EQ(impl.GetTotalPhysicalMemory(), 0u);
}

TEST_F(MemoryInventoryTest, MemoryFiguresInBytes)
{
    // The free figure comes in units of 1024 bytes: 4194304 * 1024 = 4294967296, one more than 32
    // bits can hold. The total is in bytes already and passes unchanged.
    Rows("Win32_OperatingSystem", QJsonArray { QJsonObject { { "FreePhysicalMemory", "4194304" } } });
    Rows("Win32_ComputerSystem", QJsonArray { QJsonObject { { "TotalPhysicalMemory", "17179869184" } } });
    HardwareInfoImpl impl;
    EXPECT_EQ(impl.GetFreePhysicalMemory(), 4294967296u);
    EXPECT_EQ(impl.GetTotalPhysicalMemory(), 17179869184u);
}
