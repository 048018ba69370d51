#include "Device/Actions/IoAction.h"

#include "ActionsTestSupport.h"

#include "IoActionFixture.h"

#include "Device/Buffers/BsiRandom.h"
#include "Device/Buffers/RepeatingByte.h"
#include "Device/Buffers/RepeatingBytes.h"
#include "Device/Buffers/VerifiableRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

// The overlapped passes (the blocks ahead filled on a worker and transferred on lanes
// while the current one is transferred and checked) against the serial order, over
// every buffer kind and the paths where the order matters: failures inside a block, a
// reopen, a cancel, the error limit, dirty sectors, the temperature readings every
// hundred chunks.

using namespace IoActionFixture;

namespace {

// Sets a cancel flag on the write or read of a chunk.
class CancellingDrive : public MemoryDevice {
public:
    using MemoryDevice::MemoryDevice;

    std::atomic<bool>* cancel = nullptr;
    // The first sector of the chunk whose write, or read, brings the cancel.
    std::int64_t cancelOnWriteOf = -1;
    std::int64_t cancelOnReadOf = -1;

    ErrorCode Write(AlignedBuffer& buffer) override
    {
        const ErrorCode result = MemoryDevice::Write(buffer);
        if (static_cast<std::int64_t>(buffer.FirstSector()) == cancelOnWriteOf && cancel != nullptr) {
            *cancel = true;
        }
        return result;
    }
    ErrorCode Read(AlignedBuffer& buffer) override
    {
        const ErrorCode result = MemoryDevice::Read(buffer);
        if (static_cast<std::int64_t>(buffer.FirstSector()) == cancelOnReadOf && cancel != nullptr) {
            *cancel = true;
        }
        return result;
    }
};

using ActionsTestSupport::KindCase;

Buffers::BsiRandom::Seed FixedSeed()
{
    Buffers::BsiRandom::Seed seed {};
    for (std::size_t i = 0; i < seed.size(); ++i) {
        seed[i] = static_cast<std::uint8_t>(0x40 + 13 * i);
    }
    return seed;
}

const KindCase PassKinds[] = {
    { "single byte",
      [] {
          return std::make_shared<Buffers::RepeatingByte>(0x5A);
      } },
    { "bytes",
      [] {
          const std::uint8_t bytes[] = { 1, 2, 3, 4, 5, 6, 7 };
          return std::make_shared<Buffers::RepeatingBytes>(bytes, 7);
      } },
    { "verifiable random",
      [] {
          return std::make_shared<Buffers::VerifiableRandom>(77u);
      } },
    { "BSI SHA-1",
      [] {
          return std::make_shared<Buffers::BsiRandom>(true, FixedSeed());
      } },
    { "BSI AES",
      [] {
          return std::make_shared<Buffers::BsiRandom>(false, FixedSeed());
      } },
};

// 2003 sectors in chunks of 8: 251 chunks, the last one partial, past the reopen
// window and two temperature readings.
constexpr std::uint64_t PassSectors = 2003;
constexpr std::uint32_t ChunkSectors = 8;

struct Scenario {
    const char* name;
    // A sector whose transfers fail the next failTimes times (none when negative).
    std::int64_t failSector = -1;
    int failTimes = 0;
    // A chunk whose write, or read, brings the cancel (none when negative). Transfers
    // ahead reach the drive earlier than in the serial order, so the cancel follows a
    // chunk's transfer, not a count of them.
    std::int64_t cancelOnWriteOf = -1;
    std::int64_t cancelOnReadOf = -1;
    // PassSectors spoiled between the overwrite and the verification.
    std::vector<std::uint64_t> dirty {};
    bool stopOnDirty = false;
    std::int32_t maxDeviceErrors = -1;
    // The pass runs to the map's end, so the pattern ends where the serial order leaves it.
    bool runsToTheEnd = true;
    // Chunks whose reads report success and deliver nothing.
    std::vector<std::uint64_t> silentChunks {};
    // A sector whose reads in the verification fail the next failReadTimes times.
    std::int64_t failReadSector = -1;
    int failReadTimes = 0;
};

const Scenario Scenarios[] = {
    { .name = "clean" },
    // Inside chunk 2, once: a reopen and a pass from the first chunk.
    { .name = "reopen", .failSector = 21, .failTimes = 1 },
    // Inside chunk 100 (past the reopen window): retries, then one counted failure, on
    // the write; the read of the verification then succeeds.
    { .name = "failing write inside a block", .failSector = 803, .failTimes = 4 },
    // The same chunk fails its first try only: the retry writes the same block.
    { .name = "retried write", .failSector = 803, .failTimes = 1 },
    // Failures on the write and on the read, past the error limit on both: no write
    // after the failing one may reach the drive.
    { .name = "failing read past the limit",
      .failSector = 1203,
      .failTimes = 8,
      .maxDeviceErrors = 0,
      .runsToTheEnd = false },
    // One failed chunk with room for one: the writes ahead stop while it could be
    // more.
    { .name = "failing write within the limit", .failSector = 803, .failTimes = 4, .maxDeviceErrors = 1 },
    // Chunk 101 follows a temperature reading, so it is written in turn, with the next
    // ones written ahead beside it.
    { .name = "cancel during the overwrite", .cancelOnWriteOf = 101, .runsToTheEnd = false },
    // Likewise read in turn, with the next ones read ahead beside it.
    { .name = "cancel during the verification", .cancelOnReadOf = 101 },
    // Inside chunk 150, read ahead: its first read fails, the retry reads it; the reads
    // ahead after it go on.
    { .name = "retried read", .failReadSector = 1203, .failReadTimes = 1 },
    { .name = "dirty sectors", .dirty = { 0, 9, 10, 799, 800, 1999, 2002 } },
    // Chunks 57 and 58 are dirty; only the first may count.
    { .name = "stop on the first dirty sector", .dirty = { 457, 466, 1600 }, .stopOnDirty = true },
    // One of them is read into a block for the first time.
    { .name = "reads that deliver nothing", .silentChunks = { 2, 125 } },
};

struct Outcome {
    ActionState state = ActionState::Pending;
    ActionDetails details;
    std::vector<MemoryDevice::Transfer> transfers;
    std::vector<std::chrono::milliseconds> sleeps;
};

struct RunOutcome {
    Outcome overwrite;
    std::vector<std::uint8_t> medium;
    Outcome verify;
    // What the pattern gives next, after both passes.
    std::vector<std::uint8_t> next;
};

Outcome RunPass(IoAction& action, CancellingDrive& device, const std::shared_ptr<FakeActionClock>& clock,
                std::atomic<bool>& cancel, std::size_t transfersBefore)
{
    Outcome outcome;
    outcome.state = action.Execute(cancel);
    outcome.details = action.GetDetails();
    const auto transfers = device.Transfers();
    outcome.transfers.assign(transfers.begin() + static_cast<std::ptrdiff_t>(transfersBefore), transfers.end());
    outcome.sleeps = clock->Sleeps();
    return outcome;
}

RunOutcome RunPasses(const KindCase& kind, const Scenario& scenario, bool overlapped)
{
    auto device = std::make_shared<CancellingDrive>(PassSectors);
    device->SetMaxTransferSectors(ChunkSectors);
    device->FillAll(0xEE);
    if (scenario.failSector >= 0) {
        device->FailSector(static_cast<std::uint64_t>(scenario.failSector), ErrorCode::DeviceNotReady,
                           scenario.failTimes);
    }
    // The first reading (chunk 0 of the overwrite) is overheated: one cooling wait.
    device->OverheatFor(1);
    std::atomic<bool> cancel { false };
    device->cancel = &cancel;
    device->cancelOnWriteOf
        = scenario.cancelOnWriteOf < 0 ? -1 : scenario.cancelOnWriteOf * static_cast<std::int64_t>(ChunkSectors);
    const auto buffer = kind.make();
    const auto map = AllSectors(*device);
    IoOptions options;
    options.cooling = true;
    options.stopOnDirty = scenario.stopOnDirty;
    options.maxDeviceErrors = scenario.maxDeviceErrors;

    RunOutcome result;
    auto clock = std::make_shared<FakeActionClock>();
    auto overwrite = Make<OverwriteAction>(device, map, buffer, clock, options);
    overwrite->SetOverlapped(overlapped);
    result.overwrite = RunPass(*overwrite, *device, clock, cancel, 0);
    result.medium = device->ReadSectors(0, PassSectors);

    for (std::uint64_t sector : scenario.dirty) {
        device->WriteSectors(sector, std::vector<std::uint8_t>(512, 0xC3));
    }
    if (scenario.failReadSector >= 0) {
        device->FailSector(static_cast<std::uint64_t>(scenario.failReadSector), ErrorCode::DeviceNotReady,
                           scenario.failReadTimes);
    }
    for (std::uint64_t chunk : scenario.silentChunks) {
        for (std::uint64_t sector = chunk * ChunkSectors; sector < (chunk + 1) * ChunkSectors; ++sector) {
            device->SilentReadSector(sector);
        }
    }
    cancel = false;
    device->cancelOnReadOf
        = scenario.cancelOnReadOf < 0 ? -1 : scenario.cancelOnReadOf * static_cast<std::int64_t>(ChunkSectors);
    const std::size_t before = device->Transfers().size();
    auto verifyClock = std::make_shared<FakeActionClock>();
    auto verify = Make<VerifyAction>(device, map, buffer, verifyClock, options);
    verify->SetOverlapped(overlapped);
    result.verify = RunPass(*verify, *device, verifyClock, cancel, before);

    result.next.resize(4096);
    EXPECT_TRUE(buffer->Fill(result.next.data(), 4096));
    return result;
}

auto Key(const MemoryDevice::Transfer& t)
{
    return std::make_tuple(t.write, t.writeSame, t.start, t.count, t.result);
}

// Transfers ahead reach the drive beside the one before them, so their order may
// differ: the same transfers with the same results, each as often as in the serial
// order. Where the pass ends before the map's end (a cancel, a stop on a dirty sector,
// the read error limit), transfers already running may come on top; nothing is counted
// of them.
void ExpectSameTransfers(const std::vector<MemoryDevice::Transfer>& overlapped,
                         const std::vector<MemoryDevice::Transfer>& serial, bool endedEarly)
{
    std::multiset<decltype(Key(serial.front()))> left;
    for (const auto& t : overlapped) {
        left.insert(Key(t));
    }
    for (const auto& t : serial) {
        const auto found = left.find(Key(t));
        if (found == left.end()) {
            ADD_FAILURE() << "a transfer of the serial order is missing: sector " << t.start;
        } else {
            left.erase(found);
        }
    }
    EXPECT_TRUE(left.empty() || (endedEarly && left.size() <= IoAction::TransfersAhead))
        << left.size() << " transfers on top";
}

// Every chunk holds what the serial order left there, or, where the pass ended early
// with writes on top, what the serial order writes there when it runs to the end.
void ExpectSameMedium(const std::vector<std::uint8_t>& overlapped, const std::vector<std::uint8_t>& serial,
                      const std::vector<std::uint8_t>& toTheEnd, bool endedEarly)
{
    ASSERT_EQ(overlapped.size(), serial.size());
    ASSERT_EQ(overlapped.size(), toTheEnd.size());
    std::size_t onTop = 0;
    const std::size_t chunkBytes = ChunkSectors * 512;
    for (std::size_t at = 0; at < overlapped.size(); at += chunkBytes) {
        const std::size_t bytes = std::min(chunkBytes, overlapped.size() - at);
        const auto same = [&](const std::vector<std::uint8_t>& other) {
            return std::equal(overlapped.begin() + at, overlapped.begin() + at + bytes, other.begin() + at);
        };
        if (same(serial)) {
            continue;
        }
        ++onTop;
        EXPECT_TRUE(endedEarly && same(toTheEnd)) << "the medium differs in sector " << at / 512;
    }
    EXPECT_LE(onTop, IoAction::TransfersAhead);
}

void ExpectSameOutcome(const Outcome& overlapped, const Outcome& serial)
{
    EXPECT_EQ(overlapped.state, serial.state);
    EXPECT_EQ(overlapped.details.Error, serial.details.Error);
    EXPECT_EQ(overlapped.details.SectorsProcessed, serial.details.SectorsProcessed);
    EXPECT_EQ(overlapped.details.WriteErrors, serial.details.WriteErrors);
    EXPECT_EQ(overlapped.details.ReadErrors, serial.details.ReadErrors);
    EXPECT_EQ(overlapped.details.DirtySectors, serial.details.DirtySectors);
    EXPECT_EQ(overlapped.details.Exceptions.size(), serial.details.Exceptions.size());
    EXPECT_EQ(overlapped.details.Pattern, serial.details.Pattern);
    EXPECT_EQ(overlapped.details.Temperature.IsOverheated, serial.details.Temperature.IsOverheated);
    EXPECT_EQ(overlapped.sleeps, serial.sleeps);
}

TEST(OverlappedPassTest, WritesAndChecksWhatTheSerialOrderDoes)
{
    for (const KindCase& kind : PassKinds) {
        for (const Scenario& scenario : Scenarios) {
            SCOPED_TRACE(std::string(kind.name) + ", " + scenario.name);
            const RunOutcome serial = RunPasses(kind, scenario, false);
            const RunOutcome overlapped = RunPasses(kind, scenario, true);

            ExpectSameOutcome(overlapped.overwrite, serial.overwrite);
            // Only a cancel may leave writes on top: the error limit ends the pass before
            // any write the serial order does not do.
            const bool overwriteEndedEarly = serial.overwrite.details.Error == ErrorCode::Canceled;
            ExpectSameTransfers(overlapped.overwrite.transfers, serial.overwrite.transfers, overwriteEndedEarly);
            ExpectSameMedium(overlapped.medium, serial.medium, RunPasses(kind, Scenarios[0], false).medium,
                             overwriteEndedEarly);

            if (overlapped.medium != serial.medium) {
                // Writes on top after a cancel: the verification reads another medium.
                EXPECT_EQ(serial.overwrite.state, ActionState::Canceled);
                continue;
            }
            ExpectSameOutcome(overlapped.verify, serial.verify);
            for (const auto& t : overlapped.verify.transfers) {
                EXPECT_FALSE(t.write) << t.start;
            }
            ExpectSameTransfers(overlapped.verify.transfers, serial.verify.transfers,
                                serial.verify.details.SectorsProcessed < PassSectors);
            if (scenario.runsToTheEnd) {
                EXPECT_TRUE(overlapped.next == serial.next) << "the pattern is not where the serial order leaves it";
            }
        }
    }
}

// The scenarios reach what they are about in the serial order itself, so the
// comparison above is not between two runs that both did nothing.
TEST(OverlappedPassTest, TheScenariosReachTheirPaths)
{
    const KindCase& kind = PassKinds[2];
    const auto run = [&](const char* name) {
        for (const Scenario& scenario : Scenarios) {
            if (std::string(scenario.name) == name) {
                return RunPasses(kind, scenario, true);
            }
        }
        ADD_FAILURE() << name;
        return RunOutcome {};
    };
    const RunOutcome clean = run("clean");
    EXPECT_EQ(clean.overwrite.state, ActionState::Success);
    EXPECT_EQ(clean.verify.state, ActionState::Success);
    EXPECT_EQ(clean.overwrite.details.SectorsProcessed, PassSectors);
    EXPECT_EQ(std::count(clean.overwrite.sleeps.begin(), clean.overwrite.sleeps.end(), IoAction::CoolingWait), 1)
        << "the drive cooled once";

    const RunOutcome reopen = run("reopen");
    EXPECT_EQ(std::count(reopen.overwrite.sleeps.begin(), reopen.overwrite.sleeps.end(), IoAction::ReopenWait), 1);
    EXPECT_EQ(reopen.overwrite.state, ActionState::Success);

    const RunOutcome failing = run("failing write inside a block");
    EXPECT_EQ(failing.overwrite.details.WriteErrors, 1u);
    EXPECT_EQ(failing.verify.state, ActionState::Failure) << "the block that was never written does not verify";

    const RunOutcome retried = run("retried write");
    EXPECT_EQ(retried.overwrite.state, ActionState::Success);
    EXPECT_EQ(retried.overwrite.details.WriteErrors, 0u);

    const RunOutcome limit = run("failing read past the limit");
    EXPECT_EQ(limit.overwrite.details.WriteErrors, 1u);
    EXPECT_EQ(limit.overwrite.details.Error, ErrorCode::CanceledByOption);
    EXPECT_EQ(limit.verify.details.ReadErrors, 1u);
    EXPECT_EQ(limit.verify.details.Error, ErrorCode::CanceledByOption);

    const RunOutcome within = run("failing write within the limit");
    EXPECT_EQ(within.overwrite.details.WriteErrors, 1u);
    EXPECT_EQ(within.overwrite.details.SectorsProcessed, PassSectors);

    const RunOutcome cancelWrite = run("cancel during the overwrite");
    EXPECT_EQ(cancelWrite.overwrite.state, ActionState::Canceled);
    EXPECT_GE(cancelWrite.overwrite.transfers.size(), 102u);
    EXPECT_LE(cancelWrite.overwrite.transfers.size(), 102u + IoAction::TransfersAhead)
        << "no write after the cancel but those already running";
    EXPECT_EQ(cancelWrite.overwrite.details.SectorsProcessed, 102u * ChunkSectors);

    const RunOutcome cancelRead = run("cancel during the verification");
    EXPECT_EQ(cancelRead.verify.state, ActionState::Canceled);
    EXPECT_GE(cancelRead.verify.transfers.size(), 102u);
    EXPECT_LE(cancelRead.verify.transfers.size(), 102u + IoAction::TransfersAhead)
        << "no read after the cancel but those already running";
    EXPECT_EQ(cancelRead.verify.details.SectorsProcessed, 102u * ChunkSectors);

    const RunOutcome retriedRead = run("retried read");
    EXPECT_EQ(retriedRead.verify.state, ActionState::Success);
    EXPECT_EQ(std::count(retriedRead.verify.sleeps.begin(), retriedRead.verify.sleeps.end(), IoAction::RetryWait), 1);

    const RunOutcome dirty = run("dirty sectors");
    EXPECT_EQ(dirty.verify.details.DirtySectors, 7u);

    const RunOutcome stop = run("stop on the first dirty sector");
    EXPECT_EQ(stop.verify.details.DirtySectors, 1u);
    EXPECT_EQ(stop.verify.details.Error, ErrorCode::CanceledByOption);

    const RunOutcome silent = run("reads that deliver nothing");
    EXPECT_EQ(silent.verify.details.DirtySectors, 2 * ChunkSectors) << "every sector of the two chunks";
}

// The transfers ahead really run beside the pass's own: the write, and then the read,
// of one chunk (past the reopen window, between temperature readings) waits until the
// next chunk's has started, which in the serial order never comes.
TEST(OverlappedPassTest, TransfersRunAheadInBothPasses)
{
    class RendezvousDrive : public MemoryDevice {
    public:
        using MemoryDevice::MemoryDevice;
        bool writesMet = false;
        bool readsMet = false;

        ErrorCode Write(AlignedBuffer& buffer) override
        {
            Meet(buffer, writesMet, m_nextWriteStarted);
            return MemoryDevice::Write(buffer);
        }
        ErrorCode Read(AlignedBuffer& buffer) override
        {
            Meet(buffer, readsMet, m_nextReadStarted);
            return MemoryDevice::Read(buffer);
        }

    private:
        void Meet(const AlignedBuffer& buffer, bool& met, bool& nextStarted)
        {
            std::unique_lock lock(m_mutex);
            if (buffer.FirstSector() == 151 * ChunkSectors) {
                nextStarted = true;
                m_changed.notify_all();
            } else if (buffer.FirstSector() == 150 * ChunkSectors) {
                met = m_changed.wait_for(lock, std::chrono::seconds(20), [&] {
                    return nextStarted;
                });
            }
        }

        std::mutex m_mutex;
        std::condition_variable m_changed;
        bool m_nextWriteStarted = false;
        bool m_nextReadStarted = false;
    };
    for (const KindCase& kind : PassKinds) {
        SCOPED_TRACE(kind.name);
        auto device = std::make_shared<RendezvousDrive>(PassSectors);
        device->SetMaxTransferSectors(ChunkSectors);
        const auto buffer = kind.make();
        const auto map = AllSectors(*device);
        auto overwrite = Make<OverwriteAction>(device, map, buffer, std::make_shared<FakeActionClock>(), IoOptions {});
        std::atomic<bool> cancel { false };
        ASSERT_EQ(overwrite->Execute(cancel), ActionState::Success);
        EXPECT_TRUE(device->writesMet);
        auto verify = Make<VerifyAction>(device, map, buffer, std::make_shared<FakeActionClock>(), IoOptions {});
        EXPECT_EQ(verify->Execute(cancel), ActionState::Success);
        EXPECT_TRUE(device->readsMet);
    }
}

} // namespace
