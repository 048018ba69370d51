#include "Device/Actions/IoAction.h"

#include "IoActionFixture.h"

#include "Device/Buffers/BsiRandom.h"
#include "Device/Buffers/RepeatingByte.h"

#include "datastructs/ProgressStates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace IoActionFixture;
using namespace std::chrono_literals;

namespace {

std::shared_ptr<IBuffer> Zeros()
{
    return std::make_shared<Buffers::RepeatingByte>(0);
}

TEST(IoActionTest, AFailureInTheFirstChunksReopensOnceAndStartsOver)
{
    // Chunk 2 fails once: a 30-second wait, a reopen and a pass from the first chunk.
    auto device = std::make_shared<MemoryDevice>(64);
    device->SetMaxTransferSectors(8);
    device->FailSector(16, ErrorCode::DeviceNotReady, 1);
    auto clock = std::make_shared<FakeActionClock>();
    auto action = Make<OverwriteAction>(device, AllSectors(*device), Zeros(), clock);
    EXPECT_EQ(Execute(*action), ActionState::Success);
    EXPECT_EQ(clock->SleepCount(IoAction::ReopenWait), 1u);
    EXPECT_EQ(clock->SleepCount(IoAction::RetryWait), 0u);
    EXPECT_EQ(device->OpenCount(), 2u);
    const auto transfers = device->Transfers();
    ASSERT_EQ(transfers.size(), 3u + 8u);
    EXPECT_EQ(transfers[3].start, 0u) << "the pass starts over";
    const ActionDetails details = action->GetDetails();
    EXPECT_EQ(details.SectorsProcessed, 64u) << "chunks done again are not counted twice";
    EXPECT_EQ(details.WriteErrors, 0u);
}

TEST(IoActionTest, ASecondFailureRetriesThenCounts)
{
    // The chunk keeps failing: reopen once, then three retries 500 ms apart, then counted.
    auto device = std::make_shared<MemoryDevice>(64);
    device->SetMaxTransferSectors(8);
    device->FailSector(16, ErrorCode::DeviceNotReady);
    auto clock = std::make_shared<FakeActionClock>();
    auto action = Make<OverwriteAction>(device, AllSectors(*device), Zeros(), clock);
    EXPECT_EQ(Execute(*action), ActionState::Failure);
    EXPECT_EQ(clock->Sleeps(), (std::vector<std::chrono::milliseconds> { 30s, 500ms, 500ms, 500ms }));
    const ActionDetails details = action->GetDetails();
    EXPECT_EQ(details.WriteErrors, 1u);
    EXPECT_EQ(details.Error, ErrorCode::DeviceError);
    EXPECT_EQ(details.SectorsProcessed, 64u);
}

TEST(IoActionTest, ARetryThatSucceedsCountsNothing)
{
    // Past the reopen window: two failures, then the third attempt succeeds.
    auto device = std::make_shared<MemoryDevice>(128);
    device->SetMaxTransferSectors(8);
    device->FailSector(80, ErrorCode::DeviceNotReady, 2);
    auto clock = std::make_shared<FakeActionClock>();
    auto action = Make<VerifyAction>(device, AllSectors(*device), Zeros(), clock);
    EXPECT_EQ(Execute(*action), ActionState::Success);
    EXPECT_EQ(clock->Sleeps(), (std::vector<std::chrono::milliseconds> { 500ms, 500ms }));
    EXPECT_EQ(action->GetDetails().ReadErrors, 0u);
    EXPECT_EQ(action->GetDetails().DirtySectors, 0u);
}

TEST(IoActionTest, CountersReturnToThePassStartAfterAReopen)
{
    // A dirty sector in chunk 0 is counted, then chunk 1 fails and the pass starts over:
    // the dirty sector is counted once.
    auto device = std::make_shared<MemoryDevice>(64);
    device->SetMaxTransferSectors(8);
    auto sector = device->ReadSectors(3, 1);
    sector[0] = 0x77;
    device->WriteSectors(3, sector);
    device->FailSector(8, ErrorCode::DeviceNotReady, 1);
    auto clock = std::make_shared<FakeActionClock>();
    auto action = Make<VerifyAction>(device, AllSectors(*device), Zeros(), clock);
    EXPECT_EQ(Execute(*action), ActionState::Failure);
    const ActionDetails details = action->GetDetails();
    EXPECT_EQ(details.DirtySectors, 1u);
    EXPECT_EQ(details.ReadErrors, 0u);
    EXPECT_EQ(details.SectorsProcessed, 64u);
    EXPECT_EQ(details.Error, ErrorCode::VerificationError);
}

TEST(IoActionTest, AFailedReopenEndsThePass)
{
    auto device = std::make_shared<MemoryDevice>(64);
    device->SetMaxTransferSectors(8);
    device->FailSector(0, ErrorCode::DeviceNotReady, 1);
    device->FailOpen(1, ErrorCode::DeviceMissing);
    auto clock = std::make_shared<FakeActionClock>();
    auto action = Make<OverwriteAction>(device, AllSectors(*device), Zeros(), clock);
    EXPECT_EQ(Execute(*action), ActionState::Failure);
    EXPECT_EQ(action->GetDetails().Error, ErrorCode::DeviceMissing);
}

TEST(IoActionTest, TheBsiStreamIsRewoundAfterAReopen)
{
    auto device = std::make_shared<MemoryDevice>(256);
    device->SetMaxTransferSectors(16);
    device->FailSector(40, ErrorCode::DeviceNotReady, 1);
    auto buffer = std::make_shared<Buffers::BsiRandom>(true);
    auto map = AllSectors(*device);
    auto overwrite = Make<OverwriteAction>(device, map, buffer, std::make_shared<FakeActionClock>());
    ASSERT_EQ(Execute(*overwrite), ActionState::Success);
    auto verify = Make<VerifyAction>(device, map, buffer, std::make_shared<FakeActionClock>());
    EXPECT_EQ(Execute(*verify), ActionState::Success);
    EXPECT_EQ(verify->GetDetails().DirtySectors, 0u);
}

TEST(IoActionTest, CoolingWaitsUntilTheDriveCoolsDown)
{
    auto device = std::make_shared<MemoryDevice>(64);
    device->OverheatFor(3);
    auto clock = std::make_shared<FakeActionClock>();
    IoOptions options;
    options.cooling = true;
    auto action = Make<OverwriteAction>(device, AllSectors(*device), Zeros(), clock, options);
    std::vector<std::uint32_t> statesWhileWaiting;
    clock->OnSleep([&](std::chrono::milliseconds) {
        statesWhileWaiting.push_back(action->GetDetails().State);
    });
    EXPECT_EQ(Execute(*action), ActionState::Success);
    EXPECT_EQ(clock->Sleeps(), (std::vector<std::chrono::milliseconds> { 2s, 2s, 2s }));
    EXPECT_EQ(statesWhileWaiting, (std::vector<std::uint32_t>(3, ProgressStates::Cooling)));
    const ActionDetails details = action->GetDetails();
    EXPECT_EQ(details.State, ProgressStates::Erase) << "restored after cooling";
    EXPECT_FALSE(details.Temperature.IsOverheated);
    EXPECT_DOUBLE_EQ(details.Temperature.CurrentKelvin, 310.0);
}

TEST(IoActionTest, WithoutCoolingAnOverheatedDriveIsOnlyRecorded)
{
    auto device = std::make_shared<MemoryDevice>(64);
    device->OverheatFor(5);
    auto clock = std::make_shared<FakeActionClock>();
    auto action = Make<VerifyAction>(device, AllSectors(*device), Zeros(), clock);
    EXPECT_EQ(Execute(*action), ActionState::Success);
    EXPECT_TRUE(clock->Sleeps().empty());
    EXPECT_TRUE(action->GetDetails().Temperature.IsOverheated);
}

TEST(IoActionTest, TheTemperatureIsReadEveryHundredChunks)
{
    auto device = std::make_shared<MemoryDevice>(250);
    device->SetMaxTransferSectors(1);
    auto action = Make<OverwriteAction>(device, AllSectors(*device), Zeros(), std::make_shared<FakeActionClock>());
    EXPECT_EQ(Execute(*action), ActionState::Success);
    EXPECT_EQ(device->TemperatureReadings(), 3) << "chunks 0, 100 and 200";
}

TEST(IoActionTest, CancellingDuringCoolingEndsThePass)
{
    auto device = std::make_shared<MemoryDevice>(64);
    device->SetMaxTransferSectors(8);
    device->OverheatFor(1000);
    auto clock = std::make_shared<FakeActionClock>();
    std::atomic<bool> cancel { false };
    clock->OnSleep([&](std::chrono::milliseconds) {
        if (clock->Sleeps().size() == 4) {
            cancel = true;
        }
    });
    IoOptions options;
    options.cooling = true;
    auto action = Make<VerifyAction>(device, AllSectors(*device), Zeros(), clock, options);
    EXPECT_EQ(action->Execute(cancel), ActionState::Canceled);
    const ActionDetails details = action->GetDetails();
    EXPECT_EQ(details.Error, ErrorCode::Canceled);
    EXPECT_EQ(details.State, ProgressStates::Verify);
    EXPECT_EQ(clock->Sleeps().size(), 4u);
    EXPECT_EQ(device->Transfers().size(), 1u) << "ends at the next chunk boundary";
    EXPECT_TRUE(details.FailureReason.empty());
}

TEST(IoActionTest, CancelBetweenChunks)
{
    auto device = std::make_shared<MemoryDevice>(64);
    device->SetMaxTransferSectors(8);
    device->FailSector(80, ErrorCode::DeviceError);
    auto clock = std::make_shared<FakeActionClock>();
    std::atomic<bool> cancel { false };
    // The reopen wait of chunk 2 is where the cancel arrives; the pass stops before
    // the next chunk.
    device->FailSector(16, ErrorCode::DeviceNotReady, 1);
    clock->OnSleep([&](std::chrono::milliseconds) {
        cancel = true;
    });
    auto action = Make<OverwriteAction>(device, AllSectors(*device), Zeros(), clock);
    EXPECT_EQ(action->Execute(cancel), ActionState::Canceled);
    EXPECT_EQ(action->GetDetails().Error, ErrorCode::Canceled);
    EXPECT_EQ(action->GetDetails().SectorsProcessed, 0u);
}

TEST(IoActionTest, ProgressOnlyWhileRunning)
{
    auto device = std::make_shared<MemoryDevice>(1000);
    auto clock = std::make_shared<FakeActionClock>();
    auto action = Make<OverwriteAction>(device, AllSectors(*device), Zeros(), clock);
    double percent = -1.0;
    std::int32_t seconds = -1;
    EXPECT_FALSE(action->GetProgress(percent, seconds)) << "not started";
    EXPECT_EQ(percent, -1.0);
    Execute(*action);
    EXPECT_FALSE(action->GetProgress(percent, seconds)) << "finished";

    auto empty = std::make_shared<SectorMap>(1000, 1, 0, 0);
    auto idle = Make<OverwriteAction>(device, empty, Zeros(), clock);
    EXPECT_FALSE(idle->GetProgress(percent, seconds));
}

// Exposes the counters that a running pass moves, to state the progress arithmetic.
class ProgressProbe : public OverwriteAction {
public:
    using OverwriteAction::OverwriteAction;
    void Begin() { Start(); }
    void SetProcessed(std::uint64_t sectors) { m_sectorsProcessed = sectors; }
};

TEST(IoActionTest, ProgressArithmetic)
{
    struct Case {
        const char* name;
        std::uint64_t processed;
        std::chrono::milliseconds elapsed;
        double percent;
        std::int32_t seconds;
    } cases[] = {
        { "250 of 1000 after 10 s", 250, 10s, 25.0, 30 },
        { "nothing done yet", 0, 10s, 0.0, 0 },
        { "all done", 1000, 10s, 100.0, 0 },
        { "more than the target never passes 100 %", 1500, 10s, 100.0, 0 },
        { "fractions of a second are dropped", 500, 1999ms, 50.0, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = std::make_shared<MemoryDevice>(1000);
        auto clock = std::make_shared<FakeActionClock>();
        ProgressProbe probe(device, AllSectors(*device), Zeros(), false, false, -1);
        probe.SetClock(clock);
        probe.Begin();
        probe.SetProcessed(c.processed);
        clock->Advance(c.elapsed);
        double percent = -1.0;
        std::int32_t seconds = -1;
        ASSERT_TRUE(probe.GetProgress(percent, seconds));
        EXPECT_DOUBLE_EQ(percent, c.percent);
        EXPECT_EQ(seconds, c.seconds);
    }
}

TEST(IoActionTest, ProgressWithAClockThatWentBack)
{
    auto device = std::make_shared<MemoryDevice>(1000);
    auto clock = std::make_shared<FakeActionClock>();
    ProgressProbe probe(device, AllSectors(*device), Zeros(), false, false, -1);
    probe.SetClock(clock);
    clock->Advance(100s);
    probe.Begin();
    probe.SetProcessed(10);
    clock->Advance(-50s);
    double percent = 0.0;
    std::int32_t seconds = -1;
    ASSERT_TRUE(probe.GetProgress(percent, seconds));
    EXPECT_EQ(seconds, 0);
}

TEST(IoActionTest, DetailsCanBeReadWhileThePassRuns)
{
    auto device = std::make_shared<MemoryDevice>(20'000);
    device->SetMaxTransferSectors(8);
    auto action = Make<VerifyAction>(device, AllSectors(*device), Zeros(), std::make_shared<FakeActionClock>());
    std::atomic<bool> done { false };
    auto runner = std::async(std::launch::async, [&] {
        const ActionState state = Execute(*action);
        done = true;
        return state;
    });
    std::uint64_t last = 0;
    while (!done) {
        const ActionDetails details = action->GetDetails();
        EXPECT_GE(details.SectorsProcessed, last);
        last = details.SectorsProcessed;
        double percent = 0.0;
        std::int32_t seconds = 0;
        if (action->GetProgress(percent, seconds)) {
            EXPECT_LE(percent, 100.0);
            EXPECT_GE(seconds, 0);
        }
    }
    EXPECT_EQ(runner.get(), ActionState::Success);
}

} // namespace
