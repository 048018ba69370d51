/*
 * Drives the erasure window on a memory screen and checks both what it shows and what it asks for.
 * Tests feed it drives, progress packets and finished operations through its public handlers, let
 * the program work off pending events with Settle, and then read row texts by column or query the
 * row widgets. Requests to start or cancel travel the other way, as signals that the fixture
 * records in vectors. The global options and the hardware information are shared by the whole
 * process, so tests that change them have to put them back.
 */
#include "common/Hardware/HardwareInfo.h"
#include "common/Options.h"
#include "common/Utils/String.h"
#include "Tui/CheckBox.h"
#include "Tui/Commands.h"
#include "Tui/DeviceWidget.h"
#include "Tui/Devices.h"
#include "Tui/Label.h"
#include "Tui/SlimButton.h"
#include "Tui/ViewState.h"
#include "TuiTestProgram.h"

#include <gtest/gtest.h>

using namespace Tui;
using namespace Tui::Tk;
using Common::DataStructs::Operation;
using Common::DataStructs::StorageDevice;
using Common::DataStructs::WipeProgress;

namespace {

// The uuid is the row's key and also appears in the model and serial, so a row can be recognised
// by its text. The number sets both slot and device path; drives made with the default all share
// number 0. The size appears as "1.50 GB" and media type 1 as "SSD".
StorageDevice ListedDrive(const std::string& uuid, int number = 0)
{
    StorageDevice d;
    d.UUID = uuid;
    d.Manufacturer = "Maker";
    d.Model = "Model " + uuid;
    d.Serial = "SN-" + uuid;
    d.Size = 1'500'000'000;
    d.MediaType = 1;
    d.Slot = std::to_string(number);
    d.DevicePath = "\\\\.\\PhysicalDrive" + std::to_string(number);
    return d;
}

// A packet for an erasure in progress unless another type is given; the window takes type 5 for a
// self-test and ignores type 2, a verification. The 65 seconds appear as "00:01:05" and the speed
// as "12.500 Mbps".
WipeProgress Progress(const std::string& uuid, std::int32_t type = 1)
{
    WipeProgress p;
    p.StorageDeviceUUID = uuid;
    p.Type = type;
    p.State = 2;
    p.OverallPercent = 42;
    p.CurrentStep = 1;
    p.TotalSteps = 2;
    p.SpeedMbps = 12.5;
    p.SecondsRemaining = 65;
    return p;
}

// Start and end lie 65 seconds apart, which the row shows as "00:01:05". Read and write errors are
// added up for display, 2 + 3 = 5, while dirty sectors have a count of their own.
Operation FinishedOperation(const std::string& uuid, std::int32_t result)
{
    Operation op;
    op.Type = 1;
    op.Result = result;
    op.StartTime = "2026-12-19T10:00:00Z";
    op.EndTime = "2026-12-19T10:01:05Z";
    op.WipeOperation = std::make_shared<Common::DataStructs::WipeOperation>();
    op.WipeOperation->StorageDeviceUUID = uuid;
    op.WipeOperation->ReadErrors = 2;
    op.WipeOperation->WriteErrors = 3;
    op.WipeOperation->DirtySectors = 7;
    return op;
}

// The erasure window alone on a memory screen, its requests recorded.
class DevicesTest : public ::testing::Test {
protected:
    // Tests that need another size, or an option set beforehand, call Build again and replace this
    // window.
    void SetUp() override { Build(132, 43); }

    // The options outlive the fixture, so a value left behind would change the windows of later
    // tests. Removing them here also covers a test that stopped at a failed assertion.
    void TearDown() override
    {
        Options::Global().Remove("disable-cancel");
        Options::Global().Remove("disk");
    }

