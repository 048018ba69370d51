/*
 * Turns the inventory screen into plain lines of text and compares them with expected trees.
 * Describe and DescribeSection call each other to walk the screen's layouts, and Tree starts them
 * at the top. The fixture puts drives on a TestMachine, makes a Controller and a CentralWidget
 * over it, and waits until the screen has a section for each drive. Other tests call BuildTree on
 * an Inventory of their own with a hand-filled record, so odd values need no machine. Fixture
 * files and signal connections have to be in place before Initialize, or the first updates are
 * missed.
 */
#include "Gui/Screens/Inventory.h"

#include "Gui/CentralWidget.h"
#include "Gui/Widgets/Accordion.h"
#include "Gui/Widgets/IconButton.h"
#include "common/Hardware/HardwareInfo.h"
#include "support/controller/ControllerRig.h"
#include "support/EraseTestDrives.h"
#include "support/MediumReadBack.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using EraseTestDrives::Kind;

// One line per section ("Title | information", "[fixed]" when it cannot be opened, "*" when
// "Expand All" reaches it) and one per row ("    label | value"), sections inside sections
// indented further, in the order the tree shows them.
void Describe(const Inventory& screen, QLayout* layout, int depth, QStringList& out);

// Writes the section's own line first, then its content one level deeper. The title must be one of
// the section's direct child labels, since the information is whichever direct label is not the
// title; a section with no other label gets an empty information part, as in "RAM: |  [fixed]".
void DescribeSection(const Inventory& screen, Accordion* section, int depth, QStringList& out)
{
    const QString indent(depth * 4, QLatin1Char(' '));
    QString info;
    for (QLabel* label : section->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label != section->Title()) {
            info = label->text();
        }
    }
    // The two marks are independent: a storage controller can be "[fixed] *", a trackpad only
    // "[fixed]". isHidden reads the toggle's own state, so it does not depend on whether the
    // window around it is shown.
    out << indent + section->Title()->text() + " | " + info + (section->Toggle()->isHidden() ? " [fixed]" : "")
            + (screen.ExpandList().contains(section) ? " *" : "");
    Describe(screen, section->Content()->layout(), depth + 1, out);
}

// Tells three kinds of item apart, and the order of the checks matters: a section, a QHBoxLayout
// as a label and value row, and any other layout as a group. A group is walked at the same depth,
// so the drive sections inside theirs line up with the sections around them. A null layout, from
// content that has none, writes nothing.
void Describe(const Inventory& screen, QLayout* layout, int depth, QStringList& out)
{
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (auto* section = qobject_cast<Accordion*>(item->widget())) {
            DescribeSection(screen, section, depth, out);
        } else if (auto* row = qobject_cast<QHBoxLayout*>(item->layout())) {
            // A row must hold its label first and its value second; both casts are used unchecked.
            auto* label = qobject_cast<QLabel*>(row->itemAt(0)->widget());
            auto* value = qobject_cast<QLabel*>(row->itemAt(1)->widget());
            out << QString(depth * 4, QLatin1Char(' ')) + label->text() + " | " + value->text()
                    + (label->minimumWidth() == 100 ? " (narrow)" : "");
            // Checked here so that each dumped row is covered. Values come from the hardware, and
            // text such as "<Unknown>" would be taken for a tag and vanish if the label guessed
            // its format.
            EXPECT_EQ(value->textFormat(), Qt::PlainText) << label->text().toStdString();
        } else if (item->layout()) {
            Describe(screen, item->layout(), depth, out);
        }
    }
}

QStringList Tree(const Inventory& screen)
{
    QStringList out;
    Describe(screen, screen.TreeLayout(), 0, out);
    return out;
}

// Writes one WMI class as wmi/<name>.json, an array with one object per instance. The ASSERT only
// leaves this helper; the calling function goes on after a failure.
void Rows(TestMachine& machine, const char* name, const QJsonArray& rows)
{
    ASSERT_TRUE(
        machine.WriteFile(QStringLiteral("wmi/%1.json").arg(QLatin1String(name)), QJsonDocument(rows).toJson()));
}

// One entry for devices.json, with its single hardware id wrapped in an array.
QJsonObject Input(const char* setupClass, const char* instance, const char* description, const char* id)
{
    return QJsonObject { { "class", setupClass },
                         { "instanceId", instance },
                         { "description", description },
                         { "hardwareIds", QJsonArray { id } } };
}

