/*
 * Checks how battery records are built from two sources, the driver's power supply data and the
 * rows of WMI's Win32_Battery. The fixture tests write JSON files into a TestMachine, call
 * GatherBatteryInfo and compare the merged records; other tests read a fake sysfs tree or the one
 * of the running computer. Inputs have to be in place before the gathering call, because the call
 * is what turns them into records. One test goes through the HardwareInfo cache instead, where ids
 * must survive a refresh, and another makes the WMI connection fail step by step.
 */
#include "support/LogCapture.h"
#include "support/TestMachine.h"

#include "HardwareTestSupport.h"

#include "common/Hardware/HardwareInfo.h"
#include "common/Hardware/HardwareInfoImpl.h"
#include "winapi/com/Com.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Common::DataStructs::Battery;
using Common::Hardware::HardwareInfo;
using Common::Hardware::HardwareInfoImpl;

namespace {

// GoogleTest builds a new fixture object for each test, so the machine and the files written to it
// are not carried from one test to the next.
class BatteryInventoryTest : public ::testing::Test {
protected:
    // Sets the driver side. A later call in the same test writes the same file again, which is how
    // the refresh test changes the batteries under a living cache.
    void Batteries(const QJsonArray& supplies)
    {
        machine.WriteFile(QStringLiteral("batteries.json"), QJsonDocument(supplies).toJson());
    }
    // Sets the WMI side explicitly. Tests that leave this out still get records for their system
    // batteries, so the rows are needed only where WMI must differ from the driver.
    void WmiRows(const QJsonArray& rows)
    {
        machine.WriteFile(QStringLiteral("wmi/Win32_Battery.json"), QJsonDocument(rows).toJson());
    }

    TestMachine machine { QJsonObject { { "hardwareSource", "fixtures" } } };
};

// A complete driver record that the tests vary through With. Energies and voltages are in
// millionths, as in sysfs, while the records use thousandths: 60000000 becomes a DesignCapacity of
// 60000.
QJsonObject LaptopBattery()
{
    return QJsonObject { { "name", "BAT0" },
                         { "type", "Battery" },
                         { "status", "Discharging" },
                         { "technology", "Li-ion" },
                         { "model_name", "DELL 7FHHV" },
                         { "manufacturer", "LGD" },
                         { "serial_number", "1234" },
                         { "energy_full_design", 60000000 },
                         { "energy_full", 55000000 },
                         { "energy_now", 40000000 },
                         { "voltage_now", 12500000 },
                         { "voltage_min_design", 11400000 },
                         { "cycle_count", 120 },
                         { "capacity", 72 },
                         { "manufacture_year", 2021 },
                         { "manufacture_month", 3 },
                         { "manufacture_day", 7 } };
}

using HardwareTestSupport::With;

} // namespace

// Only the first of the three supplies may come through: the second is dropped by its type, the
// third by its scope, although its type is still Battery.
TEST_F(BatteryInventoryTest, DriverAndWmiRecordsOfOneNameMerge)
{
    Batteries({ LaptopBattery(),
                // An uninterruptible power supply and a mouse's battery are no system batteries.
                With(With(LaptopBattery(), "name", "ups"), "type", "UPS"),
                With(With(With(LaptopBattery(), "name", "hidpp_battery_0"), "scope", "Device"), "model_name",
                     "Wireless Mouse") });
    HardwareInfoImpl impl;
    const auto batteries = impl.GatherBatteryInfo();
    ASSERT_EQ(batteries.size(), 1u);
    const Battery& battery = batteries[0];
    EXPECT_EQ(battery.EntityId, -1);
    // The text form of a UUID without braces: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(battery.UUID.size(), 36u);
    EXPECT_EQ(battery.Model, "DELL 7FHHV");
    EXPECT_EQ(battery.Manufacturer, "LG"); // the three-letter vendor code
    EXPECT_EQ(battery.Serial, "1234");
    // Month, day and year without leading zeros, put together from the three separate manufacture
    // fields 3, 7 and 2021.
    EXPECT_EQ(battery.ManufactureDate, "3-7-2021");
    EXPECT_EQ(battery.Type, "Lithium-ion");
    EXPECT_EQ(battery.DesignCapacity, 60000u); // mWh
    EXPECT_EQ(battery.FullCapacity, 55000u);
    EXPECT_EQ(battery.CurrentCapacity, 40000u);
    EXPECT_EQ(battery.VoltageNow, 12500u); // mV
    EXPECT_EQ(battery.VoltageMaxDesign, 11400u);
    EXPECT_EQ(battery.VoltageMinDesign, 0u);
    EXPECT_EQ(battery.CycleCount, 120u);
    EXPECT_EQ(battery.Capacity, 72u);
    // State and charger follow from the status "Discharging"; the state is the one that
    // BatteryStatus 1 gives in the status table below.
    EXPECT_EQ(battery.State, 2);
    EXPECT_FALSE(battery.ChargerConnected);
    EXPECT_EQ(battery.Slot, 0u);
}

