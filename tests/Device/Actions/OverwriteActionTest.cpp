/*
 * Runs overwrite passes against an in-memory drive and judges them by the drive's transfer log,
 * the medium read back and the action's details. A test sets up the drive first (limits, faults,
 * fill), then hands it to the action with a sector map, a pattern buffer and a fake clock, and
 * executes the pass. The fake clock records the waits, so retries can be counted from it. The last
 * two tests use a drive whose writes advance that same clock, which gives the measured speed a
 * known elapsed time.
 */
#include "Device/Actions/OverwriteAction.h"

#include "IoActionFixture.h"

#include "Device/Buffers/BsiRandom.h"
#include "Device/Buffers/RepeatingByte.h"
#include "Device/Buffers/RepeatingBytes.h"
#include "Device/Buffers/VerifiableRandom.h"

#include "datastructs/ProgressStates.h"

#include <gtest/gtest.h>

#include <vector>

using namespace IoActionFixture;

namespace {

// Sector counts of the logged transfers, in log order, so an expected list has to name the short
// chunk last.
std::vector<std::uint64_t> ChunkCounts(const MemoryDevice& device)
{
    std::vector<std::uint64_t> counts;
    for (const auto& transfer : device.Transfers()) {
        counts.push_back(transfer.count);
    }
    return counts;
}

// One drive geometry with the chunk sizes a full pass over it must give.
struct ChunkCase {
    const char* name;
    std::uint32_t logical;
    std::uint32_t physical;
    // Transfer limit the drive reports, in logical sectors. Both 0 and 4096 end in chunks of 1024.
    std::uint32_t maxTransfer;
    std::uint64_t sectors;
    std::vector<std::uint64_t> expected;
};

TEST(OverwriteActionTest, ChunksFollowTheTransferLimitAndPhysicalSectors)
{
    // The limit is capped at 1024 and then lowered to whole physical sectors. On 512/4096 a
    // physical sector holds 8 logical ones, so 1020 becomes 127 * 8 = 1016, and 2036 sectors leave
    // 2036 - 2 * 1016 = 4 for the last chunk. That remainder is written as it is, without
    // rounding.
    const ChunkCase cases[] = {
        { "limit 0 gives 1024", 512, 512, 0, 2500, { 1024, 1024, 452 } },
        { "limit 4096 gives 1024", 512, 512, 4096, 2048, { 1024, 1024 } },
        { "limit 256", 512, 512, 256, 600, { 256, 256, 88 } },
        { "1020 on 512/4096 becomes 1016", 512, 4096, 1020, 2036, { 1016, 1016, 4 } },
        { "1024 on 512/4096 stays", 512, 4096, 1024, 1024, { 1024 } },
        { "4096-byte sectors", 4096, 4096, 0, 1030, { 1024, 6 } },
    };
    for (const ChunkCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = std::make_shared<MemoryDevice>(c.sectors, c.logical, c.physical);
        device->SetMaxTransferSectors(c.maxTransfer);
        auto clock = std::make_shared<FakeActionClock>();
        auto action
            = Make<OverwriteAction>(device, AllSectors(*device), std::make_shared<Buffers::RepeatingByte>(0x55), clock);
        EXPECT_EQ(Execute(*action), ActionState::Success);
        EXPECT_EQ(ChunkCounts(*device), c.expected);
        const ActionDetails details = action->GetDetails();
        EXPECT_EQ(details.Error, ErrorCode::Success);
        EXPECT_EQ(details.SectorsProcessed, c.sectors);
        EXPECT_EQ(details.TargetSectorsToProcess, c.sectors);
        EXPECT_EQ(details.DeviceSectors, c.sectors);
        EXPECT_EQ(details.ActionType, 1u);
        EXPECT_EQ(details.State, ProgressStates::Erase);
        EXPECT_EQ(details.Pattern, "periodic byte [0x55]");
        EXPECT_GT(details.EndTime, 0);
        // The log only shows what was asked for; reading every sector back shows that the byte
        // filled each chunk, the short last one included.
        EXPECT_EQ(device->ReadSectors(0, c.sectors), std::vector<std::uint8_t>(c.sectors * c.logical, 0x55));
    }
}

// A buffer kind and the text the details must give for it.
struct PatternCase {
    const char* name;
    std::shared_ptr<IBuffer> buffer;
    const char* pattern;
};

TEST(OverwriteActionTest, PatternTextByKind)
{
    // The bytes are written as one hexadecimal number in the order given. The two random kinds
    // must stay distinguishable by their text.
    const std::uint8_t bytes[] = { 0xDE, 0xAD, 0xBE, 0xEF };
    const PatternCase cases[] = {
        { "single byte", std::make_shared<Buffers::RepeatingByte>(0x00), "periodic byte [0x00]" },
        { "bytes", std::make_shared<Buffers::RepeatingBytes>(bytes, 4), "periodic byte [0xDEADBEEF]" },
        { "verifiable random", std::make_shared<Buffers::VerifiableRandom>(7), "random" },
        { "BSI random", std::make_shared<Buffers::BsiRandom>(true), "aperiodic random" },
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = std::make_shared<MemoryDevice>(64);
        auto action = Make<OverwriteAction>(device, AllSectors(*device), c.buffer, std::make_shared<FakeActionClock>());
        EXPECT_EQ(Execute(*action), ActionState::Success);
        EXPECT_EQ(action->GetDetails().Pattern, c.pattern);
        // Shared pointers compare by address, so the details must hold the very buffer the action
        // was given.
        EXPECT_EQ(action->GetDetails().Buffer, c.buffer);
    }
}

TEST(OverwriteActionTest, ASampledMapGetsTheByteInEveryChunk)
{
    // The first chunk is one 8-sector block, later ones are larger: the byte must reach
    // every sector of those too.
    auto device = std::make_shared<MemoryDevice>(4'000'000, 512, 4096);
    device->FillAll(0x11);
    auto map = std::make_shared<SectorMap>(device->GetSectorCount(), 8, 0, 0);
    // A fixed seed keeps the selection the same from run to run.
    map->Seed(3);
    map->SelectPercentage(10);
    // The test is worth something only if the first range is shorter than a full chunk of 1024
    // sectors. Otherwise the first chunk would already be full size and no later one could be
    // larger.
    ASSERT_LT(map->GetRanges().front().count, 1024u);
    auto action = Make<OverwriteAction>(device, map, std::make_shared<Buffers::RepeatingByte>(0xA7),
                                        std::make_shared<FakeActionClock>());
    ASSERT_EQ(Execute(*action), ActionState::Success);
    for (const SectorRange& range : map->GetRanges()) {
        ASSERT_EQ(device->ReadSectors(range.start, range.count), std::vector<std::uint8_t>(range.count * 512, 0xA7))
            << "range at " << range.start;
    }
    // The sector right after the first range is unselected, so it must still hold the 0x11 from
    // the fill. A chunk running past its range would show here.
    EXPECT_EQ(device->ReadSectors(map->GetRanges()[0].start + map->GetRanges()[0].count, 1)[0], 0x11)
        << "unselected sectors stay";
}

// A limit on device errors, the number of failing chunks, and how the pass must end.
struct ErrorLimitCase {
    const char* name;
    // The pass ends when the errors exceed this number, not when they reach it; a negative value
    // means no limit.
    std::int32_t maxDeviceErrors;
    int failingChunks;
    ActionState state;
    ErrorCode error;
    std::uint64_t writeErrors;
    // Whether an exception entry is expected, which is so only where the limit ends the pass.
    bool exception;
};

TEST(OverwriteActionTest, FailedChunksAgainstTheErrorLimit)
{
    // With a limit of 2, two failed chunks let the pass run on to its end as a Failure, while the
    // third makes 3 > 2 and turns it into Canceled with CanceledByOption. With 0 the first failure
    // is already too many.
    const ErrorLimitCase cases[] = {
        { "two within a limit of 2", 2, 2, ActionState::Failure, ErrorCode::DeviceError, 2, false },
        { "the third ends the pass", 2, 3, ActionState::Canceled, ErrorCode::CanceledByOption, 3, true },
        { "no limit tolerates all", -1, 6, ActionState::Failure, ErrorCode::DeviceError, 6, false },
        { "limit 0 ends at the first", 0, 1, ActionState::Canceled, ErrorCode::CanceledByOption, 1, true },
    };
    for (const ErrorLimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Chunks of 8 sectors; failures from chunk 10 on, past the reopen window.
        auto device = std::make_shared<MemoryDevice>(200);
        device->SetMaxTransferSectors(8);
        for (int i = 0; i < c.failingChunks; ++i) {
            // Sector 80 + 8 * i is the first of chunk 10 + i. Six failures reach chunk 15 of
            // chunks 0 to 24, so the last chunk succeeds and the tolerated errors end as
            // DeviceError, not as the drive's own code.
            device->FailSector(80 + 8 * static_cast<std::uint64_t>(i), ErrorCode::DeviceNotReady);
        }
        auto clock = std::make_shared<FakeActionClock>();
        IoOptions options;
        options.maxDeviceErrors = c.maxDeviceErrors;
        auto action = Make<OverwriteAction>(device, AllSectors(*device), std::make_shared<Buffers::RepeatingByte>(0),
                                            clock, options);
        EXPECT_EQ(Execute(*action), c.state);
        const ActionDetails details = action->GetDetails();
        EXPECT_EQ(details.Error, c.error);
        EXPECT_EQ(details.WriteErrors, c.writeErrors);
        // A chunk counts as one error only after its first try and three retries have failed, with
        // a wait before each retry: three failed chunks give nine waits.
        EXPECT_EQ(clock->SleepCount(IoAction::RetryWait), 3 * c.writeErrors);
        EXPECT_EQ(clock->SleepCount(IoAction::ReopenWait), 0u);
        // Stops the test here on a mismatch, since the entry at index 0 is read below.
        ASSERT_EQ(details.Exceptions.size(), c.exception ? 1u : 0u);
        if (c.exception) {
            EXPECT_EQ(details.Exceptions[0].Id, 524);
            EXPECT_EQ(details.Exceptions[0].Type, 2);
            EXPECT_EQ(details.FailureReason, "Read or write errors found in quantity exceeding set threshold.");
        } else {
            EXPECT_EQ(details.FailureReason, "Failure writing data to device");
            EXPECT_EQ(details.SectorsProcessed, 200u) << "tolerated chunks count as done";
        }
    }
}

TEST(OverwriteActionTest, AFailingLastChunkGivesItsOwnCode)
{
    auto device = std::make_shared<MemoryDevice>(200);
    device->SetMaxTransferSectors(8);
    // Sector 199 lies in the last chunk, 192 to 199. A failure there leaves its own code, Timeout,
    // as the result, unlike failures in the middle of the pass.
    device->FailSector(199, ErrorCode::Timeout);
    auto action = Make<OverwriteAction>(device, AllSectors(*device), std::make_shared<Buffers::RepeatingByte>(0),
                                        std::make_shared<FakeActionClock>());
    EXPECT_EQ(Execute(*action), ActionState::Failure);
    EXPECT_EQ(action->GetDetails().Error, ErrorCode::Timeout);
    EXPECT_EQ(action->GetDetails().WriteErrors, 1u);
}

TEST(OverwriteActionTest, WriteSameUsesTheDriveLimit)
{
    auto device = std::make_shared<MemoryDevice>(10'000, 512, 4096);
    device->SetWriteSame(true, 4004);
    // A fill other than the pattern, so the zeros read back at the end must come from the pass.
    device->FillAll(0xEE);
    IoOptions options;
    options.writeSame = true;
    auto action = Make<OverwriteAction>(device, AllSectors(*device), std::make_shared<Buffers::RepeatingByte>(0x00),
                                        std::make_shared<FakeActionClock>(), options);
    // Before execution the state is still the plain one; it changes to the write-same state only
    // once the pass runs.
    EXPECT_EQ(action->GetDetails().State, ProgressStates::Erase);
    EXPECT_EQ(Execute(*action), ActionState::Success);
    EXPECT_EQ(action->GetDetails().State, ProgressStates::EraseWriteSame);
    // 4004 is lowered to whole 8-sector physical blocks.
    EXPECT_EQ(ChunkCounts(*device), (std::vector<std::uint64_t> { 4000, 4000, 2000 }));
    for (const auto& transfer : device->Transfers()) {
        EXPECT_TRUE(transfer.writeSame);
    }
    EXPECT_EQ(device->ReadSectors(0, 10'000), std::vector<std::uint8_t>(10'000 * 512, 0x00));
}

TEST(OverwriteActionTest, WriteSameNeedsTheOptionAndTheDrive)
{
    // The two crossed cases: a drive that supports it without the option, and the option on a
    // drive that does not. Both must fall back to ordinary writes.
    for (const bool option : { false, true }) {
        auto device = std::make_shared<MemoryDevice>(100);
        device->SetWriteSame(!option, 50);
        IoOptions options;
        options.writeSame = option;
        auto action = Make<OverwriteAction>(device, AllSectors(*device), std::make_shared<Buffers::RepeatingByte>(1),
                                            std::make_shared<FakeActionClock>(), options);
        EXPECT_EQ(Execute(*action), ActionState::Success);
        EXPECT_FALSE(device->Transfers().at(0).writeSame);
        EXPECT_EQ(action->GetDetails().State, ProgressStates::Erase);
    }
}

TEST(OverwriteActionTest, AnOpenFailureEndsThePass)
{
    auto device = std::make_shared<MemoryDevice>(100);
    device->FailOpen(0, ErrorCode::AccessDenied);
    auto action = Make<OverwriteAction>(device, AllSectors(*device), std::make_shared<Buffers::RepeatingByte>(1),
                                        std::make_shared<FakeActionClock>());
    EXPECT_EQ(Execute(*action), ActionState::Failure);
    // The code of the failed open reaches the details unchanged, while the reason text is the same
    // as for failed writes.
    EXPECT_EQ(action->GetDetails().Error, ErrorCode::AccessDenied);
    EXPECT_EQ(action->GetDetails().FailureReason, "Failure writing data to device");
    EXPECT_TRUE(device->Transfers().empty());
}

TEST(OverwriteActionTest, APatternThatCannotBeMadeIsNeverWritten)
{
    auto device = std::make_shared<MemoryDevice>(100);
    device->FillAll(0x33);
    // A repeated-bytes buffer without a pattern has nothing to write.
    auto action
        = Make<OverwriteAction>(device, AllSectors(*device), std::make_shared<Buffers::RepeatingBytes>(nullptr, 0),
                                std::make_shared<FakeActionClock>());
    EXPECT_EQ(Execute(*action), ActionState::Failure);
    EXPECT_EQ(action->GetDetails().Error, ErrorCode::InvalidBuffer);
    // The medium alone could not rule out a write of equal bytes; the empty log can.
    EXPECT_TRUE(device->Transfers().empty());
    EXPECT_EQ(device->ReadSectors(0, 1)[0], 0x33);
}

TEST(OverwriteActionTest, CancelledBeforeExecution)
{
    auto device = std::make_shared<MemoryDevice>(100);
    auto action = Make<OverwriteAction>(device, AllSectors(*device), std::make_shared<Buffers::RepeatingByte>(1),
                                        std::make_shared<FakeActionClock>());
    std::atomic<bool> cancel { true };
    EXPECT_EQ(action->Execute(cancel), ActionState::Canceled);
    const ActionDetails details = action->GetDetails();
    // The cancel flag gives Canceled, whereas the error limit gives CanceledByOption with the same
    // action state.
    EXPECT_EQ(details.Error, ErrorCode::Canceled);
    EXPECT_EQ(details.SectorsProcessed, 0u);
    EXPECT_TRUE(details.FailureReason.empty());
    // The flag is looked at before the drive is opened, so a cancelled pass does not touch it.
    EXPECT_EQ(device->OpenCount(), 0u);
}

} // namespace

namespace {

// Each write takes a fixed time of the test's clock (a second unless told).
class SlowWrites : public MemoryDevice {
public:
    // The clock must be the one the action gets, or the action would see no time pass during the
    // writes.
    SlowWrites(std::uint64_t sectors, std::shared_ptr<FakeActionClock> clock,
               std::chrono::milliseconds perWrite = std::chrono::seconds(1))
        : MemoryDevice(sectors, 512, 512)
        , m_clock(std::move(clock))
        , m_perWrite(perWrite)
    {
    }
    ErrorCode Write(AlignedBuffer& buffer) override
    {
        const ErrorCode result = MemoryDevice::Write(buffer);
        // Each write adds its full time even when writes overlap, so the total is the number of
        // writes times this duration: eight at 100 ms make 0.8 s.
        m_clock->Advance(m_perWrite);
        return result;
    }

private:
    std::shared_ptr<FakeActionClock> m_clock;
    std::chrono::milliseconds m_perWrite;
};

} // namespace

// A small drive's pass has far fewer chunks than the speed interval, yet it takes long
// enough to be measured: the speed is the bytes written over the time they took.
TEST(OverwriteActionTest, APassShorterThanTheSpeedIntervalIsMeasured)
{
    auto clock = std::make_shared<FakeActionClock>();
    // 8 * 1024 sectors in chunks of 1024 give eight writes, eight seconds on the test's clock.
    auto device = std::make_shared<SlowWrites>(8 * 1024, clock);
    auto action
        = Make<OverwriteAction>(device, AllSectors(*device), std::make_shared<Buffers::RepeatingByte>(0x55), clock);
    EXPECT_EQ(Execute(*action), ActionState::Success);
    ASSERT_EQ(device->Transfers().size(), 8u) << "the pass is eight chunks, well below the interval";
    // At most one chunk of 1024 sectors of 512 bytes a second, however the writes overlap.
    const double speed = action->GetDetails().Speed;
    EXPECT_GT(speed, 0.0);
    // Speed is in millions of bytes a second, so the bound is 524,288 / 1e6 = 0.524288; the small
    // term allows for rounding.
    EXPECT_LE(speed, 1024.0 * 512.0 / 1e6 + 1e-9);
}

// A pass over before the first timed reading (a demo drive written in under a second)
// is measured at its end over its whole length.
TEST(OverwriteActionTest, APassShorterThanTheTimedReadingIsMeasuredAtItsEnd)
{
    auto clock = std::make_shared<FakeActionClock>();
    auto device = std::make_shared<SlowWrites>(8 * 1024, clock, std::chrono::milliseconds(100));
    auto action
        = Make<OverwriteAction>(device, AllSectors(*device), std::make_shared<Buffers::RepeatingByte>(0x55), clock);
    EXPECT_EQ(Execute(*action), ActionState::Success);
    ASSERT_EQ(device->Transfers().size(), 8u);
    // 4 MiB in the 0.8 s the eight writes took.
    EXPECT_NEAR(action->GetDetails().Speed, 8.0 * 1024 * 512 / 0.8 / 1e6, 0.01);
}