// A notebook whose answers are fixed by its WMI and device files.
void WriteFixtureMachine(TestMachine& machine)
{
    machine.SetDescription(QJsonObject { { "hardwareSource", "fixtures" } });
    Rows(machine, "Win32_ComputerSystem",
         { QJsonObject { { "Manufacturer", "LENOVO" }, { "Model", "Lenovo ThinkPad X1" } } });
    // The asset tag equals the serial, so it is not shown again.
    Rows(machine, "Win32_SystemEnclosure",
         { QJsonObject {
             { "SerialNumber", "PC-1" }, { "SMBIOSAssetTag", "PC-1" }, { "ChassisTypes", QJsonArray { 10 } } } });
    // The leading blanks and the repeated name test the joining: "  HP" with "HP Board 8" is shown
    // as "HP Board 8". The version looks like a tag on purpose and has to appear unchanged in the
    // tree.
    Rows(machine, "Win32_BaseBoard",
         { QJsonObject { { "Manufacturer", "  HP" },
                         { "Product", "HP Board 8" },
                         { "SerialNumber", "MB-1" },
                         { "Version", "<Unknown>" },
                         { "Tag", "Base Board" } } });
    Rows(machine, "Win32_BIOS", { QJsonObject { { "Manufacturer", "LENOVO" }, { "SMBIOSBIOSVersion", "N2HET70W" } } });
    // Four connectors, but the expected tree counts only three of them: two USB 1 ports and one
    // Firewire port. The remaining one must not produce a row.
    Rows(machine, "Win32_PortConnector",
         { QJsonObject { { "PortType", 16 } }, QJsonObject { { "PortType", 16 } }, QJsonObject { { "PortType", 17 } },
           QJsonObject { { "PortType", 2 } } });
    Rows(machine, "Win32_SystemSlot", { QJsonObject { { "ConnectorType", QJsonArray { 100 } } } });
    // The serial consists of blanks only, so the CPU section is expected without a serial row. The
    // trademark signs go from the name, which leaves "Intel Core i7".
    Rows(machine, "Win32_Processor",
         { QJsonObject { { "Manufacturer", "GenuineIntel" },
                         { "Name", "Intel(R) Core(TM) i7" },
                         { "NumberOfCores", 4 },
                         { "ThreadCount", 8 },
                         { "ProcessorId", "BFEBFBFF000806EC" },
                         { "SerialNumber", " \t\n" } } });
    Rows(machine, "Win32_PhysicalMemoryArray", { QJsonObject { { "MemoryDevices", 4 } } });
    const QJsonObject stick { { "Manufacturer", "Samsung" }, { "Capacity", "8589934592" }, { "SMBIOSMemoryType", 26 },
                              { "FormFactor", 12 },          { "SerialNumber", "RS-1" },   { "PartNumber", "M471A1" } };
    // The same stick twice must give two sections, not one, and with the four slots above makes
    // "2/4 memory banks filled". The capacity is shown in decimal units: 8589934592 bytes is 8.59
    // GB.
    Rows(machine, "Win32_PhysicalMemory", { stick, stick });
    Rows(machine, "Win32_SCSIController",
         { QJsonObject { { "Manufacturer", "(Standard)" }, { "Name", "Disk" }, { "Description", "Disk" } } });
    // Two devices share the class Mouse and differ in their ids: the ACPI one is expected as the
    // trackpad, the one with USB vendor and product ids as "Mouse (USB)".
    ASSERT_TRUE(machine.WriteFile(
        QStringLiteral("devices.json"),
        QJsonDocument(
            QJsonArray {
                Input("Mouse", "ACPI\\PNP0F13\\4&1", "Synaptics Pointing Device", "ACPI\\PNP0F13"),
                Input("Mouse", "HID\\VID_046D&PID_C077\\7&1", "HID-compliant mouse", "HID\\VID_046D&PID_C077"),
                Input("Keyboard", "ACPI\\PNP0303\\4&1", "Standard PS/2 Keyboard", "ACPI\\PNP0303"),
            })
            .toJson()));
}

