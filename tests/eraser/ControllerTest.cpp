/*
 * Drives a Controller through its start-up, drive changes and shutdown on a simulated machine, and
 * checks the usage-statistics lists built from parsed options. A controller test normally
 * describes its drives to a TestMachine, builds a ControllerRig from command-line tokens, calls
 * Make and then Initialize, and polls the events the rig has recorded, because much of the work
 * finishes after Initialize returns. CountingWaitingOperation stands in for a long erasure and
 * reports through counters it shares with the test. The statistics tests need no controller: they
 * pass options to the UsageStatistics functions and compare the order of actions and the labels
 * that come back.
 */
#include "eraser/Controller.h"

#include "eraser/EraserTestSupport.h"

#include "common/Utils/BuildDate.h"
#include "eraser/UsageStatistics.h"

#include "support/controller/ControllerRig.h"
#include "support/LogCapture.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace {

using EraserTestSupport::kMiB;
using EraserTestSupport::UuidOfPath;

// The backslashes are C++ escapes, so PathOf(0) is \\.\PhysicalDrive0. The --ignore-devices and
// --disk tokens spell the same path, and the DeviceAdded and DeviceUpdated events end with it.
QString PathOf(int number)
{
    return QStringLiteral("\\\\.\\PhysicalDrive%1").arg(number);
}

// Model and serial are derived from the number, so Drive(3, true) is "Disk 3" with serial "SN3"
// and two drives in one test never look alike. The removable flag switches personality, bus and
// the removable field together, which keeps a drive from being half USB and half SATA.
QJsonObject Drive(int number, bool removable = false)
{
    return QJsonObject { { "number", number },
                         { "personality", removable ? "usb-generic" : "ata" },
                         { "bus", removable ? "usb" : "sata" },
                         { "model", QString("Disk %1").arg(number) },
                         { "serial", QString("SN%1").arg(number) },
                         { "sizeBytes", 8 * kMiB },
                         { "removable", removable } };
}

// An operation that runs until it is cancelled, remembering by whom and how often.
class CountingWaitingOperation : public IDeviceOperation {
public:
    // The counters are shared because the operation itself is handed over in a unique_ptr. The
    // test keeps its own references and can still read them once it no longer owns the operation.
    explicit CountingWaitingOperation(std::shared_ptr<std::atomic<int>> source,
                                      std::shared_ptr<std::atomic<int>> cancels)
        : source_(std::move(source))
        , cancels_(std::move(cancels))
    {
    }
    void Run() override
    {
        // Polls the flag every 5 ms, so Run returns about one sleep after a Cancel from another
        // thread. Without a Cancel it never returns, so a test that adds this operation has to see
        // it cancelled before the end.
        while (!cancelled_)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    bool Cancel(CancelSource source) override
    {
        // Counts every call, including repeated ones, while the source keeps just the latest
        // caller. A count of 1 therefore proves that nobody cancelled a second time.
        ++*cancels_;
        *source_ = static_cast<int>(source);
        // Raised after the count and the source are stored, so whoever sees the operation as
        // cancelled also sees who cancelled it.
        cancelled_ = true;
        return true;
    }
    bool IsCancelled() const override { return cancelled_; }
    Common::DataStructs::WipeProgress GetProgress() override { return {}; }
    void GetByteDistributionStats(ByteDistribution&) override {}

private:
    // Atomic because Run reads it in a loop while Cancel may set it from a different thread.
    std::atomic<bool> cancelled_ { false };
    std::shared_ptr<std::atomic<int>> source_;
    std::shared_ptr<std::atomic<int>> cancels_;
};

// Keeps order and duplicates, so comparing the result with a list pins down the sequence of the
// messages as well as their presence.
QStringList Actions(const QList<StatisticMessage>& list)
{
    QStringList actions;
    for (const auto& m : list)
        actions.append(m.action);
    return actions;
}

// Returns the label of the first match, which matters for actions that occur twice, such as
// "version". The "<missing>" result keeps an absent action apart from one that is present with an
// empty label, a case several tests expect.
QString LabelOf(const QList<StatisticMessage>& list, const QString& action)
{
    for (const auto& m : list)
        if (m.action == action)
            return m.label;
    return QStringLiteral("<missing>");
}

// Both category and action must match, so the same action queued under another category does not
// count.
int CountAction(const QList<StatisticMessage>& list, int category, const QString& action)
{
    int count = 0;
    for (const auto& m : list)
        count += m.category == category && m.action == action ? 1 : 0;
    return count;
}

} // namespace

