/*
 * Checks how the main window's central widget reacts to the Controller: which screen comes
 * forward, which toast appears, and which modal dialog answers a waiting worker. Most tests emit
 * the Controller's signals directly and read the widget's screens, toasts or footer. Prompts are
 * emitted from a real second thread, since the worker must stay blocked until the user's answer is
 * in its variables. Later tests cover the idle overlay, whose seconds are ticked by hand, the lock
 * set by a remote session, and the path from the footer and the session worker to the other parts.
 */
#include "Gui/CentralWidget.h"

#include "Gui/Dialogs/CondensedUserInputDialog.h"
#include "Gui/Dialogs/CustomFieldEditorDialog.h"
#include "Gui/Dialogs/MessageDialog.h"
#include "Gui/Dialogs/SelectRemovableDialog.h"
#include "Gui/Dialogs/TimeDialog.h"
#include "Gui/Dialogs/UserFieldDialog.h"
#include "Gui/Screens/AbstractScreen.h"
#include "Gui/Screens/Devices.h"
#include "Gui/Screens/HardwareTest.h"
#include "Gui/Screens/Reimaging.h"
#include "Gui/Screens/Reports.h"
#include "Gui/Screens/Settings.h"
#include "Gui/Widgets/ReportWidget.h"
#include "Gui/Widgets/StatusLabel.h"
#include "Gui/Widgets/Footer.h"
#include "Gui/Widgets/NotificationsContainer.h"
#include "Gui/Widgets/Screensaver.h"
#include "Gui/Widgets/ToastWidget.h"
#include "Gui/Widgets/UserFieldEditorPrompt.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "eraser/CommunicationSessionWorker.h"
#include "support/controller/ControllerRig.h"
#include "eraser/StatisticMessage.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

class CentralWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        controller = &rig.Make();
        central = std::make_unique<CentralWidget>(*controller);
        central->resize(1024, 768);
        central->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(central.get()));
    }

    // Kept in the widget's order; the tests take the last entry as the newest toast.
    QList<ToastWidget*> Toasts() const
    {
        QList<ToastWidget*> toasts;
        for (QWidget* widget : central->Notifications()->Toasts()) {
            toasts.append(qobject_cast<ToastWidget*>(widget));
        }
        return toasts;
    }

    // Emits from a worker thread, as the Controller's workers do, and runs the user's part
    // on the modal dialog that the emission opens; true when the worker was released.
    bool FromWorker(const std::function<void()>& emitter, const std::function<void(QWidget*)>& user)
    {
        // Written by the worker and read by the GUI thread, so it is atomic. "answered" is used on
        // the GUI thread alone and needs no such protection.
        std::atomic<bool> done = false;
        bool answered = false;
        // The dialog runs its own loop inside the delivery of the blocking call, so the
        // user's part comes from a timer of that loop.
        QTimer poll;
        poll.setInterval(20);
        QElapsedTimer since;
        since.start();
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // Again while it stays open: under load a first key may come before its focus.
            if (modal && modal->isVisible() && (!answered || since.elapsed() > 500)) {
                // Noted before the user's part runs, so the 500 ms until a retry count from the
                // start of this attempt. The user's part can therefore run more than once for one
                // dialog.
                answered = true;
                since.restart();
                user(modal);
            }
        });
        poll.start();
        std::thread worker([&] {
            emitter();
            // Reached after the emission returns, that is after the blocking call has been
            // answered, so it marks the release of the worker.
            done = true;
        });
        // The wait has to keep this thread's events running, because the worker's signal is
        // delivered here. Joining the worker first would leave both threads waiting for each
        // other.
        const bool released = WaitUntil([&] {
            return done.load();
        });
        poll.stop();
        worker.join();
        // A worker that was let go without a dialog the user could answer counts as a failure too.
        return released && answered;
    }

    // Members are destroyed in reverse order: the widget goes before the rig whose Controller it
    // uses, and the machine goes last.
    TestMachine machine;
    ControllerRig rig { { "--raid-skip" } };
    Controller* controller = nullptr;
    std::unique_ptr<CentralWidget> central;
};

QString ScreenTitle(QWidget* screen)
{
    auto* abstract = qobject_cast<AbstractScreen*>(screen);
    // Gives an empty title for a widget that is not an AbstractScreen, so the comparison fails
    // with a readable message instead of a crash.
    return abstract ? abstract->Title() : QString();
}

} // namespace

