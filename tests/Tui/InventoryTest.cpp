/*
 * Drives the inventory window on a memory screen and checks its text in two ways: Lines gives the
 * list the window holds, and Shows searches the drawn cells. ShowHardware builds the whole text
 * from a Hardware record, after which DeviceUpdated and DeviceRemoved change single drive lines,
 * found by UUID. Queued events and repaints are handled when the program processes its queue, so
 * the fixture's tests call Settle before they look at the screen. The fixture also counts the
 * CreateInventory signals that cmSaveReport leads to.
 */
#include "Device/PlaceholderDevice.h"
#include "common/Utils/String.h"
#include "Tui/Commands.h"
#include "Tui/Inventory.h"
#include "Tui/Label.h"
#include "TuiTestProgram.h"

#include <gtest/gtest.h>

using namespace Tui;
using namespace Tui::Tk;
using Common::DataStructs::Hardware;
using Common::DataStructs::Peripheral;
using Common::DataStructs::StorageDevice;

namespace {

// The model is derived from the serial, so "S-B" gives "MS-B" and each drive's line can be told
// apart. Sizes are shown in decimal units: the default of 256060514304 bytes appears as 256.06 GB.
StorageDevice Drive(const std::string& uuid, const std::string& serial, std::uint64_t size = 256060514304)
{
    StorageDevice d;
    d.UUID = uuid;
    d.Manufacturer = "Acme";
    d.Model = "M" + serial;
    d.Serial = serial;
    d.Size = size;
    return d;
}

// The flag decides the wording and the number of lines: of several built-in devices of a kind only
// the first is listed, while external ones each get a line.
Peripheral Device(const std::string& description, bool builtIn)
{
    Peripheral p;
    p.Description = description;
    p.BuiltIn = builtIn;
    return p;
}

// The smallest machine the tests start from: no processors, no RAM sticks and four free slots.
// Drive B is put before drive A on purpose of order, so a list in the given order differs from one
// sorted by UUID.
Hardware Machine()
{
    Hardware hw;
    hw.Computer.Manufacturer = "Maker";
    hw.Computer.Model = "Laptop 5";
    hw.Computer.Serial = "PC-1";
    hw.Motherboard.Manufacturer = "Board Co";
    hw.Motherboard.Model = "B-1";
    hw.Motherboard.Serial = "MB-1";
    hw.Motherboard.TotalRamSlots = 4;
    hw.StorageDevices = { Drive("B", "S-B"), Drive("A", "S-A") };
    return hw;
}

class InventoryTest : public ::testing::Test {
protected:
    // The window must be in the desktop before commands and drawing can reach it. The test keeps a
    // plain pointer and does not delete the window.
    void SetUp() override
    {
        window = new Inventory(program.deskTop->getExtent());
        program.deskTop->insert(window);
        QObject::connect(window, &Inventory::CreateInventory, [this] {
            ++requests;
        });
    }
    // Call this after a change and before Shows, which reads the cells as they were last drawn.
    void Settle() { program.ProcessPending(); }
    void Command(std::uint16_t command)
    {
        program.putEvent(Event::Message(evCommand, command));
        Settle();
    }
    // Searches one screen row at a time, so a text that runs over two rows is not found.
    bool Shows(const std::string& text) const
    {
        for (int y = 0; y < screen.Cells().Height(); ++y)
            if (screen.Text(0, y).find(text) != std::string::npos)
                return true;
        return false;
    }
    // DeviceUpdated takes a device, not a plain record, so the record is wrapped in a placeholder
    // that carries it.
    static device_ptr_t Live(const StorageDevice& d) { return std::make_shared<PlaceholderDevice>(d); }