// Four drives cover the cases: 0 and 1 may be erased, 2 is ignored by path and 3 is ignored as a
// USB drive.
TEST(ControllerTest, DrivesReadinessAndRemovables)
{
    TestMachine machine;
    StorageDrives::Set(machine, { Drive(0), Drive(1), Drive(2), Drive(3, true) });
    LogCapture log;
    ControllerRig rig({ "--raid-skip", "--ignore-devices=\\\\.\\PhysicalDrive2", "--ignore-usb-drives",
                        "--ws-progress=ws://127.0.0.1:9/a", "--ws-progress=ws://127.0.0.1:9/b" });
    Controller& controller = rig.Make();
    controller.Initialize();

    ASSERT_TRUE(WaitUntil([&] {
        return controller.IsReady();
    }));
    // Waited for separately from readiness, because the checks below also need the drives' own
    // updates to have arrived.
    ASSERT_TRUE(WaitUntil([&] {
        return rig.events.Count("DeviceUpdated " + PathOf(1)) >= 1;
    }));
    // Lets further ticks pass, so that the exact counts below would expose a second connect, a
    // second "edition" entry or a late event for an ignored drive.
    Spin(std::chrono::milliseconds(2500));

    const auto& events = rig.events;
    EXPECT_GE(events.Count("DeviceScanningStarted"), 1);
    EXPECT_GE(events.Count("DeviceScanningFinished"), 1);
    EXPECT_EQ(events.Count("NoDevicesFound"), 0);
    for (int n : { 0, 1 }) {
        // A drive is announced exactly once but may be updated repeatedly, hence the equality here
        // and the lower bound for the updates.
        EXPECT_EQ(events.Count("DeviceAdded " + PathOf(n)), 1) << n;
        EXPECT_GE(events.Count("DeviceUpdated " + PathOf(n)), 1) << n;
    }
    for (int n : { 2, 3 }) {
        EXPECT_EQ(events.Count("DeviceAdded " + PathOf(n)), 0) << n;
        EXPECT_EQ(events.Count("DeviceUpdated " + PathOf(n)), 0) << n;
    }
    EXPECT_EQ(events.Count("RemovablesUpdated"), 1);
    // Ignoring a drive hides its events but does not drop it from the registry: all four are still
    // listed.
    EXPECT_EQ(controller.GetDevices().size(), 4u);
    EXPECT_FALSE(log.Contains("StartRaidDiscovery()"));

    // The main workflow hears of the erasable drives.
    const auto updated = rig.Updated();
    EXPECT_NE(std::find(updated.begin(), updated.end(), UuidOfPath(controller, PathOf(0))), updated.end());

    // Readiness came once however many ticks ran.
    EXPECT_EQ(rig.ConnectCount(), 1);
    ASSERT_FALSE(rig.connectUrls.isEmpty());
    // Repeating --ws-progress adds to a list instead of replacing the earlier value, and the order
    // of the command line is kept.
    EXPECT_EQ(rig.connectUrls.first(), (QStringList { "ws://127.0.0.1:9/a", "ws://127.0.0.1:9/b" }));
    EXPECT_EQ(rig.hellos.front().Product, "Corvane Quillmere");
    EXPECT_EQ(rig.hellos.front().ProductVersion, "1.0.0.0");
    EXPECT_EQ(rig.hellos.front().ProductBuildDate, Common::Utils::System::BuildDate());
    EXPECT_EQ(rig.hellos.front().Hardware.Computer.UUID, rig.inventory.GetComputer().UUID);
    EXPECT_EQ(CountAction(rig.worker.GetQueuedStatistics(), StatisticMessage::Product, "edition"), 1);
    EXPECT_EQ(rig.console.TimeRequests(), 1);

    // The inventory's disk list follows the registry, every disk with its own entity id.
    auto disks = rig.inventory.GetHardware().StorageDevices;
    ASSERT_EQ(disks.size(), 4u);
    // A set swallows duplicates, so getting 1 to 4 from four disks proves that no two share an id
    // and that numbering starts at 1.
    std::set<int> ids;
    for (const auto& disk : disks)
        ids.insert(disk.EntityId);
    EXPECT_EQ(ids, (std::set<int> { 1, 2, 3, 4 }));

    // Looked up while the drive is still present, because the checks after the removal need the
    // UUID and the lookup goes by path through the controller.
    const std::string stick = UuidOfPath(controller, PathOf(3));
    ASSERT_TRUE(StorageDrives::SetPresent(3, false));
    ASSERT_TRUE(WaitUntil([&] {
        // The count is cumulative: one update came from start-up, as checked above, and pulling
        // the stick adds the second.
        return rig.events.Count("RemovablesUpdated") == 2;
    }));
    // The inventory is polled on its own, since the event does not promise that the disk list has
    // already been rebuilt.
    ASSERT_TRUE(WaitUntil([&] {
        return rig.inventory.GetHardware().StorageDevices.size() == 3;
    }));
    Common::DataStructs::StorageDevice found;
    EXPECT_FALSE(rig.inventory.FindStorageDevice(stick, found));
    // A drive that may not be erased goes without a removal signal.
    EXPECT_EQ(rig.events.Count("DeviceRemoved " + QString::fromStdString(stick)), 0);
}

// A drive is present here but ignored, so NoDevicesFound is about drives that may be erased, not
// about an empty machine.
TEST(ControllerTest, NoErasableDriveIsReported)
{
    TestMachine machine;
    StorageDrives::Set(machine, { Drive(0) });
    ControllerRig rig({ "--raid-skip", "--ignore-devices=\\\\.\\PhysicalDrive0" });
    Controller& controller = rig.Make();
    controller.Initialize();
    ASSERT_TRUE(WaitUntil([&] {
        return rig.events.Count("NoDevicesFound") >= 1;
    }));
    EXPECT_EQ(rig.events.Count("DeviceAdded " + PathOf(0)), 0);
}

