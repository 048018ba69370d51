// The text mode's wiring on a real Controller: each row of the table reaches its receivers, in
// the order they were connected, with its connection's kind. The Controller's signals are
// emitted from a worker thread as its workers do; the program runs its own loop on a memory
// screen, and the dialogs the rows open are answered by keys and commands.
#include "Tui/Commands.h"
#include "Tui/DeviceWidget.h"
#include "Tui/Devices.h"
#include "Tui/Inventory.h"
#include "Tui/Label.h"
#include "Tui/Main.h"
#include "Tui/Reimaging.h"
#include "Tui/ReportWidget.h"
#include "Tui/Reports.h"
#include "Tui/ViewState.h"
#include "Tui/SlimButton.h"
#include "Tui/CheckBox.h"
#include "Tui/Toolkit/Desktop.h"
#include "Tui/Toolkit/MemoryScreen.h"
#include "datastructs/Enumerations.h"
#include "datastructs/ProgressStates.h"
#include "Device/IDeviceOperation.h"
#include "support/controller/ControllerRig.h"
#include "support/EraseTestDrives.h"
#include "support/FakeImaging.h"
#include "support/MemoryDevice.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaMethod>
#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

using namespace Tui;
using namespace Tui::Tk;
using Common::DataStructs::OperationType;

namespace {

// The receivers of queued calls (blocking ones too) among the watched objects, in the order
// the main thread took them.
class QueuedCalls : public QObject {
public:
    // Installed on the application object, so it sees events for the main thread's objects just
    // before delivery. A direct slot call posts no event and so leaves no trace in seen; that
    // difference is what tells queued from direct delivery in the tests.
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall && std::find(watched.begin(), watched.end(), receiver) != watched.end())
            seen.push_back(receiver);
        // False passes the event on to its receiver. True would swallow the slot call that is
        // being recorded.
        return false;
    }

    // Filled in SetUp once Main's windows exist. Its own order has no meaning, as it is merely
    // searched.
    std::vector<QObject*> watched;
    // Touched on the main thread alone, so it needs no lock. An object reached through two
    // connections appears twice.
    std::vector<QObject*> seen;
};

// The computer's re-imaging, running until cancelled.
class WaitingReimage : public IDeviceOperation {
public:
    // The record is shared with whoever asked for the operation, so the Result that Run stores is
    // visible there too.
    explicit WaitingReimage(std::shared_ptr<Common::DataStructs::Operation> record)
        : record(std::move(record))
    {
    }
    // Holds its thread, polling every 5 ms, until Cancel sets the flag from another thread. There
    // is no other way out: an operation that is never cancelled never returns.
    void Run() override
    {
        while (!cancelled)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Stored before done is set, so a thread that reads Canceled from GetProgress can rely on
        // the Result being there already.
        record->Result = 3;
        done = true;
    }
    // The exchange makes the request atomic and returns the former value: false for the first
    // call, true for later ones.
    bool Cancel(CancelSource) override { return cancelled.exchange(true); }
    bool IsCancelled() const override { return cancelled; }
    Common::DataStructs::WipeProgress GetProgress() override
    {
        Common::DataStructs::WipeProgress progress;
        progress.Type = static_cast<std::int32_t>(OperationType::Reimage);
        // Follows done, not cancelled: between the request and the end of Run the state is still
        // Waiting.
        progress.State = static_cast<std::int32_t>(done ? ProgressStates::Canceled : ProgressStates::Waiting);
        return progress;
    }
    void GetByteDistributionStats(ByteDistribution&) override {}

private:
    std::shared_ptr<Common::DataStructs::Operation> record;
    std::atomic<bool> cancelled { false };
    std::atomic<bool> done { false };
};

// Auto is queued when emitted from a worker and direct when emitted from the main thread. Blocking
// holds the emitting thread until the slot has returned. Queued waits for the event loop even when
// emitted from the main thread.
enum class Kind { Auto, Blocking, Queued };

// One row: how the Controller emits it, whom it reaches in which order, and what shows it.
struct Row {
    std::string name;
    Kind kind;
    // Runs on a worker thread. What it captures by reference has to outlive the whole Drive call.
    std::function<void()> send;
    // Compared exactly with what was seen, so a missing, surplus or reordered receiver fails the
    // row.
    std::vector<QObject*> receivers;
    // A dialog's text, when the row opens one.
    std::string shows {};
    // Ends the dialog, or checks what the row brought about before the next.
    std::function<void()> answer {};
    // True once the receivers acted, for rows without a dialog.
    std::function<bool()> effect {};
    // After the emitting thread returned.
    std::function<void()> check {};
};

