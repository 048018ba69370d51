// The erase operation's own logic over small action trees on an in-memory drive: what
// the record says after a run ends in each way, and what the progress poll shows.

#include "Operations/EraseOperation.h"

#include "Device/Actions/CompositeAction.h"

#include "common/Options/OptionNames.h"
#include "datastructs/Enumerations.h"

#include "Operations/OperationTestSupport.h"
#include "support/FakeActionClock.h"
#include "support/MemoryDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>

using namespace OperationTestSupport;
using Common::DataStructs::ActionType;
using Common::DataStructs::Operation;
using Common::DataStructs::OperationException;
using Common::DataStructs::ToInt;
namespace Names = Common::OptionNames;

namespace {

// Size of the in-memory drive, and also the figure Overwrite and Verify report as target and
// processed sectors, so totals in the record can be compared with this one number.
constexpr std::uint64_t Sectors = 1024;

// A drive whose capability answers come from public fields. The fixture holds it by shared
// pointer, so a test can change an answer after the drive exists, even between two runs in one
// loop.
class TestDrive : public MemoryDevice {
public:
    TestDrive()
        : MemoryDevice(Sectors)
    {
    }
    bool IsTcgLockingEnabled() const override { return tcgLocking; }
    bool IsTcgShadowMbrSupported() const override { return shadowMbr; }
    // This answer is separate from the CommandSet in the storage device record. The tests that
    // vary the kind of drive set the record's value, while this one stays at 1.
    Common::DataStructs::CommandSet GetCommandSet() const override
    {
        return static_cast<Common::DataStructs::CommandSet>(commandSet);
    }

    bool tcgLocking = false;
    bool shadowMbr = false;
    std::int32_t commandSet = 1;
};

// Runs the tree it is given instead of the action builder's.
class TreeErase : public EraseOperation {
public:
    // The tree is owned by this object, while the record is shared with the fixture, which is how
    // a test can read the outcome once the operation has run or has even been destroyed.
    TreeErase(device_ptr_t device, std::shared_ptr<Operation> record, const Options& options,
              std::unique_ptr<CompositeAction> tree)
        : EraseOperation(std::move(device), std::move(record), options)
        , m_tree(std::move(tree))
    {
    }

protected:
    // Moves the tree out, so a second call would return null. One TreeErase therefore serves one
    // run; tests that loop over cases make a new one for each.
    std::unique_ptr<CompositeAction> BuildSequence() override { return std::move(m_tree); }

private:
    std::unique_ptr<CompositeAction> m_tree;
};

// An overwrite that covered the whole drive. The last argument to Finished is the progress state
// the action shows, 2 here; it is not the result of the action, which is passed separately as
// state.
ActionDetails Overwrite(ActionState state = ActionState::Success)
{
    ActionDetails details = Finished(ToInt(ActionType::Overwrite), state, 2);
    details.DeviceSectors = Sectors;
    details.TargetSectorsToProcess = Sectors;
    details.SectorsProcessed = Sectors;
    return details;
}

// A full verification that read the whole drive. Its progress state is 10, the value
// TheProgressPollFollowsTheRun expects from the poll while this action is held.
ActionDetails Verify(ActionState state = ActionState::Success)
{
    ActionDetails details = Finished(ToInt(ActionType::FullVerify), state, 10);
    details.DeviceSectors = Sectors;
    details.TargetSectorsToProcess = Sectors;
    details.SectorsProcessed = Sectors;
    return details;
}

// Keeps the order and any duplicates, so one comparison with a literal list checks both the
// sorting and the removal of doubled findings.
std::vector<std::int32_t> Ids(const std::vector<OperationException>& findings)
{
    std::vector<std::int32_t> ids;
    for (const auto& finding : findings) {
        ids.push_back(finding.Id);
    }
    return ids;
}

// GoogleTest builds a new fixture for each test and each parameter row, so drive, record, clock
// and options start out new there. A loop inside one test gets no such reset and has to replace
// the record itself.
class EraseOperationTest : public ::testing::Test {
protected:
    // Uses drive, record and options as they are at the call, so a test must finish setting them
    // up first. The fake clock has to be in place before Run, because the settling wait goes
    // through it.
    std::unique_ptr<TreeErase> Make(Tree& tree)
    {
        auto operation = std::make_unique<TreeErase>(drive, record, options, tree.Take());
        operation->SetClock(clock);
        return operation;
    }
    // Runs the whole operation on this thread.
    void RunTree(Tree& tree) { Make(tree)->Run(); }