    void Build(int width, int height)
    {
        // The old program refers to the old screen, so it has to go before the screen is replaced.
        program.reset();
        screen = std::make_unique<MemoryScreen>(width, height);
        program = std::make_unique<TuiTest::RecordingProgram>(*screen);
        // The window is handed the options on construction, so a test sets them before it calls
        // Build.
        window = new Devices(program->deskTop->getExtent(), Options::Global());
        program->deskTop->insert(window);
        // The three connections append to vectors of the fixture, which Build does not empty; a
        // test that builds twice clears them itself.
        QObject::connect(window, &Devices::StartErasure, [this](const Devices::Selection& s) {
            starts.push_back(s);
        });
        QObject::connect(window, &Devices::CancelAllDeviceOperations, [this](const std::vector<std::string>& k) {
            cancelAlls.push_back(k);
        });
        QObject::connect(window, &Devices::CancelDeviceOperation, [this](const std::string& k) {
            cancels.push_back(k);
        });
    }

    // Call this after changing the window and before reading the screen, so that pending events
    // have been handled.
    void Settle() { program->ProcessPending(); }
    // The info pointer names the sender where the window needs it, as with a toggled check box.
    void Command(std::uint16_t command, void* info = nullptr)
    {
        program->putEvent(Event::Message(evCommand, command, info));
        Settle();
    }
    // A key without a row makes at() throw, so a wrong uuid ends the test there.
    DeviceWidget* Row(const std::string& uuid) { return window->Rows().at(uuid); }
    // The text of a row's line (0 or 1) from column x, as the screen shows it.
    std::string RowText(const std::string& uuid, int line, int x, int count)
    {
        // Row coordinates are turned into screen coordinates, so the columns used in the tests
        // hold wherever the row is placed.
        const Point at = Row(uuid)->makeGlobal({ x, line });
        return screen->Text(at.x, at.y, count);
    }
    // Lists the keys from top to bottom as placed on the screen, whatever order the container
    // keeps. Rows without an owner are not inserted in the window and are left out.
    std::vector<std::string> ScreenOrder()
    {
        std::vector<std::pair<int, std::string>> byLine;
        for (const auto& [key, row] : window->Rows())
            if (row->owner)
                byLine.emplace_back(row->makeGlobal({ 0, 0 }).y, key);
        // Pairs compare by line first, which gives the order from top to bottom.
        std::sort(byLine.begin(), byLine.end());
        std::vector<std::string> keys;
        for (const auto& [y, key] : byLine)
            keys.push_back(key);
        return keys;
    }