TEST_F(CentralWidgetTest, ScreensInEntryOrderWithTheirActions)
{
    const QStringList titles { "Data Erasure",      "Hardware Diagnostics",
                               "Reimaging",         "System Overview",
                               "Reporting",         "Configuration",
                               "Devices",           "Contact Support",
                               "License Agreement", "Exit" };
    ASSERT_EQ(central->Screens().size(), titles.size());
    for (int i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(ScreenTitle(central->Screens().at(i)), titles.at(i));
        // Entry order and stack order must agree, since other tests name a screen by its index in
        // either.
        EXPECT_EQ(central->Stack()->widget(i), central->Screens().at(i));
        ASSERT_FALSE(central->Screens().at(i)->actions().isEmpty());
    }
    EXPECT_EQ(central->Screens().at(7)->actions().first()->text(), "C&ontact");
    EXPECT_EQ(central->Screens().at(5), central->ConfigurationScreen());
    EXPECT_EQ(central->Screens().at(5)->actions().first()->text(), "&Configure");
    EXPECT_EQ(central->Stack()->currentIndex(), 0);
    central->ShowScreen(central->Screens().at(7));
    EXPECT_EQ(central->Stack()->currentIndex(), 7);
}

// The diagnostics screen runs the Controller's testing sessions: it says so, follows the
// workflow's start and end, and answers a session the Controller opened (queued, as from
// a workflow's thread) with its rows' results.
TEST_F(CentralWidgetTest, DiagnosticsScreenRunsTheControllersSessions)
{
    HardwareTest* diagnostics = central->DiagnosticsScreen();
    ASSERT_EQ(central->Screens().at(1), diagnostics);
    EXPECT_TRUE(controller->HasTestingSessionRunner());
    controller->GetOptions().SetBool("test-processor", true);
    central->ShowScreen(diagnostics);
    EXPECT_TRUE(diagnostics->RunAllButton()->isEnabled());
    // Run All must be unavailable while a workflow is running and come back when it ends.
    emit controller->WorkflowStarted();
    EXPECT_FALSE(diagnostics->RunAllButton()->isEnabled());
    emit controller->WorkflowFinished();
    EXPECT_TRUE(diagnostics->RunAllButton()->isEnabled());

    QSignalSpy finished(diagnostics, &HardwareTest::TestingSessionFinished);
    std::thread workflow([this] {
        emit controller->TestingSessionStarted("S-1", Options());
    });
    // The join returns once the signal is queued, not once the session has run, so the result has
    // to be waited for below.
    workflow.join();
    ASSERT_TRUE(WaitUntil([&finished] {
        return finished.size() == 1;
    }));
    EXPECT_EQ(finished.at(0).at(0).value<std::string>(), "S-1");
    // There must be one result for each row, even though the session came with an empty option
    // set.
    EXPECT_EQ(finished.at(0).at(1).value<std::vector<Common::DataStructs::TestResultInfo>>().size(),
              diagnostics->Rows().size());
}

TEST_F(CentralWidgetTest, ReportsScreenFollowsTheControllersReportSignals)
{
    Reports* reports = central->ReportsScreen();
    ASSERT_EQ(central->Screens().at(4), reports);
    QSignalSpy generated(controller, &Controller::ReportingOperationGenerated);
    Reporting::ReportingOperation operation;
    operation.uuid = "R-1";
    // The card exists as soon as the emission returns, so this signal is handled directly, unlike
    // the finished one below.
    emit controller->ReportingOperationGenerated(operation);
    ASSERT_EQ(reports->Cards().size(), 1);
    EXPECT_EQ(reports->Cards().front()->Status()->text(), "Save pending");

    // The finished answer arrives queued, after the current event.
    operation.state = Common::DataStructs::ErrorCode::Success;
    emit controller->ReportingOperationFinished(operation);
    // Still the old text, because the answer is only queued. QTRY_COMPARE then runs the event loop
    // until it arrives.
    EXPECT_EQ(reports->Cards().front()->Status()->text(), "Save pending");
    QTRY_COMPARE(reports->Cards().front()->Status()->text(), QStringLiteral("Save success"));
    // The spy counted just the test's own emission, so the screen did not cause a second one while
    // handling it.
    EXPECT_EQ(generated.count(), 1);
}

TEST_F(CentralWidgetTest, ErasurePageFollowsTheControllersWorkflowsAndTheChosenStandard)
{
    Devices* devices = central->GetDevices();
    ASSERT_EQ(central->Screens().at(0), devices);
    emit controller->WorkflowStarted();
    // Being ready is not enough while a workflow runs: the button stays disabled until the
    // workflow has finished and readiness is set again.
    devices->OnSetReadyForOperation(true);
    EXPECT_FALSE(devices->EraseButton()->isEnabled());
    emit controller->WorkflowFinished();
    devices->OnSetReadyForOperation(true);
    EXPECT_TRUE(devices->EraseButton()->isEnabled());
    QSignalSpy standard(devices, &Devices::ErasureStandardChanged);
    emit central->ConfigurationScreen()->ErasureStandardChanged();
    EXPECT_EQ(standard.count(), 1);
}