// Follows one drive through removal and return. The operation on it must be cancelled exactly
// once, with DeviceRemoved as the source.
TEST(ControllerTest, RemovalCancelsTheRunningOperationAsDeviceRemoved)
{
    TestMachine machine;
    StorageDrives::Set(machine, { Drive(0), Drive(1) });
    ControllerRig rig({ "--raid-skip" });
    Controller& controller = rig.Make();
    controller.Initialize();
    ASSERT_TRUE(WaitUntil([&] {
        return rig.events.Count("DeviceUpdated " + PathOf(0)) >= 1;
    }));
    const std::string uuid = UuidOfPath(controller, PathOf(0));
    ASSERT_FALSE(uuid.empty());

    auto source = std::make_shared<std::atomic<int>>(0);
    auto cancels = std::make_shared<std::atomic<int>>(0);
    // Ownership of the operation passes to the manager here; from now on the test observes it only
    // through the two counters.
    ASSERT_TRUE(controller.GetDeviceOperationManager().AddOperation(
        uuid, std::make_unique<CountingWaitingOperation>(source, cancels), true));

    ASSERT_TRUE(StorageDrives::SetPresent(0, false));
    ASSERT_TRUE(WaitUntil([&] {
        // DeviceRemoved carries the UUID, whereas DeviceAdded and DeviceUpdated carry the path.
        // Searching for the path here would find nothing.
        return rig.events.Count("DeviceRemoved " + QString::fromStdString(uuid)) == 1;
    }));
    // Read with no further wait, so the test relies on the cancel coming before the DeviceRemoved
    // event.
    EXPECT_EQ(*source, static_cast<int>(CancelSource::DeviceRemoved));
    EXPECT_EQ(*cancels, 1);
    EXPECT_EQ(controller.GetDevices().count(uuid), 0u);
    // The workflow's own list of removed drives is filled by a separate route, so it gets its own
    // wait.
    ASSERT_TRUE(WaitUntil([&] {
        return !rig.Removed().empty();
    }));
    EXPECT_EQ(rig.Removed().front(), uuid);

    // The drive comes back as a new device; the old operation is not cancelled again.
    ASSERT_TRUE(StorageDrives::SetPresent(0, true));
    ASSERT_TRUE(WaitUntil([&] {
        // Counts add up over the whole test: the first DeviceAdded came from start-up, the second
        // from the return of the drive.
        return rig.events.Count("DeviceAdded " + PathOf(0)) == 2;
    }));
    EXPECT_EQ(*cancels, 1);
    // The operation was registered under the old UUID, so that is the key used to take it out
    // before the rig is torn down.
    controller.GetDeviceOperationManager().RemoveOperation(uuid);
}

// In volume mode a drive named by --disk starts by itself after its update. The test checks that
// the unselected drive does not start, and that an update does not start the selected one again
// while it has an operation.
TEST(ControllerTest, VolumeModeStartsOnlySelectedDrivesWithoutAnOperation)
{
    TestMachine machine;
    StorageDrives::Set(machine, { Drive(0), Drive(1) });
    ControllerRig rig({ "--raid-skip", "--operating-mode=volume", "--disk=\\\\.\\PhysicalDrive0" });
    Controller& controller = rig.Make();
    controller.Initialize();
    ASSERT_TRUE(WaitUntil([&] {
        return rig.events.Count("DeviceUpdated " + PathOf(0)) >= 1
            && rig.events.Count("DeviceUpdated " + PathOf(1)) >= 1;
    }));
    const std::string selected = UuidOfPath(controller, PathOf(0));
    const std::string other = UuidOfPath(controller, PathOf(1));
    // The start follows the update on the probe thread: wait for it rather than race it.
    ASSERT_TRUE(WaitUntil([&] {
        return rig.events.Count("StartOperation " + QString::fromStdString(selected)) >= 1;
    }));
    // Gives an unwanted start, either a second one or one for the other drive, time to show up
    // before the exact counts are checked.
    Spin(std::chrono::milliseconds(200));
    EXPECT_EQ(rig.events.Count("StartOperation " + QString::fromStdString(selected)), 1);
    EXPECT_EQ(rig.events.Count("StartOperation " + QString::fromStdString(other)), 0);

    auto source = std::make_shared<std::atomic<int>>(0);
    auto cancels = std::make_shared<std::atomic<int>>(0);
    ASSERT_TRUE(controller.GetDeviceOperationManager().AddOperation(
        selected, std::make_unique<CountingWaitingOperation>(source, cancels), true));
    // Start-up may have sent more than one update, so the next wait is measured from this baseline
    // instead of from a fixed number.
    const int updates = rig.events.Count("DeviceUpdated " + PathOf(0));
    // Forces another update while the drive has an operation. The StartOperation count has to stay
    // at 1 afterwards.
    controller.GetDeviceManager().NotifyDeviceUpdatedByUuid(selected);
    ASSERT_TRUE(WaitUntil([&] {
        return rig.events.Count("DeviceUpdated " + PathOf(0)) == updates + 1;
    }));
    EXPECT_EQ(rig.events.Count("StartOperation " + QString::fromStdString(selected)), 1);
    // Cancelled before it is removed, because its Run loop ends only on a cancel.
    controller.GetDeviceOperationManager().Cancel(selected, CancelSource::User);
    controller.GetDeviceOperationManager().RemoveOperation(selected);
}

// Shows which modes count as automatic. "auto" does and "manual" and "volume" do not, while "zkp"
// depends on --zkp-workflow: with the value 12 it is automatic, without the option it is not.
TEST(ControllerTest, OperatingModeAndAutomaticMode)
{
    struct Case {
        std::vector<std::string> tokens;
        const char* mode;
        bool automatic;
    };
    const Case cases[] = {
        { { "--operating-mode=manual" }, "manual", false },
        { { "--operating-mode=auto" }, "auto", true },
        { { "--operating-mode=volume" }, "volume", false },
        { { "--operating-mode=zkp", "--zkp-workflow=12" }, "zkp", true },
        { { "--operating-mode=zkp" }, "zkp", false },
    };
    TestMachine machine;
    StorageDrives::Set(machine, {});
    for (const auto& c : cases) {
        auto tokens = c.tokens;
        tokens.push_back("--raid-skip");
        // A new rig for each row keeps options and controller state from carrying over into the
        // next mode.
        ControllerRig rig(tokens);
        Controller& controller = rig.Make();
        controller.Initialize();
        EXPECT_EQ(controller.GetOperatingMode(), c.mode);
        EXPECT_EQ(controller.IsAutomaticMode(), c.automatic) << c.mode;
    }
}