// Each test gets a real Controller with one slow simulated drive, a Main drawn on a memory screen,
// and a temporary home folder. Tests either run the program through Drive, which feeds it steps,
// or emit the windows' signals directly and wait for the outcome.
class MainWiringTest : public ::testing::Test {
protected:
    // The order matters: the drive, HOME and the re-imaging hook are in place before rig.Make()
    // yields the Controller, Main is built on that Controller, and the watched windows can be
    // asked for only once Main exists.
    void SetUp() override
    {
        // Slow enough that an erasure runs until it is cancelled.
        QJsonObject ssd = EraseTestDrives::Entry(EraseTestDrives::Kind::AtaSsd, 0);
        ssd.insert("faults", QJsonObject { { "slowSecondsPerMiB", 2000 } });
        StorageDrives::Set(machine, QJsonArray { ssd }, EraseTestDrives::kSpeedFactor);
        // Applied settings are stored in the home folder when no configuration file names one.
        savedHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        // Stands in for the real re-imaging: it notes the image name that arrived in the options
        // and returns an operation that does nothing but wait for its cancellation.
        rig.services.makeReimageOperation = [this](device_ptr_t, std::shared_ptr<Common::DataStructs::Operation> record,
                                                   const Options& given) -> std::unique_ptr<IDeviceOperation> {
            std::lock_guard<std::mutex> guard(lock);
            reimaged.push_back(given.GetString("tov-image-name"));
            return std::make_unique<WaitingReimage>(std::move(record));
        };
        QObject::connect(&rig.Make(), &Controller::DeviceOperationFinished, [this](Common::DataStructs::Operation o) {
            finished.push_back(o);
        });
        // Keeps one entry per finished save, so a test can count that a request led to exactly
        // one.
        QObject::connect(rig.controller.get(), &Controller::ReportingOperationFinished,
                         [this](Reporting::ReportingOperation r) {
                             saves.push_back(r.uuid);
                         });
        // A clock that never moves: the Controller's own clock text comes once.
        rig.services.localNow = [] {
            return QDateTime(QDate(2026, 12, 20), QTime(1, 2, 3));
        };
        rig.services.listImages = imaging.Lister();
        controller = rig.controller.get();
        main = std::make_unique<Main>(controller, screen);
        calls.watched = { main.get(), Erasure(), Report(), Hardware(), Imaging() };
        QCoreApplication::instance()->installEventFilter(&calls);
    }

    // The Controller is shut down while the windows it signals still exist. Main goes next, while
    // the Controller and the screen it was built on are still alive. HOME belongs to the whole
    // process and would otherwise leak into later tests.
    void TearDown() override
    {
        QCoreApplication::instance()->removeEventFilter(&calls);
        controller->Shutdown();
        main.reset();
        qputenv("HOME", savedHome);
    }

    // These four return plain QObject pointers so that windows of different classes fit in one
    // receivers list and compare with the recorded ones.
    QObject* Erasure() const { return main->DevicesWindow(); }
    QObject* Report() const { return main->ReportsWindow(); }
    QObject* Hardware() const { return main->InventoryWindow(); }
    QObject* Imaging() const { return main->ReimagingWindow(); }

    // Searches line by line, so a text that a dialog wraps over two lines is not found. Expected
    // texts have to fit on one line of the screen.
    bool Shows(const std::string& text) const
    {
        for (int y = 0; y < screen.Cells().Height(); ++y)
            if (screen.Text(0, y).find(text) != std::string::npos)
                return true;
        return false;
    }

    // Just queues the command as screen input. It takes effect when a loop next reads, and goes to
    // the dialog that is then on top.
    void Push(std::uint16_t command) { screen.PushEvent(Event::Message(evCommand, command)); }

    // Runs the program; each step runs whenever it waits for input (inside a dialog's loop as
    // well) until it returns true, then the next.
    void Drive(std::deque<std::function<bool()>> steps)
    {
        using Clock = std::chrono::steady_clock;
        // The 60 seconds count per step, not for the whole run: the clock starts again whenever a
        // step completes.
        auto since = Clock::now();
        // The number in the failure message, counted from 0. In the table test Ready is step 0 and
        // each row adds three, so step 5 is the second step of the second row: the arrival of "2
        // TimeUpdated".
        int done = 0;
        screen.onStarved = [&] {
            if (steps.empty()) {
                main->endModal(200);
                return;
            }
            if (Clock::now() - since > std::chrono::seconds(60)) {
                ADD_FAILURE() << "step " << done << " did not come about";
                // Later steps build on this one, so they are dropped rather than run against a
                // state that never came about.
                steps.clear();
                main->endModal(200);
                return;
            }
            // A step that returns false is called again at the next wait, so it must not act
            // before it is certain to return true. Nor may it open a dialog directly: the nested
            // loop would call the same step again.
            if (steps.front()()) {
                steps.pop_front();
                since = Clock::now();
                ++done;
            }
        };
        main->run();
        // The callback refers to locals of this function and must not outlive it.
        screen.onStarved = nullptr;
    }

