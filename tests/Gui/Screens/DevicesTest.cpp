/*
 * Tests the screen where drives are picked for erasing: which confirmation an erase asks for, how
 * the layout option and toggles choose the view, when the erase and cancel buttons are enabled,
 * and what the screen signals. The fixture gives the test drives fixed keys and builds a shown
 * screen that learns of three of them through its own DeviceAdded signal. Screens read the one
 * global Options object, so options are set before a screen is built and stay in force until set
 * again. A confirmation is modal and holds up the click that opened it, so a timer started
 * beforehand plays the user.
 */
#include "Gui/Screens/Devices.h"

#include "Gui/Dialogs/ErasureConfirmationDialog.h"
#include "Gui/Widgets/DeviceCardFixture.h"
#include "Gui/Widgets/DeviceView.h"
#include "Gui/Widgets/DeviceWidget.h"
#include "Gui/Widgets/IconButton.h"
#include "common/Options/OptionsLoader.h"
#include "eraser/CommunicationSessionWorker.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using Common::DataStructs::OperationType;
using Common::DataStructs::StorageDevice;
using Request = std::vector<std::pair<StorageDevice, std::optional<Options>>>;

namespace {

class DevicesTest : public DeviceCardFixture {
protected:
    // The device manager gives a drive its key only when it finds it itself.
    void SetUp() override
    {
        DeviceCardFixture::SetUp();
        for (auto& [kind, device] : devices_) {
            // The key comes from the kind's name, so a test can find a drive's card or remove the
            // drive by comparing UUIDs.
            device->GetStorageDevice().UUID = "uuid-" + EraseTestDrives::Name(kind).toStdString();
        }
    }

    // Assigning fresh options first keeps values of an earlier call from leaking in, so an empty
    // list means plain defaults. The object itself stays the same, so a screen already built sees
    // the change too.
    static void SetOptions(const std::vector<std::string>& tokens)
    {
        Options::Global() = Options();
        OptionsLoader::Parse(Options::Global(), tokens, true);
    }

    std::unique_ptr<Devices> MakeScreen()
    {
        auto screen
            = std::make_unique<Devices>(OperationType::Wipe, Options::Global(), CommunicationSessionWorker::Global());
        screen->resize(1280, 900);
        screen->show();
        // EXPECT, not ASSERT: the fatal macros need a function returning void, and this one
        // returns the screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        for (Kind kind : { Kind::AtaSsd, Kind::NvmeSsd, Kind::SasHdd }) {
            emit screen->DeviceAdded(Device(kind));
        }
        return screen;
    }

    // Clicks "&Erase" and lets the user's part act on the dialog it may open, once the
    // dialog is the active window (keys and mnemonics go to the active window only). A
    // dialog the user's part left open fails the test instead of hanging it.
    static void EraseWith(Devices& screen, const std::function<void(ErasureConfirmationDialog*)>& user)
    {
        // Set before the callback runs, so a tick that arrives while the user's part is still
        // working cannot call it twice.
        bool seen = false;
        QElapsedTimer sinceSeen;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<ErasureConfirmationDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) {
                return;
            }
            if (!seen) {
                dialog->activateWindow();
                // Activation may take effect only later, so this tick gives up and the next one,
                // 20 ms on, tries again.
                if (!dialog->isActiveWindow()) {
                    return;
                }
                seen = true;
                sinceSeen.start();
                user(dialog);
            } else if (sinceSeen.elapsed() > 20000) {
                ADD_FAILURE() << "the confirmation stayed open";
                dialog->reject();
            }
        });
        poll.start();
        // With a dialog open, click() returns only after it closes, and the dialog's own event
        // loop delivers the poll's ticks. Without one, click() returns at once and the callback is
        // never called.
        screen.EraseButton()->click();
        poll.stop();
    }
};

// A bare record with just the fields the plan is tested on. In the cases below media type 0
// answers to "platter", 1 to "ssd" and 3 to "nvme".
StorageDevice OfType(const std::string& uuid, int mediaType)
{
    StorageDevice device;
    device.UUID = uuid;
    device.MediaType = mediaType;
    return device;
}

} // namespace