    std::shared_ptr<TestDrive> drive = std::make_shared<TestDrive>();
    std::shared_ptr<Operation> record = std::make_shared<Operation>();
    std::shared_ptr<FakeActionClock> clock = std::make_shared<FakeActionClock>();
    Options options;
};

// The HPA is marked only as present on creation and so counts as found and removed. The DCO is
// also marked as present now, so it counts as found but not removed.
TEST_F(EraseOperationTest, ASuccessfulRunFillsTheRecord)
{
    auto& device = drive->GetStorageDevice();
    device.HpaOnCreate = true;
    device.DcoOnCreate = true;
    device.DcoCurrently = true;
    device.PreWipeSmartData.OverallHealth = "PASSED";
    Tree tree;
    ActionDetails first = Overwrite();
    // The higher id comes first, and the check below repeats it. The findings go in as 534, 200,
    // 534 and must come out as 200, 534, which shows sorting and merging across steps.
    first.Exceptions = { OperationException::WithType2(534, {}), OperationException::WithType1(200, {}) };
    tree.Add(first);
    ActionDetails check = Verify();
    check.Exceptions = { OperationException::WithType2(534, {}) };
    tree.Add(check);

    RunTree(tree);

    // The results these tests expect are 2 for success, 3 for a cancelled run, 5 for a failed one
    // and 1 for a run that reached no outcome.
    EXPECT_EQ(record->Result, 2);
    EXPECT_FALSE(record->StartTime.empty());
    EXPECT_FALSE(record->EndTime.empty());
    EXPECT_EQ(clock->SleepCount(EraseOperation::SettleTime), 1u) << "the volumes settle once, on the clock";
    ASSERT_EQ(record->Steps.size(), 2u);
    const auto& wipe = *record->WipeOperation;
    EXPECT_TRUE(wipe.HPAFound);
    EXPECT_TRUE(wipe.HPARemoved);
    EXPECT_TRUE(wipe.DCOFound);
    EXPECT_FALSE(wipe.DCORemoved) << "still there after preparation";
    EXPECT_EQ(wipe.OverwritePasses, 1);
    EXPECT_EQ(wipe.TotalSectors, Sectors);
    EXPECT_EQ(wipe.SectorsOverwritten, Sectors);
    EXPECT_EQ(wipe.SectorsVerified, Sectors);
    EXPECT_EQ(wipe.SectorsNotOverwritten, 0u);
    EXPECT_EQ(wipe.PreSmartOverall, "PASSED");
    EXPECT_EQ(Ids(record->Exceptions), (std::vector<std::int32_t> { 200, 534 }))
        << "sorted, the doubled finding once; the HPA's content is not claimed as erased, as no check read it";
}

// One kind of drive and the single note it should leave, out of 501, 502 and 503. An empty note
// means that none of the three may appear.
struct KindCase {
    const char* name;
    std::int32_t commandSet;
    std::int32_t mediaType;
    std::optional<std::int32_t> note;
};

class DeviceKindTest : public EraseOperationTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(DeviceKindTest, TheDriveKindIsNoted)
{
    auto& device = drive->GetStorageDevice();
    device.CommandSet = GetParam().commandSet;
    device.MediaType = GetParam().mediaType;
    Tree tree;
    tree.Add(Overwrite());
    RunTree(tree);
    for (const std::int32_t code : { 501, 502, 503 }) {
        // An empty optional equals no integer, so the hard disk row demands that all three codes
        // are absent. For the others, exactly the named code must be present.
        EXPECT_EQ(Has(record->Exceptions, code), GetParam().note == code) << code;
    }
}

// Media type 1 gives 502 under command sets 1 and 2. The Emmc row has media type 1 as well but
// expects 503, so there the command set decides before the media type.
INSTANTIATE_TEST_SUITE_P(Kinds, DeviceKindTest,
                         ::testing::Values(KindCase { "AtaSsd", 1, 1, 502 }, KindCase { "ScsiSsd", 2, 1, 502 },
                                           KindCase { "AtaHardDisk", 1, 0, std::nullopt },
                                           KindCase { "Nvme", 3, 3, 501 }, KindCase { "Emmc", 4, 1, 503 }),
                         [](const auto& info) {
                             return std::string(info.param.name);
                         });

// Error counts for the two steps, and the finding they should add up to. When a code is given,
// count is the sum of both kinds: 3 read and 2 write errors make 5 sectors under 528.
struct FailureCase {
    const char* name;
    std::uint64_t readErrors;
    std::uint64_t writeErrors;
    std::optional<std::int32_t> code;
    std::uint64_t count;
};

class FailedErasureTest : public EraseOperationTest, public ::testing::WithParamInterface<FailureCase> {};

// The write errors sit on an overwrite that succeeded and the read errors on the verification that
// failed, so the finding has to be gathered over both steps. The third action must not be reached,
// hence two recorded steps.
TEST_P(FailedErasureTest, TheErrorsBecomeOneFinding)
{
    Tree tree;
    ActionDetails written = Overwrite();
    written.WriteErrors = GetParam().writeErrors;
    tree.Add(written);
    ActionDetails failed = Verify(ActionState::Failure);
    failed.ReadErrors = GetParam().readErrors;
    failed.FailureReason = "Failure reading data from device";
    tree.Add(failed);
    tree.Add(Overwrite());
    RunTree(tree);

    EXPECT_EQ(record->Result, 5);
    EXPECT_EQ(record->FailureReason, "Failure reading data from device");
    EXPECT_EQ(record->Steps.size(), 2u) << "the sequence stopped at the failure";
    for (const std::int32_t code : { 528, 605 }) {
        const auto found = std::find_if(record->Exceptions.begin(), record->Exceptions.end(), [&](const auto& finding) {
            return finding.Id == code;
        });
        // The assertion only proves that presence matches the row, and in each row at least one of
        // the two codes is absent. The iterator must therefore be tested again before it is
        // dereferenced.
        ASSERT_EQ(found != record->Exceptions.end(), GetParam().code == code) << code;
        if (found != record->Exceptions.end()) {
            EXPECT_EQ(found->Sectors, GetParam().count);
            EXPECT_EQ(found->Type, 3);
        }
    }
}

// Read errors alone give 605. As soon as there are write errors the code is 528, with or without
// read errors beside them. A failure without errors keeps its reason but adds neither finding.
INSTANTIATE_TEST_SUITE_P(Errors, FailedErasureTest,
                         ::testing::Values(FailureCase { "ReadErrorsOnly", 12, 0, 605, 12 },
                                           FailureCase { "ReadAndWriteErrors", 3, 2, 528, 5 },
                                           FailureCase { "WriteErrorsOnly", 0, 4, 528, 4 },
                                           FailureCase { "NoErrors", 0, 0, std::nullopt, 0 }),
                         [](const auto& info) {
                             return std::string(info.param.name);
                         });

// ownReason is the text the interrupted action reports itself, and reason is what the record must
// show in the end. userFinding tells whether finding 500 is expected.
struct CancelCase {
    const char* name;
    CancelSource source;
    const char* ownReason;
    const char* reason;
    bool userFinding;
};

class CancelledErasureTest : public EraseOperationTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelledErasureTest, TheRecordSaysWhoCancelled)
{
    Tree tree;
    tree.Add(Overwrite());
    ActionDetails held = Verify();
    held.FailureReason = GetParam().ownReason;
    // The second argument holds the action in its run. Nothing releases it in this test, so the
    // cancellation has to end it; otherwise the join below would wait forever.
    StubAction* running = tree.Add(held, true);
    auto operation = Make(tree);
    std::thread worker([&] {
        operation->Run();
    });
    // Waiting here puts the cancellation in the middle of the second action, after the overwrite
    // has finished, rather than before the run begins.
    ASSERT_TRUE(running->WaitStarted());
    // Cancel returns whether a cancellation was already pending: false for the first call, true
    // for the next. The second call names another source, yet the reason in the record must still
    // be that of the first.
    EXPECT_FALSE(operation->Cancel(GetParam().source));
    EXPECT_TRUE(operation->Cancel(CancelSource::DeviceRemoved)) << "the second cancel finds the flag set";
    EXPECT_TRUE(operation->IsCancelled());
    // The worker fills the record, so it may be read only after the join.
    worker.join();

