// Whole erasures and self-tests of emulated drives, run as the Controller runs them: an
// operation handed to the device operation manager, polled until it ends, then removed.
// After each successful erasure the medium is read back through the raw Windows calls.

#include "Operations/EraseOperation.h"
#include "Operations/SelfTestOperation.h"

#include "Device/Actions/ActionBuilder.h"
#include "Device/Actions/CompositeAction.h"
#include "Device/Actions/DeviceAction.h"
#include "Device/Actions/IActionVisitor.h"
#include "Device/DeviceManager.h"
#include "Device/DeviceOperationManager.h"
#include "Device/Standards/ErasureStep.h"

#include "common/Options/OptionNames.h"
#include "datastructs/Enumerations.h"

#include "Operations/OperationTestSupport.h"
#include "support/EraseTestDrives.h"
#include "support/FakeActionClock.h"
#include "support/MediumReadBack.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

using Common::DataStructs::Operation;
using Common::DataStructs::OperationException;
using Common::DataStructs::SelfTestType;
using Common::DataStructs::ToInt;
using Common::DataStructs::WipeProgress;
using EraseTestDrives::Kind;
namespace Names = Common::OptionNames;

namespace {

using OperationTestSupport::Has;

// The same string is the drive's UUID, set in Drive(), and the key under which the manager holds
// its operation. That is why a snapshot's StorageDeviceUUID can be compared with it.
const std::string Key = "6f1c2d3e-0000-4000-8000-00000000e2e0";
constexpr const char* VolumeGuid = "{e2e00000-0000-4000-8000-000000000001}";

// Gives the first finding with the id, or null when there is none, so callers assert on the
// pointer before they read Sectors. It points into the vector passed in and is valid only as long
// as that vector lives and is not changed.
const OperationException* Find(const std::vector<OperationException>& findings, std::int32_t id)
{
    const auto found = std::find_if(findings.begin(), findings.end(), [&](const auto& f) {
        return f.Id == id;
    });
    return found == findings.end() ? nullptr : &*found;
}

// Builds the SMART attribute list of a drive entry from pairs of id and raw value, all with the
// same flags. { { 5, 8 }, { 9, 1000 } } becomes two objects, in that order.
QJsonArray Attributes(std::initializer_list<std::pair<int, qint64>> raw)
{
    QJsonArray attributes;
    for (const auto& [id, value] : raw) {
        attributes.append(QJsonObject { { "id", id }, { "raw", value }, { "flags", 0x0033 } });
    }
    return attributes;
}

// Gives every action of a tree that has not run yet the test's clock, so that the waits
// of the actions (reopening a drive, polling a self-test) take no time.
class ClockSetter : public IActionVisitor {
public:
    explicit ClockSetter(std::shared_ptr<ActionClock> clock)
        : m_clock(std::move(clock))
    {
    }
    // Only actions derived from DeviceAction have a clock to set; the dynamic_cast gives null for
    // the others and they are passed over.
    Common::DataStructs::ActionState Visit(const IAction& action) override
    {
        if (const auto* device = dynamic_cast<const DeviceAction*>(&action)) {
            // The tree is the test's own and not yet running.
            const_cast<DeviceAction*>(device)->SetClock(m_clock);
        }
        return Common::DataStructs::ActionState::Pending;
    }

private:
    std::shared_ptr<ActionClock> m_clock;
};

// Sets the clock on the whole tree before handing it back, so it has to be called before any
// action runs. A null tree is passed through as null. The setter lives only for this call, while
// the clock itself is shared.
std::unique_ptr<CompositeAction> WithClock(std::unique_ptr<CompositeAction> tree, std::shared_ptr<ActionClock> clock)
{
    ClockSetter setter(std::move(clock));
    if (tree) {
        tree->Accept(setter);
    }
    return tree;
}

// The real erasure with the waits taken out. The clock has to be set in two places: on the
// operation itself in the constructor, and on the actions once BuildSequence() has made them.
class ClockedErase : public EraseOperation {
public:
    ClockedErase(device_ptr_t device, std::shared_ptr<Operation> record, const Options& options,
                 std::shared_ptr<ActionClock> clock)
        : EraseOperation(std::move(device), std::move(record), options)
        , m_clock(clock)
    {
        // m_clock was copied from the parameter in the initializer list, and only then is the
        // parameter moved away here. Moving first would leave m_clock null, and the actions would
        // get no clock in BuildSequence().
        SetClock(std::move(clock));
    }

protected:
    // The base class decides which actions run; the override only puts the clock on the finished
    // tree, so the sequence under test is the real one.
    std::unique_ptr<CompositeAction> BuildSequence() override
    {
        return WithClock(EraseOperation::BuildSequence(), m_clock);
    }

private:
    std::shared_ptr<ActionClock> m_clock;
};

// The same arrangement for self-tests: the operation gets the clock in the constructor and its
// actions get it when the sequence is built.
class ClockedSelfTest : public SelfTestOperation {
public:
    ClockedSelfTest(device_ptr_t device, std::shared_ptr<Operation> record, const Options& options, SelfTestType type,
                    std::shared_ptr<ActionClock> clock)
        : SelfTestOperation(std::move(device), std::move(record), options, type)
        , m_clock(clock)
    {
        SetClock(std::move(clock));
    }

protected:
    std::unique_ptr<CompositeAction> BuildSequence() override
    {
        return WithClock(SelfTestOperation::BuildSequence(), m_clock);
    }

private:
    std::shared_ptr<ActionClock> m_clock;
};

// One emulated machine with drive 0, a device manager and an operation manager per test. A test
// makes the drive with Drive(), starts an operation with StartErasure() or StartSelfTest(), drives
// it to its end with PollToEnd(), and then judges the record and the medium.
class EraseEndToEndTest : public ::testing::Test {
protected:
    // The drive of the kind as drive 0, changed by the edit, identified as discovery does.
    device_ptr_t Drive(Kind kind, const std::function<void(QJsonObject&)>& edit = {})
    {
        QJsonObject entry = EraseTestDrives::Entry(kind, 0);
        // The edit works on the entry before it is given to StorageDrives::Set, so its changes are
        // there when the drive is first opened. Inserting an existing name in a QJsonObject
        // replaces its whole value. An empty function is skipped, since calling it would throw.
        if (edit) {
            edit(entry);
        }
        EXPECT_TRUE(EraseTestDrives::WriteOriginalImage(machine, 0));
        StorageDrives::Set(machine, QJsonArray { entry }, EraseTestDrives::kSpeedFactor);
        device_ptr_t device = devices.CreateDriveForPath("\\\\.\\PhysicalDrive0");
        // ASSERT macros need a function that returns void, so a failure here is only noted and
        // null is returned. Each test therefore asserts on the device before it goes on.
        EXPECT_TRUE(device);
        if (device) {
            device->GetStorageDevice().UUID = Key;
        }
        return device;
    }