// The WMI rows decide which batteries exist. The driver's record has no row of its name and is
// dropped, while the row without a driver record keeps its own values and leaves the serial empty
// and the cycle count 0.
TEST_F(BatteryInventoryTest, OnlyBatteriesWmiListsAreReported)
{
    Batteries({ LaptopBattery() });
    WmiRows({ QJsonObject { { "Name", "Other Battery" }, { "BatteryStatus", 2 }, { "DesignCapacity", 41000 } } });
    HardwareInfoImpl impl;
    const auto batteries = impl.GatherBatteryInfo();
    ASSERT_EQ(batteries.size(), 1u);
    EXPECT_EQ(batteries[0].Model, "Other Battery");
    EXPECT_EQ(batteries[0].Serial, "");
    EXPECT_EQ(batteries[0].DesignCapacity, 41000u);
    EXPECT_EQ(batteries[0].CycleCount, 0u);
}

TEST_F(BatteryInventoryTest, ChemistryCodesOfTheDriver)
{
    // The capture has to be alive before the gathering call, since the warning counted at the end
    // is logged during it.
    LogCapture log;
    // The mixed case of "li-I" checks that the lookup ignores case. "XYZ1" is a code the lookup
    // does not know, so it is passed on as it stands and logged.
    Batteries({ With(LaptopBattery(), "chemistry", "li-I"),
                With(With(With(LaptopBattery(), "name", "BAT1"), "model_name", "Odd Cell"), "chemistry", "XYZ1") });
    // The first two names pair with the driver records above and the last two with none. The
    // repeated "No Driver" rows also show that equal names are not collapsed: four rows give four
    // records. For 0x10008 the low 16 bits are 8, which names Lithium Polymer.
    WmiRows({ QJsonObject { { "Name", "DELL 7FHHV" }, { "Chemistry", 2 } },
              QJsonObject { { "Name", "Odd Cell" }, { "Chemistry", 2 } },
              QJsonObject { { "Name", "No Driver" }, { "Chemistry", 0x10008 } },
              QJsonObject { { "Name", "No Driver" }, { "Chemistry", 9 } } });
    HardwareInfoImpl impl;
    const auto batteries = impl.GatherBatteryInfo();
    ASSERT_EQ(batteries.size(), 4u);
    EXPECT_EQ(batteries[0].Type, "Lithium-ion"); // "Unknown" gives way to the driver's code, any case
    EXPECT_EQ(batteries[1].Type, "XYZ1");
    EXPECT_EQ(batteries[2].Type, "Lithium Polymer"); // the low 16 bits index the names
    EXPECT_EQ(batteries[3].Type, "");
    EXPECT_EQ(log.Count(QStringLiteral("Unknown battery chemistry reported XYZ1")), 1);
}