// An unset, zero or negative interval falls back to 10 seconds, and 3 is taken as given. The -1
// row matters because the result is unsigned: a plain conversion would turn it into a huge
// interval. The getter is read right after Make, without Initialize.
TEST(ControllerTest, WebSocketUpdateInterval)
{
    TestMachine machine;
    const std::pair<const char*, unsigned> cases[] = { { nullptr, 10 }, { "0", 10 }, { "-1", 10 }, { "3", 3 } };
    for (const auto& [value, expected] : cases) {
        std::vector<std::string> tokens;
        // A null value means that the option is left off the command line altogether, which is a
        // different case from passing "0".
        if (value)
            tokens.push_back(std::string("--ws-update-seconds=") + value);
        ControllerRig rig(tokens);
        EXPECT_EQ(rig.Make().GetWebSocketUpdateSeconds(), expected) << (value ? value : "unset");
    }
}

// When the custom file cannot be used, every reference to it has to go while the other choices
// survive. "dod,custom,custom_1" shrinks to "dod", the two settings that named custom become
// unset, and the NVMe setting keeps "dod".
TEST(ControllerTest, InvalidCustomStandardIsDroppedEverywhere)
{
    TestMachine machine;
    StorageDrives::Set(machine, {});
    ASSERT_TRUE(machine.WriteFile("custom.txt", "this is no erasure standard\n"));
    ControllerRig rig({ "--raid-skip", "--custom-path=" + machine.Path("custom.txt").toStdString(),
                        "--erasure-standard-choices=dod,custom,custom_1", "--erasure-standard=custom",
                        "--erasure-standard-ssd=custom", "--erasure-standard-nvme=dod" });
    Controller& controller = rig.Make();
    controller.Initialize();
    // Checked directly after Initialize without polling, so the file has to be judged and the
    // options corrected before Initialize returns.
    EXPECT_EQ(rig.events.Count("BadCustomOverwritePattern"), 1);
    EXPECT_FALSE(rig.options.IsSet("custom-path"));
    EXPECT_EQ(rig.options.GetString("erasure-standard-choices"), "dod");
    EXPECT_FALSE(rig.options.IsSet("erasure-standard"));
    EXPECT_FALSE(rig.options.IsSet("erasure-standard-ssd"));
    EXPECT_EQ(rig.options.GetErasureStandard("erasure-standard-nvme").GetKey(), "dod");
}

TEST(ControllerTest, StartUpMessagesComeOneSecondAfterInitialize)
{
    TestMachine machine;
    StorageDrives::Set(machine, {});
    ControllerRig rig({ "--raid-skip", "--no-such-option=1", "--another-one=x" });
    // Set before the controller exists; this text is what the MisconfigurationError event later
    // carries.
    rig.options.SetLastError("Something is misconfigured");
    Controller& controller = rig.Make();
    controller.Initialize();
    // Neither message may appear during Initialize itself, so this check has to run before any
    // waiting.
    EXPECT_TRUE(rig.events.Names().filter("MisconfigurationError").isEmpty());
    EXPECT_TRUE(rig.events.Names().filter("ConfigurationTokensDiscarded").isEmpty());
    ASSERT_TRUE(WaitUntil([&] {
        return !rig.events.Names().filter("ConfigurationTokensDiscarded").isEmpty()
            && !rig.events.Names().filter("MisconfigurationError").isEmpty();
    }));
    // Longer than the one-second delay, so a timer that fired repeatedly would add a second event
    // and break the exact lists below.
    Spin(std::chrono::milliseconds(1200));
    EXPECT_EQ(rig.events.Names().filter("MisconfigurationError"),
              QStringList { "MisconfigurationError Something is misconfigured" });
    // The unknown tokens are reported in command-line order, without their leading dashes and
    // joined by a comma and a space.
    EXPECT_EQ(rig.events.Names().filter("ConfigurationTokensDiscarded"),
              QStringList { "ConfigurationTokensDiscarded no-such-option=1, another-one=x" });
}

// Uses a clock that moves only when it is read, so the test does not have to sit through a real
// minute.
TEST(ControllerTest, ClockTextChangesOnlyWithTheMinute)
{
    TestMachine machine;
    StorageDrives::Set(machine, {});
    ControllerRig rig({ "--raid-skip" });
    const QDateTime start(QDate(2031, 7, 4), QTime(10, 0, 30), Qt::UTC);
    std::atomic<int> calls { 0 };
    rig.services.localNow = [&] {
        // The post-increment makes the first reading the start itself: 10:00:30, then 10:00:45,
        // then 10:01:00. The second reading shows the same minute and sends nothing; the third
        // sends the second TimeUpdated.
        return start.addSecs(15 * calls++);
    };
    Controller& controller = rig.Make();
    controller.Initialize();
    ASSERT_TRUE(WaitUntil([&] {
        return rig.events.Names().filter("TimeUpdated").size() == 2;
    }));
    EXPECT_EQ(rig.events.Names().filter("TimeUpdated"),
              (QStringList { "TimeUpdated Jul 04, 2031 10:00 AM", "TimeUpdated Jul 04, 2031 10:01 AM" }));
    // Three readings are the fewest that can reach 10:01, so this confirms that the reading at
    // 10:00:45 took place without an event.
    EXPECT_GE(calls, 3);
}