    // Options with just the erasure standard set; tests that need more switches add them to the
    // returned object before starting.
    static Options For(const char* standard)
    {
        Options options;
        options.SetErasureStandard(Names::ErasureStandard, Common::ErasureStandard::FromString(standard));
        return options;
    }

    // The record is shared between the operation and the test. It outlives the operation, so
    // Result, Steps and Exceptions can still be read after the manager has dropped it. A refused
    // operation fails the test here, but the record is returned all the same.
    std::shared_ptr<Operation> StartErasure(const device_ptr_t& device, const Options& options)
    {
        auto record = Operation::Create(ToInt(Common::DataStructs::OperationType::Wipe), options);
        auto operation = std::make_unique<ClockedErase>(device, record, options, clock);
        EXPECT_TRUE(operations.AddOperation(Key, std::move(operation), true));
        return record;
    }

    std::shared_ptr<Operation> StartSelfTest(const device_ptr_t& device, const Options& options, SelfTestType type)
    {
        auto record = Operation::Create(ToInt(Common::DataStructs::OperationType::SelfTest), options);
        // The self-test part of the record is created before the operation is built on it; the
        // test later reads TestType and Result from there.
        record->SelfTest = std::make_shared<Common::DataStructs::SelfTest>();
        auto operation = std::make_unique<ClockedSelfTest>(device, record, options, type, clock);
        EXPECT_TRUE(operations.AddOperation(Key, std::move(operation), true));
        return record;
    }

    // The Controller's poll: snapshots until the operation reads finished (each one also
    // passed to the hook), then the operation is removed. Empty when the deadline passed.
    std::vector<WipeProgress> PollToEnd(const std::function<void(const WipeProgress&)>& hook = {})
    {
        std::vector<WipeProgress> seen;
        // The deadline runs on the real clock, because the worker does real work even though the
        // waits of its actions go through the fake clock.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto all = operations.GetAllProgress();
            // Exactly one operation is expected at every poll. None, or a second one beside it,
            // ends the poll with an empty result, which the callers treat as a failure.
            if (all.size() != 1) {
                return {};
            }
            // Stored before the hook runs and before the finished check, so the last element of
            // the result is the finished snapshot, and the only finished one. What a hook sets
            // off, such as a cancel, shows in later snapshots at the earliest.
            seen.push_back(all.front());
            if (hook) {
                hook(all.front());
            }
            if (all.front().IsFinished()) {
                operations.RemoveOperation(Key);
                return seen;
            }
            // A short real pause: long enough to leave the worker the processor, short enough for
            // the polls to catch the states in between on a slowed drive.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return {};
    }