TEST_F(CentralWidgetTest, NotificationsBecomeTheirToasts)
{
    // One signal and the toast it must produce. The text is kept as "header: message" and split at
    // its first colon when compared.
    struct Row {
        std::function<void()> send;
        const char* type;
        QString text; // header: message
        int timeout;  // seconds, 0 sticky
    };
    const Row rows[] = {
        { [&] {
             emit controller->NoDevicesFound();
         },
          "info", "Scan complete: Zero eligible storage devices were found during the initial hardware scan.", 30 },
        { [&] {
             emit controller->InventoryCompleted();
         },
          "success", "Hardware Inventory completed: Hardware Inventory report can be viewed from the 'Reports' screen.",
          15 },
        { [&] {
             emit controller->IssueReportSaved(true, "x");
         },
          "success", "Issue Report created: The requested issue report was saved/sent successfully.", 15 },
        { [&] {
             emit controller->IssueReportSaved(false, "share refused");
         },
          "failure", "Issue Report failed: share refused", 0 },
        { [&] {
             // The detail text "x" appears in no success message; a failure shows its detail
             // instead.
             emit controller->WorkflowResult("Succeeded", "x");
         },
          "success", "ZKP Workflow has succeeded: The configured workflow has finished executing successfully.", 15 },
        { [&] {
             emit controller->WorkflowResult("Failed", "step 3 failed");
         },
          "failure", "ZKP Workflow has failed: step 3 failed", 0 },
        { [&] {
             emit controller->BadCustomOverwritePattern();
         },
          "warning",
          "Invalid custom overwrite pattern: Failed parsing the custom overwrite pattern. The custom overwrite "
          "pattern option will not be selectable for use.",
          0 },
        { [&] {
             // The first token carries a value after "=", and the toast may name just the option,
             // because such a value can be a password.
             emit controller->ConfigurationTokensDiscarded("--corvane-pasword=hunter2 --bogus");
         },
          "warning", "Invalid or unrecognized options discarded: --corvane-pasword --bogus", 0 },
        { [&] {
             emit controller->WebSocketConnectionError();
         },
          "warning",
          "Web socket connection unsuccessful: Progress could not be sent to the configured web socket address.", 0 },
        { [&] {
             emit controller->ReportRaidConfigurationError("bad set");
         },
          "warning", "Error configuring RAID controller: bad set", 0 },
        { [&] {
             emit controller->ReportProblematicRaidDevice("disk 2");
         },
          "warning", "Problematic RAID storage device detected: disk 2", 0 },
        { [&] {
             emit controller->PendingDeviceOperations("busy");
         },
          "failure", "Operation Failed to Start: busy", 0 },
        { [&] {
             emit central->ReimagingScreen()->ReimageFinished("Successfully completed", true);
         },
          "success", "Reimaging: Successfully completed", 15 },
        { [&] {
             emit central->ReimagingScreen()->ReimageFinished("Failed", false);
         },
          "failure", "Reimaging: Failed", 15 },
    };
    for (const Row& row : rows) {
        const auto before = Toasts();
        // These emissions are handled directly, so the list can be compared right away: exactly
        // one toast more, and it is the last one.
        row.send();
        const auto after = Toasts();
        ASSERT_EQ(after.size(), before.size() + 1) << row.text.toStdString();
        ToastWidget* toast = after.last();
        const qsizetype colon = row.text.indexOf(": ");
        // For "Reimaging: Failed" this gives "<b>Reimaging:</b> Failed"; the 2 skips the colon and
        // the space after it.
        EXPECT_EQ(toast->Text(), "<b>" + row.text.left(colon) + ":</b> " + row.text.mid(colon + 2));
        EXPECT_EQ(toast->property("type").toString(), row.type) << row.text.toStdString();
        if (row.timeout == 0) {
            // A sticky toast may have no timer at all or one that is not running; both keep it
            // open.
            EXPECT_TRUE(!toast->Timer() || !toast->Timer()->isActive()) << row.text.toStdString();
        } else {
            ASSERT_TRUE(toast->Timer()) << row.text.toStdString();
            // The table holds seconds and the timer milliseconds.
            EXPECT_EQ(toast->Timer()->interval(), row.timeout * 1000) << row.text.toStdString();
        }
    }
    EXPECT_FALSE(Toasts().last()->Text().contains("hunter2"));

    // An unknown result word only logs.
    const auto count = Toasts().size();
    emit controller->WorkflowResult("Cancelled", "x");
    EXPECT_EQ(Toasts().size(), count);
}

TEST_F(CentralWidgetTest, OneScanningToastAndAHandClosedOneIsNotRemovedTwice)
{
    emit controller->DeviceScanningStarted();
    // A second start while the toast is open must not add another.
    emit controller->DeviceScanningStarted();
    ASSERT_EQ(Toasts().size(), 1);
    EXPECT_EQ(Toasts().first()->Text(), "<b>Scanning for devices:</b> Please wait...");
    emit controller->DeviceScanningFinished();
    EXPECT_TRUE(Toasts().isEmpty());

    emit controller->DeviceScanningStarted();
    ASSERT_EQ(Toasts().size(), 1);
    // Stands in for the user closing the toast by hand while the scan is still running.
    emit Toasts().first()->DestroyNotification(Toasts().first());
    // An object given to deleteLater goes away when its DeferredDelete event is handled, so that
    // event is forced here. From now on a pointer kept to the toast would be dangling.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Toasts().isEmpty());
    emit controller->NoDevicesFound();
    // The scan's toast is already gone, so its end must neither touch the deleted toast nor remove
    // the unrelated one that came meanwhile.
    emit controller->DeviceScanningFinished();
    EXPECT_EQ(Toasts().size(), 1);
}