TEST(ControllerTest, ConsoleTimeSetsTheClockOnlyWhenTrusted)
{
    // offsetSeconds is how far the console's time is ahead of the local clock. clockSet and
    // verified are separate results, because a clock can be confirmed without being changed.
    struct Case {
        const char* name;
        bool winpe;
        std::vector<std::string> tokens;
        int offsetSeconds;
        bool clockSet;
        bool verified;
        bool misconfigured;
    };
    // Plain http or a switched-off certificate check gives neither a set nor a verified clock, and
    // also a misconfiguration message. Outside Windows PE, or when both times agree to the second,
    // the clock counts as verified but is left alone.
    const Case cases[] = {
        { "https in Windows PE", true, { "--corvane-url=https://console.test" }, 3600, true, true, false },
        { "no scheme means https", true, { "--corvane-url=console.test" }, 3600, true, true, false },
        { "http", true, { "--corvane-url=http://console.test" }, 3600, false, false, true },
        { "validation off",
          true,
          { "--corvane-url=https://console.test", "--corvane-validate-remote-certificate=false" },
          3600,
          false,
          false,
          true },
        { "not Windows PE", false, { "--corvane-url=https://console.test" }, 3600, false, true, false },
        { "same second", true, { "--corvane-url=https://console.test" }, 0, false, true, false },
    };
    const QDateTime now(QDate(2031, 7, 4), QTime(12, 30, 15), Qt::UTC);
    for (const auto& c : cases) {
        // A new machine for each row, because its event log is searched for "clock set" below and
        // must not hold entries from an earlier row.
        TestMachine machine(QJsonObject { { "winpe", c.winpe } });
        StorageDrives::Set(machine, {});
        auto tokens = c.tokens;
        tokens.push_back("--raid-skip");
        ControllerRig rig(tokens);
        // A fixed local time makes the offset exact. With a running clock the "same second" row
        // could differ by a second from one run to the next.
        rig.services.localNow = [now] {
            return now;
        };
        rig.console.SetTime(now.addSecs(c.offsetSeconds));
        Controller& controller = rig.Make();
        controller.Initialize();
        ASSERT_TRUE(WaitUntil([&] {
            return rig.console.TimeRequests() == 1;
        })) << c.name;
        // The request count only shows that the time was asked for. The queued "edition" entry is
        // the further sign of progress the test waits for before it checks what did or did not
        // happen to the clock.
        ASSERT_TRUE(WaitUntil([&] {
            return CountAction(rig.worker.GetQueuedStatistics(), StatisticMessage::Product, "edition") == 1;
        })) << c.name;
        EXPECT_EQ(machine.Events().filter("clock set").size(), c.clockSet ? 1 : 0) << c.name;
        EXPECT_EQ(controller.IsClockVerified(), c.verified) << c.name;
        EXPECT_EQ(rig.events.Count("ChangeTimeError"), 0) << c.name;
        // This message is delayed after Initialize, so it is polled for instead of being checked
        // with the other results.
        if (c.misconfigured) {
            ASSERT_TRUE(WaitUntil([&] {
                return !rig.events.Names().filter("MisconfigurationError").isEmpty();
            })) << c.name;
        }
    }
}

// Shutdown has to tolerate being called again, and destruction has to work after it.
TEST(ControllerTest, ShutdownTwiceThenDestruction)
{
    TestMachine machine;
    StorageDrives::Set(machine, { Drive(0) });
    ControllerRig rig({ "--raid-skip" });
    Controller& controller = rig.Make();
    controller.Initialize();
    ASSERT_TRUE(WaitUntil([&] {
        return controller.IsReady();
    }));
    controller.Shutdown();
    controller.Shutdown();
    // Destroys the controller, so the reference above must not be used from here on; the remaining
    // checks read the rig.
    rig.controller.reset();
    EXPECT_EQ(rig.unmounts, 1);
    // Unmounting happens once in total, but ending the session is repeated: two Shutdown calls and
    // the destruction account for the three.
    EXPECT_EQ(rig.worker.Count("EndSession"), 3);
}

// Destroying the controller while a background inventory refresh is blocked must wait for that
// refresh instead of leaving it running on a dead object.
TEST(ControllerTest, DestructionWaitsForARunningPoolTask)
{
    TestMachine machine;
    StorageDrives::Set(machine, {});
    ControllerRig rig({ "--raid-skip" });
    // Blocks the refresh before the controller is made, so the task is bound to be unfinished when
    // destruction begins.
    rig.inventory.Hold();
    Controller& controller = rig.Make();
    controller.Initialize();
    // The release has to come from another thread, because reset() below blocks this one until the
    // task ends. The 300 ms delay gives the destruction time to reach its wait.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        rig.inventory.Release();
    });
    rig.controller.reset();
    // A std::thread that is still joinable when destroyed terminates the program, so the join is
    // required even though the work is done.
    releaser.join();
    EXPECT_EQ(rig.inventory.RefreshCount(), 1);
}

// One name and value pair on the command line has to arrive at the worker as one field tied to the
// computer's entity id.
TEST(ControllerTest, InventoryUserFieldsCarryTheComputersEntity)
{
    TestMachine machine;
    StorageDrives::Set(machine, {});
    ControllerRig rig({ "--raid-skip", "--user1-name=Asset", "--user1=A-1",
                        "--corvane-usage-statistics-override-url=https://stats.test" });
    // Loaded before Make so that the fields are already in the options when the controller starts.
    rig.options.LoadUserFields();
    ASSERT_TRUE(rig.options.HasUserFields());
    Controller& controller = rig.Make();
    controller.Initialize();
    ASSERT_TRUE(WaitUntil([&] {
        return controller.IsReady();
    }));
    const auto fields = rig.worker.UpdatedFields();
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields.front().EntityId, rig.inventory.GetComputer().EntityId);
    EXPECT_EQ(rig.worker.UsageStatisticsUrl(), "https://stats.test");
}

TEST(ControllerTest, ConsoleSettingsReachTheSessionWorker)
{
    TestMachine machine;
    StorageDrives::Set(machine, {});
    ControllerRig rig(
        { "--raid-skip", "--corvane-url=https://console.test", "--corvane-username=op", "--corvane-password=pw" });
    Controller& controller = rig.Make();
    controller.Initialize();
    // Read without polling, so the settings must reach the worker before Initialize returns.
    const auto settings = rig.worker.ConsoleSettings();
    EXPECT_EQ(settings.url, "https://console.test");
    EXPECT_EQ(settings.user, "op");
    EXPECT_EQ(settings.password, "pw");
    // An absent certificate setting means the certificate is checked.
    EXPECT_TRUE(settings.validateCertificate);
    EXPECT_EQ(rig.worker.Count("SetConsoleSettings"), 1);
}