    std::unique_ptr<MemoryScreen> screen;
    std::unique_ptr<TuiTest::RecordingProgram> program;
    Devices* window = nullptr;
    std::vector<Devices::Selection> starts;
    std::vector<std::vector<std::string>> cancelAlls;
    std::vector<std::string> cancels;
};

// A maker of blanks counts as absent, just like an empty one. The expected texts are padded to 22
// columns, so a leftover separator or stray character after the serial would show up too.
TEST_F(DevicesTest, AnAbsentMakerOrModelLeavesNoSeparator)
{
    struct Case {
        const char* uuid;
        const char* manufacturer;
        const char* model;
        const char* line;
    };
    const Case cases[] = {
        { "D", "", "Model D", "Model D: SN-D         " },
        { "E", "   ", "Model E", "Model E: SN-E         " },
        { "F", "Maker", "", "Maker: SN-F           " },
    };
    int number = 0;
    for (const auto& c : cases) {
        StorageDevice drive = ListedDrive(c.uuid, number++);
        drive.Manufacturer = c.manufacturer;
        drive.Model = c.model;
        window->AddDevice(drive);
    }
    Settle();
    for (const auto& c : cases)
        EXPECT_EQ(RowText(c.uuid, 0, 12, 22), c.line) << c.uuid;
}

// Whichever drive arrives first, the rows follow the drives' numbers, after a removal too.
TEST_F(DevicesTest, RowsAreListedByTheDrivesNumbers)
{
    window->AddDevice(ListedDrive("C", 2));
    window->AddDevice(ListedDrive("A", 0));
    window->AddDevice(ListedDrive("B", 1));
    // Adding a known drive again makes no second row, so three rows remain.
    window->AddDevice(ListedDrive("A", 0));
    Settle();
    EXPECT_EQ(window->Rows().size(), 3u);
    EXPECT_EQ(ScreenOrder(), (std::vector<std::string> { "A", "B", "C" }));
    // The first row at column 3, row 5 of the window; one empty line between rows.
    EXPECT_EQ(Row("A")->origin, (Point { 3, 5 }));
    // Two lines of text and an empty one take three lines per drive, so B starts at 5 + 3 = 8.
    EXPECT_EQ(Row("B")->origin, (Point { 3, 8 }));
    EXPECT_EQ(RowText("C", 0, 12, 22), "Maker Model C: SN-C   ");
    EXPECT_EQ(RowText("C", 0, 76, 8), "1.50 GB ");
    EXPECT_EQ(RowText("C", 0, 90, 4), "SSD ");

    window->OnDeviceRemoved("B");
    // Removing an unknown drive changes nothing.
    window->OnDeviceRemoved("nobody");
    Settle();
    EXPECT_EQ(ScreenOrder(), (std::vector<std::string> { "A", "C" }));
    EXPECT_FALSE(window->Rows().contains("B"));
}

// A case changes one value of a standard packet and compares the columns where that value appears.
// Long texts are cut to their column with three dots: twelve columns leave nine characters of the
// state, and five leave "10" of "10/100". Large counts stop at a limit with a plus sign, and
// 5,000,000,000 also exceeds 32 bits.
TEST_F(DevicesTest, ProgressTextsOfARow)
{
    struct Case {
        const char* what;
        std::function<void(WipeProgress&)> change;
        int x;
        int width;
        std::string shown;
    };
    const Case cases[] = {
        { "state 19 has no text",
          [](WipeProgress& p) {
              p.State = 19;
          },
          44, 12, std::string(12, ' ') },
        { "state 4 is cut to nine and dots",
          [](WipeProgress& p) {
              p.State = 4;
          },
          44, 12, "Sanitize ..." },
        { "steps 10/100 are cut",
          [](WipeProgress& p) {
              p.CurrentStep = 10, p.TotalSteps = 100;
          },
          58, 5, "10..." },
        { "1,500,000 errors",
          [](WipeProgress& p) {
              p.DeviceErrorCount = 1'500'000;
          },
          85, 15, "Errors: 999999+" },
        { "5,000,000,000 dirty",
          [](WipeProgress& p) {
              p.DirtySectors = 5'000'000'000ull;
          },
          102, 13, "Dirty: 99999+" },
        { "speed with three decimals", [](WipeProgress&) {}, 65, 12, "12.500 Mbps " },
        { "indeterminate step: no speed",
          [](WipeProgress& p) {
              p.IndeterminateStep = true;
          },
          65, 4, "N/A " },
        { "time left", [](WipeProgress&) {}, 28, 8, "00:01:05" },
    };
    window->AddDevice(ListedDrive("A"));
    Settle();
    for (const Case& c : cases) {
        // A fresh packet for each case keeps one case's change out of the next. They all go to the
        // same row, so an update also has to replace the texts of the one before.
        WipeProgress p = Progress("A");
        c.change(p);
        window->OnUpdateProgress({ p });
        Settle();
        // The expected text sets the length compared, so its trailing blanks are checked as well.
        EXPECT_EQ(RowText("A", 1, c.x, static_cast<int>(c.shown.size())), c.shown) << c.what;
    }
    // Progress makes a row busy and takes its tick away, although it was ticked when added.
    EXPECT_TRUE(Row("A")->IsBusy());
    EXPECT_FALSE(Row("A")->IsSelected());
}

// Compares an erasure that ended on an error with a self-test, which has a result but no counts.
// Both rows receive progress first and are then finished.
TEST_F(DevicesTest, ResultsAndTheirCounts)
{
    window->AddDevice(ListedDrive("A"));
    window->AddDevice(ListedDrive("S"));
    Settle();
    window->OnUpdateProgress({ Progress("A"), Progress("S", 5) });
    window->OnDeviceOperationFinished(FinishedOperation("A", 4));
    Operation selfTest;
    selfTest.Type = 5;
    selfTest.Result = 2;
    // A self-test names its drive in its own part of the operation; the WipeOperation pointer
    // stays null.
    selfTest.SelfTest = std::make_shared<Common::DataStructs::SelfTest>();
    selfTest.SelfTest->StorageDeviceUUID = "S";
    window->OnDeviceOperationFinished(selfTest);
    Settle();
    EXPECT_EQ(RowText("A", 1, 0, 30), Common::Utils::String::CenterText("Canceled On Error", 30, ' ').toStdString());
    EXPECT_EQ(RowText("A", 1, 35, 45), Common::Utils::String::CenterText("00:01:05", 45, ' ').toStdString());
    EXPECT_EQ(RowText("A", 1, 85, 9), "Errors: 5");
    EXPECT_EQ(RowText("A", 1, 102, 8), "Dirty: 7");
    // A self-test has neither erasure nor verification counts.
    EXPECT_TRUE(Row("S")->IsFinished());
    // Columns 85 to 114 span both the error and the dirty counts, so one comparison shows that
    // neither is drawn.
    EXPECT_EQ(RowText("S", 1, 85, 30), std::string(30, ' '));

    // Ticking a finished row clears its result and shows it idle again.
    Row("A")->SetSelected(true);
    Settle();
    EXPECT_FALSE(Row("A")->IsFinished());
    EXPECT_EQ(RowText("A", 1, 0, 30), std::string(30, ' '));
}

// A is ticked and idle, B is unticked and C is busy, so A alone qualifies. The second command
// sends nothing because the first request still awaits an answer from the rows.
TEST_F(DevicesTest, EraseSendsTheCheckedIdleDrivesOnce)
{
    for (const char* key : { "A", "B", "C" })
        window->AddDevice(ListedDrive(key));
    Settle();
    Row("B")->SetSelected(false);
    window->OnUpdateProgress({ Progress("C") });
    Command(cmErase);
    Command(cmErase);
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_EQ(starts[0].size(), 1u);
    EXPECT_EQ(starts[0][0].first.UUID, "A");
    EXPECT_TRUE(starts[0][0].second.has_value());
    // Once a row changes, Erase is open again.
    window->OnUpdateProgress({ Progress("A") });
    Row("B")->SetSelected(true);
    Command(cmErase);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1][0].first.UUID, "B");
}