    EXPECT_EQ(record->Result, 3);
    EXPECT_EQ(record->FailureReason, GetParam().reason);
    EXPECT_EQ(Has(record->Exceptions, 500), GetParam().userFinding);
    EXPECT_EQ(operation->GetProgress().State, 16);
}

// A reason given by the action wins over the general text for the source, as the second row shows.
// Finding 500 still follows the source there, because the user did cancel.
INSTANTIATE_TEST_SUITE_P(Sources, CancelledErasureTest,
                         ::testing::Values(CancelCase { "ByUser", CancelSource::User, "", "Canceled by user", true },
                                           CancelCase { "ByUserWithTheActionsReason", CancelSource::User,
                                                        "Aborted by the drive", "Aborted by the drive", true },
                                           CancelCase { "ByRemoval", CancelSource::DeviceRemoved, "",
                                                        "Canceled due to system removal of device", false },
                                           CancelCase { "Unspecified", CancelSource::Unspecified, "",
                                                        "Canceled for unknown reason", false }),
                         [](const auto& info) {
                             return std::string(info.param.name);
                         });

// An action that answers Canceled without ever having left Pending.
class VanishingAction : public StubAction {
public:
    VanishingAction()
        : StubAction(Finished(ToInt(ActionType::Overwrite), ActionState::Pending))
    {
    }
    ActionState Execute(const std::atomic<bool>&) override { return ActionState::Canceled; }
};