// --- The usage-statistics catalogue ---------------------------------------------------------

namespace {

// Returns a new Options for each call, so no setting leaks from one case into the next.
Options Parsed(const std::vector<std::string>& tokens)
{
    Options options;
    OptionsLoader::Parse(options, tokens, true);
    return options;
}

// Fixed values keep the expected lists independent of the computer that runs the tests.
const UsageStatistics::SystemFacts kFacts { "Debian GNU/Linux 12", "x86_64", false, "unknown", "x86_64" };

} // namespace

TEST(UsageStatisticsTest, SystemDescriptionPerMode)
{
    // "version" and "architecture" appear twice: once in the system part and again after "edition"
    // in the product part. Position 4 is therefore "edition" and position 7 "operating_mode",
    // which the index checks at the end rely on.
    const QStringList head { "version", "architecture", "live_environment", "resolution",
                             "edition", "version",      "architecture",     "operating_mode" };
    struct Case {
        std::vector<std::string> tokens;
        QStringList tail;
        const char* mode;
    };
    // The tail depends on the options. zkp adds "workflow_source" and auto with a workflow adds
    // "workflow". An active --raid-skip drops the two other RAID entries, while --raid-skip=false
    // keeps them, so the value counts and not the mere presence of the option.
    const Case cases[] = {
        { { "--operating-mode=manual" },
          { "console", "ws_progress", "raid_skip", "raid_auto", "raid_set_to_raid_mode" },
          "manual" },
        { { "--operating-mode=zkp", "--zkp-workflow=5" },
          { "workflow_source", "console", "ws_progress", "raid_skip", "raid_auto", "raid_set_to_raid_mode" },
          "zkp" },
        { { "--operating-mode=zkp" },
          { "workflow_source", "console", "ws_progress", "raid_skip", "raid_auto", "raid_set_to_raid_mode" },
          "zkp" },
        { { "--operating-mode=auto", "--workflow=erase" },
          { "workflow", "console", "ws_progress", "raid_skip", "raid_auto", "raid_set_to_raid_mode" },
          "auto" },
        { { "--operating-mode=manual", "--raid-skip" }, { "console", "ws_progress", "raid_skip" }, "manual" },
        { { "--operating-mode=manual", "--raid-skip=false" },
          { "console", "ws_progress", "raid_skip", "raid_auto", "raid_set_to_raid_mode" },
          "manual" },
    };
    for (const auto& c : cases) {
        const auto list = UsageStatistics::SystemDescription(Parsed(c.tokens), kFacts);
        EXPECT_EQ(Actions(list), head + c.tail) << c.tokens.front();
        EXPECT_EQ(LabelOf(list, "operating_mode"), c.mode);
        for (const auto& m : list)
            EXPECT_FALSE(m.onceOnly);
    }
    // The source of a zkp workflow follows from --zkp-workflow: "online" when it is given, as with
    // 5 here, and "local" when it is not.
    EXPECT_EQ(
        LabelOf(UsageStatistics::SystemDescription(Parsed({ "--operating-mode=zkp", "--zkp-workflow=5" }), kFacts),
                "workflow_source"),
        "online");
    EXPECT_EQ(
        LabelOf(UsageStatistics::SystemDescription(Parsed({ "--operating-mode=zkp" }), kFacts), "workflow_source"),
        "local");
    const auto facts = UsageStatistics::SystemDescription(Parsed({ "--ws-progress=ws://x" }), kFacts);
    EXPECT_EQ(LabelOf(facts, "edition"), "Ledgemoor Edition");
    EXPECT_EQ(LabelOf(facts, "ws_progress"), "true");
    EXPECT_EQ(LabelOf(facts, "resolution"), "unknown");
    EXPECT_EQ(facts[4].category, StatisticMessage::Product);
    EXPECT_EQ(facts[7].category, StatisticMessage::Configuration);
    // Asks for the facts of the running process instead of using kFacts.
    EXPECT_EQ(UsageStatistics::CurrentSystemFacts().resolution, "unknown");
}

// Sets the options directly instead of parsing tokens. That "workflow" is still listed shows that
// the mode is compared without regard to case, not just printed in lower case.
TEST(UsageStatisticsTest, UpperCaseModeIsReportedInLowerCase)
{
    Options options;
    options.SetString("operating-mode", "AUTO");
    options.SetString("workflow", "erase");
    const auto list = UsageStatistics::SystemDescription(options, kFacts);
    EXPECT_EQ(LabelOf(list, "operating_mode"), "auto");
    EXPECT_EQ(LabelOf(list, "workflow"), "erase");
}