TEST_F(DevicesTest, CancellingFollowsTheOption)
{
    struct Case {
        bool disableCancel;
        std::size_t cancelAlls;
        std::size_t cancels;
    };
    // Each round builds its own window, since the option has to be in place before the constructor
    // runs. With cancelling disabled, both the button and the row's Cancel text are unavailable,
    // and the commands send nothing even when they arrive.
    for (const Case c : { Case { false, 1, 1 }, Case { true, 0, 0 } }) {
        Options::Global().SetBool("disable-cancel", c.disableCancel);
        starts.clear();
        cancelAlls.clear();
        cancels.clear();
        Build(132, 43);
        window->AddDevice(ListedDrive("A"));
        window->AddDevice(ListedDrive("B"));
        Settle();
        // Nothing busy: Cancel All sends nothing (an empty list would cancel everything).
        Command(cmCancelAll);
        EXPECT_TRUE(cancelAlls.empty());
        window->OnUpdateProgress({ Progress("A") });
        Settle();
        EXPECT_EQ(IsViewEnabled(window->CancelAllButton()), !c.disableCancel);
        // The row's first line holds its Cancel button from column 102 on.
        EXPECT_EQ(RowText("A", 0, 102, 13).find("Cancel") != std::string::npos, !c.disableCancel);
        Command(cmCancelAll);
        ASSERT_EQ(cancelAlls.size(), c.cancelAlls) << c.disableCancel;
        if (!cancelAlls.empty()) {
            // A alone is busy, so the idle drive B must not appear in the list.
            EXPECT_EQ(cancelAlls[0], (std::vector<std::string> { "A" }));
        }
        // Given straight to the row, past the event queue and the focus, so the check concerns the
        // row's own handling. handleEvent takes a reference, hence the named variable.
        Event cancel = Event::Message(evCommand, cmCancelOperation);
        Row("A")->handleEvent(cancel);
        EXPECT_EQ(cancels.size(), c.cancels) << c.disableCancel;
    }
}