TEST_F(CentralWidgetTest, WorkflowKindBringsItsScreenForward)
{
    // Starts away from all the expected screens, so that the first kind already has to cause a
    // change.
    central->ShowScreen(central->Screens().at(4));
    // The order matters: "bogus" follows "inventory" and expects 3 again, which shows that an
    // unknown kind leaves the current screen alone.
    const std::pair<const char*, int> kinds[]
        = { { "inventory", 3 }, { "bogus", 3 }, { "diagnostics", 1 }, { "reimage", 2 }, { "erasure", 0 } };
    for (const auto& [kind, index] : kinds) {
        emit controller->UpdateWorkflow(kind);
        EXPECT_EQ(central->Stack()->currentIndex(), index) << kind;
    }
}

TEST_F(CentralWidgetTest, WorkerMessagesAndQuestionsAreAnsweredModally)
{
    // "error" is a failure, "Error" only information; the worker goes on once it closes.
    for (const char* type : { "error", "Error", "warning" }) {
        QString header;
        EXPECT_TRUE(FromWorker(
            [&] {
                emit controller->MessageUser(type, "Head", "Body", -1);
            },
            [&](QWidget* modal) {
                header = modal->findChild<QLabel*>() ? "shown" : "";
                QTest::keyClick(modal, Qt::Key_Return);
            }))
            << type;
        EXPECT_EQ(header, "shown");
    }

    struct Answer {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool response;
    };
    const Answer answers[] = { { Qt::Key_Y, Qt::AltModifier, true },
                               { Qt::Key_N, Qt::AltModifier, false },
                               { Qt::Key_Escape, Qt::NoModifier, false } };
    for (const Answer& answer : answers) {
        // Both flags start as the opposite of the expected answer, so a dialog that writes nothing
        // back would fail.
        bool question = !answer.response;
        bool raid = !answer.response;
        auto press = [&](QWidget* modal) {
            // The key goes to the focused widget, as a real one would, and to the dialog itself if
            // nothing has the focus.
            QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, answer.key, answer.modifiers);
        };
        EXPECT_TRUE(FromWorker(
            [&] {
                emit controller->QuestionUser("Head", "Go on?", question);
            },
            press));
        EXPECT_EQ(question, answer.response);
        EXPECT_TRUE(FromWorker(
            [&] {
                // The RAID question follows the same path as the general one and must give the
                // same answers, with Escape counting as no.
                emit controller->PromptForRaidConfiguration("Rebuild?", raid);
            },
            press));
        EXPECT_EQ(raid, answer.response);
    }
}

TEST_F(CentralWidgetTest, PsidKeepsLettersAndDigitsAndARejectAnswersNothing)
{
    // A starting value that no dialog would return tells an answer apart from a variable that was
    // never written.
    std::string response = "unset";
    EXPECT_TRUE(FromWorker(
        [&] {
            emit controller->PromptForPSID("SN42", response);
        },
        [&](QWidget* modal) {
            auto* edit = modal->findChild<QLineEdit*>();
            ASSERT_TRUE(edit);
            QTest::keyClicks(edit, "ab-12 " + QString(40, 'Z'));
            for (QPushButton* button : modal->findChildren<QPushButton*>()) {
                if (button->text() == "&OK") {
                    button->click();
                }
            }
        }));
    // The hyphen and the space are dropped, and the rest is cut at 32 characters: "ab12" and 28 of
    // the 40 letters.
    EXPECT_EQ(response, "ab12" + std::string(28, 'Z'));

    response = "unset";
    EXPECT_TRUE(FromWorker(
        [&] {
            emit controller->PromptForPSID("SN42", response);
        },
        [&](QWidget* modal) {
            auto* edit = modal->findChild<QLineEdit*>();
            ASSERT_TRUE(edit);
            QTest::keyClicks(edit, "abc");
            // Three letters were typed before the escape. The worker must get an empty string,
            // neither those letters nor its old value.
            QTest::keyClick(modal, Qt::Key_Escape);
        }));
    EXPECT_EQ(response, "");
}