TEST(UsageStatisticsTest, ErasureStartList)
{
    const QStringList firmware { "use_sanitize_device_block_erase",
                                 "use_sanitize_device_crypto_scramble",
                                 "use_sanitize_device_overwrite",
                                 "use_secure_erase",
                                 "use_enhanced_secure_erase",
                                 "use_tcg_block_erase",
                                 "use_tcg_crypto_erase",
                                 "use_tcg_overwrite",
                                 "use_tcg_reset_write_pointers",
                                 "use_tcg_unmap",
                                 "use_nvme_format_user_data_erase",
                                 "use_nvme_format_crypto_erase",
                                 "use_scsi_format_unit",
                                 "use_trim" };
    const QStringList tail { "nist_required_nist_method", "ieee_required_ieee_method", "tpm_action" };

    // Without --enable-job-per-drive the list leaves out the standard choices and the standards
    // per drive type. The upper-case DOD is reported as "dod".
    const auto off = UsageStatistics::ErasureStart(
        Parsed({ "--erasure-standard=DOD", "--erasure-verification-percent=10", "--use-trim" }));
    EXPECT_EQ(Actions(off),
              QStringList({ "erasure_standard", "erasure_verification_percent", "enable_job_per_drive" }) + firmware
                  + tail);
    EXPECT_EQ(LabelOf(off, "erasure_standard"), "dod");
    EXPECT_EQ(LabelOf(off, "erasure_verification_percent"), "10");
    EXPECT_EQ(LabelOf(off, "enable_job_per_drive"), "false");
    EXPECT_EQ(LabelOf(off, "use_trim"), "true");
    EXPECT_EQ(LabelOf(off, "use_secure_erase"), "false");

    // Turning on the job per drive adds four entries: the choices after the main standard, and the
    // NVMe, SSD and SSHD standards before the firmware options.
    const auto on = UsageStatistics::ErasureStart(
        Parsed({ "--erasure-standard=dod", "--enable-job-per-drive", "--erasure-standard-choices=dod,hmg_lower",
                 "--erasure-standard-nvme=nist_purge" }));
    EXPECT_EQ(Actions(on),
              QStringList({ "erasure_standard", "erasure_standard_choices", "erasure_verification_percent",
                            "enable_job_per_drive", "erasure_standard_nvme", "erasure_standard_ssd",
                            "erasure_standard_sshd" })
                  + firmware + tail);
    EXPECT_EQ(LabelOf(on, "erasure_standard_choices"), "dod,hmg_lower");
    EXPECT_EQ(LabelOf(on, "erasure_standard_nvme"), "nist_purge");
    // An unset standard is still listed, with an empty label; a missing entry would give
    // "<missing>" here.
    EXPECT_EQ(LabelOf(on, "erasure_standard_ssd"), "");
    for (const auto& m : on) {
        EXPECT_EQ(m.category, StatisticMessage::Configuration);
        EXPECT_FALSE(m.onceOnly);
    }
}

// Two rounds imitate two erasures in one session. The feature event is marked once-only and stays
// at 1, while the ordinary configuration entry is queued both times. The worker does the
// filtering, as it is handed both messages in each round.
TEST(UsageStatisticsTest, OnceOnlyEventsAreQueuedOnce)
{
    RecordingSessionWorker worker;
    const Options options = Parsed({ "--erasure-standard=dod" });
    for (int erasure = 0; erasure < 2; ++erasure) {
        worker.AddStatisticMessage(UsageStatistics::DeviceSpecificConfiguration());
        worker.AddStatisticMessages(UsageStatistics::ErasureStart(options));
    }
    const auto queued = worker.GetQueuedStatistics();
    EXPECT_EQ(CountAction(queued, StatisticMessage::FeatureUsage, "device_specific_configuration"), 1);
    EXPECT_EQ(CountAction(queued, StatisticMessage::Configuration, "erasure_standard"), 2);
}

TEST(UsageStatisticsTest, SelfTestReimagingAndUserFieldLists)
{
    // Indexed by the self-test type. The last, empty name belongs to type 7, one past "Abort", and
    // shows that an unknown type still gives an entry, with an empty label.
    const char* names[] = { "Undefined", "Offline", "Short", "Extended", "Conveyance", "Selective", "Abort", "" };
    for (int type = 0; type <= 7; ++type) {
        const auto list = UsageStatistics::SelfTestStart(type, Parsed({ "--enable-smart-test-captive-mode" }));
        EXPECT_EQ(Actions(list), (QStringList { "self_test", "self_test_type", "enable_smart_test_captive_mode" }));
        EXPECT_EQ(LabelOf(list, "self_test_type"), names[type]) << type;
        EXPECT_TRUE(list[0].onceOnly);
        EXPECT_EQ(list[0].category, StatisticMessage::FeatureUsage);
        EXPECT_FALSE(list[1].onceOnly);
        EXPECT_EQ(LabelOf(list, "enable_smart_test_captive_mode"), "true");
    }

    const auto reimaging
        = UsageStatistics::ReimagingStart(Parsed({ "--tov-install-dpk", "--tov-msc-business-id=SECRET-ID-42" }));
    EXPECT_EQ(Actions(reimaging),
              (QStringList { "reimaging", "tov_install_dpk", "tov_use_citizenship_license", "tov_msc_business_id" }));
    EXPECT_EQ(LabelOf(reimaging, "tov_install_dpk"), "true");
    EXPECT_EQ(LabelOf(reimaging, "tov_use_citizenship_license"), "false");
    // Only whether a business id was given is reported, never the id. The loop below checks that
    // no label contains any of it.
    EXPECT_EQ(LabelOf(reimaging, "tov_msc_business_id"), "true");
    for (const auto& m : reimaging)
        EXPECT_FALSE(m.label.contains("SECRET")) << m.action.toStdString();
    EXPECT_EQ(LabelOf(UsageStatistics::ReimagingStart(Parsed({})), "tov_msc_business_id"), "false");

    const auto fields = UsageStatistics::UserFields();
    EXPECT_EQ(fields.action, "custom_fields");
    EXPECT_TRUE(fields.onceOnly);
}

TEST(UsageStatisticsTest, OperationEndPerType)
{
    struct Case {
        int type;
        int result;
        const char* action;
        const char* label;
    };
    // Types 0, 3 and 4 produce no message at all, marked here by null pointers. A known type with
    // result 0 still produces one, with an empty label.
    const Case cases[] = {
        { 1, 2, "erasure_result", "Success" },
        { 2, 5, "verification_result", "Failed" },
        { 5, 3, "self_test_result", "Canceled" },
        { 6, 7, "reimaging_result", "Not Supported" },
        { 7, 4, "capture_result", "Canceled On Error" },
        { 1, 0, "erasure_result", "" },
        { 0, 2, nullptr, nullptr },
        { 3, 2, nullptr, nullptr },
        { 4, 2, nullptr, nullptr },
    };
    for (const auto& c : cases) {
        const auto message = UsageStatistics::OperationEnd(c.type, c.result);
        if (!c.action) {
            EXPECT_FALSE(message) << c.type;
            continue;
        }
        // Has to be an ASSERT, because the lines below dereference the message.
        ASSERT_TRUE(message) << c.type;
        EXPECT_EQ(message->action, c.action);
        EXPECT_EQ(message->label, c.label);
        EXPECT_EQ(message->category, StatisticMessage::Operation);
        EXPECT_FALSE(message->onceOnly);
    }
}