// Members are destroyed in reverse order, so the central widget with its screen goes before the
// rig and the machine it was built on. Keep central declared after them.
class InventoryTest : public ::testing::Test {
protected:
    // Brings the program up with the given number of drives; drive 1 is an NVMe SSD, the others
    // are ATA SSDs. The screen exists and the signal is connected before Initialize, so nothing
    // sent during start-up is lost. It returns once the Controller is ready, hardware information
    // has arrived and the number of drive sections matches. A failed ASSERT ends only this
    // function, not the test that called it.
    void Start(int drives)
    {
        QJsonArray entries;
        for (int number = 0; number < drives; ++number) {
            entries.append(EraseTestDrives::Entry(number == 1 ? Kind::NvmeSsd : Kind::AtaSsd, number));
        }
        StorageDrives::Set(machine, entries, EraseTestDrives::kSpeedFactor);
        controller = &rig.Make();
        central = std::make_unique<CentralWidget>(*controller);
        screen = central->InventoryScreen();
        ASSERT_NE(screen, nullptr);
        QObject::connect(controller, &Controller::HardwareInfoAvailable, [this] {
            ++hardwareSignals;
        });
        controller->Initialize();
        ASSERT_TRUE(WaitUntil([&] {
            return controller->IsReady() && hardwareSignals > 0
                && static_cast<int>(screen->DriveMap().size()) == drives;
        }));
    }

    // Runs while the screen still exists, before the members are destroyed. The pointer is null
    // when a test ended before making its Controller.
    void TearDown() override
    {
        if (controller) {
            controller->Shutdown();
        }
    }

    // Finds a drive by its path, because the tests number drives while the screen keys its
    // sections by UUID. Returns an empty string when no device has that path.
    std::string UuidOf(int number)
    {
        for (const auto& [uuid, device] : controller->GetDevices()) {
            if (QString::fromStdString(device->GetPath()) == MediumReadBack::DrivePath(number)) {
                return uuid;
            }
        }
        return {};
    }

    // The drive sections' serial rows in the order shown.
    QStringList DriveSerials()
    {
        QStringList serials;
        for (int i = 0; i < screen->DriveLayout()->count(); ++i) {
            auto* section = qobject_cast<Accordion*>(screen->DriveLayout()->itemAt(i)->widget());
            QStringList lines;
            DescribeSection(*screen, section, 0, lines);
            serials << lines.value(1).section(" | ", 1);
        }
        return serials;
    }

    TestMachine machine;
    ControllerRig rig { { "--raid-skip" } };
    Controller* controller = nullptr;
    std::unique_ptr<CentralWidget> central;
    Inventory* screen = nullptr;
    int hardwareSignals = 0;
};

} // namespace

TEST(InventoryNames, ManufacturerJoinsTheModelUnlessTheModelNamesIt)
{
    struct Row {
        const char* manufacturer;
        const char* model;
        const char* joined;
    };
    // The match ignores case and uses only the manufacturer's first word, anywhere in the model:
    // "Intel Corp" is dropped for "Core by intel" because "intel" occurs in it, while "Dell Inc."
    // stays in front of "Latitude 7490". Blanks around the manufacturer do not count, and an empty
    // part leaves no stray space.
    for (const Row& row : {
             Row { "LENOVO", "Lenovo ThinkPad X1", "Lenovo ThinkPad X1" },
             Row { "Dell Inc.", "Latitude 7490", "Dell Inc. Latitude 7490" },
             Row { "  HP", "HP EliteBook", "HP EliteBook" },
             // The first word is empty: nothing to find in the model.
             Row { "(Standard)", "Disk", "(Standard) Disk" },
             Row { "", "Disk", "Disk" },
             Row { "Maker", "", "Maker" },
             Row { "Intel Corp", "Core by intel", "Core by intel" },
         }) {
        EXPECT_EQ(Inventory::JoinManufacturerAndModel(row.manufacturer, row.model), row.joined) << row.manufacturer;
    }
}

