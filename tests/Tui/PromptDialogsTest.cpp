// The removable-target and sleep dialogs, answered by keys on a memory screen.
#include "Device/PlaceholderDevice.h"
#include "Tui/CheckBox.h"
#include "Tui/ComboBox.h"
#include "Tui/SelectImageDialog.h"
#include "Tui/SelectRemovableDialog.h"
#include "Tui/SettingsDialog.h"
#include "Tui/SleepDialog.h"
#include "TuiTestProgram.h"
#include "common/Options.h"

#include <gtest/gtest.h>

using namespace Tui;
using namespace Tui::Tk;

namespace {

using TuiTest::ScreenContains;

// Makes a device whose mount points all belong to a single volume. With none given it has no
// volume at all, which is a different case from a volume without mount points. The decimal size of
// 16000000000 bytes reads as 16.00 GB in labels.
device_ptr_t Stick(const std::string& uuid, const std::string& model, std::vector<std::string> mountPoints = {})
{
    Common::DataStructs::StorageDevice d;
    d.UUID = uuid;
    d.Manufacturer = "Stix";
    d.Model = model;
    d.Size = 16000000000;
    if (!mountPoints.empty()) {
        Common::DataStructs::VolumeExtent volume;
        volume.MountPoints = std::move(mountPoints);
        d.Partitions.push_back(volume);
    }
    return std::make_shared<PlaceholderDevice>(d);
}

// The UUIDs count from S0, so the answer a dialog stores tells which row was chosen: row 1 answers
// S1.
std::vector<device_ptr_t> Sticks(int n)
{
    std::vector<device_ptr_t> sticks;
    for (int i = 0; i < n; ++i)
        sticks.push_back(
            Stick(std::string("S").append(std::to_string(i)), std::string("Model ").append(std::to_string(i))));
    return sticks;
}

TEST(SelectRemovableDialog, LabelsAndSize)
{
    MemoryScreen screen(100, 30);
    TuiTest::RecordingProgram program(screen);
    // Two mount points on one volume: the label shows only the first.
    const device_ptr_t mounted = Stick("A", "Pocket", { "E:\\", "F:\\" });
    EXPECT_EQ(SelectRemovableDialog::DeviceLabel(*mounted, 1), "1: (E:\\) Stix Pocket (16.00 GB)");
    // A volume without mount point, and no volume at all: no brackets.
    device_ptr_t unmounted = Stick("B", "Bare");
    unmounted->GetStorageDevice().Partitions.push_back({});
    EXPECT_EQ(SelectRemovableDialog::DeviceLabel(*unmounted, 2), "2: Stix Bare (16.00 GB)");
    EXPECT_EQ(SelectRemovableDialog::DeviceLabel(*Stick("C", "None"), 3), "3: Stix None (16.00 GB)");

    // Height 9 plus the devices up to five; width the longest label (numbered 0) plus 7.
    for (const auto& [count, height] : { std::pair { 0, 9 }, { 3, 12 }, { 5, 14 }, { 7, 14 } }) {
        SelectRemovableDialog dialog(Sticks(count), nullptr, nullptr);
        EXPECT_EQ(dialog.size.y, height) << count;
        EXPECT_EQ(dialog.title, "Select Removable");
    }
    SelectRemovableDialog dialog({ mounted, unmounted }, nullptr, nullptr);
    // The label is 31 characters long, so the dialog is 31 + 7 = 38 columns wide.
    EXPECT_EQ(dialog.size.x, static_cast<int>(std::string("0: (E:\\) Stix Pocket (16.00 GB)").size()) + 7);
    EXPECT_EQ(dialog.DeviceBox()->Count(), 2);
    // No device is preselected, even when there are some, so the user has to pick one before
    // Select can answer.
    EXPECT_EQ(dialog.DeviceBox()->CurrentIndex(), -1);
    EXPECT_FALSE(dialog.RememberBox()->IsChecked());
}

TEST(SelectRemovableDialog, AnswersOnlyWhenADeviceIsChosen)
{
    MemoryScreen screen(100, 30);
    TuiTest::RecordingProgram program(screen);
    // One run of the dialog. The act function is called after the dialog is built but before
    // execView blocks, so it can set the controls directly or queue input for the loop to read.
    struct Case {
        const char* what;
        std::function<void(SelectRemovableDialog&)> act;
        std::uint16_t result;
        QString target;
        bool remember;
    };
    const Case cases[] = {
        { "Select with nothing chosen stays open; Cancel then leaves both",
          [&](SelectRemovableDialog&) {
              // Had this first command ended the dialog, execView would return cmOK and not the
              // cmCancel expected.
              screen.PushEvent(Event::Message(evCommand, cmOK));
              screen.PushEvent(Event::Message(evCommand, cmCancel));
          },
          cmCancel, "untouched", true },
        { "Cancel after ticking Remember leaves both",
          [&](SelectRemovableDialog& d) {
              d.RememberBox()->SetChecked(false);
              screen.PushEvent(Event::Message(evCommand, cmCancel));
          },
          cmCancel, "untouched", true },
        { "the second stick chosen by keys, Remember ticked, Select",
          [&](SelectRemovableDialog&) {
              // The box has the focus: open it, down to the second row, pick; Tab to the check box, tick.
              for (std::uint32_t key : { kbSpace, kbDown, kbSpace, kbTab, kbSpace })
                  screen.PushKey(key);
              screen.PushEvent(Event::Message(evCommand, cmOK));
          },
          cmOK, "S1", true },
        { "the first chosen, Remember clear",
          [&](SelectRemovableDialog& d) {
              d.DeviceBox()->SetCurrentIndex(0);
              screen.PushEvent(Event::Message(evCommand, cmOK));
          },
          cmOK, "S0", false },
    };
    for (const Case& c : cases) {
        QString target = "untouched";
        // Starts as true although the dialog's box starts clear. The last case, which never
        // touches the box, therefore shows that Select writes the box's state: true becomes false.
        // The Cancel cases show that the caller's values are otherwise left alone.
        bool remember = true;
        SelectRemovableDialog dialog(Sticks(3), &target, &remember);
        c.act(dialog);
        EXPECT_EQ(program.deskTop->execView(&dialog), c.result) << c.what;
        EXPECT_EQ(target, c.target) << c.what;
        EXPECT_EQ(remember, c.remember) << c.what;
    }
}

TEST(SleepDialog, TextsAndOnlySkipOrOkEndIt)
{
    MemoryScreen screen(80, 25);
    TuiTest::RecordingProgram program(screen);
    // The dialog takes its seconds from the options, so they are set before it is built. These
    // options are shared by the whole process, which is why the value is removed again below.
    Options::Global().SetInt("sleep-seconds", 10);
    SleepDialog dialog(Options::Global());
    EXPECT_EQ(dialog.size, (Point { 50, 12 }));
    EXPECT_EQ(dialog.title, "Sleep Prompt");
    screen.onStarved = [&] {
        EXPECT_TRUE(ScreenContains(screen, "target device(s)this machine will now be"));
        EXPECT_TRUE(ScreenContains(screen, "put into sleep mode for 10s."));
        EXPECT_TRUE(ScreenContains(screen, "press 'Skip'."));
        screen.onStarved = nullptr;
    };
    // Esc skips as Skip does; a command of no button leaves it open, and Enter presses the
    // focused button, Skip, the first.
    screen.PushKey(kbEsc);
    EXPECT_EQ(program.deskTop->execView(&dialog), cmCancel);
    // No button carries cmNo, so the dialog stays open until the Enter behind it. The same dialog
    // object is run three times, and each run returns its own result.
    screen.PushEvent(Event::Message(evCommand, cmNo));
    screen.PushKey(kbEnter);
    EXPECT_EQ(program.deskTop->execView(&dialog), cmCancel);
    screen.PushEvent(Event::Message(evCommand, cmOK));
    EXPECT_EQ(program.deskTop->execView(&dialog), cmOK);
    Options::Global().Remove("sleep-seconds");
    // Text takes the seconds as an argument, without the options or a dialog, and zero is still
    // written out as a number.
    EXPECT_TRUE(SleepDialog::Text(0).endsWith("for 0s."));
}

TEST(SelectImageDialog, SizesAndAnswers)
{
    MemoryScreen screen(132, 43);
    TuiTest::RecordingProgram program(screen);
    struct Case {
        std::vector<std::string> names;
        Point size;
    };
    // The height is 8 plus the number of names, counted up to five: two give 10, six give 13 and
    // none gives 8. The width runs from 37 to 107; the upper limit is the dialog's own, as the
    // screen has 132 columns.
    const Case cases[] = {
        { { "Win 11", "Win 10" }, { 37, 10 } },
        { { std::string(120, 'w'), "b", "c", "d", "e", "f" }, { 107, 13 } },
        { {}, { 37, 8 } },
    };
    for (const Case& c : cases) {
        SelectImageDialog dialog(c.names, nullptr);
        EXPECT_EQ(dialog.size, c.size) << c.names.size();
        EXPECT_EQ(dialog.title, "Select Image");
    }
    // Select with nothing chosen stays open; Esc, as Cancel, leaves the answer.
    std::string answer = "as the Controller set it";
    SelectImageDialog cancelled({ "A", "B", "C" }, &answer);
    EXPECT_EQ(cancelled.ImageBox()->CurrentIndex(), -1);
    // With nothing chosen this command must be ignored; otherwise the run would return cmOK before
    // Esc is read.
    screen.PushEvent(Event::Message(evCommand, cmOK));
    screen.PushKey(kbEsc);
    EXPECT_EQ(program.deskTop->execView(&cancelled), cmCancel);
    EXPECT_EQ(answer, "as the Controller set it");
    // A list built from plain strings answers the chosen string itself, here the one at index 2.
    SelectImageDialog chosen({ "A", "B", "C" }, &answer);
    chosen.ImageBox()->SetCurrentIndex(2);
    screen.PushEvent(Event::Message(evCommand, cmOK));
    EXPECT_EQ(program.deskTop->execView(&chosen), cmOK);
    EXPECT_EQ(answer, "C");
    // Listed images show their names and answer their files, which is what the restore opens.
    std::list<tov::imaging::ImageInfo> images(2);
    images.front().name = "Windows 11 Pro";
    images.front().imageFile = "D:\\images\\win11.wim";
    images.back().name = "Windows 10";
    images.back().imageFile = "D:\\images\\win10.wim";
    SelectImageDialog listed(images, &answer);
    EXPECT_EQ(listed.ImageBox()->ItemText(0), "Windows 11 Pro");
    listed.ImageBox()->SetCurrentIndex(0);
    screen.PushEvent(Event::Message(evCommand, cmOK));
    EXPECT_EQ(program.deskTop->execView(&listed), cmOK);
    EXPECT_EQ(answer, "D:\\images\\win11.wim");
}

TEST(SettingsDialog, ChoicesPreselectionAndApply)
{
    MemoryScreen screen(80, 25);
    TuiTest::RecordingProgram program(screen);
    Options& options = Options::Global();
    // Reads the stored standard anew at each call, so the checks see what a dialog wrote and not a
    // copy from before it ran.
    const auto standard = [&] {
        return options.GetErasureStandard("erasure-standard").GetKey().toStdString();
    };
    // Both options are removed at the start and at the end because they live in the shared
    // options. With no choices configured, the dialog offers the whole list that FromKeys returns
    // for an empty set of keys.
    options.Remove("erasure-standard-choices");
    options.Remove("erasure-standard");
    {
        SettingsDialog all(Options::Global());
        EXPECT_EQ(all.Choices().size(), Common::ErasureStandard::FromKeys({}).size());
        EXPECT_GT(all.Choices().size(), 2u);
        EXPECT_EQ(all.size, (Point { 72, 14 }));
        EXPECT_EQ(all.title, "Configure Corvane Quillmere - Ternwick");
    }

    // The choices keep the order of the option: dod is index 0 and hmg_lower index 1. The stored
    // standard is the second, so its preselection can't be mistaken for a default to the first
    // row.
    options.SetString("erasure-standard-choices", "dod,hmg_lower");
    options.SetErasureStandard("erasure-standard", Common::ErasureStandard::FromString("hmg_lower"));
    {
        SettingsDialog two(Options::Global());
        ASSERT_EQ(two.Choices().size(), 2u);
        EXPECT_EQ(two.Choices()[0].GetKey(), "dod");
        EXPECT_EQ(two.StandardBox()->CurrentIndex(), 1);
        // Esc leaves as Cancel does, which stores nothing.
        two.StandardBox()->SetCurrentIndex(0);
        // The row was moved to dod just before, so if Esc stored the selection, the standard would
        // no longer read hmg_lower.
        screen.PushKey(kbEsc);
        EXPECT_EQ(program.deskTop->execView(&two), cmCancel);
        EXPECT_EQ(standard(), "hmg_lower");
    }

    // Not among the choices: the first is preselected, and Apply stores it.
    options.SetErasureStandard("erasure-standard", Common::ErasureStandard::FromString("peter_gutmann"));
    // The dialog is built after the options change because its choices and preselection come from
    // them. Applying without touching the list replaces peter_gutmann with dod, the first choice.
    SettingsDialog other(Options::Global());
    EXPECT_EQ(other.StandardBox()->CurrentIndex(), 0);
    screen.PushEvent(Event::Message(evCommand, cmOK));
    EXPECT_EQ(program.deskTop->execView(&other), cmOK);
    EXPECT_EQ(standard(), "dod");
    options.Remove("erasure-standard-choices");
    options.Remove("erasure-standard");
}

} // namespace