    TestMachine machine;
    std::shared_ptr<FakeActionClock> clock = std::make_shared<FakeActionClock>();
    DeviceManager devices;
    // Members are destroyed in reverse order, so the operation manager goes first, while the
    // devices, the clock and the machine that its operations use still exist.
    DeviceOperationManager operations;
};

// One standard on one kind of drive. The key selects the standard and also starts the test's name.
// The check is given the medium after the erasure, the medium before it, and the standard, and
// each check uses only what it needs.
struct StandardCase {
    const char* key;
    Kind kind;
    // What the last pass of the standard (as drawn for this erasure) left on the medium.
    std::function<::testing::AssertionResult(const MediumReadBack::Medium&, const MediumReadBack::Medium&,
                                             const Common::ErasureStandard&)>
        check;
};

::testing::AssertionResult Zeros(const MediumReadBack::Medium& after, const MediumReadBack::Medium&,
                                 const Common::ErasureStandard&)
{
    return MediumReadBack::AllBytes(after, 0x00);
}

// The byte the standard's last random-byte pass drew for this erasure, on every sector: a
// fixed pass written last (or the passes out of order) leaves another byte.
::testing::AssertionResult OneRandomByte(const MediumReadBack::Medium& after, const MediumReadBack::Medium&,
                                         const Common::ErasureStandard& standard)
{
    // Every random-byte step found replaces the one before, so the last in order remains; steps of
    // other types and fixed values are skipped. With passes of 0x00, 0xFF and a random byte drawn
    // as 0x5A, the medium must hold 0x5A everywhere.
    std::shared_ptr<const Common::ErasureValueStep> last;
    for (const auto& step : standard.GetSteps()) {
        if (auto value = std::dynamic_pointer_cast<const Common::ErasureValueStep>(step);
            value && value->isRandomByte) {
            last = value;
        }
    }
    // The pattern must be exactly one byte long: front() on an empty pattern is undefined, and a
    // longer one could not be checked as a single repeated byte.
    if (!last || last->pattern.size() != 1) {
        return ::testing::AssertionFailure() << "the standard has no random-byte pass";
    }
    return MediumReadBack::AllBytes(after, last->pattern.front());
}

::testing::AssertionResult Random(const MediumReadBack::Medium& after, const MediumReadBack::Medium& before,
                                  const Common::ErasureStandard&)
{
    // The original content must be gone first. The failed result is returned as it is, so that its
    // own message reaches the test output.
    auto changed = MediumReadBack::NotOriginal(after, before);
    if (!changed) {
        return changed;
    }
    // Aperiodic: no two neighbouring sectors alike.
    return MediumReadBack::EverySector(
        after,
        [&](std::uint64_t lba, const std::uint8_t* data, std::uint32_t size) {
            // Sector 0 has no predecessor. Testing for it first keeps lba - 1 from wrapping round
            // to a huge unsigned number and reading outside the medium.
            return lba == 0 || !std::equal(data, data + size, after.Sector(lba - 1));
        },
        "differs from the sector before");
}

// WithParamInterface adds GetParam() to the existing fixture, so the parameterised tests keep
// Drive(), PollToEnd() and the rest.
class StandardEndToEndTest : public EraseEndToEndTest, public ::testing::WithParamInterface<StandardCase> {};

TEST_P(StandardEndToEndTest, TheDriveHoldsWhatTheLastPassWrote)
{
    // The partition covers the second MiB of the drive, bytes 1048576 to 2097151, and carries a
    // volume. Without it there would be no dismount and remount of this GUID to count below.
    auto device = Drive(GetParam().kind, [](QJsonObject& entry) {
        entry.insert("partitions",
                     QJsonArray { QJsonObject { { "offset", 1024 * 1024 },
                                                { "length", 1024 * 1024 },
                                                { "volumeGuid", VolumeGuid },
                                                { "letters", QJsonArray { "E" } },
                                                { "fileSystem", "NTFS" } } });
    });
    ASSERT_TRUE(device);
    // Has to be read before the erasure starts: afterwards nothing else holds the original content
    // that the random check compares against.
    const auto before = MediumReadBack::Read(0);
    ASSERT_TRUE(before.Ok()) << before.error.toStdString();

    // Kept for the whole test, because the check at the end takes the standard from these options.
    // A standard built anew from the key would not be the one this erasure ran with, and its
    // random byte could differ.
    const Options options = For(GetParam().key);
    const auto record = StartErasure(device, options);
    const auto seen = PollToEnd();
    ASSERT_FALSE(seen.empty()) << "the erasure did not end in time";

    // The end states in these tests go together with a result: 14 with Result 2 for success, 15
    // with 5 for failure, 16 with 3 for a cancel by the user.
    EXPECT_EQ(seen.back().State, 14);
    EXPECT_EQ(record->Result, 2) << record->FailureReason;
    EXPECT_TRUE(record->FailureReason.empty());
    // The fake clock records the waits asked of it, so this shows that the settling wait was
    // requested once, although no time was spent on it.
    EXPECT_EQ(clock->SleepCount(EraseOperation::SettleTime), 1u);
    const auto& wipe = *record->WipeOperation;
    EXPECT_GT(wipe.OverwritePasses, 0);
    EXPECT_EQ(wipe.SectorsOverwritten, wipe.TotalSectors);
    EXPECT_EQ(wipe.SectorsNotOverwritten, 0u);
    EXPECT_EQ(wipe.ReadErrors + wipe.WriteErrors, 0u);
    EXPECT_FALSE(record->Steps.empty());
    // Findings must be in ascending order of Id. That puts findings with the same Id side by side,
    // where the next check, which uses the type's own comparison, can see repeats.
    EXPECT_TRUE(std::is_sorted(record->Exceptions.begin(), record->Exceptions.end(), [](const auto& a, const auto& b) {
        return a.Id < b.Id;
    }));
    EXPECT_TRUE(std::adjacent_find(record->Exceptions.begin(), record->Exceptions.end()) == record->Exceptions.end())
        << "no finding twice in a row";

    // filter() with a plain string looks for a substring, so the braces of the GUID are not taken
    // as a pattern. Neither "dismount" nor "remount" contains the other, so the two counts cannot
    // mix.
    const QStringList events = machine.Events();
    const QString volume = QString::fromLatin1(VolumeGuid).toLower();
    EXPECT_EQ(events.filter("dismount").filter(volume, Qt::CaseInsensitive).size(), 1)
        << events.join('\n').toStdString();
    EXPECT_EQ(events.filter("remount").filter(volume, Qt::CaseInsensitive).size(), 1) << "the volume was let go again";

    const auto after = MediumReadBack::Read(0);
    ASSERT_TRUE(after.Ok()) << after.error.toStdString();
    // Ties the read-back to the record: the medium checked next has as many sectors as the erasure
    // claims to have covered, with no unread tail.
    EXPECT_EQ(after.Sectors(), wipe.TotalSectors);
    EXPECT_TRUE(GetParam().check(after, before, options.GetErasureStandard(Names::ErasureStandard)));
}

INSTANTIATE_TEST_SUITE_P(Standards, StandardEndToEndTest,
                         ::testing::Values(StandardCase { "hmg_lower", Kind::AtaHdd, Zeros },
                                           StandardCase { "dod", Kind::AtaHdd, OneRandomByte },
                                           StandardCase { "aperiodic_random", Kind::AtaSsd, Random },
                                           StandardCase { "nist_purge", Kind::AtaSsd, Zeros },
                                           StandardCase { "hmg_lower", Kind::SasHdd, Zeros },
                                           StandardCase { "nist_purge", Kind::NvmeSsd, Zeros }),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, hence the
                             // replaced hyphen. The kind is needed to keep names unique, as
                             // hmg_lower and nist_purge each appear for two kinds.
                             return std::string(info.param.key) + "_"
                                 + EraseTestDrives::Name(info.param.kind).replace('-', '_').toStdString();
                         });