TEST_F(InventoryTest, FixtureMachineShowsTheExpectedTree)
{
    // The files must be written before the refresh below, because the tree compared later is built
    // from what that refresh reads.
    WriteFixtureMachine(machine);
    // The rig's Controller has an inventory of its own; the screen reads the program's.
    Common::Hardware::HardwareInfo::Instance().Refresh();
    Start(2);
    EXPECT_EQ(screen->Title(), "System Overview");
    EXPECT_TRUE(screen->SaveInventoryButton()->isEnabled());
    const QStringList tree = Tree(*screen);
    // The drive sections have their own test; here the fixed part of the tree.
    QStringList fixed;
    // Replaces the whole run of drive lines with one "<drives>" marker. A "Hard Drive:" line adds
    // the marker unless it is already last; indented lines are dropped only while the marker is
    // last, so rows of other sections stay. The next unindented line, here the trackpad's, ends
    // the run. The size check protects last(), which must not be called on an empty list.
    for (const QString& line : tree) {
        if (!line.startsWith("Hard Drive:")
            && !(fixed.size() && fixed.last() == "<drives>" && line.startsWith("    "))) {
            fixed << line;
        } else if (fixed.isEmpty() || fixed.last() != "<drives>") {
            fixed << "<drives>";
        }
    }
    const QStringList expected {
        "Computer: | Lenovo ThinkPad X1 *",
        "    Serial: | PC-1",
        "    Form Factor: | Notebook",
        "    Motherboard: | HP Board 8 *",
        "        Serial: | MB-1 (narrow)",
        "        Version: | <Unknown> (narrow)",
        "        Asset Tag: | Base Board (narrow)",
        "    BIOS: | LENOVO N2HET70W",
        "    TPM: | Not Found",
        "    USB 1 Ports: | 2",
        "    Firewire Ports: | 1",
        "    PCI Express Ports: | 1",
        // The inventory's manufacturer is not a word of its model.
        "CPU: | GenuineIntel Intel Core i7 *",
        "    Cores: | 4",
        "    Threads: | 8",
        "    ID: | BFEBFBFF000806EC",
        // The inventory writes its units also without a number: not blank, so shown.
        "    L2 Cache: |  kB",
        "    L3 Cache: |  kB",
        "    Voltage: | 0.0",
        "RAM: | 2/4 memory banks filled, DDR4 SODIMM *",
        "    RAM Stick: | Samsung *",
        "        Serial: | RS-1 (narrow)",
        "        Capacity: | 8.59 GB (narrow)",
        "        Speed: |  MHz (narrow)",
        "        Part Number: | M471A1 (narrow)",
        "        Type: | DDR4 (narrow)",
        "        Form Factor: | SODIMM (narrow)",
        "    RAM Stick: | Samsung *",
        "        Serial: | RS-1 (narrow)",
        "        Capacity: | 8.59 GB (narrow)",
        "        Speed: |  MHz (narrow)",
        "        Part Number: | M471A1 (narrow)",
        "        Type: | DDR4 (narrow)",
        "        Form Factor: | SODIMM (narrow)",
        // A description equal to the name is dropped by the inventory: nothing to open.
        "Storage Controller: | (Standard) Disk [fixed] *",
        "<drives>",
        "Trackpad: | Synaptics Pointing Device [fixed]",
        "Mouse (USB): | HID-compliant mouse [fixed]",
        "Keyboard: | Standard PS/2 Keyboard [fixed]",
    };
    // Compared as one string, so that a failure prints a line-by-line difference instead of two
    // long lists.
    EXPECT_EQ(fixed.join('\n').toStdString(), expected.join('\n').toStdString());

    // Every section starts closed; "Expand All" opens only the listed ones.
    QList<Accordion*> all = screen->findChildren<Accordion*>();
    for (Accordion* section : all) {
        EXPECT_TRUE(section->Content()->isHidden());
    }
    screen->ExpandAllButton()->click();
    for (Accordion* section : all) {
        // Holds in both directions: a listed section must open and an unlisted one must stay
        // closed. The list decides, not the toggle, so the fixed storage controller is expected to
        // open too.
        EXPECT_EQ(!section->Content()->isHidden(), screen->ExpandList().contains(section))
            << section->Title()->text().toStdString();
    }
    screen->CollapseAllButton()->click();
    for (Accordion* section : all) {
        EXPECT_TRUE(section->Content()->isHidden());
    }
}

