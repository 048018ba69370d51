// The re-imaging window on a memory screen, its images listed through a real Controller over
// the scripted image lister; the Controller's progress and results arrive as its signals would.
#include "Tui/CheckBox.h"
#include "Tui/ComboBox.h"
#include "Tui/Commands.h"
#include "Tui/Label.h"
#include "Tui/ProgressBar.h"
#include "Tui/Reimaging.h"
#include "Tui/SlimButton.h"
#include "Tui/ViewState.h"
#include "TuiTestProgram.h"
#include "common/Hardware/HardwareInfo.h"
#include "datastructs/Enumerations.h"
#include "support/controller/ControllerRig.h"
#include "support/FakeImaging.h"
#include "support/TestMachine.h"

#include <gtest/gtest.h>

using namespace Tui;
using namespace Tui::Tk;
using Common::DataStructs::OperationType;
using Common::DataStructs::WipeProgress;

namespace {

// Name and file are kept distinct: "a" has the file /images/a.wim. The tests can thus tell whether
// the window matched or passed on the one or the other.
tov::imaging::ImageInfo Image(const std::string& name)
{
    tov::imaging::ImageInfo image;
    image.name = name;
    image.imageFile = "/images/" + name + ".wim";
    return image;
}

// Builds one progress entry as the window receives it. The state picks the text of the status
// line, the steps are printed after it, and the percentage drives the bar.
WipeProgress Packet(OperationType type, std::int32_t state, int step, int steps, double percent,
                    bool indeterminate = false)
{
    WipeProgress p;
    p.Type = static_cast<std::int32_t>(type);
    p.State = state;
    p.CurrentStep = step;
    p.TotalSteps = steps;
    p.OverallPercent = percent;
    p.IndeterminateStep = indeterminate;
    return p;
}

Common::DataStructs::Operation Finished(OperationType type)
{
    Common::DataStructs::Operation o;
    o.Type = static_cast<std::int32_t>(type);
    o.Result = 2;
    return o;
}

// Runs the window against a real controller whose image listing is scripted. A test sets its
// options and script first, then calls Open, because the scan begins as soon as the window is
// built. After that it sends commands or calls the window's slots directly, and reads the controls
// and the recorded signals.
class ReimagingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scripted lister is installed before Make, so it is in place by the time Open hands
        // the controller to the window.
        rig.services.listImages = imaging.Lister();
        rig.Make();
    }

    void TearDown() override
    {
        // The window goes first, while the desktop it was inserted into and the controller it was
        // given still exist. It is null when a test never called Open, which delete accepts.
        delete window;
        for (const char* name :
             { "tov-images-path", "tov-images-share-user", "tov-images-share-password", "tov-image-name",
               "tov-install-dpk", "tov-use-citizenship-license", "disable-cancel" })
            rig.options.Remove(name);
    }

    // Builds the window (its scan starts at once) and waits for the scan's end.
    void Open()
    {
        window = new Reimaging(program.deskTop->getExtent(), rig.controller.get(), rig.options);
        program.deskTop->insert(window);
        // The signals are only recorded, so a start or a cancel is checked by what the window
        // asked for and no operation is run.
        QObject::connect(window, &Reimaging::StartReimage, [this](Options options) {
            started.push_back(options);
        });
        QObject::connect(window, &Reimaging::CancelDeviceOperation, [this](device_key_t uuid) {
            cancelled.push_back(uuid);
        });
        QObject::connect(window, &Reimaging::ReimagingStarted, [this] {
            ++announced;
        });
        // An ASSERT returns from the function it stands in, so this helper has to be void.
        ASSERT_TRUE(WaitUntil([this] {
            return !window->IsScanning();
        }));
        Settle();
    }
    void Settle() { program.ProcessPending(); }
    // Posts the command and handles it before returning, so a test can check the effect on the
    // next line.
    void Command(std::uint16_t command)
    {
        program.putEvent(Event::Message(evCommand, command));
        Settle();
    }
    std::string Message() const { return window->MessageLine()->text; }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < window->ImageBox()->Count(); ++i)
            names.push_back(window->ImageBox()->ItemText(i));
        return names;
    }
    bool Shown(View* view) const { return view->getState(sfVisible); }

    TestMachine machine;
    ControllerRig rig { { "--raid-skip" } };
    FakeImaging imaging;
    // Declared before the program because the program is built on it. Members are destroyed in
    // reverse order, so the screen also outlives the program.
    MemoryScreen screen { 132, 43 };
    TuiTest::RecordingProgram program { screen };
    Reimaging* window = nullptr;
    std::vector<Options> started;
    std::vector<device_key_t> cancelled;
    int announced = 0;
};

TEST_F(ReimagingTest, WithoutAnImagePathNothingIsScannedNorStarted)
{
    Open();
    EXPECT_TRUE(imaging.Requests().empty());
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(window->ImageBox()->Count(), 0);
    // The command arrives with nothing chosen, and the window answers with a message in place of a
    // StartReimage signal.
    Command(cmStartReimage);
    EXPECT_EQ(Message(), "Please select an image!");
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(window->IsRunning());
}