TEST_F(EraseEndToEndTest, ProgressSnapshotsFollowTheErasure)
{
    auto device = Drive(Kind::AtaHdd, [](QJsonObject& entry) {
        // Slows the transfers so that polls a few milliseconds apart find the overwrite under way
        // rather than already done.
        entry.insert("faults", QJsonObject { { "slowSecondsPerMiB", 50.0 } });
    });
    ASSERT_TRUE(device);
    const auto record = StartErasure(device, For("hmg_lower"));
    const auto seen = PollToEnd();
    ASSERT_FALSE(seen.empty());

    const auto running = std::find_if(seen.begin(), seen.end(), [](const WipeProgress& p) {
        return p.State == 2;
    });
    ASSERT_NE(running, seen.end()) << "some poll found the overwrite running";
    EXPECT_EQ(running->Type, 1);
    EXPECT_EQ(running->StorageDeviceUUID, Key);
    EXPECT_EQ(running->OperationErasureStandardId, "hmg_lower");
    EXPECT_FALSE(running->OperationStartTime.empty());
    EXPECT_GT(running->TotalSteps, 1);
    EXPECT_GT(running->EstimatedTotalWork, 0u);
    EXPECT_EQ(running->TemperatureClass, "normal");
    // Progress must not fall from one poll to the next. Pairs whose earlier snapshot is finished
    // or in state 12 are left out. The 1e-9 only absorbs rounding: 40.0 followed by 39.9999999999
    // passes, 40.0 followed by 39.9 does not.
    for (std::size_t i = 1; i < seen.size(); ++i) {
        if (!seen[i - 1].IsFinished() && seen[i - 1].State != 12) {
            EXPECT_GE(seen[i].OverallPercent + 1e-9, seen[i - 1].OverallPercent)
                << "poll " << i << ": state " << seen[i - 1].State << " -> " << seen[i].State << ", step "
                << seen[i - 1].CurrentStep << " -> " << seen[i].CurrentStep << " of " << seen[i].TotalSteps;
        }
    }
    EXPECT_EQ(seen.back().State, 14);
    EXPECT_DOUBLE_EQ(seen.back().OverallPercent, 100.0);
    EXPECT_EQ(record->Result, 2);
}