// Runs the whole status table in one gathering call and tells the results apart by position, so
// the records must keep the order of the rows.
TEST_F(BatteryInventoryTest, StatusGivesStateAndCharger)
{
    struct Case {
        // A JSON value rather than an int, so that the table can also hold a status that is not a
        // number.
        QJsonValue status;
        std::int32_t state;
        bool charger;
    };
    // Codes 1, 4 and 11 give state 2; 2 and 6 to 9 give state 1, the one state here with a
    // charger; 3 gives 3 and 5 gives 4. Codes 10 and 0 and the text "abc" fall back to state 0
    // without a charger.
    const Case cases[] = {
        { 1, 2, false },  { 4, 2, false }, { 11, 2, false },    { 2, 1, true },  { 6, 1, true },
        { 7, 1, true },   { 8, 1, true },  { 9, 1, true },      { 3, 3, false }, { 5, 4, false },
        { 10, 0, false }, { 0, 0, false }, { "abc", 0, false },
    };
    QJsonArray rows;
    for (const Case& c : cases)
        rows.append(QJsonObject { { "Name", "B" }, { "BatteryStatus", c.status } });
    // A row that lacks the property altogether must still give a record, with the same state 0 as
    // an unusable value. It comes last, so the indices of the table stay aligned with the records.
    rows.append(QJsonObject { { "Name", "No status" } });
    WmiRows(rows);
    HardwareInfoImpl impl;
    const auto batteries = impl.GatherBatteryInfo();
    ASSERT_EQ(batteries.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(batteries[i].State, cases[i].state) << i;
        EXPECT_EQ(batteries[i].ChargerConnected, cases[i].charger) << i;
    }
    EXPECT_EQ(batteries.back().State, 0);
    EXPECT_FALSE(batteries.back().ChargerConnected);
}

// The WMI pass connects on the calling thread; a failure at any step gives no battery,
// whatever the driver read, and a warning naming the step with its code.
TEST_F(BatteryInventoryTest, FailedWmiConnectionGivesNoBatteryAndItsWarning)
{
    using winapi::com::Call;
    // The steps stand in the order in which a WMI client makes these calls. The code in the
    // warnings is the HRESULT printed as a signed hexadecimal number: 0x80004005 is negative in 32
    // bits, and 0x100000000 - 0x80004005 = 0x7fffbffb, hence -7fffbffb.
    const struct {
        Call call;
        const char* warning;
    } steps[] = {
        { Call::Initialize, "CoInitializeEx failed: -7fffbffb" },
        { Call::Security, "CoInitializeSecurity failed: -7fffbffb" },
        { Call::CreateInstance, "Failed to create IWbemLocator: -7fffbffb" },
        { Call::ConnectServer, "Failed to connect to WMI server: -7fffbffb" },
        { Call::ProxyBlanket, "CoSetProxyBlanket failed: -7fffbffb" },
    };
    Batteries({ LaptopBattery() });
    HardwareInfoImpl impl;
    // Shows that the battery is found while nothing fails, so the empty results in the loop can
    // only come from the failure set there.
    ASSERT_EQ(impl.GatherBatteryInfo().size(), 1u);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.warning);
        winapi::com::ResetThreadCounts();
        const auto before = winapi::com::ThreadCounts();
        // A new capture for each step, so that the count below covers the warnings of this step
        // alone.
        LogCapture log;
        winapi::com::FailNext(step.call, static_cast<HRESULT>(0x80004005)); // E_FAIL
        EXPECT_TRUE(impl.GatherBatteryInfo().empty());
        EXPECT_EQ(log.Count(QString::fromLatin1(step.warning)), 1);
        // Every successful initialisation of the pass is undone by it.
        const auto after = winapi::com::ThreadCounts();
        // Compares differences, not fixed counts, because the number of initialisations depends on
        // how far the pass got. A CoInitializeEx that fails must not be paired with
        // CoUninitialize, so that step has to balance as well.
        EXPECT_EQ(after.initialised - before.initialised, after.uninitialised - before.uninitialised);
    }
    // The same object recovers once no failure is pending: the failed passes left nothing behind
    // that blocks a later one.
    EXPECT_EQ(impl.GatherBatteryInfo().size(), 1u);
}

// A name and a serial of 100 characters must both come back whole. The serial is known to the
// driver only, so its arrival also proves that the two sources still pair when the name is this
// long.
TEST_F(BatteryInventoryTest, NameThatFillsTheWholeBuffer)
{
    const QString name(100, QLatin1Char('N'));
    Batteries({ With(With(LaptopBattery(), "model_name", name), "serial_number", QString(100, QLatin1Char('7'))) });
    HardwareInfoImpl impl;
    const auto batteries = impl.GatherBatteryInfo();
    ASSERT_EQ(batteries.size(), 1u);
    EXPECT_EQ(batteries[0].Model, name.toStdString());
    EXPECT_EQ(batteries[0].Serial, std::string(100, '7'));
}