// A workflow asking for an image gets the chosen entry's file, nothing for no choice, and
// what it had when the operator cancels.
TEST_F(CentralWidgetTest, ImagePromptAnswersTheChosenImagesFile)
{
    std::list<tov::imaging::ImageInfo> images(2);
    images.front().imageFile = "D:\\images\\pro.wim";
    images.front().editionId = "11P";
    images.back().imageFile = "D:\\images\\home.wim";
    // Builds the user's part for one case. The inner function copies the index and the button
    // text, because it runs after this call has returned.
    const auto answer = [&](int index, const char* button) {
        return [index, button](QWidget* modal) {
            auto* list = modal->findChild<QComboBox*>();
            // A failed assertion leaves just this function, not the whole test. The dialog then
            // stays open and is tried again until the wait runs out.
            ASSERT_TRUE(list);
            ASSERT_EQ(list->count(), 2);
            // The list opens with nothing chosen, so saving at once is a valid way to answer "no
            // image".
            EXPECT_EQ(list->currentIndex(), -1);
            EXPECT_EQ(list->placeholderText(), "-- No Selection --");
            list->setCurrentIndex(index);
            for (QPushButton* pushButton : modal->findChildren<QPushButton*>()) {
                if (pushButton->text() == button) {
                    pushButton->click();
                }
            }
        };
    };
    // The last case picks an entry and then cancels: the worker keeps its "unset". The second case
    // saves without a choice and overwrites it with an empty string.
    const std::tuple<int, const char*, std::string> cases[] = {
        { 1, "&Save", "D:\\images\\home.wim" },
        { -1, "&Save", "" },
        { 0, "&Cancel", "unset" },
    };
    for (const auto& [index, button, expected] : cases) {
        SCOPED_TRACE(button);
        std::string response = "unset";
        EXPECT_TRUE(FromWorker(
            [&] {
                emit controller->PromptForImageName(images, response);
            },
            answer(index, button)));
        EXPECT_EQ(response, expected);
    }
    const QLabel* header = nullptr;
    std::string response;
    EXPECT_TRUE(FromWorker(
        [&] {
            emit controller->PromptForImageName(images, response);
        },
        [&](QWidget* modal) {
            for (QLabel* label : modal->findChildren<QLabel*>()) {
                if (label->text() == "Select the source image to be used for reimaging") {
                    // Serves just as a sign that the label was found; it is compared with null
                    // after the dialog has closed and is not used again.
                    header = label;
                }
            }
            modal->close();
        }));
    EXPECT_NE(header, nullptr);
}

TEST_F(CentralWidgetTest, SleepPromptAnswersTheDialogsChoice)
{
    bool accepted = false;
    EXPECT_TRUE(FromWorker(
        [&] {
            emit controller->PromptSleep(accepted);
        },
        [&](QWidget* modal) {
            QTest::keyClick(modal, Qt::Key_C, Qt::AltModifier);
        }));
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(FromWorker(
        [&] {
            // "accepted" is still true from the first prompt, so the escape has to write false
            // into it and not merely leave it alone.
            emit controller->PromptSleep(accepted);
        },
        [&](QWidget* modal) {
            QTest::keyClick(modal, Qt::Key_Escape);
        }));
    EXPECT_FALSE(accepted);
}

namespace {

namespace Names = Common::OptionNames;

// The central widget with a stand-in overlay that has something to show, its real idle
// timer slowed down so that only the test's own ticks count.
class IdleTest : public CentralWidgetTest {
protected:
    void SetUp() override
    {
        // The base class creates the Controller and the central widget used below, so it has to
        // run first.
        CentralWidgetTest::SetUp();
        rig.options.SetBool(Names::DisplayScreensaver, true);
        rig.options.SetInt(Names::DisplayScreensaverSeconds, 60);
        // Without a session type no remote session can lock the display during the ordinary idle
        // tests.
        rig.options.Remove(Names::CorvaneSessionType);
        overlay = new QLabel("idle overlay");
        // The function is asked when the idle time is up, not now, so a test can change hasContent
        // later and have it take effect.
        central->SetScreensaver(overlay, [this] {
            return hasContent;
        });
        // One hour is far longer than any test, so no real tick mixes with those of Tick().
        central->IdleTimer()->setInterval(3600 * 1000);
    }

    void Tick(int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            // Calling by name reaches the slot whatever its access, and the direct connection
            // means its effect is visible on return. One call counts as one idle second.
            QMetaObject::invokeMethod(central.get(), "IdleTimeout", Qt::DirectConnection);
        }
    }

    QLabel* overlay = nullptr;
    bool hasContent = true;
};

// Counts queued usage statistics that match in action, label and category, so other queued
// messages do not matter.
int ScreensaverEvents(const CommunicationSessionWorker& worker)
{
    int count = 0;
    for (const StatisticMessage& message : worker.GetQueuedStatistics()) {
        if (message.action == "screensaver" && message.label == "true"
            && message.category == StatisticMessage::FeatureUsage) {
            ++count;
        }
    }
    return count;
}

} // namespace