TEST_F(ReimagingTest, AnEmptyScanSaysSo)
{
    rig.options.SetString("tov-images-path", "\\\\server\\images");
    imaging.Script(0, {});
    Open();
    EXPECT_EQ(Message(), "No images were found at the configured path");
    EXPECT_EQ(window->ImageBox()->Count(), 0);
}

TEST_F(ReimagingTest, TheScannedImageStartsAndItsProgressFollows)
{
    Options& options = rig.options;
    options.SetString("tov-images-path", "\\\\server\\images");
    options.SetString("tov-images-share-user", "imager");
    options.SetString("tov-images-share-password", "s3cret");
    options.SetString("tov-image-name", "Windows 11 Pro");
    options.SetBool("tov-install-dpk", true);
    // The configured name is listed twice, at 0 and 2, so the test can tell a search that keeps
    // the first match from one that keeps the last.
    imaging.Script(0, { Image("Windows 11 Pro"), Image("Windows 10"), Image("Windows 11 Pro") });
    Open();

    const auto requests = imaging.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().path, "\\\\server\\images");
    EXPECT_EQ(requests.front().user, "imager");
    EXPECT_EQ(requests.front().password, "s3cret");
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(Names(), (std::vector<std::string> { "Windows 11 Pro", "Windows 10", "Windows 11 Pro" }));
    // The last entry of the configured name is the one chosen.
    EXPECT_EQ(window->ImageBox()->CurrentIndex(), 2);
    // The boxes start from the options: the first was set to true above, the second is not set and
    // stays clear.
    EXPECT_TRUE(window->ProductKeyBox()->IsChecked());
    EXPECT_FALSE(window->CitizenshipBox()->IsChecked());
    EXPECT_TRUE(IsViewEnabled(window->StartButton()));
    EXPECT_FALSE(Shown(window->StatusLine()));

    // Alt-G's command only brings the window to the front: it starts nothing here.
    Command(cmShowReimaging);
    EXPECT_TRUE(started.empty());

    // Both choices differ from the configured ones, so the options sent with the start must come
    // from the controls.
    window->ImageBox()->SetCurrentIndex(1);
    window->CitizenshipBox()->SetChecked(true);
    Command(cmStartReimage);
    ASSERT_EQ(started.size(), 1u);
    // The entry's file goes, not the name the list shows.
    EXPECT_EQ(started.front().GetString("tov-image-name"), "/images/Windows 10.wim");
    EXPECT_TRUE(started.front().GetBool("tov-install-dpk"));
    EXPECT_TRUE(started.front().GetBool("tov-use-citizenship-license"));
    // The global options are not changed by a start.
    EXPECT_EQ(options.GetString("tov-image-name"), "Windows 11 Pro");
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(window->IsRunning());
    EXPECT_FALSE(Shown(window->StartButton()));
    EXPECT_TRUE(Shown(window->CancelButton()));
    EXPECT_TRUE(Shown(window->StatusLine()));
    EXPECT_TRUE(Shown(window->Bar()));

    // A second start while running is swallowed.
    Command(cmStartReimage);
    EXPECT_EQ(started.size(), 1u);

    // Progress of the re-imaging only; an erasure running beside it leaves both untouched.
    window->OnUpdateProgress({ Packet(OperationType::Reimage, 49, 2, 5, 40.7) });
    EXPECT_EQ(window->StatusLine()->text, "Processing - Step 2/5");
    EXPECT_EQ(window->Bar()->Value(), 40);
    window->OnUpdateProgress({ Packet(OperationType::Wipe, 2, 1, 3, 90.0) });
    EXPECT_EQ(window->StatusLine()->text, "Processing - Step 2/5");
    EXPECT_EQ(window->Bar()->Value(), 40);
    window->OnUpdateProgress({ Packet(OperationType::Reimage, 51, 3, 5, 55.0, true) });
    EXPECT_EQ(window->StatusLine()->text, "Installing Bootloader - Step 3/5");
    EXPECT_TRUE(window->Bar()->IsIndeterminate());
    // A packet with a measurable step takes the bar out of its indeterminate state and gives it a
    // value again.
    window->OnUpdateProgress({ Packet(OperationType::Reimage, 52, 4, 5, 99.9) });
    EXPECT_FALSE(window->Bar()->IsIndeterminate());
    EXPECT_EQ(window->Bar()->Value(), 99);

    Command(cmCancelOperation);
    // Re-imaging concerns the whole machine, so the key sent with a cancel is the computer's UUID
    // and not that of a drive.
    EXPECT_EQ(cancelled, (std::vector<device_key_t> { Common::Hardware::HardwareInfo::Instance().GetComputer().UUID }));

    // An erasure's end is not the re-imaging's.
    window->OnDeviceOperationFinished(Finished(OperationType::Wipe));
    EXPECT_TRUE(window->IsRunning());
    window->OnDeviceOperationFinished(Finished(OperationType::Reimage));
    EXPECT_FALSE(window->IsRunning());
    EXPECT_TRUE(Shown(window->StartButton()));
    EXPECT_FALSE(Shown(window->CancelButton()));
    // The last progress stays in view.
    EXPECT_EQ(window->StatusLine()->text, "Finalizing - Step 4/5");
    // Nothing runs any more, so the command is ignored and the count of cancels stays at 1.
    Command(cmCancelOperation);
    EXPECT_EQ(cancelled.size(), 1u);
}

