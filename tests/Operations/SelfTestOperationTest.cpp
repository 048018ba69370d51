// The self-test operation's own logic over small action trees: the record's result for
// each way the self-test ends, and the progress poll.

#include "Operations/SelfTestOperation.h"

#include "datastructs/Enumerations.h"

#include "Operations/OperationTestSupport.h"
#include "support/FakeActionClock.h"
#include "support/MemoryDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <utility>

using namespace OperationTestSupport;
using Common::DataStructs::ActionType;
using Common::DataStructs::Operation;
using Common::DataStructs::OperationException;
using Common::DataStructs::SelfTestType;
using Common::DataStructs::ToInt;

namespace {

constexpr std::uint32_t ShortTestState = 28;
constexpr std::uint32_t SmartGatherState = 20;

class TreeSelfTest : public SelfTestOperation {
public:
    TreeSelfTest(device_ptr_t device, std::shared_ptr<Operation> record, const Options& options, SelfTestType type,
                 std::unique_ptr<CompositeAction> tree)
        : SelfTestOperation(std::move(device), std::move(record), options, type)
        , m_tree(std::move(tree))
    {
    }

    // Holds the record's conclusion until Release; the run's thread then waits there.
    void HoldConclusion() { m_hold = true; }
    bool WaitConcluding()
    {
        return m_concluding.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    }
    void Release() { m_release.set_value(); }

protected:
    std::unique_ptr<CompositeAction> BuildSequence() override { return std::move(m_tree); }
    void Conclude(Operation& record, const OperationSummary& summary, ActionState state) override
    {
        if (m_hold) {
            m_concluding.set_value();
            m_release.get_future().wait();
        }
        SelfTestOperation::Conclude(record, summary, state);
    }

private:
    std::unique_ptr<CompositeAction> m_tree;
    bool m_hold = false;
    std::promise<void> m_concluding;
    std::promise<void> m_release;
};

class SelfTestOperationTest : public ::testing::Test {
protected:
    SelfTestOperationTest() { drive->GetStorageDevice().UUID = "drive-uuid"; }

    std::unique_ptr<TreeSelfTest> Make(Tree& tree, SelfTestType type = SelfTestType::Short)
    {
        auto operation = std::make_unique<TreeSelfTest>(drive, record, options, type, tree.Take());
        operation->SetClock(clock);
        return operation;
    }

    std::shared_ptr<MemoryDevice> drive = std::make_shared<MemoryDevice>(1024);
    std::shared_ptr<Operation> record = [] {
        auto made = std::make_shared<Operation>();
        made->SelfTest = std::make_shared<Common::DataStructs::SelfTest>();
        return made;
    }();
    std::shared_ptr<FakeActionClock> clock = std::make_shared<FakeActionClock>();
    Options options;
};

struct OutcomeCase {
    const char* name;
    ActionState state; // Pending: no self-test action at all
    const char* reason;
    std::int32_t result;
    const char* recordReason;
};

class SelfTestOutcomeTest : public SelfTestOperationTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(SelfTestOutcomeTest, TheResultFollowsTheSelfTest)
{
    const auto& param = GetParam();
    Tree tree;
    tree.Add(Finished(ToInt(ActionType::SmartGather), ActionState::Success, SmartGatherState));
    if (param.state != ActionState::Pending) {
        ActionDetails test = Finished(ToInt(ActionType::SelfTest), param.state, ShortTestState);
        test.FailureReason = param.reason;
        test.Exceptions = { OperationException::WithType1(200, {}), OperationException::WithType1(200, {}) };
        tree.Add(test);
    }
    Make(tree)->Run();