TEST_F(EraseEndToEndTest, TheUserCancels)
{
    auto device = Drive(Kind::AtaHdd, [](QJsonObject& entry) {
        entry.insert("faults", QJsonObject { { "slowSecondsPerMiB", 200.0 } });
    });
    ASSERT_TRUE(device);
    const auto record = StartErasure(device, For("dod"));
    bool cancelled = false;
    const auto seen = PollToEnd([&](const WipeProgress& progress) {
        // Waits until some work is done, so the cancel lands in the middle of the overwrite and
        // not before it. The flag takes the result of Cancel(): a refused cancel is tried again at
        // the next poll, an accepted one is not repeated.
        if (!cancelled && progress.State == 2 && progress.WorkCompleted > 0) {
            cancelled = operations.Cancel(Key, CancelSource::User);
        }
    });
    ASSERT_TRUE(cancelled);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().State, 16);
    EXPECT_EQ(record->Result, 3);
    EXPECT_EQ(record->FailureReason, "Canceled by user");
    EXPECT_TRUE(Has(record->Exceptions, 500));
    // Compares the two counts with each other, so a cancelled erasure must give back as many
    // volumes as it took.
    EXPECT_EQ(machine.Events().filter("remount").size(), machine.Events().filter("dismount").size());
    EXPECT_FALSE(operations.HasOperation(Key));
    EXPECT_FALSE(operations.Cancel(Key, CancelSource::User)) << "nothing left to cancel";
}