// The cancellation is requested before Run, and the only action returns Canceled while its details
// stay Pending. The record must then hold 1, not the 3 of a run that was cancelled in the middle
// of its work.
TEST_F(EraseOperationTest, ACancellationBeforeAnyActionFinishedIsNotAResult)
{
    std::vector<std::unique_ptr<IAction>> leaves;
    leaves.push_back(std::make_unique<VanishingAction>());
    // The inherited constructors leave tree null, so it has to be assigned before Run. The
    // composite is built by hand because the leaf is a VanishingAction rather than a stub made
    // from details.
    struct Fixed : EraseOperation {
        using EraseOperation::EraseOperation;
        std::unique_ptr<CompositeAction> tree;
        std::unique_ptr<CompositeAction> BuildSequence() override { return std::move(tree); }
    } fixed(drive, record, options);
    fixed.tree = std::make_unique<CompositeAction>(std::move(leaves));
    fixed.SetClock(clock);
    fixed.Cancel(CancelSource::User);
    fixed.Run();
    EXPECT_EQ(record->Result, 1);
}

TEST_F(EraseOperationTest, ASequenceThatNeverEndedIsNoSuccess)
{
    Tree empty;
    RunTree(empty);
    EXPECT_EQ(record->Result, 1) << "an empty tree ends Pending";
    EXPECT_TRUE(record->Steps.empty());
}

// The verification itself succeeds, but no step erased anything, so the run must end as 5. The HPA
// is set up to show that finding 325 also depends on an erasing step and not just on the area
// having existed.
TEST_F(EraseOperationTest, ARunThatErasedNothingIsNoSuccess)
{
    drive->GetStorageDevice().HpaOnCreate = true;
    Tree tree;
    tree.Add(Verify());
    RunTree(tree);
    EXPECT_EQ(record->Result, 5);
    EXPECT_EQ(record->FailureReason, "No step of the erasure standard applies to this drive; nothing was erased");
    EXPECT_FALSE(Has(record->Exceptions, 325)) << "no area was erased";
}

// SMART data with a single attribute, number 5. The raw value is passed as text, so a row can tell
// a count of "0" from an attribute that is missing.
Common::DataStructs::Smart Reallocated(const char* raw)
{
    Common::DataStructs::Smart smart;
    smart.SmartAttributes.emplace_back("5", "Reallocated_Sector_Ct", raw);
    return smart;
}