TEST_F(DevicesTest, ConfirmationPlans)
{
    const std::vector<StorageDevice> platterOnly { OfType("p", 0) };
    const std::vector<StorageDevice> mixed { OfType("p", 0), OfType("s", 1), OfType("n", 3) };
    struct Case {
        QString value;
        std::vector<StorageDevice> chosen;
        bool ask;
        bool usage;
        bool warning;
        std::vector<std::string> listed;
    };
    // Names match in any letter case and with a space after the comma. The listed drives follow
    // the option's order, not the chosen one: "nvme,platter" on p, s, n gives n, p. A value that
    // matches no chosen drive asks nothing but still wants the usage sent, while "none" wants
    // neither.
    const Case cases[] = {
        { "none", mixed, false, false, false, {} },
        { "None", mixed, false, false, false, {} },
        { "all", mixed, true, true, false, { "p", "s", "n" } },
        { "ALL", mixed, true, true, false, { "p", "s", "n" } },
        { "ssd,nvme", platterOnly, false, true, true, {} },
        { "ssd, nvme", mixed, true, true, true, { "s", "n" } },
        { "SSD", mixed, true, true, true, { "s" } },
        { "nvme,platter", mixed, true, true, true, { "n", "p" } },
        { "", mixed, false, true, true, {} },
        { "tape", mixed, false, true, true, {} },
    };
    for (const Case& c : cases) {
        const Devices::Confirmation plan = Devices::PlanConfirmation(c.value, c.chosen);
        EXPECT_EQ(plan.ask, c.ask) << c.value.toStdString();
        EXPECT_EQ(plan.sendUsage, c.usage) << c.value.toStdString();
        // The warning matters only when a dialog is shown, so the rows that don't ask leave it
        // unchecked.
        if (plan.ask) {
            EXPECT_EQ(plan.mediaTypeWarning, c.warning) << c.value.toStdString();
        }
        std::vector<std::string> listed;
        for (const StorageDevice& d : plan.devices) {
            listed.push_back(d.UUID);
        }
        EXPECT_EQ(listed, c.listed) << c.value.toStdString();
    }
}

TEST_F(DevicesTest, LayoutOptionAndToggles)
{
    struct Case {
        const char* value;
        LayoutStyle style;
        bool toggles;
    };
    // An unknown value such as "grid" falls back to the list, with the toggles still offered.
    for (const Case& c :
         { Case { "CARD", LayoutStyle::Card, true }, Case { "appliance", LayoutStyle::Appliance, false },
           Case { "grid", LayoutStyle::List, true } }) {
        SetOptions({ std::string("--device-layout=") + c.value });
        Devices screen(OperationType::Wipe, Options::Global(), CommunicationSessionWorker::Global());
        EXPECT_EQ(screen.GetLayoutStyle(), c.style) << c.value;
        EXPECT_EQ(screen.View()->GetLayoutStyle(), c.style) << c.value;
        // This screen is never shown, so isVisible() would be false for any toggle; isHidden()
        // tells whether the toggle itself was hidden.
        EXPECT_EQ(!screen.ListToggle()->isHidden(), c.toggles) << c.value;
        EXPECT_EQ(screen.CardToggle()->property("selected").toBool(), c.style == LayoutStyle::Card) << c.value;
    }
    SetOptions({});
    Devices screen(OperationType::Wipe, Options::Global(), CommunicationSessionWorker::Global());
    EXPECT_EQ(screen.SelectAllBox()->text(), "Select All (0)");
    // With no drives the box is checked all the same, yet there is nothing to erase, so the button
    // must stay disabled.
    EXPECT_TRUE(screen.SelectAllBox()->isChecked());
    EXPECT_FALSE(screen.EraseButton()->isEnabled());
    EXPECT_FALSE(screen.CancelAllButton()->isEnabled());
    screen.CardToggle()->click();
    EXPECT_EQ(screen.View()->GetLayoutStyle(), LayoutStyle::Card);
    EXPECT_TRUE(screen.CardToggle()->property("selected").toBool());
    EXPECT_FALSE(screen.ListToggle()->property("selected").toBool());
    // A second click on the selected toggle must not deselect it.
    screen.CardToggle()->click();
    EXPECT_TRUE(screen.CardToggle()->property("selected").toBool());
}