TEST_F(EraseEndToEndTest, RemovingTheDriveCancelsAndWaitsForTheWorker)
{
    auto device = Drive(Kind::AtaHdd, [](QJsonObject& entry) {
        entry.insert("faults", QJsonObject { { "slowSecondsPerMiB", 200.0 } });
    });
    ASSERT_TRUE(device);
    const auto record = StartErasure(device, For("dod"));
    // PollToEnd() does not fit here, as it returns only once the operation has finished, and this
    // test removes one that is still running. The check for an empty list comes first because
    // front() needs an element.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto all = operations.GetAllProgress();
        if (!all.empty() && all.front().State == 2 && all.front().WorkCompleted > 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The device-removed path: the drive goes, the operation is cancelled as removed and
    // dropped; the worker has ended when the call returns.
    operations.RemoveOperation(Key);
    EXPECT_FALSE(operations.HasOperation(Key));
    // The same Result as a cancel by the user. What tells the two apart is the reason text and
    // finding 500, which is present there and absent here.
    EXPECT_EQ(record->Result, 3);
    EXPECT_EQ(record->FailureReason, "Canceled due to system removal of device");
    EXPECT_FALSE(Has(record->Exceptions, 500));
    EXPECT_FALSE(record->EndTime.empty());
}

// The drive goes away in the middle of the overwrite while the erasure runs on (nobody
// told the manager): every transfer after that fails, and the record must say the erasure
// failed and claim no level for a medium that was not wholly written.
TEST_F(EraseEndToEndTest, ADrivePulledOutMidPassFailsWithNoLevel)
{
    auto device = Drive(Kind::AtaHdd, [](QJsonObject& entry) {
        entry.insert("faults", QJsonObject { { "slowSecondsPerMiB", 200.0 } });
    });
    ASSERT_TRUE(device);
    const auto record = StartErasure(device, For("hmg_lower"));
    bool pulled = false;
    const auto seen = PollToEnd([&](const WipeProgress& progress) {
        if (!pulled && progress.State == 2 && progress.WorkCompleted > 0) {
            // Only the emulated drive disappears; the operation manager is not called. The erasure
            // has to find out from its own failing transfers.
            pulled = StorageDrives::SetPresent(0, false);
        }
    });
    ASSERT_TRUE(pulled) << "the overwrite was seen running";
    ASSERT_FALSE(seen.empty()) << "the erasure did not end in time";
    EXPECT_EQ(seen.back().State, 15) << "failed, not cancelled";
    EXPECT_EQ(record->Result, 5);
    EXPECT_FALSE(record->FailureReason.empty());
    EXPECT_FALSE(Has(record->Exceptions, 500)) << "nobody cancelled";
    const auto& wipe = *record->WipeOperation;
    EXPECT_LT(wipe.SectorsOverwritten, wipe.TotalSectors);
    // Both levels stay at 1, the value the failing erasures in these tests report, however many
    // sectors were written before the drive went.
    EXPECT_EQ(wipe.NistWipeLevel, 1) << wipe.NistWipeLevelReason;
    EXPECT_EQ(wipe.IeeeErasureLevel, 1) << wipe.IeeeErasureLevelReason;
    EXPECT_FALSE(Has(record->Exceptions, 325)) << "no hidden area claimed erased";
    EXPECT_FALSE(record->EndTime.empty());
}

// The drive's own sanitize ends in failure: the erasure fails at once with the firmware
// step's reason and the method's failure, and claims neither the crypto erasure nor a level.
TEST_F(EraseEndToEndTest, AFirmwareErasureTheDriveFailsFailsTheRecord)
{
    auto device = Drive(Kind::NvmeSsd, [](QJsonObject& entry) {
        entry.insert("faults", QJsonObject { { "failOperations", QJsonArray { "sanitize" } } });
    });
    ASSERT_TRUE(device);
    Options options = For("crypto_erase");
    options.SetBool(Names::UseSanitizeDeviceCryptoScramble, true);
    const auto record = StartErasure(device, options);
    const auto seen = PollToEnd();
    ASSERT_FALSE(seen.empty()) << "the erasure did not end in time";
    EXPECT_EQ(seen.back().State, 15);
    EXPECT_EQ(record->Result, 5);
    EXPECT_EQ(record->FailureReason,
              "Unable to successfully issue any of the requested firmware-based erasure commands");
    const auto firmware = std::find_if(record->Steps.begin(), record->Steps.end(), [](const auto& step) {
        return step.ActionType == 5;
    });
    ASSERT_NE(firmware, record->Steps.end()) << "the firmware erasure ran";
    EXPECT_EQ(firmware->State, 15u) << "Failed";
    EXPECT_EQ(firmware->ActionState, Common::DataStructs::ActionState::Failure);
    EXPECT_TRUE(Has(record->Exceptions, 517)) << "the crypto erasure's own failure";
    // Once the drive reports the failure the method ends: no waits for progress it will
    // never report (the polls are 500 ms, the volumes' settling 2 s).
    const auto sleeps = clock->Sleeps();
    EXPECT_EQ(std::count_if(sleeps.begin(), sleeps.end(),
                            [](auto wait) {
                                // Strictly longer than the settling time, so the 500 ms polls and
                                // the settling itself are not counted and any longer wait is.
                                return wait > EraseOperation::SettleTime;
                            }),
              0);
    EXPECT_FALSE(Has(record->Exceptions, 505)) << "no crypto erasure claimed";
    const auto& wipe = *record->WipeOperation;
    EXPECT_EQ(wipe.SanitizeDeviceCryptoErasePasses, 0);
    EXPECT_EQ(wipe.NistWipeLevel, 1) << wipe.NistWipeLevelReason;
    EXPECT_EQ(wipe.IeeeErasureLevel, 1) << wipe.IeeeErasureLevelReason;
    EXPECT_EQ(wipe.NistWipeLevelReason, "Erasure did not complete successfully.");
}

TEST_F(EraseEndToEndTest, ASecondErasureOfTheSameDriveIsRefused)
{
    auto device = Drive(Kind::AtaHdd, [](QJsonObject& entry) {
        entry.insert("faults", QJsonObject { { "slowSecondsPerMiB", 50.0 } });
    });
    ASSERT_TRUE(device);
    const auto first = StartErasure(device, For("hmg_lower"));
    const auto second = Operation::Create(1, For("dod"));
    // Uses the same key while the first erasure is still held, which the slowed drive ensures.
    // That PollToEnd() then succeeds also shows the refused operation was not added, as it accepts
    // exactly one.
    EXPECT_FALSE(operations.AddOperation(Key, std::make_unique<ClockedErase>(device, second, For("dod"), clock), true));
    ASSERT_FALSE(PollToEnd().empty());
    EXPECT_EQ(first->Result, 2);
    EXPECT_TRUE(second->StartTime.empty()) << "the refused erasure never ran";
    // Zeros are what the first erasure's standard leaves, so the medium too shows that only that
    // erasure wrote to it.
    EXPECT_TRUE(MediumReadBack::AllBytes(0, 0x00));
}

TEST_F(EraseEndToEndTest, AnUnreadableSectorFailsTheVerification)
{
    // The check after the zero pass reads the first and the last sector.
    const qint64 last = static_cast<qint64>(EraseTestDrives::kHddAccessibleSectors) - 1;
    auto device = Drive(Kind::AtaHdd, [&](QJsonObject& entry) {
        entry.insert("faults", QJsonObject { { "readErrors", QJsonArray { last } } });
    });
    ASSERT_TRUE(device);
    const auto record = StartErasure(device, For("hmg_lower"));
    const auto seen = PollToEnd();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().State, 15);
    EXPECT_EQ(record->Result, 5);
    EXPECT_FALSE(record->FailureReason.empty());
    const auto& wipe = *record->WipeOperation;
    // The fault is on reading only, so the write count stays at zero. Finding 605 carries the read
    // errors, and finding 528, which the test with unwritable sectors expects, must be absent.
    EXPECT_GT(wipe.ReadErrors, 0u);
    EXPECT_EQ(wipe.WriteErrors, 0u);
    const auto* finding = Find(record->Exceptions, 605);
    ASSERT_NE(finding, nullptr);
    EXPECT_EQ(finding->Sectors, wipe.ReadErrors);
    EXPECT_FALSE(Has(record->Exceptions, 528));
    EXPECT_EQ(machine.Events().filter("remount").size(), machine.Events().filter("dismount").size());
}