// The readings before and after the wipe are set independently, so a row can supply just one of
// them. finding is 301 for remapped sectors left alone, 323 for erased ones, or empty when neither
// may appear.
struct RemappedCase {
    const char* name;
    const char* preRaw; // null: no such attribute
    const char* postRaw;
    bool enhancedErase;
    std::uint32_t firmwareState; // 0: no firmware action
    bool mandatory;
    std::optional<std::int32_t> finding;
    std::int32_t result;
};

class RemappedSectorsTest : public EraseOperationTest, public ::testing::WithParamInterface<RemappedCase> {};

TEST_P(RemappedSectorsTest, RemappedSectorsAreCheckedAgainstTheFirmwareErase)
{
    const auto& param = GetParam();
    auto& device = drive->GetStorageDevice();
    device.CommandSet = 1;
    device.SupportsEnhancedSecureErase = param.enhancedErase;
    // A null reading leaves the drive's SMART data as it was created, which stands for a drive
    // that does not report the attribute.
    if (param.preRaw) {
        device.PreWipeSmartData = Reallocated(param.preRaw);
    }
    if (param.postRaw) {
        device.PostWipeSmartData = Reallocated(param.postRaw);
    }
    options.SetBool(Names::RemappedErasureMandatory, param.mandatory);
    Tree tree;
    if (param.firmwareState != 0) {
        tree.Add(Finished(ToInt(ActionType::FirmwareErase), ActionState::Success, param.firmwareState));
    }
    // The overwrite is added in every row. Without it, the rows that have no firmware action would
    // fail for having erased nothing, and the result would say nothing about the remapped sectors.
    tree.Add(Overwrite());
    RunTree(tree);

    EXPECT_EQ(Has(record->Exceptions, 301), param.finding == 301);
    EXPECT_EQ(Has(record->Exceptions, 323), param.finding == 323);
    EXPECT_EQ(record->Result, param.result);
    if (param.result == 5) {
        EXPECT_EQ(record->FailureReason, "Remapped sectors were detected but not erased by firmware commands");
    }
}

// A count of 8 with no firmware action gives 301, and only the mandatory option turns the result
// from 2 into 5. Firmware states 3 and 53 count as reaching the sectors and give 323, while 35
// does not. Without enhanced erase, the same 8 sectors give no finding and no failure, even when
// mandatory. One reading above zero, before or after, is enough.
INSTANTIATE_TEST_SUITE_P(
    Rules, RemappedSectorsTest,
    ::testing::Values(RemappedCase { "NoAttribute", nullptr, nullptr, true, 0, true, std::nullopt, 2 },
                      RemappedCase { "NoneRemapped", "0", "0", true, 0, true, std::nullopt, 2 },
                      RemappedCase { "NoFirmwareMethodReachesThem", "8", "8", false, 0, true, std::nullopt, 2 },
                      RemappedCase { "ErasedBySecureErase", "8", "8", true, 3, true, 323, 2 },
                      RemappedCase { "ErasedByTheRemappedCheck", nullptr, "2", true, 53, true, 323, 2 },
                      RemappedCase { "LeftAlone", "8", nullptr, true, 0, false, 301, 2 },
                      RemappedCase { "LeftAloneButMandatory", "8", "9", true, 0, true, 301, 5 },
                      RemappedCase { "OtherFirmwareStateDoesNotCount", "8", "8", true, 35, false, 301, 2 }),
    [](const auto& info) {
        return std::string(info.param.name);
    });