TEST_F(IdleTest, OverlayComesOnTheTickAfterTheConfiguredSecondsAndInputRestartsTheCount)
{
    Tick(30);
    EXPECT_EQ(central->IdleSeconds(), 30);
    // A key press and a mouse click must both be noticed as activity by the central widget.
    QTest::keyClick(central.get(), Qt::Key_A);
    EXPECT_EQ(central->IdleSeconds(), 0);
    QTest::mouseClick(central.get(), Qt::LeftButton, {}, QPoint(500, 300));
    EXPECT_EQ(central->IdleSeconds(), 0);

    // 60 ticks only reach the configured 60 seconds; it is the 61st that goes beyond them and
    // brings up the overlay.
    Tick(60);
    EXPECT_FALSE(overlay->isVisible());
    Tick();
    ASSERT_TRUE(overlay->isVisible());
    // The overlay has to be a top-level window, not a child drawn inside the central widget.
    EXPECT_TRUE(overlay->isWindow());
    // Counting stops while the overlay is shown and starts again when it is dismissed.
    EXPECT_FALSE(central->IdleTimer()->isActive());
    EXPECT_EQ(ScreensaverEvents(rig.worker), 1);

    // Input on the overlay dismisses it and counts again from zero.
    QTest::keyClick(overlay, Qt::Key_Space);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(central->IdleSeconds(), 0);
    EXPECT_TRUE(central->IdleTimer()->isActive());
    Tick(61);
    EXPECT_TRUE(overlay->isVisible());
    // The usage event goes once per run.
    EXPECT_EQ(ScreensaverEvents(rig.worker), 1);
}

TEST_F(IdleTest, NothingToShowOrSwitchedOffShowsNothing)
{
    hasContent = false;
    Tick(61);
    EXPECT_FALSE(overlay->isVisible());
    // With nothing to show, the 61st tick starts the count again and leaves the timer running, so
    // the overlay gets another chance a minute later.
    EXPECT_EQ(central->IdleSeconds(), 0);
    EXPECT_TRUE(central->IdleTimer()->isActive());

    hasContent = true;
    rig.options.SetBool(Names::DisplayScreensaver, false);
    Tick(61);
    EXPECT_FALSE(overlay->isVisible());
    // Switched off, the timer stops instead. The next input starts it again, as the key press
    // below shows.
    EXPECT_FALSE(central->IdleTimer()->isActive());
    QTest::keyClick(central.get(), Qt::Key_A);
    EXPECT_TRUE(central->IdleTimer()->isActive());
    EXPECT_EQ(central->IdleSeconds(), 0);
}

TEST_F(IdleTest, ModalDialogHidesTheOverlayAndItsEndRestartsTheCount)
{
    Tick(61);
    ASSERT_TRUE(overlay->isVisible());
    bool hiddenWhileOpen = false;
    // Fires inside the loop of exec() below: it notes whether the overlay has gone while the
    // dialog is open, then closes the dialog so that exec() can return.
    QTimer::singleShot(100, [&] {
        hiddenWhileOpen = !overlay->isVisible();
        if (QWidget* modal = QApplication::activeModalWidget()) {
            QTest::keyClick(modal, Qt::Key_Escape);
        }
    });
    MessageDialog dialog("Question", "text", MessageDialog::Info, MessageDialog::Ok, central.get());
    dialog.exec();
    EXPECT_TRUE(hiddenWhileOpen);
    EXPECT_FALSE(overlay->isVisible());
    // Closing the dialog counts as activity: the count is back at zero and the timer runs, though
    // the overlay had stopped it.
    EXPECT_EQ(central->IdleSeconds(), 0);
    EXPECT_TRUE(central->IdleTimer()->isActive());
}

TEST_F(IdleTest, ConnectedRemoteSessionLocksTheDisplay)
{
    // Another session type, or a status other than connected, locks nothing.
    rig.options.SetString(Names::CorvaneSessionType, "monitor");
    // Status 0 means connected, so here it is the session type alone that prevents the lock;
    // further down, -1 with the right type prevents it too.
    central->OnSessionConnectionStatusChanged(0);
    EXPECT_FALSE(central->LockedByRemoteSession());
    // Written in capitals on purpose: the type must be recognised whatever its case.
    rig.options.SetString(Names::CorvaneSessionType, "REMOTE");
    central->OnSessionConnectionStatusChanged(-1);
    EXPECT_FALSE(central->LockedByRemoteSession());

    // Stopped first to show that the lock itself starts the timer again. Without that the overlay
    // would never come up.
    central->IdleTimer()->stop();
    central->OnSessionConnectionStatusChanged(0);
    EXPECT_TRUE(central->LockedByRemoteSession());
    EXPECT_TRUE(central->IdleTimer()->isActive());
    // A single tick is enough under the lock; the configured 60 seconds are not waited for.
    Tick();
    ASSERT_TRUE(overlay->isVisible());
    EXPECT_FALSE(central->IdleTimer()->isActive());
    // Keys and clicks, on the overlay or on the widget behind it, must neither dismiss a locked
    // overlay nor restart the count.
    QTest::keyClick(overlay, Qt::Key_Escape);
    QTest::mouseClick(overlay, Qt::LeftButton);
    QTest::keyClick(central.get(), Qt::Key_A);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_FALSE(central->IdleTimer()->isActive());
}