TEST_F(EraseEndToEndTest, UnwritableSectorsFailTheOverwrite)
{
    // Past the write benchmark of the preflight check (64 MiB), so the overwrite meets them.
    constexpr qint64 Sectors = (66ll << 20) / 512;
    auto device = Drive(Kind::AtaSsd, [&](QJsonObject& entry) {
        // 66 MiB make 135168 sectors of 512 bytes, so the three bad ones are 135068 to 135070. The
        // first 64 MiB end at sector 131071, well before them.
        entry.insert("sectors", Sectors);
        entry.insert(
            "faults",
            QJsonObject { { "writeErrors", QJsonArray { QJsonObject { { "lba", Sectors - 100 }, { "count", 3 } } } } });
    });
    ASSERT_TRUE(device);
    const auto record = StartErasure(device, For("hmg_lower"));
    const auto seen = PollToEnd();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().State, 15);
    EXPECT_EQ(record->Result, 5);
    EXPECT_FALSE(record->FailureReason.empty());
    const auto& wipe = *record->WipeOperation;
    EXPECT_GT(wipe.WriteErrors, 0u);
    const auto* finding = Find(record->Exceptions, 528);
    ASSERT_NE(finding, nullptr);
    // This finding counts read and write errors together, unlike 605 in the test before, which is
    // compared with the read errors alone.
    EXPECT_EQ(finding->Sectors, wipe.ReadErrors + wipe.WriteErrors);
    EXPECT_LT(wipe.SectorsOverwritten, wipe.TotalSectors);
}

// One drive and rule set. The expected finding is 301, 323 or 0, and the expected result is the
// record's Result.
struct RemappedEndToEndCase {
    const char* name;
    qint64 reallocated; // negative: no such attribute
    bool mandatory;
    bool ensure;
    std::int32_t finding; // 0: neither 301 nor 323
    std::int32_t result;
};

class RemappedEndToEndTest : public EraseEndToEndTest, public ::testing::WithParamInterface<RemappedEndToEndCase> {};

TEST_P(RemappedEndToEndTest, RemappedSectorsFromTheDrivesSmartData)
{
    const auto& param = GetParam();
    auto device = Drive(Kind::AtaSsd, [&](QJsonObject& entry) {
        // Attribute 5 is the reallocated sector count and 9 the power-on hours. A negative count
        // leaves 5 out altogether, while 0 reports it with a raw value of zero; the two are
        // separate cases.
        entry.insert("smart",
                     QJsonObject { { "attributes",
                                     param.reallocated < 0 ? Attributes({ { 9, 1000 } })
                                                           : Attributes({ { 5, param.reallocated }, { 9, 1000 } }) } });
    });
    ASSERT_TRUE(device);
    Options options = For("hmg_lower");
    options.SetBool(Names::RemappedErasureMandatory, param.mandatory);
    options.SetBool(Names::EnsureRemappedErasure, param.ensure);
    const auto record = StartErasure(device, options);
    ASSERT_FALSE(PollToEnd().empty());
    // Each finding must be present exactly when the case names it, so 0 requires both to be absent
    // and 301 also requires 323 to be absent.
    EXPECT_EQ(Has(record->Exceptions, 301), param.finding == 301);
    EXPECT_EQ(Has(record->Exceptions, 323), param.finding == 323);
    EXPECT_EQ(record->Result, param.result) << record->FailureReason;
    EXPECT_TRUE(Has(record->Exceptions, 502)) << "an SSD behind ATA";
}

