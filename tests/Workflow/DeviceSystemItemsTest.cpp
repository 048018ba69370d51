/*
 * Runs the Charge battery, Sleep, Inventory and Enter PSID steps inside small workflow documents
 * made of a start item, the step under test and a Finalize item. The fixture supplies an emulated
 * machine, a scripted host that records calls, and a fake clock that lets time-outs be checked
 * without waiting. Run builds the document, sets the state to pending, raises the run signal on a
 * pool thread and then reads the final state. The test that needs a drive first calls UseDrive,
 * which scans until the workflow knows one.
 */
#include "Workflow/ChargeBattery.h"
#include "Workflow/MainWorkflow.h"
#include "Workflow/Unsupported.h"

#include "Device/DeviceManager.h"
#include "common/Hardware/HardwareInfo.h"

#include "Workflow/WorkflowTestSupport.h"
#include "support/EraseTestDrives.h"
#include "support/LogCapture.h"
#include "support/ScriptedWorkflowHost.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using EraseTestDrives::Kind;
using Workflows::ChargeBattery;
using Workflows::MainWorkflow;

namespace {

// Item 0 leads to item 1, so objects has to hold an item with id 1; item 9 is the Finalize item
// that a successful path reaches. start serves both as startItem and as the type of item 0.
// objects is inserted between commas and must not be empty.
std::string DeviceStepsDocument(const std::string& objects, const char* start = "Booted")
{
    return std::string(R"({"name":"Device steps","startItem":")") + start + R"(","objects":[{"item_id":0,"itemType":")"
        + start + R"(","itemAtOk":1},)" + objects
        + R"(,{"item_id":9,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1}]})";
}

// The failure link is -1, so a failed step ends the run before Finalize and the run counts as
// failed. keys is a bare list of JSON members; the comma is added only when there are some, as a
// trailing one would break the JSON.
std::string DeviceStepItem(const char* type, const std::string& keys, int ok = 9)
{
    return std::string(R"({"item_id":1,"itemType":")") + type + R"(","itemAtOk":)" + std::to_string(ok)
        + R"(,"itemAtFail":-1)" + (keys.empty() ? "" : "," + keys) + "}";
}

QJsonObject Battery(const char* name, int capacity)
{
    return QJsonObject { { "name", name },
                         { "type", "Battery" },
                         { "model_name", "Cell" },
                         { "serial_number", name },
                         { "capacity", capacity } };
}

class DeviceSystemItemsTest : public ::testing::Test {
protected:
    // The clock factory is static and holds this fixture's pointer, so it has to be removed before
    // the fixture goes. scanning is still true only if UseDrive was left before it stopped the
    // scan.
    void TearDown() override
    {
        ChargeBattery::SetClockFactory({});
        if (scanning)
            manager.StopActiveScanning();
    }

    void Batteries(const QJsonArray& supplies)
    {
        machine.WriteFile(QStringLiteral("batteries.json"), QJsonDocument(supplies).toJson());
    }

    // A fake clock whose pause moves it on by a second and lets the test change the
    // batteries at a given second.
    void FakeClock(std::function<void(std::int64_t seconds)> atSecond = {})
    {
        ChargeBattery::SetClockFactory([this, atSecond] {
            // Each clock the factory makes starts at 0, while pauses keeps counting across runs
            // until a test resets it.
            fakeMilliseconds = 0;
            return ChargeBattery::Clock { [this] {
                                             return fakeMilliseconds.load();
                                         },
                                          [this, atSecond] {
                                              // Time moves before atSecond is called, so batteries
                                              // changed at second 2 are what the step finds after
                                              // its second pause.
                                              fakeMilliseconds += 1000;
                                              ++pauses;
                                              if (atSecond)
                                                  atSecond(fakeMilliseconds / 1000);
                                          } };
        });
    }

    bool Build(const std::string& objects, const char* start = "Booted")
    {
        workflow.BuildFromText(DeviceStepsDocument(objects, start), QStringLiteral("Device steps"));
        return workflow.IsValid();
    }

    bool Run(const std::string& objects, const char* start = "Booted")
    {
        // An invalid document is reported but the run goes on, since a fatal assertion cannot be
        // used in a function that returns a value.
        EXPECT_TRUE(Build(objects, start)) << workflow.GetErrorMessage().toStdString();
        workflow.SetState(MainWorkflow::PendingStart);
        OnPoolThread([this] {
            emit workflow.RunWorkflow();
        });
        return workflow.GetState() == MainWorkflow::Succeeded;
    }

    // One emulated drive known to the workflow; its copy starts with the run.
    device_ptr_t UseDrive(Kind kind)
    {
        StorageDrives::Set(machine, QJsonArray { EraseTestDrives::Entry(kind, 0) });
        std::mutex lock;
        std::condition_variable arrived;
        device_ptr_t found;
        // The callback writes to locals of this function, so it has to be replaced before they go
        // out of scope. It passes the drive on through the event loop of the workflow's thread.
        manager.RegisterDeviceUpdatedCallback([&, this](device_ptr_t device) {
            {
                std::lock_guard<std::mutex> guard(lock);
                found = device;
            }
            arrived.notify_all();
            QMetaObject::invokeMethod(&workflow, [this, device] {
                workflow.OnDeviceUpdated(device);
            });
        });
        manager.StartActiveScanning(true);
        scanning = true;
        std::unique_lock<std::mutex> guard(lock);
        // On a time-out found stays null, so the caller has to check the returned drive.
        EXPECT_TRUE(arrived.wait_for(guard, std::chrono::seconds(30), [&] {
            return found != nullptr;
        }));
        const device_ptr_t device = found;
        // Unlocked before the callback is replaced and the scan stopped, so that a callback
        // waiting for the mutex can finish.
        guard.unlock();
        manager.RegisterDeviceUpdatedCallback([](device_ptr_t) {});
        // No later scan refreshes the record the test sets.
        manager.StopActiveScanning();
        scanning = false;
        // Delivers the queued OnDeviceUpdated calls; without this the workflow would not know the
        // drive yet.
        QCoreApplication::processEvents();
        return device;
    }

    TestMachine machine { QJsonObject { { "hardwareSource", "fixtures" } } };
    ScriptedWorkflowHost host;
    MainWorkflow workflow { &host };
    DeviceManager manager;
    bool scanning = false;
    // This and pauses are atomic because a run changes them on a pool thread while the test reads
    // pauses on its own.
    std::atomic<std::int64_t> fakeMilliseconds { 0 };
    std::atomic<int> pauses { 0 };
};

} // namespace