// A battery is recognised again by its serial, not by its position or name. The second gathering
// swaps the order and changes one serial to tell these cases apart.
TEST_F(BatteryInventoryTest, RefreshBatteriesKeepsIdsBySerialAndTouchesNothingElse)
{
    // Driver and WMI records pair by name, so the two batteries have names of their own.
    const QJsonObject second
        = With(With(With(LaptopBattery(), "name", "BAT1"), "serial_number", "5678"), "model_name", "DELL SECOND");
    Batteries({ LaptopBattery(), second });
    HardwareInfo& cache = HardwareInfo::Instance();
    // The instance is reached through a static accessor and may hold data from earlier use, so a
    // full refresh loads this test's batteries before anything is compared.
    cache.Refresh();
    const auto before = cache.GetHardware();
    ASSERT_EQ(before.Batteries.size(), 2u);
    EXPECT_EQ(cache.FindBattery("5678").Capacity, 72u);

    // "5678" moves to the front with a new capacity and must keep its id. The other battery keeps
    // its name and model but has the serial "9999", so it counts as a new one.
    Batteries({ With(second, "capacity", 40), With(LaptopBattery(), "serial_number", "9999") });
    cache.RefreshBatteries();
    const auto after = cache.GetHardware();
    ASSERT_EQ(after.Batteries.size(), 2u);
    EXPECT_EQ(after.Batteries[0].Serial, "5678");
    EXPECT_EQ(after.Batteries[0].EntityId, before.Batteries[1].EntityId);
    EXPECT_EQ(after.Batteries[0].Capacity, 40u);
    // The new battery gets an id above the highest one given before, and the id of the vanished
    // "1234" is not handed out again.
    EXPECT_GT(after.Batteries[1].EntityId, before.Batteries[1].EntityId);
    EXPECT_NE(after.Batteries[1].EntityId, before.Batteries[0].EntityId);
    // The computer's record keeps both its id and its UUID, which shows that only the batteries
    // were gathered again.
    EXPECT_EQ(after.Computer.EntityId, before.Computer.EntityId);
    EXPECT_EQ(after.Computer.UUID, before.Computer.UUID);
    // A serial that is no longer present gives a record with an empty serial, so a caller can tell
    // a miss by that.
    EXPECT_EQ(cache.FindBattery("1234").Serial, "");
}