// The last two cases differ only in the mandatory flag. Eight remapped sectors give finding 301 in
// both, but only the mandatory rule turns Result 2 into 5.
INSTANTIATE_TEST_SUITE_P(Rules, RemappedEndToEndTest,
                         ::testing::Values(RemappedEndToEndCase { "NoAttribute", -1, true, false, 0, 2 },
                                           RemappedEndToEndCase { "NoneRemapped", 0, true, false, 0, 2 },
                                           RemappedEndToEndCase { "RemappedLeft", 8, false, false, 301, 2 },
                                           RemappedEndToEndCase { "RemappedLeftButMandatory", 8, true, false, 301, 5 }),
                         [](const auto& info) {
                             return std::string(info.param.name);
                         });

TEST_F(EraseEndToEndTest, ARequiredNistLevelNotReached)
{
    auto device = Drive(Kind::AtaHdd);
    ASSERT_TRUE(device);
    Options options = For("nist_purge");
    options.SetString(Names::NistRequiredNistMethod, "Purge");
    const auto record = StartErasure(device, options);
    ASSERT_FALSE(PollToEnd().empty());
    const auto& wipe = *record->WipeOperation;
    // The option "Purge" is recorded as level 3. The erasure ends below it, and that alone makes
    // the record fail, though every byte was overwritten.
    EXPECT_EQ(wipe.RequiredNistWipeLevel, 3);
    EXPECT_LT(wipe.NistWipeLevel, 3) << wipe.NistWipeLevelReason;
    EXPECT_EQ(record->Result, 5);
    EXPECT_EQ(record->FailureReason, "Required NIST erasure level not reached");
    EXPECT_TRUE(MediumReadBack::AllBytes(0, 0x00)) << "the overwrite itself went through";
}

// One self-test on one drive. The edit may be left empty, since Drive() tests it before calling.
// The result is expected both in the record and in its self-test part.
struct SelfTestCase {
    const char* name;
    Kind kind;
    bool captive;
    SelfTestType type;
    std::function<void(QJsonObject&)> edit;
    std::int32_t result;
};

class SelfTestEndToEndTest : public EraseEndToEndTest, public ::testing::WithParamInterface<SelfTestCase> {};

TEST_P(SelfTestEndToEndTest, TheSelfTestResult)
{
    auto device = Drive(GetParam().kind, GetParam().edit);
    ASSERT_TRUE(device);
    const auto before = MediumReadBack::Read(0);
    Options options;
    // Set in both directions, so no case depends on the default of the option.
    options.SetBool(Names::EnableSmartTestCaptiveMode, GetParam().captive);
    const auto record = StartSelfTest(device, options, GetParam().type);
    const auto seen = PollToEnd();
    ASSERT_FALSE(seen.empty());
    // Self-tests report type 5 in their snapshots, where erasures report 1.
    EXPECT_EQ(seen.front().Type, 5);
    EXPECT_EQ(record->Result, GetParam().result) << record->FailureReason;
    ASSERT_TRUE(record->SelfTest);
    EXPECT_EQ(record->SelfTest->TestType, ToInt(GetParam().type));
    EXPECT_EQ(record->SelfTest->Result, GetParam().result);
    // Only the passing cases compare the medium. In ShortFails sector 100 cannot be read, so a
    // full read-back would meet the same error.
    if (GetParam().result == 2) {
        EXPECT_TRUE(MediumReadBack::Unchanged(MediumReadBack::Read(0), before)) << "a self-test erases nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SelfTestEndToEndTest,
    ::testing::Values(SelfTestCase { "ShortPasses", Kind::AtaHdd, true, SelfTestType::Short, {}, 2 },
                      SelfTestCase { "ExtendedPasses", Kind::AtaHdd, true, SelfTestType::Extended, {}, 2 },
                      SelfTestCase { "ShortPassesInTheBackground", Kind::AtaHdd, false, SelfTestType::Short, {}, 2 },
                      SelfTestCase { "NvmeShortPasses", Kind::NvmeSsd, false, SelfTestType::Short, {}, 2 },
                      SelfTestCase { "ShortFails", Kind::AtaHdd, true, SelfTestType::Short,
                                     // The read scan of the test meets a sector that cannot be read.
                                     [](QJsonObject& entry) {
                                         entry.insert("faults", QJsonObject { { "readErrors", QJsonArray { 100 } } });
                                     },
                                     5 },
                      SelfTestCase { "ConveyanceRefused", Kind::AtaHdd, true, SelfTestType::Conveyance,
                                     [](QJsonObject& entry) {
                                         // toObject() gives a copy, so the changed capabilities
                                         // have to be inserted back into the entry. The other
                                         // capabilities are kept, but the whole "selfTests" value
                                         // is replaced by one that holds only the conveyance
                                         // switch.
                                         QJsonObject caps = entry.value("capabilities").toObject();
                                         caps.insert("selfTests", QJsonObject { { "conveyance", false } });
                                         entry.insert("capabilities", caps);
                                     },
                                     7 }),
    [](const auto& info) {
        return std::string(info.param.name);
    });

} // namespace