TEST_F(DeviceSystemItemsTest, ConstructionTable)
{
    struct Row {
        const char* type;
        const char* keys;
        const char* error;
    };
    // For Charge battery both ends of each range are tried, and the values just outside them. With
    // threshold 0 and time-out 3601 both wrong, the message names the time-out. A malformed PSID
    // reference passes here: it is an error only when the step runs.
    const Row rows[] = {
        { "Charge battery", R"("chargeThreshold":1,"chargeTimeoutInSeconds":1)", "" },
        { "Charge battery", R"("chargeThreshold":100,"chargeTimeoutInSeconds":3600)", "" },
        { "Charge battery", R"("chargeThreshold":0,"chargeTimeoutInSeconds":10)",
          "'chargeThreshold' is not within the valid range. (1 - 100)" },
        { "Charge battery", R"("chargeThreshold":101,"chargeTimeoutInSeconds":10)",
          "'chargeThreshold' is not within the valid range. (1 - 100)" },
        { "Charge battery", R"("chargeThreshold":50,"chargeTimeoutInSeconds":0)",
          "'chargeTimeoutInSeconds' is not within the valid range. (1 - 3600)" },
        { "Charge battery", R"("chargeThreshold":0,"chargeTimeoutInSeconds":3601)",
          "'chargeTimeoutInSeconds' is not within the valid range. (1 - 3600)" },
        { "Sleep", R"("sleepDuration":0)", "" },
        { "Sleep", R"("sleepDuration":2000000000)", "" },
        { "Sleep", R"("sleepDuration":-1)",
          "'sleepDuration' value is not within the valid range (0 - 2,000,000,000)." },
        { "Enter PSID", R"("onlyIfLocked":true,"getPsidFromVariable":"not a reference")", "" },
        { "Inventory", "", "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.type) + " " + row.keys);
        EXPECT_EQ(Build(DeviceStepItem(row.type, row.keys)), std::string(row.error).empty());
        EXPECT_EQ(workflow.GetErrorMessage().toStdString(), row.error);
    }
}

TEST_F(DeviceSystemItemsTest, ChargeBatteryAveragesAndWaits)
{
    FakeClock();
    // No battery: at once.
    Batteries({});
    EXPECT_TRUE(Run(DeviceStepItem("Charge battery", R"("chargeThreshold":90,"chargeTimeoutInSeconds":5)")));
    EXPECT_EQ(pauses, 0);

    // 50 and 75 average 62, the remainder dropped.
    Batteries({ Battery("BAT0", 50), Battery("BAT1", 75) });
    // An average equal to the threshold is enough: 62 against 62 succeeds without a pause.
    EXPECT_TRUE(Run(DeviceStepItem("Charge battery", R"("chargeThreshold":62,"chargeTimeoutInSeconds":5)")));
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(workflow.GetItem(1)->GetBlob()->Result, "success");

    // Threshold 63 is never reached: the time-out, on the fake clock.
    EXPECT_FALSE(Run(DeviceStepItem("Charge battery", R"("chargeThreshold":63,"chargeTimeoutInSeconds":5)")));
    EXPECT_EQ(workflow.GetErrorMessage(), "Charge battery operation has timed out.");
    // One pause per fake second up to the limit of 5; the two runs before added none.
    EXPECT_EQ(pauses, 5);
    EXPECT_EQ(workflow.GetItem(1)->GetBlob()->Result, "fail");
}

TEST_F(DeviceSystemItemsTest, ChargeBatteryWhileCharging)
{
    Batteries({ Battery("BAT0", 40) });
    FakeClock([this](std::int64_t seconds) {
        if (seconds == 2)
            Batteries({ Battery("BAT0", 80) });
    });
    // The step finds 40 at 0 and 1 seconds and 80 at 2 seconds, which meets the threshold after
    // two pauses.
    EXPECT_TRUE(Run(DeviceStepItem("Charge battery", R"("chargeThreshold":80,"chargeTimeoutInSeconds":60)")));
    EXPECT_EQ(pauses, 2);

    // The batteries go away while it waits: a failure without a message.
    pauses = 0;
    Batteries({ Battery("BAT0", 40) });
    FakeClock([this](std::int64_t seconds) {
        if (seconds == 1)
            Batteries({});
    });
    // Having no battery at the start is a success, but losing them during the wait is a failure,
    // so the two cases must be kept apart.
    EXPECT_FALSE(Run(DeviceStepItem("Charge battery", R"("chargeThreshold":80,"chargeTimeoutInSeconds":60)")));
    EXPECT_TRUE(workflow.GetItem(1)->GetErrorMessage().isEmpty());
    EXPECT_EQ(pauses, 1);
}

TEST_F(DeviceSystemItemsTest, ChargeBatteryIsNotRunPerDrive)
{
    ASSERT_TRUE(Build(DeviceStepItem("Charge battery", R"("chargeThreshold":62,"chargeTimeoutInSeconds":5)")));
    MainWorkflow copy(nullptr, &host);
    // Clone gives an Unsupported item that remembers the type it replaces. Its Run succeeds, so a
    // drive's copy of the workflow moves on past the step.
    const auto clone = workflow.GetItem(1)->Clone(&copy);
    auto* unsupported = qobject_cast<Workflows::Unsupported*>(clone.get());
    ASSERT_NE(unsupported, nullptr);
    EXPECT_EQ(unsupported->GetOriginalType(), "Charge battery");
    EXPECT_TRUE(unsupported->Run());
}

TEST_F(DeviceSystemItemsTest, SleepWaitsItsMilliseconds)
{
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(Run(DeviceStepItem("Sleep", R"("sleepDuration":0)")));
    // restart returns the time of the first run and starts again from 0, so each run is measured
    // alone. The limit on the zero sleep shows that the 300 ms below come from the step and not
    // from the cost of a run.
    const qint64 none = clock.restart();
    EXPECT_TRUE(Run(DeviceStepItem("Sleep", R"("sleepDuration":300)")));
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_LT(none, 300);
    EXPECT_EQ(workflow.GetItem(1)->GetBlob()->Result, "success");
}

TEST_F(DeviceSystemItemsTest, InventoryTakesTheBackEndsReport)
{
    EXPECT_TRUE(Run(DeviceStepItem("Inventory", "")));
    const QStringList calls = host.Calls();
    EXPECT_TRUE(calls.contains("CreateInventoryOperation 0 1"));
    EXPECT_TRUE(calls.contains("SetActiveWorkflow inventory"));
    EXPECT_TRUE(calls.contains("NotifyJobsComplete 1"));
    ASSERT_EQ(host.AddedReports().size(), 1u);
    EXPECT_EQ(host.AddedReports().front().uuid, workflow.GetReportingOperation().uuid);
}

TEST_F(DeviceSystemItemsTest, EnterPsidOnAnOpalDrive)
{
    const device_ptr_t drive = UseDrive(Kind::OpalSed);
    ASSERT_NE(drive, nullptr);
    ASSERT_TRUE(drive->GetStorageDevice().SupportsTcgFeatures);
    // Locked by someone else: what discovery of such a drive reports.
    drive->GetStorageDevice().TcgLocked = true;
    // Turns on debug output so that the search for the PSID in the log covers those lines too.
    QLoggingCategory::setFilterRules("workflow*.debug=true");
    LogCapture log;

    // Puts a Set value step before Enter PSID, so that the variable psid holds the given text when
    // it is looked up. Starting from Connected runs the steps in the drive's copy, where there is
    // a drive to hand the PSID to.
    auto run = [this](const std::string& psid, const char* reference) {
        const std::string steps = R"({"item_id":1,"itemType":"Set value","setValueExp":"<VARIABLE psid> = \")" + psid
            + R"(\"","itemAtOk":2},{"item_id":2,"itemType":"Enter PSID","onlyIfLocked":true,"getPsidFromVariable":")"
            + reference + R"(","itemAtOk":9,"itemAtFail":-1})";
        EXPECT_TRUE(Build(steps, "Connected")) << workflow.GetErrorMessage().toStdString();
        workflow.SetState(MainWorkflow::PendingStart);
        OnPoolThread([this] {
            emit workflow.RunWorkflow();
        });
        return workflow.GetState() == MainWorkflow::Succeeded;
    };
    // The PSID from a variable (its kind word is not looked at).
    EXPECT_TRUE(run(EraseTestDrives::kOpalPsid, "<ANYTHING psid>"));
    EXPECT_EQ(drive->GetStorageDevice().PSID, EraseTestDrives::kOpalPsid);
    EXPECT_FALSE(host.Calls().join('\n').contains("PromptForPSID"));

    // A wrong PSID is refused by the drive.
    drive->GetStorageDevice().PSID.clear();
    EXPECT_FALSE(run("WRONGPSIDWRONGPSIDWRONGPSIDWRONG", "<VARIABLE psid>"));
    EXPECT_TRUE(drive->GetStorageDevice().PSID.empty());

    // No variable value: the operator is asked; declining fails, an answer is taken.
    host.ScriptPsids({ QString(), QString::fromLatin1(EraseTestDrives::kOpalPsid) });
    EXPECT_FALSE(run("", "<VARIABLE psid>"));
    EXPECT_TRUE(log.Contains("User declined to enter a PSID value when prompted"));
    EXPECT_TRUE(run("", "<VARIABLE psid>"));
    EXPECT_EQ(drive->GetStorageDevice().PSID, EraseTestDrives::kOpalPsid);
    EXPECT_EQ(host.Calls().filter("PromptForPSID").size(), 2);

    // A malformed reference fails even where nothing would be done.
    drive->GetStorageDevice().TcgLocked = false;
    // The reference lacks the angle brackets and the kind word. The drive is unlocked and
    // onlyIfLocked is set, so the failure comes from the reference alone.
    EXPECT_FALSE(run("x", "psid"));
    EXPECT_TRUE(log.Contains("PSID couldn't be fetched from given variable because it was invalid"));

    // The step writes the PSID into no log line (the Set value of this test logs its
    // own plain expression).
    for (const QString& line : log.Messages())
        if (!line.startsWith("Evaluating the following expression")) {
            EXPECT_FALSE(line.contains(EraseTestDrives::kOpalPsid)) << line.toStdString();
        }
    // The filter rules apply to the whole process and would otherwise stay in force for later
    // tests.
    QLoggingCategory::setFilterRules(QString());
}

TEST_F(DeviceSystemItemsTest, EnterPsidDoesNothingOutsideADrivesCopy)
{
    // Computer level, or no flag set: success without looking at a drive.
    EXPECT_TRUE(Run(DeviceStepItem("Enter PSID", R"("onlyIfLocked":true,"getPsidFromVariable":"<VARIABLE p>")")));
    EXPECT_TRUE(Run(DeviceStepItem("Enter PSID", R"("getPsidFromVariable":"broken")"), "Connected"));
    EXPECT_TRUE(host.Calls().filter("PromptForPSID").isEmpty());

    // A copy whose drive is no longer in its map: nothing to hand the PSID to.
    MainWorkflow copy(nullptr, &host);
    copy.SetPerDevice("GONE");
    copy.BuildFromText(DeviceStepsDocument(DeviceStepItem("Enter PSID", R"("onlyIfLocked":true)"), "Connected"),
                       "copy");
    ASSERT_TRUE(copy.IsValid());
    const auto step = copy.GetItem(1);
    // Run is called on the item itself, so the failure is the step's own and not that of a whole
    // run.
    EXPECT_FALSE(step->Run());
    EXPECT_EQ(step->GetBlob()->Result, "fail");
}