    EXPECT_EQ(record->Result, param.result);
    EXPECT_EQ(record->FailureReason, param.recordReason);
    ASSERT_TRUE(record->SelfTest);
    EXPECT_EQ(record->SelfTest->TestType, ToInt(SelfTestType::Short));
    EXPECT_EQ(record->SelfTest->Result, param.result);
    EXPECT_EQ(record->SelfTest->StorageDeviceUUID, "drive-uuid");
    EXPECT_FALSE(record->StartTime.empty());
    EXPECT_FALSE(record->EndTime.empty());
    if (param.state != ActionState::Pending) {
        EXPECT_EQ(record->Steps.size(), 2u);
        EXPECT_EQ(record->Exceptions.size(), 1u) << "the doubled finding once";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SelfTestOutcomeTest,
    ::testing::Values(OutcomeCase { "Passed", ActionState::Success, "", 2, "" },
                      OutcomeCase { "Failed", ActionState::Failure, "Self-test failed", 5, "Self-test failed" },
                      OutcomeCase { "Refused", ActionState::Skipped, "", 7, "" },
                      OutcomeCase { "Canceled", ActionState::Canceled, "", 3, "Canceled for unknown reason" },
                      OutcomeCase { "CanceledWithItsOwnReason", ActionState::Canceled, "Aborted", 3, "Aborted" },
                      OutcomeCase { "NoSelfTestRan", ActionState::Pending, "", 2, "" }),
    [](const auto& info) {
        return std::string(info.param.name);
    });

TEST_F(SelfTestOperationTest, ACancelledSelfTestSaysWhoCancelled)
{
    for (const auto& [source, text] :
         { std::pair { CancelSource::User, "Canceled by user" },
           std::pair { CancelSource::DeviceRemoved, "Canceled due to system removal of device" } }) {
        record = std::make_shared<Operation>();
        Tree tree;
        StubAction* running
            = tree.Add(Finished(ToInt(ActionType::SelfTest), ActionState::Success, ShortTestState), true);
        auto operation = Make(tree);
        std::thread worker([&] {
            operation->Run();
        });
        ASSERT_TRUE(running->WaitStarted());
        operation->Cancel(source);
        worker.join();
        EXPECT_EQ(record->Result, 3);
        EXPECT_EQ(record->FailureReason, text);
        EXPECT_EQ(operation->GetProgress().State, 16);
        EXPECT_FALSE(std::any_of(record->Exceptions.begin(), record->Exceptions.end(), [](const auto& finding) {
            return finding.Id == 500;
        })) << "no erasure finding for a self-test";
    }
}

TEST_F(SelfTestOperationTest, TheProgressPollFollowsTheRun)
{
    Tree tree;
    StubAction* running = tree.Add(Finished(ToInt(ActionType::SelfTest), ActionState::Success, ShortTestState), true);
    auto operation = Make(tree, SelfTestType::Extended);

    const auto waiting = operation->GetProgress();
    EXPECT_EQ(waiting.State, 12);
    EXPECT_EQ(waiting.Type, 5);
    EXPECT_EQ(waiting.StorageDeviceUUID, drive->GetUuid());

    std::thread worker([&] {
        operation->Run();
    });
    ASSERT_TRUE(running->WaitStarted());
    ASSERT_TRUE(Eventually([&] {
        return operation->GetProgress().State == static_cast<std::int32_t>(ShortTestState);
    }));
    const auto live = operation->GetProgress();
    EXPECT_EQ(live.TotalSteps, 1);
    EXPECT_DOUBLE_EQ(live.StepPercent, 50.0);
    EXPECT_TRUE(live.OperationStartTime.empty()) << "no start time is published for a self-test";

    running->Release();
    worker.join();
    EXPECT_EQ(operation->GetProgress().State, 14);
    EXPECT_DOUBLE_EQ(operation->GetProgress().OverallPercent, 100.0);
    EXPECT_EQ(record->SelfTest->TestType, ToInt(SelfTestType::Extended));
}

// The Controller publishes a drive's record and counts the drive free at the first
// finished snapshot: none may come while the record is still being concluded.
TEST_F(SelfTestOperationTest, NoFinishedSnapshotBeforeTheRecordIsConcluded)
{
    Tree tree;
    tree.Add(Finished(ToInt(ActionType::SelfTest), ActionState::Success, ShortTestState));
    auto operation = Make(tree);
    operation->HoldConclusion();
    std::thread worker([&] {
        operation->Run();
    });
    ASSERT_TRUE(operation->WaitConcluding());
    for (int poll = 0; poll < 20; ++poll) {
        EXPECT_FALSE(operation->GetProgress().IsFinished()) << "poll " << poll;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    operation->Release();
    worker.join();
    const auto ended = operation->GetProgress();
    EXPECT_TRUE(ended.IsFinished());
    EXPECT_EQ(ended.State, 14);
    EXPECT_EQ(record->Result, 2);
}

} // namespace