TEST_F(EraseOperationTest, EncryptionNotes)
{
    // Codes in expected must be present and codes in absent must not be. A code in neither list is
    // left unchecked, as 505 is for the PSID revert. check, when set, runs as a second action
    // after the erasure.
    struct Case {
        const char* name;
        ActionDetails action;
        bool tcgLocking;
        std::vector<std::int32_t> expected;
        std::vector<std::int32_t> absent;
        std::optional<ActionDetails> check {};
    };
    // Firmware state 37 and the PSID revert lead to 506, and state 5 leads to 505. Finding 312
    // appears on a locking drive when the erasure was an overwrite or state 5, but not after 37 or
    // a revert. A failed check takes 505 and 506 away again, while a passed one keeps 505.
    const Case cases[] = {
        { "tcg crypto erase",
          Finished(ToInt(ActionType::FirmwareErase), ActionState::Success, 37),
          true,
          { 506 },
          { 312, 505 } },
        { "psid revert", Finished(ToInt(ActionType::PsidRevert), ActionState::Success, 32), true, { 506 }, { 312 } },
        { "sanitize crypto",
          Finished(ToInt(ActionType::FirmwareErase), ActionState::Success, 5),
          true,
          { 312, 505 },
          { 506 } },
        { "overwrite on a locking drive", Overwrite(), true, { 312 }, { 505, 506 } },
        // A firmware erasure whose own check then finds the medium unchanged erased nothing.
        { "tcg crypto erase, failed check",
          Finished(ToInt(ActionType::FirmwareErase), ActionState::Success, 37),
          true,
          {},
          { 505, 506 },
          Verify(ActionState::Failure) },
        { "psid revert, failed check",
          Finished(ToInt(ActionType::PsidRevert), ActionState::Success, 32),
          true,
          {},
          { 506 },
          Verify(ActionState::Failure) },
        { "sanitize crypto, failed check",
          Finished(ToInt(ActionType::FirmwareErase), ActionState::Success, 5),
          false,
          {},
          { 505 },
          Verify(ActionState::Failure) },
        { "sanitize crypto, passed check",
          Finished(ToInt(ActionType::FirmwareErase), ActionState::Success, 5),
          false,
          { 505 },
          {},
          Verify() },
        { "overwrite", Overwrite(), false, {}, { 312, 505, 506 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record for each case, since findings left from an earlier one would break the
        // checks for absent codes. The shadow MBR answer is the same in all cases, so locking is
        // the only drive property that varies.
        record = std::make_shared<Operation>();
        drive->tcgLocking = c.tcgLocking;
        drive->shadowMbr = true;
        Tree tree;
        tree.Add(c.action);
        if (c.check) {
            tree.Add(*c.check);
        }
        RunTree(tree);
        for (const std::int32_t code : c.expected) {
            EXPECT_TRUE(Has(record->Exceptions, code)) << code;
        }
        for (const std::int32_t code : c.absent) {
            EXPECT_FALSE(Has(record->Exceptions, code)) << code;
        }
    }
}

// The required level is recorded under any standard, but it can fail the run only under its own:
// 20 for NIST and 19 for IEEE. Under standard 4 both levels are required and missed, and the
// result is still 2.
TEST_F(EraseOperationTest, ARequiredLevelNotReachedFailsOnlyItsOwnPurgeStandard)
{
    struct Case {
        const char* name;
        std::int32_t standard;
        const char* nistRequired;
        const char* ieeeRequired;
        std::int32_t result;
        const char* reason;
    };
    const Case cases[] = {
        { "nist purge, purge required", 20, "purge", "", 5, "Required NIST erasure level not reached" },
        { "nist purge, nothing required", 20, "", "", 2, "" },
        { "ieee purge, purge required", 19, "", "Purge", 5, "Required IEEE erasure level not reached" },
        { "both required under the nist standard", 20, "Purge", "Purge", 5, "Required NIST erasure level not reached" },
        { "another standard", 4, "Purge", "Purge", 2, "" },
    };
    auto& device = drive->GetStorageDevice();
    device.CommandSet = 1;
    device.MediaType = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record = std::make_shared<Operation>();
        // The options object lives through the whole loop, so all three values are set in each
        // case, the empty ones too. Otherwise a requirement from one case would carry over into
        // the next.
        options.SetErasureStandard(Names::ErasureStandard, Common::ErasureStandard(c.standard));
        options.SetString(Names::NistRequiredNistMethod, c.nistRequired);
        options.SetString(Names::IeeeRequiredIeeeMethod, c.ieeeRequired);
        Tree tree;
        tree.Add(Overwrite());
        RunTree(tree);
        const auto& wipe = *record->WipeOperation;
        // An empty setting is recorded as level 1 and purge as 3. The cases use both "purge" and
        // "Purge", so the spelling of the first letter must not matter.
        EXPECT_EQ(wipe.RequiredNistWipeLevel, std::string(c.nistRequired).empty() ? 1 : 3);
        EXPECT_EQ(wipe.RequiredIeeeErasureLevel, std::string(c.ieeeRequired).empty() ? 1 : 3);
        // The overwrite of this drive stays below 3. That gap is what fails the cases where purge
        // is required under the matching standard.
        EXPECT_LT(wipe.NistWipeLevel, 3);
        EXPECT_FALSE(wipe.NistWipeLevelReason.empty());
        EXPECT_EQ(record->Result, c.result);
        EXPECT_EQ(record->FailureReason, c.reason);
    }
}

// A failed firmware step shows the progress state 15 while its fall-back takes over; the
// poll must not read that as the end of the erasure.
TEST_F(EraseOperationTest, ARunningActionsFailedStateIsNoEnd)
{
    Tree tree;
    StubAction* running = tree.Add(Finished(ToInt(ActionType::FirmwareErase), ActionState::Success, 15), true);
    tree.Add(Overwrite());
    auto operation = Make(tree);
    std::thread worker([&] {
        operation->Run();
    });
    ASSERT_TRUE(running->WaitStarted());
    // WaitStarted speaks only for the action. The test also waits until the poll itself shows a
    // start time, so that the snapshot below is taken from a run in progress.
    ASSERT_TRUE(Eventually([&] {
        return !operation->GetProgress().OperationStartTime.empty();
    }));
    const auto live = operation->GetProgress();
    EXPECT_FALSE(live.IsFinished()) << "state " << live.State;
    // The held action reports 15, but the poll must show 1 in its place. After the release the
    // fall-back overwrite completes and the final state is 14.
    EXPECT_EQ(live.State, 1);
    running->Release();
    worker.join();
    EXPECT_EQ(operation->GetProgress().State, 14);
}

TEST_F(EraseOperationTest, TheProgressPollFollowsTheRun)
{
    options.SetErasureStandard(Names::ErasureStandard, Common::ErasureStandard(6));
    Tree tree;
    tree.Add(Overwrite());
    ActionDetails held = Verify();
    held.Exceptions = { OperationException::WithType2(534, {}) };
    StubAction* running = tree.Add(held, true);
    auto operation = Make(tree);

    // Taken before Run, so this is the state of an operation that is still waiting. The drive's
    // UUID and the operation type must already be there.
    const auto waiting = operation->GetProgress();
    EXPECT_EQ(waiting.State, 12);
    EXPECT_EQ(waiting.Type, 1);
    EXPECT_EQ(waiting.StorageDeviceUUID, drive->GetUuid());

    std::thread worker([&] {
        operation->Run();
    });
    ASSERT_TRUE(running->WaitStarted());
    ASSERT_TRUE(Eventually([&] {
        return !operation->GetProgress().OperationStartTime.empty();
    }));
    // The overwrite is finished and the verification is held, so the current step is 2 of 2. The
    // held action's details also carry a full sector count, but completed work must be 1024 and
    // not 2048, as only the finished step counts.
    const auto live = operation->GetProgress();
    EXPECT_EQ(live.State, 10) << "the running action's progress state";
    EXPECT_EQ(live.TotalSteps, 2);
    EXPECT_EQ(live.CurrentStep, 2);
    EXPECT_DOUBLE_EQ(live.StepPercent, 50.0);
    EXPECT_EQ(live.OperationErasureStandardId, "hmg_lower");
    EXPECT_EQ(live.TemperatureClass, "normal");
    EXPECT_EQ(live.WorkCompleted, Sectors) << "the finished overwrite";

    // The release has to come before the join, because the worker cannot leave the held action
    // without it.
    running->Release();
    worker.join();
    const auto done = operation->GetProgress();
    EXPECT_EQ(done.State, 14);
    EXPECT_DOUBLE_EQ(done.OverallPercent, 100.0);
    EXPECT_EQ(done.SecondsRemaining, 0);
    EXPECT_EQ(operation->GetProgress().State, 14) << "a terminal snapshot no longer changes";
}

} // namespace