// The network share entry says "true" because a server is set, without naming the server, whereas
// the file types are passed on as written. The console variant takes no options, so its file type
// is always "x".
TEST(UsageStatisticsTest, ReportSavingLists)
{
    const auto list = UsageStatistics::ReportSaving(
        Parsed({ "--samba-server=files", "--report-to-removable", "--report-file-types=xj" }));
    EXPECT_EQ(Actions(list),
              (QStringList { "report_to_cmc", "report_to_network_share", "report_to_removable", "report_file_types" }));
    EXPECT_EQ(LabelOf(list, "report_to_cmc"), "false");
    EXPECT_EQ(LabelOf(list, "report_to_network_share"), "true");
    EXPECT_EQ(LabelOf(list, "report_to_removable"), "true");
    EXPECT_EQ(LabelOf(list, "report_file_types"), "xj");
    const auto console = UsageStatistics::ConsoleReportSaving();
    EXPECT_EQ(Actions(console), (QStringList { "report_to_cmc", "report_file_types" }));
    EXPECT_EQ(LabelOf(console, "report_file_types"), "x");
    EXPECT_EQ(UsageStatistics::ReportingSuccess(false).label, "false");
    EXPECT_EQ(UsageStatistics::ReportingSuccess(true).category, StatisticMessage::Operation);
}

TEST(UsageStatisticsTest, DiagnosticsOnlyForKnownTests)
{
    auto result = [](int id, int value) {
        Common::DataStructs::TestResultInfo info;
        info.Id = id;
        info.Result = value;
        return info;
    };
    // Nothing is reported for a test that has no result yet or for an id outside the catalogue.
    EXPECT_TRUE(UsageStatistics::Diagnostics({ result(3002, 0), result(1, 1) }).isEmpty());
    EXPECT_TRUE(UsageStatistics::Diagnostics({}).isEmpty());
    // Six results go in and five entries come out: the one with result 0 is left out. A result
    // code without a known name keeps its entry but gets an empty label.
    const auto list = UsageStatistics::Diagnostics(
        { result(1001, 0), result(3002, 1), result(9002, 4), result(5020, 2), result(6001, 3), result(4010, 9) });
    EXPECT_EQ(Actions(list), (QStringList { "wifi_adapter", "memory", "headphone_jack", "usb_ports", "trackpad" }));
    EXPECT_EQ(LabelOf(list, "wifi_adapter"), "Pass");
    EXPECT_EQ(LabelOf(list, "memory"), "Not Supported");
    EXPECT_EQ(LabelOf(list, "headphone_jack"), "Skipped");
    EXPECT_EQ(LabelOf(list, "usb_ports"), "Not Performed");
    EXPECT_EQ(LabelOf(list, "trackpad"), "");
    for (const auto& m : list) {
        EXPECT_TRUE(m.onceOnly);
        EXPECT_EQ(m.category, StatisticMessage::Diagnostic);
    }
}

// Hyphens are replaced in the action only; the label keeps its own.
TEST(UsageStatisticsTest, ActionsUseUnderscores)
{
    const StatisticMessage message(0, "a-b-c", "x-y", false);
    EXPECT_EQ(message.action, "a_b_c");
    EXPECT_EQ(message.label, "x-y");
    EXPECT_FALSE(message.clientId.isEmpty());
    // The second message differs in every argument yet has the same client id, so the id does not
    // identify a single message.
    EXPECT_EQ(message.clientId, StatisticMessage(1, "z", "", true).clientId);
}

// A removable drive stops being offered as a target as soon as it has an operation, even though it
// is still plugged in.
TEST(ControllerTest, RemovableTargetsLeaveOutADriveWithAnOperation)
{
    TestMachine machine;
    StorageDrives::Set(machine, { Drive(0), Drive(1, true), Drive(2, true) });
    ControllerRig rig({ "--raid-skip" });
    Controller& controller = rig.Make();
    controller.Initialize();
    ASSERT_TRUE(WaitUntil([&] {
        return controller.IsReady();
    }));
    const std::string busy = UuidOfPath(controller, PathOf(1));
    const std::string idle = UuidOfPath(controller, PathOf(2));
    ASSERT_FALSE(busy.empty());
    ASSERT_FALSE(idle.empty());
    // Asks the controller again on each call, so the same helper shows the state before and after
    // the operation is added. The set makes the order of the devices irrelevant.
    auto names = [&] {
        std::set<std::string> uuids;
        for (const auto& device : controller.GetRemovableDevices())
            uuids.insert(device->GetUuid());
        return uuids;
    };
    // Drive 0 is present but not removable, so it is missing from the result.
    EXPECT_EQ(names(), (std::set<std::string> { busy, idle }));
    auto source = std::make_shared<std::atomic<int>>(0);
    auto cancels = std::make_shared<std::atomic<int>>(0);
    ASSERT_TRUE(controller.GetDeviceOperationManager().AddOperation(
        busy, std::make_unique<CountingWaitingOperation>(source, cancels), true));
    EXPECT_EQ(names(), (std::set<std::string> { idle }));
    // Ends the waiting operation, whose Run would otherwise keep looping while the rig is torn
    // down.
    controller.OnCancelDeviceOperation(busy);
}