TEST_F(CentralWidgetTest, FooterSetsTheZoneBeforeTheTimeThroughTheController)
{
    emit controller->TimeUpdated("May 01, 2024 10:20 AM");
    Footer* footer = central->GetFooter();
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->Clock()->text(), "May 01, 2024 10:20 AM");

    // Events recorded so far are left out, so that just those caused by the dialog are searched.
    const int before = machine.Events().size();
    bool acted = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TimeDialog*>(QApplication::activeModalWidget());
        // Waits until the dialog is really shown and acts a single time, because the timer keeps
        // firing while the dialog is open.
        if (!dialog || !dialog->isVisible() || acted) {
            return;
        }
        acted = true;
        // Picks a zone other than the current one, so that there is a zone change to send.
        const QByteArray zone = dialog->Zones()->currentData().toByteArray() == "Tokyo Standard Time"
            ? "AUS Eastern Standard Time"
            : "Tokyo Standard Time";
        dialog->Zones()->setCurrentIndex(dialog->Zones()->findData(zone));
        // Moves the date by a day, so that the clock has to be set as well and the order of the
        // two can be seen.
        dialog->Editor()->setDateTime(dialog->Editor()->dateTime().addDays(1));
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == "&OK") {
                button->click();
            }
        }
    });
    poll.start();
    // The click returns after the dialog has closed, which is why the polling was started before
    // it.
    footer->Clock()->click();
    poll.stop();
    ASSERT_TRUE(acted);
    const QStringList events = machine.Events().mid(before);
    int zone = -1;
    int clock = -1;
    for (int i = 0; i < events.size(); ++i) {
        // Both searches keep the first match, and the indexes stay -1 if the event never came.
        if (zone < 0 && events[i].contains("timezone set")) {
            zone = i;
        }
        if (clock < 0 && events[i].contains("clock set")) {
            clock = i;
        }
    }
    EXPECT_GE(zone, 0) << events.join("\n").toStdString();
    // The zone has to come first, since the entered time is meant in the new zone; a clock set
    // earlier would have been read in the old one.
    EXPECT_GT(clock, zone) << events.join("\n").toStdString();
}

// The session worker's three signals, emitted on a thread of its own as the worker does,
// arrive queued: the identifier at the screensaver and the footer, the status at the
// central widget (a connected remote session locks the display) and the footer, the host
// at the footer.
TEST_F(CentralWidgetTest, SessionWorkerRowsReachTheScreensaverTheWidgetAndTheFooter)
{
    // The session type must be set before the widget is built, so it is built again here. The old
    // one goes first, so that two widgets never listen to the same Controller.
    central.reset();
    rig.options.SetString(Names::CorvaneSessionType, "remote");
    central = std::make_unique<CentralWidget>(*controller);
    auto* board = dynamic_cast<Screensaver*>(central->Screensaver());
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(board->IsRemote());
    Footer* footer = central->GetFooter();
    ASSERT_NE(footer->ConsoleIcon(), nullptr);

    CommunicationSessionWorker& worker = rig.worker;
    std::thread([&worker] {
        emit worker.sessionHostAddressChanged("10.1.2.3");
        emit worker.sessionIdentifierChanged(7);
        emit worker.sessionConnectionStatusChanged(SessionConnection::Connected);
    }).join();
    // The thread has ended, yet nothing has arrived: the signals are queued and this thread has
    // not run its event loop since.
    EXPECT_EQ(board->SessionIdentifier(), -1);
    EXPECT_FALSE(central->LockedByRemoteSession());
    // The status was emitted last, and queued calls arrive in the order they were posted. Once it
    // has locked the display, the host and the identifier are in place too.
    ASSERT_TRUE(WaitUntil([&] {
        return central->LockedByRemoteSession();
    }));
    EXPECT_EQ(board->SessionIdentifier(), 7);
    EXPECT_EQ(footer->ConsoleText(),
              "<div style='white-space:pre;'><h3 style='margin-bottom:0px;'>Management Console</h3><br>"
              "Successful communication with CMC<br>10.1.2.3<br>Remote monitoring ID: 7</div>");

    std::thread([&worker] {
        emit worker.sessionConnectionStatusChanged(SessionConnection::Disconnected);
        // Here the identifier comes last, so waiting for it also covers the status that the footer
        // must show.
        emit worker.sessionIdentifierChanged(-1);
    }).join();
    ASSERT_TRUE(WaitUntil([&] {
        return board->SessionIdentifier() == -1;
    }));
    EXPECT_TRUE(footer->ConsoleText().contains("Unsuccessful communication with CMC"));
    rig.options.Remove(Names::CorvaneSessionType);
}