// /sys/class/power_supply: an energy battery, a charge-only one, the mains adapter and a
// mouse battery.
TEST(BatteryMappingTest, PowerSupplyTreeGivesTheRecords)
{
    QTemporaryDir root;
    // Writes one attribute file and creates its folders first. The added newline mimics sysfs, so
    // the reader has to trim it. A failed ASSERT_TRUE leaves only this lambda, not the test.
    const auto write = [&](const QString& relative, const QByteArray& content) {
        const QString path = QDir(root.path()).filePath(QStringLiteral("sys/class/power_supply/") + relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content + '\n');
    };
    // The spaces around the serial " 1203 " are deliberate: the record must hold "1203". There are
    // no manufacture files, so the date stays empty.
    for (const auto& [name, value] :
         std::initializer_list<std::pair<const char*, const char*>> { { "type", "Battery" },
                                                                      { "status", "Charging" },
                                                                      { "technology", "Li-poly" },
                                                                      { "model_name", "5B10W13930" },
                                                                      { "manufacturer", "SMP" },
                                                                      { "serial_number", " 1203 " },
                                                                      { "energy_full_design", "57000000" },
                                                                      { "energy_full", "50820000" },
                                                                      { "energy_now", "25000000" },
                                                                      { "voltage_min_design", "15440000" },
                                                                      { "voltage_now", "16800000" },
                                                                      { "cycle_count", "87" },
                                                                      { "capacity", "49" } })
        write(QStringLiteral("BAT0/") + name, value);
    // No energy files here, only charges in millionths of an ampere-hour, so the capacities must
    // be taken from those: 5000000 becomes 5000.
    for (const auto& [name, value] :
         std::initializer_list<std::pair<const char*, const char*>> { { "type", "Battery" },
                                                                      { "status", "Not charging" },
                                                                      { "technology", "Unknown" },
                                                                      { "model_name", "Charge Only" },
                                                                      { "charge_full_design", "5000000" },
                                                                      { "charge_full", "4800000" },
                                                                      { "charge_now", "2400000" },
                                                                      { "capacity", "50" } })
        write(QStringLiteral("BAT1/") + name, value);
    write("AC/type", "Mains");
    write("AC/online", "1");
    write("hidpp_battery_0/type", "Battery");
    write("hidpp_battery_0/scope", "Device");
    write("hidpp_battery_0/model_name", "Wireless Mouse");

    // Created after the tree is written, with the temporary folder as the root under which the
    // host's /sys is looked up.
    TestMachine machine({ { "hostRoot", root.path() } });
    LogCapture log;
    HardwareInfoImpl impl;
    const auto batteries = impl.GatherBatteryInfo();
    ASSERT_EQ(batteries.size(), 2u);
    const Battery& energy = batteries[0];
    EXPECT_EQ(energy.Model, "5B10W13930");
    EXPECT_EQ(energy.Manufacturer, "Epson"); // SMP is a vendor code too
    EXPECT_EQ(energy.Serial, "1203");
    EXPECT_EQ(energy.Type, "Lithium Polymer"); // WMI's own chemistry comes first
    EXPECT_EQ(energy.DesignCapacity, 57000u);
    EXPECT_EQ(energy.FullCapacity, 50820u);
    EXPECT_EQ(energy.CurrentCapacity, 25000u);
    EXPECT_EQ(energy.VoltageNow, 16800u);
    EXPECT_EQ(energy.VoltageMaxDesign, 15440u);
    EXPECT_EQ(energy.CycleCount, 87u);
    EXPECT_EQ(energy.Capacity, 49u);
    EXPECT_EQ(energy.State, 1);
    EXPECT_TRUE(energy.ChargerConnected);
    EXPECT_EQ(energy.ManufactureDate, "");
    const Battery& charge = batteries[1];
    EXPECT_EQ(charge.Model, "Charge Only");
    EXPECT_EQ(charge.DesignCapacity, 5000u); // mAh, from the driver
    EXPECT_EQ(charge.FullCapacity, 4800u);
    EXPECT_EQ(charge.CurrentCapacity, 2400u);
    EXPECT_EQ(charge.State, 1); // Not charging: on mains
    // WMI says "Unknown", which gives way to the driver's code, and the driver knows none.
    EXPECT_EQ(charge.Type, "");
}

// The records of this computer against /sys/class/power_supply.
TEST(HostBatteryInventoryTest, RecordsAgreeWithPowerSupplies)
{
    std::vector<std::string> expected;
    const QDir supplies(QStringLiteral("/sys/class/power_supply"));
    // Gives an empty string for a file that cannot be opened. A supply without a scope file
    // therefore passes the "Device" comparison below and is counted as a system battery.
    const auto line = [&](const QString& name, const char* attribute) {
        QFile file(supplies.filePath(name + QLatin1Char('/') + QLatin1String(attribute)));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readLine()).trimmed() : QString();
    };
    // entryList sorts by name unless told otherwise, and the comparison at the end depends on that
    // order.
    for (const QString& name : supplies.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
        if (line(name, "type") == QLatin1String("Battery") && line(name, "scope") != QLatin1String("Device"))
            expected.push_back(line(name, "model_name").toStdString());
    TestMachine machine({ { "hostRoot", "/" } });
    HardwareInfoImpl impl;
    std::vector<std::string> listed;
    for (const Battery& battery : impl.GatherBatteryInfo())
        listed.push_back(battery.Model);
    // Comparing the vectors checks number, order and model names together. On a computer without
    // batteries both are empty and the test passes.
    EXPECT_EQ(listed, expected);
}