    // The steps of one row emitted from a worker thread.
    void Add(std::deque<std::function<bool()>>& steps, const Row& row)
    {
        // Shared by the three steps, which run long after this function has returned. The thread
        // sits behind a pointer because std::function needs copyable captures and a std::thread
        // cannot be copied.
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto worker = std::make_shared<std::thread>();
        steps.push_back([this, row, done, worker] {
            // Drops what the previous row recorded, so that the comparison in the third step
            // covers this row alone.
            calls.seen.clear();
            *worker = std::thread([row, done] {
                row.send();
                *done = true;
            });
            // Waiting here would deadlock: the emitting thread goes on only after the main thread
            // has run the slot, and this step is holding the main thread.
            if (row.kind == Kind::Blocking)
                return true;
            // Neither waiting for the main thread nor run on the worker: queued.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // Sleeps without returning to the event loop, so a queued call stays undelivered for
            // as long as this runs. If the emitter finishes meanwhile and nothing was seen, the
            // call was posted and not awaited.
            while (!*done && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_TRUE(*done) << row.name << ": the emitting thread waits";
            EXPECT_TRUE(calls.seen.empty()) << row.name << ": taken before the main loop ran";
            // A slot run directly on the worker would leave no event to see, but its effect would
            // already show. This needs an effect that is false before the row is sent, which is
            // why some rows prepare the state for later ones.
            if (row.effect) {
                EXPECT_FALSE(row.effect()) << row.name << ": acted on the emitting thread";
            }
            return true;
        });
        steps.push_back([this, row, done] {
            // At least as many calls is enough here; a surplus one is caught by the exact
            // comparison in the third step. A row with a dialog waits for its text instead.
            const bool arrived = row.shows.empty()
                ? calls.seen.size() >= row.receivers.size() && (!row.effect || row.effect())
                : Shows(row.shows);
            if (!arrived)
                return false;
            // Checked before the answer is given, while the dialog is still open: the emitter must
            // still be held.
            if (row.kind == Kind::Blocking) {
                EXPECT_FALSE(*done) << row.name << ": the emitting thread went on before the answer";
            }
            if (row.answer)
                row.answer();
            return true;
        });
        steps.push_back([this, row, done, worker] {
            // Also waits for the dialog's text to leave the screen, so that the next row does not
            // start beneath it.
            if (!*done || (!row.shows.empty() && Shows(row.shows)))
                return false;
            // Returns at once, since done is set. It also makes what the worker and the slot
            // wrote, such as an answer passed by reference, fit to be read in check.
            worker->join();
            EXPECT_EQ(calls.seen, row.receivers) << row.name;
            if (row.check)
                row.check();
            return true;
        });
    }

    // Until the Controller found the drive and went quiet.
    std::function<bool()> Ready()
    {
        // The devices window has to be the current one as well, because the UpdateWorkflow row
        // proves itself by the change to another window.
        return [this] {
            return controller->IsReady() && main->DevicesWindow()->Rows().size() == 1
                && main->deskTop->current == main->DevicesWindow();
        };
    }

    TestMachine machine;
    QTemporaryDir home;
    QByteArray savedHome;
    // Saved only when asked: a save is then one request's answer.
    ControllerRig rig { { "--raid-skip", "--auto-save-reports=false", "--erasure-standard=hmg_lower" } };
    // Guards reimaged, which the re-imaging hook fills and the tests read.
    std::mutex lock;
    std::vector<std::string> reimaged;
    std::vector<Common::DataStructs::Operation> finished;
    std::vector<std::string> saves;
    FakeImaging imaging;
    // Owned by the rig; this is just a shorter way to it.
    Controller* controller = nullptr;
    MemoryScreen screen { 132, 43 };
    std::unique_ptr<Main> main;
    QueuedCalls calls;
};

TEST_F(MainWiringTest, EachRowReachesItsReceiversInOrderWithItsKind)
{
    // The numbers in the row names run over the whole wiring. Those absent here (20, 21, 24, 27 to
    // 30, 40 and 41) are requests from the windows to the Controller and are covered by
    // TheWindowsRequestsReachTheController.
    Controller* c = controller;
    QObject* m = main.get();

    // Answers the dialogs write into.
    std::string psid = "before";
    auto fields = std::make_shared<Common::DataStructs::CondensedInput>();
    Common::DataStructs::UserField asset;
    asset.Index = 1;
    asset.Name = "Asset";
    fields->UserFields = { asset };
    // The starting values differ from the expected answers wherever a dialog should write one:
    // slept, raidController and question go from false to true, raid from true to false. The
    // cancelled dialog must leave target and remember as they are.
    bool slept = false;
    QString target = "kept";
    bool remember = false;
    bool raidController = false;
    bool raid = true;
    bool question = false;
    auto job = std::make_shared<Common::DataStructs::Job>();
    job->Number = 1;
    std::list<tov::imaging::ImageInfo> images(3);
    int n = 0;
    // Gives "Image 1" to "Image 3" with the files image1.wim to image3.wim. Name and file differ,
    // so the test can tell which of the two the dialog returns.
    for (auto& image : images) {
        image.name = "Image " + std::to_string(++n);
        image.imageFile = "D:\\images\\image" + std::to_string(n) + ".wim";
    }
    std::string image = "old";

    Reporting::ReportingOperation report;
    report.uuid = "WIRED-REPORT";
    report.state = Common::DataStructs::ErrorCode::Pending;
    report.report.Jobs.push_back(job);
    // Same uuid, new state: the finished save has to find the row that the pending report made.
    Reporting::ReportingOperation saved = report;
    saved.state = Common::DataStructs::ErrorCode::Success;

    auto drive = std::make_shared<MemoryDevice>(2048);
    // Device and description carry the same id, so the row made for the device can be looked up by
    // key below.
    drive->GetStorageDevice().UUID = drive->GetUuid();
    drive->GetStorageDevice().Serial = "WIRED-SERIAL";
    drive->GetStorageDevice().Model = "Wired Model";
    const device_key_t key = drive->GetUuid();
    // Looks the row up afresh on each call, because the rows below add and remove it. Null means
    // there is no such row, and some effects wait for just that.
    const auto row = [this, key]() -> DeviceWidget* {
        const auto& rows = main->DevicesWindow()->Rows();
        const auto it = rows.find(key);
        return it == rows.end() ? nullptr : it->second;
    };
    const auto inventoryNames = [this](const QString& text) {
        for (const QString& line : main->InventoryWindow()->Lines())
            if (line.contains(text))
                return true;
        return false;
    };

    Common::DataStructs::WipeProgress step;
    step.Type = static_cast<std::int32_t>(OperationType::Reimage);
    step.State = 2;
    // Step 2 of 5 matches the 40 percent below. The status line is expected to read as the state's
    // text followed by " - Step 2/5".
    step.CurrentStep = 2;
    step.TotalSteps = 5;
    step.OverallPercent = 40;
    const QString stepText = QStringLiteral("%1 - Step 2/5")
                                 .arg(QString::fromStdString(Common::DataStructs::ProgressStateToString(step.State)));
    Common::DataStructs::Operation reimaged;
    reimaged.Type = static_cast<std::int32_t>(OperationType::Reimage);
    reimaged.Result = 2;

    const auto ok = [this] {
        Push(cmOK);
    };
    // The order of the table is part of the test. A report is generated before its save finishes;
    // the device is added, updated, selected, disabled and then removed; the workflow starts
    // before it finishes; and the re-imaging starts before its end is reported.
    const std::vector<Row> rows = {
        { "1 NoDevicesFound",
          Kind::Auto,
          [c] {
              emit c->NoDevicesFound();
          },
          { m },
          "No eligible storage devices were found on the system.",
          ok },
        { "2 TimeUpdated",
          Kind::Auto,
          [c] {
              emit c->TimeUpdated("Wired clock");
          },
          { m },
          "",
          nullptr,
          [this] {
              return main->ClockLabel()->text == "Wired clock";
          } },
        { "3 BadCustomOverwritePattern",
          Kind::Auto,
          [c] {
              emit c->BadCustomOverwritePattern();
          },
          { m },
          "An error occurred while parsing the custom overwrite pattern.",
          ok },
        { "4 PromptForPSID",
          Kind::Blocking,
          [c, &psid] {
              emit c->PromptForPSID("SER-4", psid);
          },
          { m },
          "Enter PSID for device: SER-4",
          [this] {
              // Typed with a hyphen but expected back as "AB12": the dialog's answer leaves the
              // hyphen out.
              screen.PushText("AB-12");
              Push(cmOK);
          },
          nullptr,
          [&psid] {
              EXPECT_EQ(psid, "AB12");
          } },
        { "5 PromptForUserFields",
          Kind::Blocking,
          [c, fields] {
              emit c->PromptForUserFields(fields);
          },
          { m },
          "Update User Fields",
          [this] {
              screen.PushText("42");
              Push(cmOK);
          },
          nullptr,
          [fields] {
              EXPECT_EQ(fields->UserFields[0].Value, "42");
          } },
        { "6 UpdateWorkflow",
          Kind::Auto,
          [c] {
              emit c->UpdateWorkflow("inventory");
          },
          { m },
          "",
          [this] {
              // Run once the inventory window has come to the front; puts the devices window back
              // for the rows that follow.
              main->ShowWindow(main->DevicesWindow());
          },
          [this] {
              return main->deskTop->current == main->InventoryWindow();
          } },
        { "7 PromptSleep",
          Kind::Blocking,
          [c, &slept] {
              emit c->PromptSleep(slept);
          },
          { m },
          "Sleep Prompt",
          ok,
          nullptr,
          [&slept] {
              EXPECT_TRUE(slept);
          } },
        { "8 PromptSelectRemovable",
          Kind::Blocking,
          [c, &target, &remember] {
              emit c->PromptSelectRemovable(target, remember);
          },
          { m },
          "Select Removable",
          [this] {
              // Leaves the dialog without a choice, which must not write to either reference.
              Push(cmCancel);
          },
          nullptr,
          [&] {
              EXPECT_EQ(target, "kept");
              EXPECT_FALSE(remember);
          } },
        { "9 MisconfigurationError",
          Kind::Auto,
          [c] {
              emit c->MisconfigurationError("wired value");
          },
          { m },
          "wired value",
          ok },
        { "10 ConfigurationTokensDiscarded",
          Kind::Auto,
          [c] {
              // One token with a value and one without. The dialog should name both but drop what
              // follows the equals sign, so "samba-password=hunter2" shows as "samba-password".
              emit c->ConfigurationTokensDiscarded("samba-password=hunter2, foo");
          },
          { m },
          "samba-password, foo",
          [this] {
              // Has to be checked while the dialog is open; once it has closed, the value would be
              // absent in any case.
              EXPECT_FALSE(Shows("hunter2"));
              Push(cmOK);
          } },
        { "11 WebSocketConnectionError",
          Kind::Auto,
          [c] {
              emit c->WebSocketConnectionError();
          },
          { m },
          "Connection for web socket progress could not be established.",
          ok },
        { "12 PromptForRaidControllerConfiguration",
          Kind::Blocking,
          [c, &raidController] {
              emit c->PromptForRaidControllerConfiguration("ctl 1", raidController);
          },
          { m },
          "RAID controller requires reconfiguration",
          [this] {
              Push(cmYes);
          },
          nullptr,
          [&raidController] {
              EXPECT_TRUE(raidController);
          } },
        { "13 PromptForRaidConfiguration",
          Kind::Blocking,
          [c, &raid] {
              emit c->PromptForRaidConfiguration("array 1", raid);
          },
          { m },
          "RAID requires reconfiguration",
          [this] {
              Push(cmNo);
          },
          nullptr,
          [&raid] {
              EXPECT_FALSE(raid);
          } },
        { "14 ReportRaidConfigurationError",
          Kind::Auto,
          [c] {
              emit c->ReportRaidConfigurationError("ctl 2");
          },
          { m },
          "Error configuring RAID controller",
          ok },
        { "15 ReportProblematicRaidDevice",
          Kind::Auto,
          [c] {
              emit c->ReportProblematicRaidDevice("disk 3");
          },
          { m },
          "Problematic RAID storage device detected",
          ok },
        { "16 MessageUser",
          Kind::Blocking,
          [c] {
              emit c->MessageUser("info", "Step 2", "Plug in the stick", 0);
          },
          { m },
          "Plug in the stick",
          ok },
        { "17 QuestionUser",
          Kind::Blocking,
          [c, &question] {
              emit c->QuestionUser("Check", "Go on?", question);
          },
          { m },
          "Go on?",
          [this] {
              Push(cmYes);
          },
          nullptr,
          [&question] {
              EXPECT_TRUE(question);
          } },
        { "18 PromptCustomFieldEditor",
          Kind::Blocking,
          [c, job] {
              emit c->PromptCustomFieldEditor({ job }, 1, true);
          },
          { m },
          "Edit Custom User Fields",
          ok },
        { "PromptForImageName",
          Kind::Blocking,
          [c, &images, &image] {
              emit c->PromptForImageName(images, image);
          },
          { m },
          "Select Image",
          [this] {
              // Space marks the first entry, Down moves on, and Space marks the second. The answer
              // is the second image alone, so a later choice replaces the earlier one.
              for (std::uint32_t k : { kbSpace, kbDown, kbSpace })
                  screen.PushKey(k);
              Push(cmOK);
          },
          nullptr,
          [&image] {
              // The chosen entry's file, which the restore opens.
              EXPECT_EQ(image, "D:\\images\\image2.wim");
          } },
        // The inventory window hears of an inventory report as well.
        { "19 ReportingOperationGenerated",
          Kind::Auto,
          [c, report] {
              emit c->ReportingOperationGenerated(report);
          },
          { Report(), Hardware() },
          "",
          nullptr,
          [this] {
              const auto& rows = main->ReportsWindow()->Rows();
              return rows.size() == 1 && rows[0]->ReportUuid() == "WIRED-REPORT";
          } },
        { "22 ReportingOperationFinished",
          Kind::Queued,
          [c, saved] {
              emit c->ReportingOperationFinished(saved);
          },
          { Report() },
          "",
          nullptr,
          [this] {
              // Row 0 exists because the previous table entry generated the report.
              return main->ReportsWindow()->Rows()[0]->TitleText().contains("Save Successful");
          } },
        { "23 HardwareInfoAvailable",
          Kind::Auto,
          [c] {
              // No text and no effect: the row passes once the inventory window is seen to take
              // the call.
              emit c->HardwareInfoAvailable();
          },
          { Hardware() } },
        { "31 DeviceAdded",
          Kind::Auto,
          [c, drive] {
              emit c->DeviceAdded(drive);
          },
          { Erasure() },
          "",
          nullptr,
          [row] {
              return row() != nullptr;
          },
          // Unticked, for the selection below.
          [row] {
              // Without this the selection row could find the device ticked already, and its
              // effect would hold before anything was sent.
              row()->SetSelected(false);
          } },
        { "25 and 32 DeviceUpdated",
          Kind::Auto,
          [c, drive] {
              emit c->DeviceUpdated(drive);
          },
          { Hardware(), Erasure() },
          "",
          nullptr,
          [inventoryNames] {
              return inventoryNames("WIRED-SERIAL");
          } },
        { "37 SelectDevicesForOperation",
          Kind::Auto,
          [c, key] {
              emit c->SelectDevicesForOperation(OperationType::Wipe, { key });
          },
          { Erasure() },
          "",
          nullptr,
          [row] {
              return row()->IsSelected();
          } },
        { "36 EnableWipeableDevices",
          Kind::Auto,
          [c, key] {
              // False with the device's key switches its row off. The row after this relies on it
              // staying off.
              emit c->EnableWipeableDevices(false, { key });
          },
          { Erasure() },
          "",
          nullptr,
          [row] {
              return !row()->IsEnabled();
          } },
        // Unconnected: only the clock text sent after it arrives.
        { "EnableVerifiableDevices",
          Kind::Auto,
          [c, key] {
              emit c->EnableVerifiableDevices(true, { key });
              // Calls queued to one thread arrive in the order they were posted. Once this text
              // shows, anything the first signal had posted would have been seen ahead of it, and
              // the receivers would not be Main alone.
              emit c->TimeUpdated("After verifiable");
          },
          { m },
          "",
          nullptr,
          [this] {
              return main->ClockLabel()->text == "After verifiable";
          },
          [row] {
              // Still off from EnableWipeableDevices, although the signal sent true for this key.
              EXPECT_FALSE(row()->IsEnabled());
          } },
        { "26 and 33 DeviceRemoved",
          Kind::Queued,
          [c, key] {
              emit c->DeviceRemoved(key);
          },
          { Hardware(), Erasure() },
          "",
          nullptr,
          [row, inventoryNames] {
              return row() == nullptr && !inventoryNames("WIRED-SERIAL");
          } },
        { "38 and 45 WorkflowStarted",
          Kind::Auto,
          [c] {
              // Disables the start button, which gives WorkflowFinished something to undo.
              emit c->WorkflowStarted();
          },
          { Erasure(), Imaging() },
          "",
          nullptr,
          [this] {
              return !IsViewEnabled(main->ReimagingWindow()->StartButton());
          } },
        { "39 and 46 WorkflowFinished",
          Kind::Auto,
          [c] {
              emit c->WorkflowFinished();
          },
          { Erasure(), Imaging() },
          "",
          nullptr,
          [this] {
              return IsViewEnabled(main->ReimagingWindow()->StartButton());
          } },
        { "44 ReimagingStarted",
          Kind::Auto,
          [c] {
              // Puts the re-imaging window into its running state, which the
              // DeviceOperationFinished row at the end of the table must clear.
              emit c->ReimagingStarted("Image 2", true, false);
          },
          { Imaging() },
          "",
          nullptr,
          [this] {
              return main->ReimagingWindow()->IsRunning() && main->ReimagingWindow()->ProductKeyBox()->IsChecked();
          } },
        // The Main's own stamp for the redraw timing comes first.
        { "34 and 42 UpdateProgress",
          Kind::Auto,
          [c, step] {
              emit c->UpdateProgress({ step });
          },
          { m, Erasure(), Imaging() },
          "",
          nullptr,
          [this, stepText] {
              return QString::fromStdString(main->ReimagingWindow()->StatusLine()->text) == stepText;
          } },
        { "35 and 43 DeviceOperationFinished",
          Kind::Auto,
          [c, reimaged] {
              emit c->DeviceOperationFinished(reimaged);
          },
          { Erasure(), Imaging() },
          "",
          nullptr,
          [this] {
              return !main->ReimagingWindow()->IsRunning();
          } },
    };

    std::deque<std::function<bool()>> steps { Ready() };
    for (const Row& r : rows)
        Add(steps, r);

    // From the main thread the queued rows still wait for the loop; an automatic one is direct.
    steps.push_back([&] {
        // No wait between the signal and the check: the row has to be there as soon as the emit
        // returns.
        emit c->DeviceAdded(drive);
        EXPECT_NE(row(), nullptr) << "DeviceAdded from the main thread is direct";
        calls.seen.clear();
        emit c->DeviceRemoved(key);
        EXPECT_NE(row(), nullptr) << "DeviceRemoved from the main thread is queued";
        Reporting::ReportingOperation pending = report;
        // Calls the slot directly with the pending report, to take back the "Save Successful"
        // title left by the table. Otherwise the check after the next emit could not tell an old
        // title from a slot that ran too early.
        main->ReportsWindow()->OnReportingOperationGenerated(pending);
        EXPECT_TRUE(main->ReportsWindow()->Rows()[0]->IsNotSaved());
        emit c->ReportingOperationFinished(saved);
        EXPECT_FALSE(main->ReportsWindow()->Rows()[0]->TitleText().contains("Save Successful"))
            << "ReportingOperationFinished is queued";
        return true;
    });
    steps.push_back([&] {
        if (row() != nullptr || !main->ReportsWindow()->Rows()[0]->TitleText().contains("Save Successful"))
            return false;
        // Delivery follows the order of posting: both receivers of DeviceRemoved, then the one of
        // ReportingOperationFinished. DeviceAdded was direct and is not among them.
        EXPECT_EQ(calls.seen, (std::vector<QObject*> { Hardware(), Erasure(), Report() }));
        return true;
    });
    // Returns once the program's loop has ended. The locals that the rows and steps refer to have
    // to live until then.
    Drive(std::move(steps));

    // Nothing of the text mode is connected to it at all.
    for (QObject* receiver : calls.watched)
        EXPECT_FALSE(QObject::disconnect(c, &Controller::EnableVerifiableDevices, receiver, nullptr));
}

// A message that closes itself after its seconds, covered by a question from another thread:
// it ends once the question on top is answered, and both emitting threads go on.
TEST_F(MainWiringTest, AMessageCoveredByASecondDialogEndsAfterIt)
{
    Controller* c = controller;
    // The flags are set by the two threads after their emits return, so each tells whether its
    // thread is still held by its dialog.
    std::atomic<bool> messaged = false;
    std::atomic<bool> asked = false;
    bool answer = false;
    std::thread message;
    std::thread question;
    std::chrono::steady_clock::time_point opened;
    Drive({
        Ready(),
        [&] {
            message = std::thread([&] {
                emit c->MessageUser("info", "", "Closing soon", 1);
                messaged = true;
            });
            return true;
        },
        [&] {
            // The question is sent only when the message is on screen, which fixes which dialog
            // lies on top.
            if (!Shows("Closing soon"))
                return false;
            question = std::thread([&] {
                emit c->QuestionUser("", "Second dialog?", answer);
                asked = true;
            });
            return true;
        },
        [&] {
            if (!Shows("Second dialog?"))
                return false;
            opened = std::chrono::steady_clock::now();
            return true;
        },
        [&] {
            // The message is given 1 second and opened before the question, so after 1.5 seconds
            // with both open its time has surely run out. Only the question on top can still be
            // holding it.
            if (std::chrono::steady_clock::now() - opened < std::chrono::milliseconds(1500))
                return false;
            EXPECT_FALSE(messaged) << "the covered message waits for the dialog on top";
            EXPECT_FALSE(asked);
            // Answers the question alone. No command is sent for the message, which has to close
            // by itself afterwards.
            Push(cmYes);
            return true;
        },
        [&] {
            return messaged && asked;
        },
    });
    // If Drive gave up early, a thread may never have been started, and joining an empty
    // std::thread throws.
    if (message.joinable())
        message.join();
    if (question.joinable())
        question.join();
    // A plain bool is enough, because it is read after the question's thread has been joined.
    EXPECT_TRUE(answer);
    EXPECT_FALSE(Shows("Closing soon"));
}

// The windows' requests reach the Controller, which acts on them: an erasure started and
// cancelled, singly and through Cancel All, a re-imaging started and cancelled, an inventory
// report made and saved, the settings stored; and the preview opens from the reports window.
TEST_F(MainWiringTest, TheWindowsRequestsReachTheController)
{
    // The program's own loop is not run in this test: the windows' signals are emitted from the
    // test itself and their results awaited.
    ASSERT_TRUE(WaitUntil([this] {
        return controller->IsReady() && main->DevicesWindow()->Rows().size() == 1;
    }));
    const device_key_t ssd = main->DevicesWindow()->Rows().begin()->first;
    DeviceWidget* row = main->DevicesWindow()->Rows().begin()->second;
    // Only the id is filled in, so that is what the Controller has to find the drive by.
    Common::DataStructs::StorageDevice named;
    named.UUID = ssd;
    // The count-th end heard of is a cancelled one of that type.
    const auto cancelledBy = [this](std::size_t count, OperationType type) -> ::testing::AssertionResult {
        // The result is ignored because the count is checked next with a clearer message. The
        // count is cumulative over the test (1, 2, then 3), and one end too many fails as well.
        WaitUntil([=, this] {
            return finished.size() >= count;
        });
        if (finished.size() != count)
            return ::testing::AssertionFailure() << finished.size() << " ends heard of";
        // Result 3 is what WaitingReimage::Run stores after a cancel; the erasures are expected to
        // end with the same value.
        if (finished.back().Type != static_cast<std::int32_t>(type) || finished.back().Result != 3)
            return ::testing::AssertionFailure()
                << "type " << finished.back().Type << ", result " << finished.back().Result;
        return ::testing::AssertionSuccess();
    };

    // 28 and 30.
    emit main->DevicesWindow()->StartErasure({ { named, std::nullopt } });
    // A cancel sent before the row is busy might find no operation to end.
    ASSERT_TRUE(WaitUntil([row] {
        return row->IsBusy();
    }));
    emit main->DevicesWindow()->CancelDeviceOperation(ssd);
    EXPECT_TRUE(cancelledBy(1, OperationType::Wipe));
    // 28 and 29.
    ASSERT_TRUE(WaitUntil([row] {
        return !row->IsBusy();
    }));
    // The same drive once more, this time ended through the request that takes a list of drives.
    emit main->DevicesWindow()->StartErasure({ { named, std::nullopt } });
    ASSERT_TRUE(WaitUntil([row] {
        return row->IsBusy();
    }));
    emit main->DevicesWindow()->CancelAllDeviceOperations({ ssd });
    EXPECT_TRUE(cancelledBy(2, OperationType::Wipe));

    // 40 and 41.
    ASSERT_TRUE(WaitUntil([row] {
        return !row->IsBusy();
    }));
    Options chosen;
    chosen.SetString("tov-image-name", "Wired image");
    emit main->ReimagingWindow()->StartReimage(chosen);
    ASSERT_TRUE(WaitUntil([this] {
        // The hook that fills the list takes the same lock.
        std::lock_guard<std::mutex> guard(lock);
        return reimaged.size() == 1;
    }));
    EXPECT_EQ(reimaged.front(), "Wired image");
    // A re-imaging is cancelled by the computer's id, not by that of a drive.
    emit main->ReimagingWindow()->CancelDeviceOperation(rig.inventory.GetComputer().UUID);
    EXPECT_TRUE(cancelledBy(3, OperationType::Reimage));

    // 24 and 20: the inventory report reaches the reports window, then a save of it.
    const std::size_t reports = main->ReportsWindow()->Rows().size();
    emit main->InventoryWindow()->CreateInventory();
    ASSERT_TRUE(WaitUntil([&] {
        // Compared with the number before the request, as the erasures above may have left reports
        // of their own.
        return main->ReportsWindow()->Rows().size() == reports + 1;
    }));
    const std::string inventory = main->ReportsWindow()->Rows().back()->ReportUuid();
    // Automatic saving is switched off in the rig's options, so a save counted later can only be
    // the answer to the request below.
    EXPECT_EQ(std::count(saves.begin(), saves.end(), inventory), 0);
    emit main->ReportsWindow()->SaveReport(inventory);
    EXPECT_TRUE(WaitUntil([&] {
        return std::count(saves.begin(), saves.end(), inventory) == 1;
    }));

    // 27.
    ASSERT_TRUE(QDir(home.path()).isEmpty());
    emit main->SettingsUpdated();
    // Checked without waiting: the settings have to be stored by the time the emit returns.
    EXPECT_FALSE(QDir(home.path()).isEmpty());

    // 21: the preview's own loop, ended by OK.
    bool previewed = false;
    // The preview runs its loop inside the emit below, so the OK that ends it has to come from
    // this callback. It has to be set beforehand, as the emit does not return until the preview
    // closes.
    screen.onStarved = [&] {
        if (Shows("Job #4")) {
            previewed = true;
            Push(cmOK);
        }
    };
    Reporting::ReportingOperation report;
    report.uuid = "PREVIEWED";
    auto job = std::make_shared<Common::DataStructs::Job>();
    // The preview shows this number as "Job #4", the text the callback looks for.
    job->Number = 4;
    report.report.Jobs.push_back(job);
    emit main->ReportsWindow()->PreviewReport(report, 7);
    // The callback refers to locals of this test, and TearDown still uses the screen's owner after
    // they are gone.
    screen.onStarved = nullptr;
    EXPECT_TRUE(previewed);
}

} // namespace