TEST(InventoryRules, AssetTagsFormFactorsBlanksAndPeripherals)
{
    // Built without a Controller: BuildTree alone has to fill the screen and enable saving.
    Inventory inventory;
    Common::DataStructs::Hardware hardware;
    hardware.Computer.Manufacturer = "Maker";
    hardware.Computer.Model = "Box";
    hardware.Computer.Serial = "S1";
    // Placeholder texts count as no value: neither an asset tag row nor a form factor row is
    // expected.
    hardware.Computer.AssetTag = "No Asset Information";
    hardware.Computer.ChassisType = "Not Available";
    hardware.Computer.USB3Ports = 2;
    hardware.Computer.TPM = 3;
    // Manufacturer and model only: a title line that cannot be opened, not listed.
    hardware.Motherboard.Manufacturer = "Board Co";
    hardware.Motherboard.Model = "B-1";
    hardware.BIOS.Manufacturer = "Firm";
    hardware.BIOS.Version = "1.0";
    hardware.Processors.resize(1);
    hardware.Processors[0].Model = "CPU";
    // Only one of these two counts as blank. Spaces, tabs and newlines alone drop the voltage row,
    // but a lone carriage return is kept and shown as the family.
    hardware.Processors[0].Family = "\r";
    hardware.Processors[0].Voltage = " \n\t ";
    hardware.Batteries.resize(1);
    hardware.Batteries[0].Model = "Cell";
    hardware.Batteries[0].Capacity = 64;
    Common::DataStructs::Display display;
    display.Model = "Panel";
    display.BuiltIn = true;
    display.RefreshRate = "60";
    hardware.Displays = { display };
    Common::DataStructs::Peripheral pad;
    pad.Description = "Pad";
    pad.BuiltIn = true;
    Common::DataStructs::Peripheral second = pad;
    second.Description = "Second pad";
    Common::DataStructs::Peripheral nameless;
    // Of these three only "Pad" gets a line: the device without a description is passed over, and
    // a second built-in one adds no further trackpad.
    hardware.PointingDevices = { nameless, pad, second };
    Common::DataStructs::BasicPeripheral bar;
    bar.Description = "Bar";
    hardware.TouchBars = { bar };
    inventory.BuildTree(hardware);
    const QStringList expected {
        "Computer: | Maker Box *",
        "    Serial: | S1",
        "    Motherboard: | Board Co B-1 [fixed]",
        "    BIOS: | Firm 1.0",
        "    TPM: | Found Version 2.0",
        "    USB 3 Ports: | 2",
        "CPU: | CPU *",
        "    Family: | \r",
        "RAM: |  [fixed]",
        "Battery: | Cell *",
        "    Percent Charged: | 64%",
        "Display (Built In): | Panel *",
        "    Refresh Rate: | 60 Hz",
        "Trackpad: | Pad [fixed]",
        "TouchBar: | Bar [fixed]",
    };
    EXPECT_EQ(Tree(inventory).join('\n').toStdString(), expected.join('\n').toStdString());
    EXPECT_TRUE(inventory.SaveInventoryButton()->isEnabled());
}