TEST_F(DevicesTest, EraseAsksAsConfiguredAndOnlyContinueStarts)
{
    SetOptions({ "--erasure-confirmation=all" });
    auto screen = MakeScreen();
    EXPECT_EQ(screen->SelectAllBox()->text(), "Select All (3)");
    QSignalSpy started(screen.get(), &Devices::StartErasure);

    // Only the NVMe drive chosen: the dialog lists it alone; Enter aborts. The cards follow
    // the drives' numbers, not their arrival.
    DeviceWidget* nvme = nullptr;
    for (DeviceWidget* card : screen->View()->Cards())
        if (card->GetUuid() == Device(Kind::NvmeSsd)->GetUuid())
            nvme = card;
    ASSERT_NE(nvme, nullptr);
    // All three drives start selected, so one click clears them and the NVMe drive can be chosen
    // alone.
    screen->SelectAllBox()->click();
    EXPECT_FALSE(screen->EraseButton()->isEnabled());
    nvme->SetSelected(true);
    ASSERT_TRUE(screen->EraseButton()->isEnabled());
    std::size_t listed = 0;
    EraseWith(*screen, [&](ErasureConfirmationDialog* dialog) {
        listed = dialog->Rows().size();
        // Sent to whichever widget has the focus when the dialog opens, so this also checks that
        // the initial focus is not on the button that continues.
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    });
    EXPECT_EQ(listed, 1u);
    EXPECT_EQ(started.count(), 0);
    EXPECT_TRUE(screen->EraseButton()->isEnabled());
    EXPECT_FALSE(nvme->IsQueued());

    EraseWith(*screen, [&](ErasureConfirmationDialog* dialog) {
        QTest::keyClick(dialog, Qt::Key_C, Qt::AltModifier);
    });
    ASSERT_EQ(started.count(), 1);
    const auto request = started.at(0).at(0).value<Request>();
    ASSERT_EQ(request.size(), 1u);
    EXPECT_EQ(request[0].first.UUID, Device(Kind::NvmeSsd)->GetUuid());
    EXPECT_TRUE(nvme->IsQueued());
    // The only chosen drive is now queued, which leaves nothing to start.
    EXPECT_FALSE(screen->EraseButton()->isEnabled());
}

TEST_F(DevicesTest, ButtonsFollowWorkflowsAndOptions)
{
    SetOptions({ "--disable-cancel" });
    auto screen = MakeScreen();
    screen->OnWorkflowStarted();
    // Two clicks clear and restore the selection; the button must stay disabled through both while
    // a workflow runs.
    screen->SelectAllBox()->click();
    screen->SelectAllBox()->click();
    EXPECT_FALSE(screen->EraseButton()->isEnabled());
    screen->OnWorkflowFinished();
    EXPECT_TRUE(screen->EraseButton()->isEnabled());
    screen->OnSetCancelable(true);
    EXPECT_FALSE(screen->CancelAllButton()->isEnabled());
    // The running screen picks up the new options at its next OnSetCancelable call, without being
    // rebuilt.
    SetOptions({});
    screen->OnSetCancelable(true);
    EXPECT_TRUE(screen->CancelAllButton()->isEnabled());

    // Without a confirmation value the erasure starts at once.
    QSignalSpy started(screen.get(), &Devices::StartErasure);
    screen->EraseButton()->click();
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.at(0).at(0).value<Request>().size(), 3u);

    emit screen->DeviceRemoved(Device(Kind::SasHdd)->GetUuid());
    EXPECT_EQ(screen->SelectAllBox()->text(), "Select All (2)");
}

TEST_F(DevicesTest, AnUnsupportedStandardOnlyReportsIt)
{
    SetOptions({ "--erasure-standard=tcg_crypto_erase", "--erasure-confirmation=all" });
    auto screen = MakeScreen();
    QSignalSpy started(screen.get(), &Devices::StartErasure);
    QSignalSpy unsupported(screen.get(), &Devices::UnsupportedErasuresSelected);
    screen->View()->ToggleDeviceSelection(true);
    ASSERT_TRUE(screen->EraseButton()->isEnabled());
    bool asked = false;
    // The confirmation is set to "all", so a dialog here would mean the standard was checked too
    // late. Rejecting it lets the click return and the test fail on the flag.
    EraseWith(*screen, [&](ErasureConfirmationDialog* dialog) {
        asked = true;
        dialog->reject();
    });
    EXPECT_FALSE(asked);
    EXPECT_EQ(unsupported.count(), 1);
    EXPECT_EQ(started.count(), 0);
    EXPECT_TRUE(screen->EraseButton()->isEnabled());
    // The selection survives the refusal, so the user can try again without choosing anew.
    EXPECT_EQ(screen->View()->GetChosenCards().size(), 3u);
}