TEST_F(DevicesTest, SignalsThatTouchOnlyTheirRows)
{
    // This instance is shared by the whole process, so the test clears the computer's UUID again
    // at its end.
    auto& computer = Common::Hardware::HardwareInfo::Instance().hardware.Computer;
    computer.UUID = "COMPUTER-UUID";
    for (const char* key : { "A", "B", "C" })
        window->AddDevice(ListedDrive(key));
    Settle();

    // A verification packet is not this window's.
    window->OnUpdateProgress({ Progress("A", 2), Progress("nobody") });
    EXPECT_FALSE(Row("A")->IsBusy());

    // Disabling a row also takes its tick away.
    window->OnEnableDevices(false, { "B" });
    EXPECT_FALSE(Row("B")->IsEnabled());
    EXPECT_FALSE(Row("B")->IsSelected());
    EXPECT_TRUE(Row("A")->IsEnabled());

    // The computer's own UUID addresses all rows at once. Enabling them this way ticks them again,
    // B included.
    window->OnEnableDevices(false, { "COMPUTER-UUID" });
    for (const char* key : { "A", "B", "C" })
        EXPECT_FALSE(Row(key)->IsEnabled()) << key;
    window->OnEnableDevices(true, { "COMPUTER-UUID" });
    for (const char* key : { "A", "B", "C" })
        EXPECT_TRUE(Row(key)->IsSelected()) << key;

    // Select All leaves busy rows alone; unticking one idle row unticks it.
    window->OnUpdateProgress({ Progress("C") });
    // SetChecked only changes the box; the command that follows tells the window about it and
    // passes the box as sender.
    window->SelectAllBox()->SetChecked(false);
    Command(cmCheckBoxToggled, window->SelectAllBox());
    EXPECT_FALSE(Row("A")->IsSelected());
    EXPECT_TRUE(Row("C")->IsBusy());
    window->SelectAllBox()->SetChecked(true);
    Command(cmCheckBoxToggled, window->SelectAllBox());
    EXPECT_TRUE(Row("A")->IsSelected());
    EXPECT_TRUE(window->SelectAllBox()->IsChecked());
    // Select All stays checked only while the idle rows are ticked, so unticking A clears it
    // although C is busy.
    Row("A")->SetSelected(false);
    EXPECT_FALSE(window->SelectAllBox()->IsChecked());

    // A selection for verification is not meant for this window, so A stays unticked; one for
    // erasure ticks A and skips the unknown key.
    window->OnSelectDevicesForOperation(Common::DataStructs::OperationType::Verify, { "A" });
    EXPECT_FALSE(Row("A")->IsSelected());
    window->OnSelectDevicesForOperation(Common::DataStructs::OperationType::Wipe, { "A", "nobody" });
    EXPECT_TRUE(Row("A")->IsSelected());

    // While a workflow runs Erase stays shut.
    window->OnWorkflowStarted();
    // A is ticked and idle here, so the running workflow alone keeps the button disabled, and
    // finishing it is enough to enable the button.
    EXPECT_FALSE(IsViewEnabled(window->EraseButton()));
    window->OnWorkflowFinished();
    EXPECT_TRUE(IsViewEnabled(window->EraseButton()));
    computer.UUID.clear();
}