TEST_F(ReimagingTest, AStartAnnouncedByTheControllerSelectsTheFirstEqualName)
{
    rig.options.SetString("tov-images-path", "/images");
    imaging.Script(0, { Image("a"), Image("b"), Image("b") });
    Open();
    EXPECT_EQ(window->ImageBox()->CurrentIndex(), -1);
    EXPECT_FALSE(IsViewEnabled(window->StartButton()));

    // Here the controller reports a start made elsewhere. The window follows by choosing the
    // image, ticking the boxes and showing Cancel, and it emits ReimagingStarted, but not
    // StartReimage, which would ask for the same work again. Of the two entries named b, at 1 and
    // 2, it takes the first, unlike the configured name after a scan.
    window->OnReimagingStarted("b", true, true);
    EXPECT_EQ(window->ImageBox()->CurrentIndex(), 1);
    EXPECT_TRUE(window->ProductKeyBox()->IsChecked());
    EXPECT_TRUE(window->CitizenshipBox()->IsChecked());
    EXPECT_TRUE(window->IsRunning());
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(Shown(window->CancelButton()));
    // A workflow names the image by its file.
    window->OnReimagingStarted("/images/a.wim", true, true);
    EXPECT_EQ(window->ImageBox()->CurrentIndex(), 0);
}

// Without a configured name nothing is chosen after the scan: the user's choice in the
// list is what frees the start.
TEST_F(ReimagingTest, AnImageChosenInTheListFreesTheStart)
{
    rig.options.SetString("tov-images-path", "/images");
    imaging.Script(0, { Image("a"), Image("b") });
    Open();
    ASSERT_EQ(window->ImageBox()->CurrentIndex(), -1);
    EXPECT_FALSE(IsViewEnabled(window->StartButton()));

    // The list opens below its row; its second row is the second image.
    const Point box = window->ImageBox()->makeGlobal({ 1, 0 });
    screen.PushClick(box);
    // The first click has to be handled before the second is sent, since the list isn't open until
    // then.
    Settle();
    // The row under the box is the first image, so two rows down is the second.
    screen.PushClick({ box.x, box.y + 2 });
    Settle();
    EXPECT_EQ(window->ImageBox()->CurrentIndex(), 1);
    EXPECT_TRUE(IsViewEnabled(window->StartButton()));
    const Point start = window->StartButton()->makeGlobal({ 1, 0 });
    screen.PushClick(start);
    Settle();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started.front().GetString("tov-image-name"), "/images/b.wim");
}

TEST_F(ReimagingTest, DisabledCancelHidesAndRefusesIt)
{
    rig.options.SetString("tov-images-path", "/images");
    // The configured image found by its file.
    rig.options.SetString("tov-image-name", "/images/b.wim");
    rig.options.SetBool("disable-cancel", true);
    imaging.Script(0, { Image("a"), Image("b") });
    Open();
    EXPECT_EQ(window->ImageBox()->CurrentIndex(), 1);
    Command(cmStartReimage);
    ASSERT_TRUE(window->IsRunning());
    EXPECT_FALSE(Shown(window->CancelButton()));
    EXPECT_FALSE(Shown(window->StartButton()));
    // The command can arrive without the button, so hiding the button isn't enough: the window
    // must refuse the command too.
    Command(cmCancelOperation);
    EXPECT_TRUE(cancelled.empty());
}

TEST_F(ReimagingTest, AWorkflowHoldsTheStartAndFreesItWithoutASelection)
{
    rig.options.SetString("tov-images-path", "/images");
    imaging.Script(0, { Image("a") });
    Open();
    window->OnWorkflowStarted();
    EXPECT_FALSE(IsViewEnabled(window->StartButton()));
    // With an image selected, only the running workflow can be what stops the start.
    window->ImageBox()->SetCurrentIndex(0);
    Command(cmStartReimage);
    EXPECT_TRUE(started.empty());

    window->ImageBox()->SetCurrentIndex(-1);
    window->OnWorkflowFinished();
    // After a workflow the button is enabled although nothing is selected, whereas after a scan it
    // stays disabled until an image is chosen. A start in this state therefore has to be caught by
    // the message.
    EXPECT_TRUE(IsViewEnabled(window->StartButton()));
    Command(cmStartReimage);
    EXPECT_EQ(Message(), "Please select an image!");
    EXPECT_TRUE(started.empty());
}

} // namespace