TEST_F(InventoryTest, DriveSectionsFollowTheControllersDevices)
{
    // A second screen outside the CentralWidget, connected by hand to DeviceUpdated only. It
    // collects drive sections while no hardware record has reached it, so the test decides when
    // BuildTree runs. It is destroyed at the end of the test body, before TearDown, and Qt drops
    // its connection then.
    Inventory early;
    StorageDrives::Set(machine,
                       QJsonArray { EraseTestDrives::Entry(Kind::AtaSsd, 0), EraseTestDrives::Entry(Kind::NvmeSsd, 1),
                                    EraseTestDrives::Entry(Kind::SasHdd, 2) },
                       EraseTestDrives::kSpeedFactor);
    controller = &rig.Make();
    central = std::make_unique<CentralWidget>(*controller);
    screen = central->InventoryScreen();
    QObject::connect(controller, &Controller::DeviceUpdated, &early, &Inventory::DeviceUpdated);
    controller->Initialize();
    ASSERT_TRUE(WaitUntil([&] {
        return controller->IsReady() && screen->DriveMap().size() == 3 && early.DriveMap().size() == 3;
    }));

    // Updates before the hardware keep their order; the record's own drives without a
    // section follow in record order; the group stands between controllers and cards.
    Common::DataStructs::Hardware hardware = Common::Hardware::HardwareInfo::Instance().GetHardware();
    // Has to be taken before BuildTree, to show later that building the tree does not reorder the
    // sections. DriveSerials cannot be used, since it reads the fixture's screen.
    const QStringList before = [&] {
        QStringList serials;
        for (int i = 0; i < early.DriveLayout()->count(); ++i) {
            auto* section = qobject_cast<Accordion*>(early.DriveLayout()->itemAt(i)->widget());
            QStringList lines;
            DescribeSection(early, section, 0, lines);
            serials << lines.value(1).section(" | ", 1);
        }
        return serials;
    }();
    Common::DataStructs::StorageDevice extra;
    extra.UUID = "EXTRA-UUID";
    extra.Manufacturer = "Extra";
    extra.Model = "Disk";
    extra.Serial = "EX-1";
    // Shown in decimal units and rounded: 500107862016 bytes is 500.11 GB.
    extra.Size = 500107862016;
    extra.MediaType = 0;
    extra.LogicalSectorSize = 4096;
    // Zero is a real reading here and must appear as "0%", not be left out as a missing value.
    extra.EstimatedLifeRemaining = 0;
    extra.EstimatedLifeRemainingReason = "worn";
    hardware.StorageDevices.push_back(extra);
    Common::DataStructs::StorageController sc;
    sc.Model = "HBA";
    hardware.StorageControllers = { sc };
    Common::DataStructs::Nic nic;
    nic.Model = "Ethernet";
    hardware.NICS = { nic };
    early.BuildTree(hardware);
    QStringList tree = Tree(early);
    const int controllerLine = tree.indexOf("Storage Controller: | HBA [fixed] *");
    // indexOf with a regular expression matches the whole string, so the pattern needs the
    // trailing ".*" to accept any drive name.
    const int firstDrive = tree.indexOf(QRegularExpression("^Hard Drive:.*"));
    const int cardLine = tree.indexOf("Network Card: | Ethernet *");
    // A line that is not found has index -1. Checking the first index against 0 is enough, because
    // the rising order then rules out -1 for the other two.
    EXPECT_TRUE(controllerLine >= 0 && controllerLine < firstDrive && firstDrive < cardLine)
        << tree.join('\n').toStdString();
    const int extraLine = tree.indexOf("Hard Drive: | Extra Disk *");
    ASSERT_GT(extraLine, firstDrive);
    const QStringList extraRows { "Hard Drive: | Extra Disk *",
                                  "    Serial: | EX-1",
                                  "    Capacity: | 500.11 GB",
                                  "    Type: | Platter",
                                  "    Sector Size: | 4096",
                                  "    Transport: | Undetermined",
                                  "    Estimated Life Remaining: | 0%",
                                  "    Estimated Life Remaining Reason: | worn" };
    // Eight lines are the section's own line and its seven rows. The transport was never set and
    // is expected as "Undetermined".
    EXPECT_EQ(tree.mid(extraLine, 8).join('\n').toStdString(), extraRows.join('\n').toStdString());
    // Three sections from the updates and one for the extra drive: a drive that already has a
    // section must not get a second one from the record.
    EXPECT_EQ(early.DriveLayout()->count(), 4);
    for (int i = 0; i < 3; ++i) {
        QStringList lines;
        DescribeSection(early, qobject_cast<Accordion*>(early.DriveLayout()->itemAt(i)->widget()), 0, lines);
        EXPECT_EQ(lines.value(1).section(" | ", 1), before.value(i));
    }

    // A section keeps the values it was made with; an unknown removal changes nothing.
    const QStringList shown = DriveSerials();
    // Sends a known device again, as the Controller would on a change; the serials and their order
    // must stay the same.
    emit controller->DeviceUpdated(controller->GetDevices().begin()->second);
    screen->DeviceRemoved("NOT-A-DRIVE");
    EXPECT_EQ(DriveSerials(), shown);

    // Unplugged, the drive's section goes (queued); plugged back, it comes last.
    const std::string first = UuidOf(0);
    ASSERT_TRUE(StorageDrives::SetPresent(0, false));
    // Waits for both the map entry and the widget to go, since the map can be updated before the
    // section leaves the layout.
    ASSERT_TRUE(WaitUntil([&] {
        return screen->DriveMap().count(first) == 0 && screen->DriveLayout()->count() == 2;
    }));
    // A removed section must leave the expand list as well. A leftover pointer would make the list
    // longer than the number of starred lines in the tree, and "Expand All" would reach a section
    // that is gone.
    EXPECT_EQ(screen->ExpandList().size(), static_cast<qsizetype>(Tree(*screen).filter(" *").size()));
    ASSERT_TRUE(StorageDrives::SetPresent(0, true));
    ASSERT_TRUE(WaitUntil([&] {
        return screen->DriveLayout()->count() == 3;
    }));
    EXPECT_EQ(DriveSerials().last(), "E2EATASSD01");

    // One inventory request per completed inventory.
    QSignalSpy requests(screen, &Inventory::CreateInventory);
    ASSERT_TRUE(screen->SaveInventoryButton()->isEnabled());
    screen->SaveInventoryButton()->click();
    // The first click disables the button, and click() on a disabled button does nothing, so no
    // second request is sent while the first inventory is being made.
    screen->SaveInventoryButton()->click();
    EXPECT_EQ(requests.count(), 1);
    EXPECT_FALSE(screen->SaveInventoryButton()->isEnabled());
    // The button coming back marks the end of the inventory, which may take longer than the usual
    // wait. The count is checked again afterwards, because completion must not send a request of
    // its own.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return screen->SaveInventoryButton()->isEnabled();
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(requests.count(), 1);
}