// The option is "all" or a comma-separated list of device paths. The entries are compared as they
// stand: in the last case the second path begins with a blank, matches no drive, and leaves drive
// 2 unchecked.
TEST_F(DevicesTest, TheDiskOptionChoosesTheRowsCheckedAtStart)
{
    struct Case {
        std::string disk;
        std::vector<bool> checked;
    };
    const Case cases[] = {
        { "all", { true, true, true } },
        { "", { true, true, true } },
        { "\\\\.\\PhysicalDrive0,\\\\.\\PhysicalDrive2", { true, false, true } },
        { "\\\\.\\PhysicalDrive0, \\\\.\\PhysicalDrive2", { true, false, false } },
    };
    for (const Case& c : cases) {
        Options::Global().SetString("disk", c.disk);
        for (int i = 0; i < 3; ++i) {
            // The row reads the option on construction, so no window is needed. Its number i gives
            // it the path ending in PhysicalDrive i.
            DeviceWidget row(ListedDrive(std::string("D").append(std::to_string(i)), i), Options::Global());
            EXPECT_EQ(row.IsSelected(), c.checked[static_cast<std::size_t>(i)]) << c.disk << " " << i;
        }
    }
}

TEST_F(DevicesTest, ALowWindowScrollsItsRows)
{
    // Eight drives at three lines each need about 24 lines, more than a window 25 lines high can
    // spare beside its header and buttons.
    Build(132, 25);
    for (int i = 0; i < 8; ++i)
        window->AddDevice(ListedDrive("K" + std::to_string(i), i));
    Settle();
    EXPECT_TRUE(window->IsScrolling());
    EXPECT_TRUE(window->ScrollIndicator()->getState(sfVisible));
    // Scrolling is checked by which row comes first on the screen. The Down key must change it,
    // and one wheel step up over the rows must bring the same row back.
    const std::string firstShown = ScreenOrder().front();
    screen->PushKey(kbDown);
    Settle();
    EXPECT_NE(ScreenOrder().front(), firstShown);
    screen->PushMouse(evMouseWheel, { 10, 10 }, 0, mwUp);
    Settle();
    EXPECT_EQ(ScreenOrder().front(), firstShown);
    // The buttons stay in view below the rows.
    EXPECT_NE(screen->Text(0, 25 - 4).find("Erase"), std::string::npos);
}

} // namespace

// A click focuses nothing: the focused row must not take the command of another row's box
// or Cancel, and the clicked row must act on it.
TEST_F(DevicesTest, ClicksOnARowsBoxAndCancelActOnThatRow)
{
    window->AddDevice(ListedDrive("A"));
    window->AddDevice(ListedDrive("B"));
    Settle();
    // Clicks a column of the row's first line, converted to screen coordinates: column 1 hits the
    // check box and column 105 the Cancel button.
    const auto click = [this](const std::string& uuid, int column) {
        screen->PushClick(Row(uuid)->makeGlobal({ column, 0 }));
        Settle();
    };
    // Both erased; B finished with its result shown. Tab puts the focus into row A.
    window->OnUpdateProgress({ Progress("A"), Progress("B") });
    window->OnDeviceOperationFinished(FinishedOperation("B", 2));
    Settle();
    // Presses Tab until the focus lies inside row A. The limit of eight ends the loop if the focus
    // never gets there, and the assertion below then reports it.
    for (int tab = 0; tab < 8 && !(Row("A")->current && Row("A")->current->IsFocused()); ++tab) {
        screen->PushKey(kbTab);
        Settle();
    }
    ASSERT_TRUE(Row("A")->current && Row("A")->current->IsFocused());
    ASSERT_TRUE(Row("B")->IsFinished());
    // Progress removed both ticks, so nothing is selected for erasing yet.
    ASSERT_FALSE(IsViewEnabled(window->EraseButton()));

    // Ticking the finished row B by a click readies it and offers Erase.
    click("B", 1);
    EXPECT_TRUE(Row("B")->IsSelected());
    EXPECT_FALSE(Row("B")->IsFinished());
    EXPECT_EQ(RowText("B", 1, 0, 30).find("Success"), std::string::npos);
    EXPECT_TRUE(IsViewEnabled(window->EraseButton()));

    // B busy again, A still focused: a click on B's Cancel cancels B, not A.
    window->OnUpdateProgress({ Progress("B") });
    Settle();
    click("B", 105);
    // Comparing the whole list shows that B was cancelled once and that the focused row A sent
    // nothing.
    EXPECT_EQ(cancels, (std::vector<std::string> { "B" }));
}