    MemoryScreen screen { 132, 43 };
    TuiTest::RecordingProgram program { screen };
    Inventory* window = nullptr;
    int requests = 0;
};

TEST_F(InventoryTest, TheLinesOfASmallMachine)
{
    window->ShowHardware(Machine());
    Settle();
    // Without RAM sticks the line under "RAM:" is still there but holds just its four blanks of
    // indent. The drives stand in the order of the record, B before A, and not by UUID.
    const QStringList expected {
        "System Overview",
        "",
        "Computer:",
        "    Maker Laptop 5",
        "        Serial: PC-1",
        "",
        "Motherboard:",
        "    Board Co B-1",
        "        Serial: MB-1",
        "",
        "RAM:",
        "    ",
        "",
        "Storage Devices:",
        "    Acme MS-B, Serial: S-B, Size: 256.06 GB",
        "    Acme MS-A, Serial: S-A, Size: 256.06 GB",
        "",
    };
    // Joined into one string, so that a failure prints both texts in full.
    EXPECT_EQ(window->Lines().join('\n').toStdString(), expected.join('\n').toStdString());
    // The first line at column 3, row 8 of the window.
    const Point origin = window->makeGlobal({ 0, 0 });
    // The last argument is the number of columns to read: "System Overview" is 15 characters long.
    EXPECT_EQ(screen.Text(origin.x + 3, origin.y + 8, 15), "System Overview");
    EXPECT_TRUE(Shows("Create Report"));
}

TEST_F(InventoryTest, SectionsByCase)
{
    struct Case {
        const char* what;
        std::function<void(Hardware&)> change;
        // These lines must follow one another without a gap, starting at the first line equal to
        // run's first entry. The entries of absent are compared with whole lines, not with parts
        // of them.
        QStringList run;
        QStringList absent;
    };
    // The RAM figures come from the sticks and the board together: two sticks of "8 GB" give 2 * 8
    // * 1024 = 16384 MB, and two sticks in the 4 slots set by Machine give "2/4".
    const Case cases[] = {
        { "processors and the RAM line with its banks and type",
          [](Hardware& hw) {
              hw.Processors.resize(2);
              hw.Processors[0].Manufacturer = "Chips";
              hw.Processors[0].Model = "C1";
              hw.Processors[1].Manufacturer = "Chips";
              hw.Processors[1].Model = "C2";
              hw.RamSticks.resize(2);
              for (auto& r : hw.RamSticks) {
                  r.Capacity = "8 GB";
                  r.Type = "DDR4";
                  r.FormFactor = "DIMM";
              }
          },
          { "Processors:", "    Chips C1", "    Chips C2", "",
            "RAM:", "    16384 MB, 2/4 memory banks filled, DDR4 DIMM" },
          {} },
        { "no processors: no heading", [](Hardware&) {}, { "RAM:" }, { "Processors:" } },
        { "two built-in pointing devices give one Trackpad, two external two Mouse lines",
          [](Hardware& hw) {
              hw.PointingDevices
                  = { Device("Pad", true), Device("Stick", true), Device("Wheel", false), Device("Ball", false) };
          },
          { "Pointing Devices:", "Trackpad Pad", "Mouse Wheel", "Mouse Ball", "" },
          { "Trackpad Stick" } },
        { "keyboards, then webcams, microphones and speakers without blanks",
          [](Hardware& hw) {
              hw.Keyboards = { Device("Keys", true), Device("Other", true), Device("Plug", false) };
              hw.Webcams.resize(1);
              hw.Webcams[0].Description = "Cam";
              hw.Microphones = { Device("Mic", false) };
              hw.Speakers = { Device("Horn", false) };
          },
          { "Keyboards:", "Keys (Built In)", "Plug (USB)", "Webcams:", "Cam", "Microphones:", "Mic",
            "Speakers:", "Horn" },
          { "Other (Built In)" } },
        { "other lists in their order, each with a blank",
          [](Hardware& hw) {
              hw.NICS.resize(1);
              hw.NICS[0].Manufacturer = "Net";
              hw.NICS[0].Model = "N";
              hw.Batteries.resize(1);
              hw.Batteries[0].Manufacturer = "Cell";
              hw.Batteries[0].Model = "B";
          },
          { "Network Cards:", "    Net N", "", "Batteries:", "    Cell B", "" },
          { "Optical Drives:", "Displays:" } },
    };
    for (const Case& c : cases) {
        // Each case gets its own screen, program and window, so no text is left over from the case
        // before. The fixture's window takes no part.
        MemoryScreen s(132, 43);
        TuiTest::RecordingProgram p(s);
        auto* w = new Inventory(p.deskTop->getExtent());
        p.deskTop->insert(w);
        Hardware hw = Machine();
        c.change(hw);
        w->ShowHardware(hw);
        const QStringList lines = w->Lines();
        // Looks for a whole line, not a part of one. If the heading is missing, the assertion ends
        // the test here, before the index is used.
        const auto at = lines.indexOf(c.run.first());
        ASSERT_GE(at, 0) << c.what << "\n" << lines.join('\n').toStdString();
        // mid stops at the end of the list, so a run that is cut short shows up as a difference in
        // the texts.
        EXPECT_EQ(lines.mid(at, c.run.size()).join('\n').toStdString(), c.run.join('\n').toStdString()) << c.what;
        for (const QString& a : c.absent)
            EXPECT_FALSE(lines.contains(a)) << c.what << ": " << a.toStdString();
    }
}

// Removing a drive's hidden area makes it larger: its line follows the new size and keeps
// the rest as first listed. A drive without a maker starts with its model.
TEST_F(InventoryTest, ADrivesLineFollowsItsSize)
{
    window->ShowHardware(Machine());
    StorageDevice bare = Drive("C", "S-C", 500'000'000'000);
    bare.Manufacturer.clear();
    window->DeviceUpdated(Live(bare));
    Settle();
    // The comma after the serial matters: it keeps "S-1" from matching "S-10" and leaves out the
    // serials of the computer and the board, whose lines have none. Without a match the result is
    // an empty string.
    const auto lineOf = [&](const QString& serial) {
        for (const QString& l : window->Lines())
            if (l.contains("Serial: " + serial + ","))
                return l;
        return QString();
    };
    EXPECT_EQ(lineOf("S-C"), "    MS-C, Serial: S-C, Size: 500.00 GB") << window->Lines().join('\n').toStdString();
    const QString before = lineOf("S-A");
    ASSERT_TRUE(before.startsWith("    Acme MS-A, Serial: S-A, Size: ")) << before.toStdString();

    // Ten billion bytes more than before, under the same UUID. The model is changed as well, and
    // the expected line still says MS-A, because an update replaces the size and leaves the rest
    // of the line alone.
    StorageDevice grown = Drive("A", "S-A", 266060514304);
    grown.Model = "renamed";
    window->DeviceUpdated(Live(grown));
    bare.Size = 600'000'000'000;
    window->DeviceUpdated(Live(bare));
    Settle();
    EXPECT_EQ(lineOf("S-A"),
              "    Acme MS-A, Serial: S-A, Size: "
                  + QString::fromStdString(Common::Utils::String::FormatByteSize(grown.Size)));
    // Guards the check above: both sizes must differ in their printed form too, or an unchanged
    // line would pass.
    EXPECT_NE(lineOf("S-A"), before);
    EXPECT_EQ(lineOf("S-C"), "    MS-C, Serial: S-C, Size: 600.00 GB");
    EXPECT_TRUE(Shows("Size: 600.00 GB"));
}

TEST_F(InventoryTest, DeviceLinesComeAndGo)
{
    // Before the text exists a device adds nothing.
    window->DeviceUpdated(Live(Drive("Z", "S-Z")));
    window->ShowHardware(Machine());
    // The early device was not kept for later either: the text is built from the given hardware
    // alone.
    EXPECT_FALSE(window->Lines().join('\n').contains("S-Z"));
    // A new device is appended; one already listed keeps its line even when its record changed.
    window->DeviceUpdated(Live(Drive("C", "S-C")));
    // Drive A is recognised by its UUID, so the new serial neither adds a second line nor replaces
    // the first.
    window->DeviceUpdated(Live(Drive("A", "CHANGED")));
    Settle();
    // Reduces each drive line to its serial part. Split at the commas, "    Acme MS-B, Serial:
    // S-B, Size: 256.06 GB" has " Serial: S-B" as section 1, which is then trimmed.
    const auto storage = [&] {
        QStringList out;
        for (const QString& l : window->Lines())
            if (l.contains("Serial: S-") && !l.contains("        Serial"))
                out << l.section(',', 1, 1).trimmed();
        return out;
    };
    EXPECT_EQ(storage(), (QStringList { "Serial: S-B", "Serial: S-A", "Serial: S-C" }));
    EXPECT_FALSE(window->Lines().join('\n').contains("CHANGED"));
    EXPECT_TRUE(Shows("Serial: S-C"));
    // After a removal the rest stand in UUID order; an unknown one changes nothing.
    window->DeviceRemoved("B");
    window->DeviceRemoved("nothing");
    Settle();
    EXPECT_EQ(storage(), (QStringList { "Serial: S-A", "Serial: S-C" }));
    EXPECT_FALSE(Shows("S-B"));
    // A second inventory rebuilds the text in place: one "System Overview".
    window->ShowHardware(Machine());
    Settle();
    EXPECT_EQ(window->Lines().count("System Overview"), 1);
    // Drive C is gone and B is back, since the text follows the new record and not the earlier
    // updates and removals.
    EXPECT_EQ(storage(), (QStringList { "Serial: S-B", "Serial: S-A" }));
}

TEST_F(InventoryTest, CreateReportAsksOnceUntilTheReportArrives)
{
    window->ShowHardware(Machine());
    for (int i = 0; i < 5; ++i)
        Command(cmSaveReport);
    // The first of the five commands raised the request; the other four came while it was still
    // open.
    EXPECT_EQ(requests, 1);
    // An erasure report does not free it; the inventory report does.
    Reporting::ReportingOperation report;
    // The job and the operation are held by shared pointers, so setting op->Type later changes the
    // report that was already filled, and the second delivery carries type 3.
    auto job = std::make_shared<Common::DataStructs::Job>();
    auto op = std::make_shared<Common::DataStructs::Operation>();
    op->Type = 1;
    job->Operations.push_back(op);
    report.report.Jobs.push_back(job);
    window->OnReportingOperationGenerated(report);
    Command(cmSaveReport);
    EXPECT_EQ(requests, 1);
    op->Type = 3;
    window->OnReportingOperationGenerated(report);
    Command(cmSaveReport);
    EXPECT_EQ(requests, 2);
}

TEST_F(InventoryTest, ALongInventoryScrollsAtTheSmallestScreen)
{
    MemoryScreen small(80, 25);
    TuiTest::RecordingProgram p(small);
    auto* w = new Inventory(p.deskTop->getExtent());
    p.deskTop->insert(w);
    Hardware hw = Machine();
    // Twenty more drives bring the 17 lines of the small machine to 37, more than the 25 rows of
    // this screen. The UUIDs start at D10 so that they have two digits and sort in the order of
    // their numbers.
    for (int i = 0; i < 20; ++i)
        hw.StorageDevices.push_back(Drive("D" + std::to_string(10 + i), "S-" + std::to_string(i)));
    w->ShowHardware(hw);
    p.putEvent(Event::Message(evCommand, cmScreenResized));
    p.ProcessPending();
    ASSERT_TRUE(w->IsScrolling());
    EXPECT_TRUE(w->ScrollIndicator()->getState(sfVisible));
    // The fixture's Shows reads the fixture's screen, so this test needs a search of its own on
    // the small one.
    const auto showsText = [&](const std::string& t) {
        for (int y = 0; y < small.Cells().Height(); ++y)
            if (small.Text(0, y).find(t) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(showsText("System Overview"));
    // The indicator is visible as long as there are lines below the view. The limit of 60 exceeds
    // the 37 lines and keeps the loop from running forever if the indicator does not go away.
    for (int i = 0; i < 60 && w->ScrollIndicator()->getState(sfVisible); ++i) {
        small.PushKey(kbDown);
        p.ProcessPending();
    }
    EXPECT_FALSE(w->ScrollIndicator()->getState(sfVisible)) << "the last line came into view";
    EXPECT_FALSE(showsText("System Overview"));
    EXPECT_TRUE(showsText("Create Report"));
    // The wheel scrolls back up.
    for (int i = 0; i < 60; ++i) {
        // The point lies inside the window, which fills the desktop. Sixty turns are again more
        // than there are lines, so the view ends at the top.
        small.PushMouse(evMouseWheel, { 10, 10 }, 0, mwUp);
        p.ProcessPending();
    }
    EXPECT_TRUE(showsText("System Overview"));
}

} // namespace