namespace {

// Compares the whole text including the "&" of the shortcut, and gives null if no button has it.
// The callers below use the result at once, so their text must match exactly.
QPushButton* ButtonOf(QWidget* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

} // namespace

// The removable-drive question lists a stick plugged in while it is open: the Controller's
// update reaches the open dialog, and the choice goes back to the waiting worker.
TEST_F(CentralWidgetTest, RemovableQuestionListsAStickPluggedInMeanwhile)
{
    const auto stick
        = QJsonObject { { "number", 1 },
                        { "personality", "usb-generic" },
                        { "bus", "usb" },
                        { "vendor", "Kestrel" },
                        { "model", "Pocket 8" },
                        { "serial", "KP8" },
                        { "sizeBytes", 8 * 1024 * 1024 },
                        { "removable", true },
                        { "partitions",
                          QJsonArray { QJsonObject {
                              { "offset", 1048576 }, { "length", 4194304 }, { "letters", QJsonArray { "E" } } } } } };
    const auto disk = QJsonObject { { "number", 0 },       { "personality", "ata" }, { "bus", "sata" },
                                    { "model", "Disk 0" }, { "serial", "SN0" },      { "sizeBytes", 8 * 1024 * 1024 } };
    StorageDrives::Set(machine, { disk, stick });
    // The stick is described but unplugged before the Controller starts, so the first scan must
    // not find it.
    ASSERT_TRUE(StorageDrives::SetPresent(1, false));
    controller->Initialize();
    ASSERT_TRUE(WaitUntil([&] {
        return controller->IsReady();
    }));
    ASSERT_TRUE(controller->GetRemovableDevices().empty());

    QString target = "none";
    bool remember = false;
    int before = -1;
    int after = -1;
    EXPECT_TRUE(FromWorker(
        [&] {
            emit controller->PromptSelectRemovable(target, remember);
        },
        [&](QWidget* modal) {
            auto* dialog = dynamic_cast<SelectRemovableDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            // The user's part may be called again while the dialog is open; the stick must not be
            // plugged in and counted twice.
            if (before >= 0) {
                return;
            }
            before = dialog->Devices()->count();
            ASSERT_TRUE(StorageDrives::SetPresent(1, true));
            // The wait runs inside the open dialog and keeps events going, so the Controller's
            // device update can reach the list. Detection gets up to 30 seconds.
            ASSERT_TRUE(WaitUntil(
                [&] {
                    return dialog->Devices()->count() == 1;
                },
                std::chrono::seconds(30)));
            after = dialog->Devices()->count();
            dialog->Devices()->setCurrentIndex(0);
            dialog->Remember()->setChecked(true);
            ButtonOf(dialog, "&Save")->click();
        }));
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, 1);
    ASSERT_EQ(controller->GetRemovableDevices().size(), 1u);
    // The worker gets the device's uuid, not its name or its place in the list.
    EXPECT_EQ(target.toStdString(), controller->GetRemovableDevices().front()->GetUuid());
    EXPECT_TRUE(remember);
    controller->Shutdown();
}

// A worker's user-field prompt and custom-field editor open as dialogs over the window;
// what the user enters is in the worker's records when it goes on.
TEST_F(CentralWidgetTest, UserFieldsAndTheFieldEditorAnswerTheWorker)
{
    // The record is shared between the worker and the dialog, so the value typed in must show up
    // in this very object.
    auto fields = std::make_shared<Common::DataStructs::CondensedInput>();
    Common::DataStructs::UserField asset;
    asset.Index = 1;
    asset.Name = "Asset";
    asset.Required = true;
    fields->UserFields = { asset };
    EXPECT_TRUE(FromWorker(
        [&] {
            emit controller->PromptForUserFields(fields);
        },
        [&](QWidget* modal) {
            auto* dialog = dynamic_cast<CondensedUserInputDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            ASSERT_EQ(dialog->Rows().size(), 1);
            QTest::keyClicks(dialog->Rows()[0]->ValueEditor(), "A-17");
            ButtonOf(dialog, "&OK")->click();
        }));
    EXPECT_EQ(fields->UserFields[0].Value, "A-17");

    auto job = std::make_shared<Common::DataStructs::Job>();
    job->Number = 1;
    Common::DataStructs::UserField owner;
    owner.Index = 1;
    owner.Name = "Owner";
    owner.Value = "Ann";
    owner.ShowInEditor = true;
    job->UserFields = { owner };
    EXPECT_TRUE(FromWorker(
        [&] {
            emit controller->PromptCustomFieldEditor({ job }, 1, true);
        },
        [&](QWidget* modal) {
            auto* dialog = dynamic_cast<CustomFieldEditorDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            // The 1 is the number of the job given above. The new field is added at the end, so it
            // is the last row.
            dialog->AddField(1);
            UserFieldEditorPrompt* added = dialog->Rows(1).back();
            QTest::keyClicks(added->NameEditor(), "Bay");
            QTest::keyClicks(added->ValueEditor(), "7");
            ButtonOf(dialog, "&Save")->click();
        }));
    // Saving writes the edited fields back into the job: the existing one keeps its value and the
    // added one comes after it.
    ASSERT_EQ(job->UserFields.size(), 2u);
    EXPECT_EQ(job->UserFields[0].Value, "Ann");
    EXPECT_EQ(job->UserFields[1].Name, "Bay");
    EXPECT_EQ(job->UserFields[1].Value, "7");
}
