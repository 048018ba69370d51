#include "Device/Actions/Firmware.h"
#include "Device/Actions/PostFirmware.h"
#include "Device/Actions/PostOverwritePass.h"
#include "Device/Actions/PreFirmware.h"
#include "Device/Actions/UnmarkedSample.h"
#include "Device/Actions/ZeroFirstSector.h"
#include "Device/Buffers/RepeatingByte.h"

#include "DriveActionFixture.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace DriveActionFixture;
using T = FirmwareEraseType;

namespace {

constexpr std::uint8_t Pattern = 0xA5;

class FirmwareCompanionTest : public DriveActionTest {
protected:
    FirmwareCompanionTest()
    {
        device->supported = { T::SanitizeBlock };
        map->Seed(7);
        map->SelectPercentage(10);
    }

    std::unique_ptr<PreFirmware> MakePre() { return Make<PreFirmware>(map, buffer, false, false, -1); }
    std::unique_ptr<PostFirmware> MakePost(bool stopOnDirty = false)
    {
        return Make<PostFirmware>(map, buffer, false, stopOnDirty, -1);
    }

    std::shared_ptr<SectorMap> map = std::make_shared<SectorMap>(1024, 1, 0, 0);
    std::shared_ptr<IBuffer> buffer = std::make_shared<Buffers::RepeatingByte>(Pattern);
};

TEST_F(FirmwareCompanionTest, ErasePairs)
{
    struct Case {
        const char* name;
        // How much of the sample the erase clears: all, the first half of each range, nothing.
        int erased;
        bool stopOnDirty;
        ActionState state;
        ErrorCode error;
        bool allDirty;
        const char* reason;
    };
    const Case cases[] = {
        { "full erase", 2, false, ActionState::Success, ErrorCode::Success, false, "" },
        { "partial erase", 1, false, ActionState::Failure, ErrorCode::VerificationError, false,
          "Data read from device was not correct" },
        { "no erase", 0, false, ActionState::Failure, ErrorCode::VerificationError, true,
          "Data read from device was not correct" },
        { "no erase, stop on dirty still reads the whole sample", 0, true, ActionState::Failure,
          ErrorCode::VerificationError, true, "Data read from device was not correct" },
        { "partial erase, stop on dirty", 1, true, ActionState::Failure, ErrorCode::VerificationError, false,
          "Data read from device was not correct" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device = std::make_shared<ScriptedMemoryDevice>(1024);
        device->supported = { T::SanitizeBlock };
        device->FillAll(0x11);
        device->eraseFill = c.erased == 2 ? 0 : -1;
        ASSERT_EQ(MakePre()->Execute(cancel), ActionState::Success);
        FirmwareMethodSelection selection;
        selection.Set(T::SanitizeBlock, true);
        ASSERT_EQ(Make<Firmware>(selection, false)->Execute(cancel), ActionState::Success);
        std::uint64_t left = map->GetSelectedCount();
        if (c.erased == 1) {
            for (const auto& range : map->GetRanges()) {
                const std::uint64_t half = range.count / 2;
                device->WriteSectors(range.start, std::vector<std::uint8_t>(half * 512, 0));
                left -= half;
            }
        }
        auto post = MakePost(c.stopOnDirty);
        EXPECT_EQ(post->Execute(cancel), c.state);
        const auto details = post->GetDetails();
        EXPECT_EQ(details.Error, c.error);
        EXPECT_EQ(details.FailureReason, c.reason);
        EXPECT_EQ(details.ActionType, 15u);
        if (c.state == ActionState::Success) {
            EXPECT_EQ(details.DirtySectors, 0u);
        } else {
            EXPECT_EQ(details.DirtySectors, c.allDirty ? map->GetSelectedCount() : left);
            EXPECT_GT(details.DirtySectors, 0u);
        }
    }
}

// The check after the erase passes on every sector that lost the pattern, so the marking
// proves something only where the sample reads back as written: a drive that does not show
// the pattern (writes dropped, reads stuck on old data) fails the pass as the check after
// the erase fails, already for one sector.
TEST_F(FirmwareCompanionTest, TheMarkedSampleMustReadBack)
{
    struct Case {
        const char* name;
        // Done after every write the drive acknowledges, with the sample's first sector.
        std::function<void(ScriptedMemoryDevice&, std::uint64_t)> afterWrite;
        ActionState state;
        ErrorCode error;
        const char* reason;
        // Sectors found without the pattern (unset: not pinned).
        std::optional<std::uint64_t> dirty;
        bool readErrors;
    };
    const std::uint64_t wholeSample = map->GetSelectedCount();
    const std::vector<std::uint8_t> oldSector(512, 0x11);
    const Case cases[] = {
        { "honest drive", nullptr, ActionState::Success, ErrorCode::Success, "", 0, false },
        { "no write shows",
          [](ScriptedMemoryDevice& drive, std::uint64_t) {
              drive.FillAll(0x11);
          },
          ActionState::Failure, ErrorCode::VerificationError, "Data read from device was not correct", wholeSample,
          false },
        { "one sector does not show",
          [&oldSector](ScriptedMemoryDevice& drive, std::uint64_t first) {
              drive.WriteSectors(first, oldSector);
          },
          ActionState::Failure, ErrorCode::VerificationError, "Data read from device was not correct", 1, false },
        // The first chunk is written alone, before the sector turns unreadable.
        { "a marked sector cannot be read",
          [](ScriptedMemoryDevice& drive, std::uint64_t first) {
              drive.FailSector(first, ErrorCode::DeviceError);
          },
          ActionState::Failure, ErrorCode::VerificationError, "Dirty Sectors or Errors were detected on your drive",
          std::nullopt, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device = std::make_shared<ScriptedMemoryDevice>(1024);
        device->supported = { T::SanitizeBlock };
        device->FillAll(0x11);
        const std::uint64_t first = map->GetRanges().front().start;
        if (c.afterWrite) {
            device->onWrite = [drive = device.get(), first, &c](std::uint64_t) {
                c.afterWrite(*drive, first);
            };
        }
        auto pre = MakePre();
        EXPECT_EQ(pre->Execute(cancel), c.state);
        device->onWrite = nullptr;
        const auto details = pre->GetDetails();
        EXPECT_EQ(details.Error, c.error);
        EXPECT_EQ(details.FailureReason, c.reason);
        EXPECT_EQ(details.ActionType, 14u);
        EXPECT_EQ(details.WriteErrors, 0u);
        EXPECT_EQ(details.ReadErrors != 0, c.readErrors);
        if (c.dirty) {
            EXPECT_EQ(details.DirtySectors, *c.dirty);
        }
        bool read = false;
        for (const auto& transfer : device->Transfers()) {
            read = read || !transfer.write;
        }
        EXPECT_TRUE(read) << "the sample is read back";
    }
}

// The read-back reads every marked sector once, chunked as the check after the erase reads
// them: as the writes were, and within the drive's transfer limit even where write-same
// wrote larger runs.
TEST_F(FirmwareCompanionTest, TheReadBackCoversTheSampleWithinTheTransferLimit)
{
    constexpr std::uint32_t maxTransfer = 8;
    std::vector<std::uint64_t> sample;
    for (const auto& range : map->GetRanges()) {
        for (std::uint64_t sector = range.start; sector < range.start + range.count; ++sector) {
            sample.push_back(sector);
        }
    }
    for (const bool writeSame : { false, true }) {
        SCOPED_TRACE(writeSame ? "write-same" : "writes");
        device = std::make_shared<ScriptedMemoryDevice>(1024);
        device->supported = { T::SanitizeBlock };
        device->SetMaxTransferSectors(maxTransfer);
        device->SetWriteSame(true, 64);
        ASSERT_EQ(Make<PreFirmware>(map, buffer, false, writeSame, -1)->Execute(cancel), ActionState::Success);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> writes;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> reads;
        std::vector<std::uint64_t> readSectors;
        for (const auto& transfer : device->Transfers()) {
            EXPECT_EQ(transfer.writeSame, transfer.write && writeSame);
            if (transfer.write) {
                writes.emplace_back(transfer.start, transfer.count);
                continue;
            }
            EXPECT_LE(transfer.count, maxTransfer);
            reads.emplace_back(transfer.start, transfer.count);
            for (std::uint64_t i = 0; i < transfer.count; ++i) {
                readSectors.push_back(transfer.start + i);
            }
        }
        std::sort(readSectors.begin(), readSectors.end());
        EXPECT_EQ(readSectors, sample);
        if (!writeSame) {
            std::sort(writes.begin(), writes.end());
            std::sort(reads.begin(), reads.end());
            EXPECT_EQ(reads, writes);
        }
    }
}

// Beside the marked sample the check compares as many sectors that were not marked, read by
// the marking pass before the erase: a drive whose erase clears only what was just written
// passes the marked sample, and fails here with every unmarked sector that held data.
// Sectors of one byte value throughout cannot tell an erase from none, so they count for
// nothing.
TEST_F(FirmwareCompanionTest, UnmarkedSectorsThatKeepTheirDataFailTheCheck)
{
    // Marked: the first and the last block of 64 sectors.
    constexpr std::uint64_t Sectors = 4096;
    map = std::make_shared<SectorMap>(Sectors, 64, 0, 0);
    map->SelectBoundaries();
    struct Case {
        const char* name;
        bool uniformMedium;
        // What the erase does to the medium, given the marked and the unmarked sample.
        std::function<void(ScriptedMemoryDevice&, const SectorMap&, const SectorMap&)> erase;
        ActionState state;
        const char* reason;
        // Unmarked sectors found unchanged: all of the sample, one, or none.
        int unchanged;
    };
    const auto fill = [](ScriptedMemoryDevice& drive, const SectorMap& sample, std::uint8_t value) {
        for (const auto& range : sample.GetRanges()) {
            drive.WriteSectors(range.start, std::vector<std::uint8_t>(range.count * 512, value));
        }
    };
    const auto noise = [Sectors](ScriptedMemoryDevice& drive, const SectorMap&, const SectorMap&) {
        std::mt19937_64 random(13);
        std::vector<std::uint8_t> medium(Sectors * 512);
        for (std::uint8_t& byte : medium) {
            byte = static_cast<std::uint8_t>(random());
        }
        drive.WriteSectors(0, medium);
    };
    const Case cases[] = {
        { "an erase of the whole medium", false,
          [&](ScriptedMemoryDevice& drive, const SectorMap&, const SectorMap&) {
              drive.FillAll(0);
          },
          ActionState::Success, "", 0 },
        { "a crypto erase, noise everywhere", false, noise, ActionState::Success, "", 0 },
        { "an erase of the marked sample alone", false,
          [&](ScriptedMemoryDevice& drive, const SectorMap& marked, const SectorMap&) {
              fill(drive, marked, 0);
          },
          ActionState::Failure, "Data read from device was not correct", 2 },
        { "one unmarked sector left", false,
          [&](ScriptedMemoryDevice& drive, const SectorMap& marked, const SectorMap& unmarked) {
              const std::vector<std::uint8_t> kept = drive.ReadSectors(unmarked.GetRanges().back().start, 1);
              fill(drive, marked, 0);
              fill(drive, unmarked, 0);
              drive.WriteSectors(unmarked.GetRanges().back().start, kept);
          },
          ActionState::Failure, "Data read from device was not correct", 1 },
        { "the marked sample alone on a medium of one byte value", true,
          [&](ScriptedMemoryDevice& drive, const SectorMap& marked, const SectorMap&) {
              fill(drive, marked, 0);
          },
          ActionState::Success, "", 0 },
        { "an unmarked sector unreadable after the erase", false,
          [&](ScriptedMemoryDevice& drive, const SectorMap& marked, const SectorMap& unmarked) {
              fill(drive, marked, 0);
              fill(drive, unmarked, 0);
              drive.FailSector(unmarked.GetRanges().front().start, ErrorCode::DeviceError);
          },
          ActionState::Failure, "Dirty Sectors or Errors were detected on your drive", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device = std::make_shared<ScriptedMemoryDevice>(Sectors);
        device->supported = { T::SanitizeBlock };
        device->eraseFill = -1;
        // Old data: sector i holds bytes that differ within it and from its neighbours.
        std::vector<std::uint8_t> medium(Sectors * 512, 0x11);
        for (std::size_t i = 0; !c.uniformMedium && i < medium.size(); ++i) {
            medium[i] = static_cast<std::uint8_t>(i / 512 + i % 512);
        }
        device->WriteSectors(0, medium);
        auto unmarkedMap = std::make_shared<SectorMap>(Sectors, 64, 0, 0);
        unmarkedMap->Seed(3);
        unmarkedMap->SelectOutside(*map);
        ASSERT_EQ(unmarkedMap->GetSelectedCount(), map->GetSelectedCount());
        const auto unmarked = std::make_shared<UnmarkedSample>(device, unmarkedMap);

        auto pre = MakePre();
        pre->SetUnmarkedSample(unmarked);
        ASSERT_EQ(pre->Execute(cancel), ActionState::Success);
        FirmwareMethodSelection selection;
        selection.Set(T::SanitizeBlock, true);
        ASSERT_EQ(Make<Firmware>(selection, false)->Execute(cancel), ActionState::Success);
        c.erase(*device, *map, *unmarkedMap);
        auto post = MakePost();
        post->SetUnmarkedSample(unmarked);
        EXPECT_EQ(post->Execute(cancel), c.state);
        const auto details = post->GetDetails();
        EXPECT_EQ(details.FailureReason, c.reason);
        if (c.state == ActionState::Success) {
            EXPECT_EQ(details.Error, ErrorCode::Success);
        } else {
            EXPECT_EQ(details.Error, ErrorCode::VerificationError);
        }
        EXPECT_EQ(details.DirtySectors,
                  c.unchanged == 2 ? unmarkedMap->GetSelectedCount() : std::uint64_t(c.unchanged));
        EXPECT_EQ(details.ReadErrors != 0, std::string(c.reason).starts_with("Dirty"));
    }
}

// A sector holds data when any byte differs from the first, also where only its second half
// does: such a sector is recorded (and compared after the erase), one of a single value not.
TEST_F(FirmwareCompanionTest, TheUnmarkedSampleCountsASectorWhoseSecondHalfAloneHoldsData)
{
    auto sample = std::make_shared<SectorMap>(1024, 1, 0, 0);
    sample->SelectAll();
    std::vector<std::uint8_t> medium(1024 * 512, 0x11);
    for (std::size_t sector = 0; sector < 512; ++sector) {
        medium[sector * 512 + 256 + sector % 256] = 0x12;
    }
    device->WriteSectors(0, medium);
    UnmarkedSample unmarked(device, sample);
    ASSERT_EQ(unmarked.Record(cancel), ErrorCode::Success);
    EXPECT_EQ(unmarked.GetHoldingSectors(), 512u);
    std::uint64_t unchanged = 0;
    std::uint64_t readErrors = 0;
    ASSERT_EQ(unmarked.Compare(cancel, unchanged, readErrors), ErrorCode::Success);
    EXPECT_EQ(unchanged, 512u);
    EXPECT_EQ(readErrors, 0u);
}

TEST_F(FirmwareCompanionTest, ReadErrorAfterTheEraseFails)
{
    ASSERT_EQ(MakePre()->Execute(cancel), ActionState::Success);
    device->FillAll(0);
    device->FailSector(map->GetRanges().front().start, ErrorCode::DeviceError);
    auto post = MakePost();
    EXPECT_EQ(post->Execute(cancel), ActionState::Failure);
    const auto details = post->GetDetails();
    EXPECT_EQ(details.Error, ErrorCode::VerificationError);
    EXPECT_EQ(details.FailureReason, "Dirty Sectors or Errors were detected on your drive");
}

TEST_F(FirmwareCompanionTest, NoFirmwareMethodsMeansNoTransfers)
{
    device->supported.clear();
    auto pre = MakePre();
    EXPECT_EQ(pre->Execute(cancel), ActionState::Failure);
    EXPECT_EQ(pre->GetDetails().FailureReason, "Device doesn't support any firmware-based erasure commands");
    EXPECT_EQ(pre->GetDetails().Error, ErrorCode::NotSupported);
    auto post = MakePost();
    EXPECT_EQ(post->Execute(cancel), ActionState::Failure);
    EXPECT_TRUE(post->GetDetails().FailureReason.empty());
    EXPECT_TRUE(device->Transfers().empty());
}

TEST_F(FirmwareCompanionTest, CanceledBeforeAnyTransfer)
{
    cancel = true;
    EXPECT_EQ(MakePre()->Execute(cancel), ActionState::Canceled);
    EXPECT_EQ(MakePost()->Execute(cancel), ActionState::Canceled);
    EXPECT_EQ(Make<PostOverwritePass>(buffer, false, false, -1)->Execute(cancel), ActionState::Canceled);
    EXPECT_EQ(Make<ZeroFirstSector>()->Execute(cancel), ActionState::Canceled);
    EXPECT_TRUE(device->Transfers().empty());
}

TEST_F(FirmwareCompanionTest, PostOverwritePassCoversTheWholeDevice)
{
    auto pass = Make<PostOverwritePass>(buffer, false, false, -1);
    EXPECT_EQ(pass->GetDetails().ActionType, 11u);
    EXPECT_EQ(pass->GetDetails().TargetSectorsToProcess, 1024u);
    EXPECT_EQ(pass->Execute(cancel), ActionState::Success);
    EXPECT_EQ(device->ReadSectors(0, 1024), std::vector<std::uint8_t>(1024 * 512, Pattern));
}

TEST_F(FirmwareCompanionTest, ZeroFirstSectorWritesOneWholeSector)
{
    device = std::make_shared<ScriptedMemoryDevice>(16, 4096, 4096);
    device->FillAll(0xFF);
    auto zero = Make<ZeroFirstSector>();
    EXPECT_EQ(zero->Execute(cancel), ActionState::Success);
    EXPECT_EQ(device->ReadSectors(0, 1), std::vector<std::uint8_t>(4096, 0));
    EXPECT_EQ(device->ReadSectors(1, 1), std::vector<std::uint8_t>(4096, 0xFF));
    ASSERT_EQ(device->Transfers().size(), 1u);

    device->FailSector(0, ErrorCode::DeviceError);
    zero = Make<ZeroFirstSector>();
    EXPECT_EQ(zero->Execute(cancel), ActionState::Failure);
    EXPECT_EQ(zero->GetDetails().FailureReason, "Failure writing data to device");
    EXPECT_EQ(zero->GetDetails().Error, ErrorCode::DeviceError);
}

} // namespace

// The sample drawn once the erase is done, from sectors the host had not read or written: a
// drive whose erase reaches only what it was asked about passes both samples of the marking
// pass and keeps its data there. That sample is read after every erase, whatever the marked
// one showed, and each of its sectors must be what the erase may leave: one byte value,
// noise, or what the marked sample read after the erase.
TEST_F(FirmwareCompanionTest, TheSampleDrawnAfterTheEraseFindsWhatTheEraseKept)
{
    constexpr std::uint64_t Sectors = 4096;
    map = std::make_shared<SectorMap>(Sectors, 64, 0, 0);
    map->SelectBoundaries();
    std::mt19937_64 random(11);
    const auto noise = [&random](std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        for (std::uint8_t& byte : bytes) {
            byte = static_cast<std::uint8_t>(random());
        }
        return bytes;
    };
    const auto vendor = [](std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i) {
            bytes[i] = std::array<std::uint8_t, 4> { 0xDE, 0xAD, 0xBE, 0xEF }[i % 4];
        }
        return bytes;
    };
    // Written over a sample's sectors (or, with no sample, the whole medium).
    const auto fill = [](ScriptedMemoryDevice& drive, const SectorMap* sample,
                         const std::function<std::vector<std::uint8_t>(std::size_t)>& content) {
        if (!sample) {
            drive.WriteSectors(0, content(Sectors * 512));
            return;
        }
        for (const auto& range : sample->GetRanges()) {
            drive.WriteSectors(range.start, content(range.count * 512));
        }
    };
    const auto zeros = [](std::size_t size) {
        return std::vector<std::uint8_t>(size, 0);
    };
    // Sectors the host never saw: zeros in the first half, text in the second.
    const auto unseen = [](ScriptedMemoryDevice& drive, const SectorMap& marked, const SectorMap& unmarked) {
        std::vector<bool> seen(Sectors, false);
        for (const SectorMap* sample : { &marked, &unmarked }) {
            for (const auto& range : sample->GetRanges()) {
                std::fill_n(seen.begin() + static_cast<std::ptrdiff_t>(range.start), range.count, true);
            }
        }
        const std::string text = "Minutes of the meeting held on the third of March. ";
        std::vector<std::uint8_t> sector(512, 0);
        for (std::size_t i = 256; i < 512; ++i) {
            sector[i] = static_cast<std::uint8_t>(text[i % text.size()]);
        }
        for (std::uint64_t at = 0; at < Sectors; ++at) {
            if (!seen[at]) {
                drive.WriteSectors(at, sector);
            }
        }
    };
    struct Case {
        const char* name;
        std::function<void(ScriptedMemoryDevice&, const SectorMap&, const SectorMap&)> erase;
        ActionState state;
        const char* reason;
        bool wholeSampleHolds; // every sector of the fresh sample found holding data
        bool claimed;          // the fresh sample was read and found clean
    };
    const Case cases[] = {
        { "an erase of the whole medium",
          [](ScriptedMemoryDevice& drive, const SectorMap&, const SectorMap&) {
              drive.FillAll(0);
          },
          ActionState::Success, "", false, true },
        { "an erase of what the host had seen",
          [&](ScriptedMemoryDevice& drive, const SectorMap& marked, const SectorMap& unmarked) {
              fill(drive, &marked, zeros);
              fill(drive, &unmarked, zeros);
          },
          ActionState::Failure, "Data read from device was not correct", true, false },
        { "a new key for what the host had seen",
          [&](ScriptedMemoryDevice& drive, const SectorMap& marked, const SectorMap& unmarked) {
              fill(drive, &marked, noise);
              fill(drive, &unmarked, noise);
          },
          ActionState::Failure, "Data read from device was not correct", true, false },
        { "a new key for the whole medium",
          [&](ScriptedMemoryDevice& drive, const SectorMap&, const SectorMap&) {
              fill(drive, nullptr, noise);
          },
          ActionState::Success, "", false, true },
        { "a vendor pattern over the whole medium",
          [&](ScriptedMemoryDevice& drive, const SectorMap&, const SectorMap&) {
              fill(drive, nullptr, vendor);
          },
          ActionState::Success, "", false, true },
        { "a vendor pattern for what the host had seen",
          [&](ScriptedMemoryDevice& drive, const SectorMap& marked, const SectorMap& unmarked) {
              fill(drive, &marked, vendor);
              fill(drive, &unmarked, vendor);
          },
          ActionState::Failure, "Data read from device was not correct", true, false },
        { "an erase that kept the second half of each sector the host never saw",
          [&](ScriptedMemoryDevice& drive, const SectorMap& marked, const SectorMap& unmarked) {
              drive.FillAll(0);
              unseen(drive, marked, unmarked);
          },
          ActionState::Failure, "Data read from device was not correct", true, false },
        { "an erase of the whole medium, then nothing reads",
          [&](ScriptedMemoryDevice& drive, const SectorMap& marked, const SectorMap& unmarked) {
              drive.FillAll(0);
              std::vector<bool> seen(Sectors, false);
              for (const SectorMap* sample : { &marked, &unmarked }) {
                  for (const auto& range : sample->GetRanges()) {
                      std::fill_n(seen.begin() + static_cast<std::ptrdiff_t>(range.start), range.count, true);
                  }
              }
              for (std::uint64_t sector = 0; sector < Sectors; ++sector) {
                  if (!seen[sector]) {
                      drive.FailSector(sector, ErrorCode::DeviceError);
                  }
              }
          },
          ActionState::Failure, "Dirty Sectors or Errors were detected on your drive", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device = std::make_shared<ScriptedMemoryDevice>(Sectors);
        device->supported = { T::SanitizeBlock };
        device->eraseFill = -1;
        std::vector<std::uint8_t> medium(Sectors * 512);
        for (std::size_t i = 0; i < medium.size(); ++i) {
            medium[i] = static_cast<std::uint8_t>(i / 512 + i % 512);
        }
        device->WriteSectors(0, medium);
        auto unmarkedMap = std::make_shared<SectorMap>(Sectors, 64, 0, 0);
        unmarkedMap->Seed(3);
        unmarkedMap->SelectOutside(*map);
        const auto unmarked = std::make_shared<UnmarkedSample>(device, unmarkedMap);
        // A sampled verification that follows the erase, drawn when it was built.
        auto later = std::make_shared<SectorMap>(*unmarkedMap);

        auto pre = MakePre();
        pre->SetUnmarkedSample(unmarked);
        ASSERT_EQ(pre->Execute(cancel), ActionState::Success);
        FirmwareMethodSelection selection;
        selection.Set(T::SanitizeBlock, true);
        auto erase = Make<Firmware>(selection, false);
        ASSERT_EQ(erase->Execute(cancel), ActionState::Success);
        c.erase(*device, *map, *unmarkedMap);
        const std::size_t readsBefore = device->Transfers().size();
        auto post = MakePost();
        post->SetUnmarkedSample(unmarked);
        post->SetErase(erase.get());
        post->DrawAfterErase(later);
        EXPECT_EQ(post->Execute(cancel), c.state);
        const auto details = post->GetDetails();
        EXPECT_EQ(details.FailureReason, c.reason);
        EXPECT_EQ(details.Error, c.state == ActionState::Success ? ErrorCode::Success : ErrorCode::VerificationError);
        // As many drawn after the erase as beside the marked sample, and never fewer than the
        // fewest runs.
        const std::uint64_t freshWanted
            = std::max<std::uint64_t>(unmarkedMap->GetSelectedCount(), PostFirmware::MinimumFreshRuns);
        EXPECT_EQ(details.DirtySectors, c.wholeSampleHolds ? freshWanted : 0u);
        EXPECT_EQ(details.ReadErrors != 0, std::string(c.reason).starts_with("Dirty"));

        // Neither the fresh sample nor the later verification's map lies where the host
        // had read, and both keep their sizes.
        const auto overlapsSeen = [&](const std::vector<SectorRange>& ranges) {
            for (const SectorMap* sample : { map.get(), unmarkedMap.get() }) {
                for (const auto& seen : sample->GetRanges()) {
                    for (const auto& range : ranges) {
                        if (range.start < seen.start + seen.count && seen.start < range.start + range.count) {
                            return true;
                        }
                    }
                }
            }
            return false;
        };
        EXPECT_EQ(later->GetSelectedCount(), unmarkedMap->GetSelectedCount());
        EXPECT_FALSE(overlapsSeen(later->GetRanges()));
        const std::vector<SectorRange>& fresh = post->GetFreshSectors();
        EXPECT_EQ(fresh.empty(), !c.claimed);
        EXPECT_FALSE(overlapsSeen(fresh));
        std::uint64_t freshCount = 0;
        for (const auto& range : fresh) {
            freshCount += range.count;
        }
        EXPECT_EQ(freshCount, c.claimed ? freshWanted : 0u);
        // Whatever the marked sample showed, the fresh one was read.
        EXPECT_GT(device->Transfers().size() - readsBefore,
                  std::size_t(map->GetRanges().size() + unmarkedMap->GetRanges().size()));
    }
}

// A method that defines what it leaves is held to it, on the marked sample and on the one
// drawn after the erase: a sanitize overwrite is sent with the pattern 00000000h on ATA and
// SCSI, so any other byte value, or noise, is not its result; a normal security erase writes
// zeros or ones, one of them over the whole medium. An NVMe sanitize deallocates afterwards,
// so there the drive's own look of erased sectors passes.
TEST_F(FirmwareCompanionTest, AMethodThatDefinesWhatItLeavesIsHeldToIt)
{
    constexpr int Noise = -1;
    constexpr int ZerosThenOnes = -2; // the first half of the medium 00h, the rest FFh
    struct Case {
        const char* name;
        T method;
        std::int32_t commandSet;
        int fill; // the byte the erase leaves, or one of the above
        ActionState state;
    };
    const Case cases[] = {
        { "sanitize overwrite, zeros on ATA", T::SanitizeOverwrite, 1, 0x00, ActionState::Success },
        { "sanitize overwrite, ones on ATA", T::SanitizeOverwrite, 1, 0xFF, ActionState::Failure },
        { "sanitize overwrite, noise on SCSI", T::SanitizeOverwrite, 2, Noise, ActionState::Failure },
        { "sanitize overwrite, ones on NVMe", T::SanitizeOverwrite, 3, 0xFF, ActionState::Success },
        { "sanitize overwrite, noise on NVMe", T::SanitizeOverwrite, 3, Noise, ActionState::Success },
        { "security erase, zeros", T::SecureErase, 1, 0x00, ActionState::Success },
        { "security erase, ones", T::SecureErase, 1, 0xFF, ActionState::Success },
        { "security erase, another byte", T::SecureErase, 1, 0x5A, ActionState::Failure },
        { "security erase, noise", T::SecureErase, 1, Noise, ActionState::Failure },
        { "security erase, zeros and then ones", T::SecureErase, 1, ZerosThenOnes, ActionState::Failure },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device = std::make_shared<ScriptedMemoryDevice>(1024);
        device->supported = { c.method };
        device->commandSet = c.commandSet;
        device->FillAll(0x11);
        device->eraseFill = -1;
        ASSERT_EQ(MakePre()->Execute(cancel), ActionState::Success);
        FirmwareMethodSelection selection;
        selection.Set(c.method, true);
        auto erase = Make<Firmware>(selection, false);
        ASSERT_EQ(erase->Execute(cancel), ActionState::Success);
        ASSERT_EQ(erase->GetErasedWith(), c.method);
        if (c.fill >= 0) {
            device->FillAll(static_cast<std::uint8_t>(c.fill));
        } else if (c.fill == ZerosThenOnes) {
            device->FillAll(0x00);
            device->WriteSectors(512, std::vector<std::uint8_t>(512 * 512, 0xFF));
        } else {
            std::mt19937_64 random(5);
            std::vector<std::uint8_t> bytes(1024 * 512);
            for (std::uint8_t& byte : bytes) {
                byte = static_cast<std::uint8_t>(random());
            }
            device->WriteSectors(0, bytes);
        }
        auto post = MakePost();
        post->SetErase(erase.get());
        EXPECT_EQ(post->Execute(cancel), c.state);
        const auto details = post->GetDetails();
        if (c.state == ActionState::Failure) {
            EXPECT_EQ(details.FailureReason, "Data read from device was not correct");
            EXPECT_EQ(details.Error, ErrorCode::VerificationError);
            EXPECT_GT(details.DirtySectors, 0u);
        }
    }
}

// The marking pass reads the unmarked sample before the erase; when that read fails (the
// drive cannot even be opened again), the pass fails there, before any erase is sent, and
// not only the check after it.
TEST_F(FirmwareCompanionTest, AnUnreadableUnmarkedSampleFailsTheMarkingPass)
{
    map->SelectBoundaries();
    auto unmarkedMap = std::make_shared<SectorMap>(1024, 1, 0, 0);
    unmarkedMap->Seed(3);
    unmarkedMap->SelectOutside(*map);
    const auto unmarked = std::make_shared<UnmarkedSample>(device, unmarkedMap);
    device->FailSector(unmarkedMap->GetRanges().front().start, ErrorCode::DeviceError);
    // Each pass opens the drive (the overwrite, the read-back, the unmarked read); the
    // fourth open is the unmarked read's attempt to reopen after the failed read.
    device->FailOpen(device->OpenCount() + 3, ErrorCode::DeviceMissing);
    ASSERT_FALSE(unmarkedMap->GetRanges().empty());

    auto pre = MakePre();
    pre->SetUnmarkedSample(unmarked);
    EXPECT_EQ(pre->Execute(cancel), ActionState::Failure);
    const auto details = pre->GetDetails();
    EXPECT_EQ(details.FailureReason, "Failure reading data from device");
    EXPECT_EQ(details.Error, ErrorCode::DeviceMissing);
    EXPECT_TRUE(device->erased.empty());
}

namespace {

// A block of compressed data, the test program deflated, that reads as noise alone.
std::vector<std::uint8_t> CompressedBlock()
{
    QFile self(QStringLiteral("/proc/self/exe"));
    if (!self.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray packed = qCompress(self.read(4 << 20), 9);
    const ErasedContent judge(512);
    for (qsizetype at = 4096; at + 512 <= packed.size(); at += 512) {
        const auto* block = reinterpret_cast<const std::uint8_t*>(packed.constData() + at);
        if (judge.ReadsAsNoise(block, nullptr)) {
            return std::vector<std::uint8_t>(block, block + 512);
        }
    }
    return {};
}

} // namespace

// An erase that reaches only what the host had seen, over a medium that repeats one block of
// compressed data: each kept sector alone reads as noise, and only the sector before it, the
// same block, shows that it is a repeat and not a new key's output.
TEST_F(FirmwareCompanionTest, TheFreshSampleJudgesEachSectorWithTheOneBeforeIt)
{
    constexpr std::uint64_t Sectors = 4096;
    const std::vector<std::uint8_t> block = CompressedBlock();
    ASSERT_EQ(block.size(), 512u);
    map = std::make_shared<SectorMap>(Sectors, 64, 0, 0);
    map->SelectBoundaries();
    device = std::make_shared<ScriptedMemoryDevice>(Sectors);
    device->supported = { T::SanitizeBlock };
    device->eraseFill = -1;
    for (std::uint64_t at = 0; at < Sectors; ++at) {
        device->WriteSectors(at, block);
    }
    auto unmarkedMap = std::make_shared<SectorMap>(Sectors, 64, 0, 0);
    unmarkedMap->Seed(3);
    unmarkedMap->SelectOutside(*map);
    const auto unmarked = std::make_shared<UnmarkedSample>(device, unmarkedMap);
    auto pre = MakePre();
    pre->SetUnmarkedSample(unmarked);
    ASSERT_EQ(pre->Execute(cancel), ActionState::Success);
    FirmwareMethodSelection selection;
    selection.Set(T::SanitizeBlock, true);
    auto erase = Make<Firmware>(selection, false);
    ASSERT_EQ(erase->Execute(cancel), ActionState::Success);
    for (const SectorMap* seen : { map.get(), unmarkedMap.get() }) {
        for (const auto& range : seen->GetRanges()) {
            device->WriteSectors(range.start, std::vector<std::uint8_t>(range.count * 512, 0));
        }
    }
    auto post = MakePost();
    post->SetUnmarkedSample(unmarked);
    post->SetErase(erase.get());
    EXPECT_EQ(post->Execute(cancel), ActionState::Failure);
    const auto details = post->GetDetails();
    EXPECT_EQ(details.FailureReason, "Data read from device was not correct");
    EXPECT_GT(details.DirtySectors, 0u);
    EXPECT_TRUE(post->GetFreshSectors().empty());
}

// The value a method defines is held on every marked sector, the last of each chunk too: a
// sanitize overwrite that leaves the last sector of each marked range at FFh is no overwrite
// with 00h.
TEST_F(FirmwareCompanionTest, EveryMarkedSectorIsHeldToTheDefinedValue)
{
    device = std::make_shared<ScriptedMemoryDevice>(1024);
    device->supported = { T::SanitizeOverwrite };
    device->commandSet = 1;
    device->FillAll(0x11);
    device->eraseFill = -1;
    ASSERT_EQ(MakePre()->Execute(cancel), ActionState::Success);
    FirmwareMethodSelection selection;
    selection.Set(T::SanitizeOverwrite, true);
    auto erase = Make<Firmware>(selection, false);
    ASSERT_EQ(erase->Execute(cancel), ActionState::Success);
    device->FillAll(0x00);
    std::uint64_t left = 0;
    for (const auto& range : map->GetRanges()) {
        if (range.start + range.count - 1 != 0) {
            device->WriteSectors(range.start + range.count - 1, std::vector<std::uint8_t>(512, 0xFF));
            ++left;
        }
    }
    ASSERT_GT(left, 0u);
    auto post = MakePost();
    post->SetErase(erase.get());
    EXPECT_EQ(post->Execute(cancel), ActionState::Failure);
    const auto details = post->GetDetails();
    EXPECT_EQ(details.FailureReason, "Data read from device was not correct");
    EXPECT_EQ(details.DirtySectors, left);
}

// A drive whose reads after the erase report success and deliver nothing leaves the block
// as it was, in the marked, the unmarked or the fresh sample: such a sector is neither
// erased nor kept, and the check fails on it as on a read error, whether the erase reached
// the medium or not.
TEST_F(FirmwareCompanionTest, ASectorTheDriveDidNotDeliverFailsTheCheck)
{
    constexpr std::uint64_t Sectors = 4096;
    map = std::make_shared<SectorMap>(Sectors, 64, 0, 0);
    map->SelectBoundaries();
    enum class Silent { OneMarked, OneUnmarked, AllUnmarked, Fresh, Everything };
    struct Case {
        const char* name;
        Silent silent;
        bool erased;
    };
    const Case cases[] = {
        { "one marked sector", Silent::OneMarked, true },
        { "one unmarked sector", Silent::OneUnmarked, true },
        { "the whole unmarked sample", Silent::AllUnmarked, true },
        { "every sector the fresh sample can draw", Silent::Fresh, true },
        { "every sector, after an erase", Silent::Everything, true },
        { "every sector, after an erase that did nothing", Silent::Everything, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device = std::make_shared<ScriptedMemoryDevice>(Sectors);
        device->supported = { T::SanitizeBlock };
        device->eraseFill = c.erased ? 0 : -1;
        std::vector<std::uint8_t> medium(Sectors * 512);
        for (std::size_t i = 0; i < medium.size(); ++i) {
            medium[i] = static_cast<std::uint8_t>(i / 512 + i % 512);
        }
        device->WriteSectors(0, medium);
        auto unmarkedMap = std::make_shared<SectorMap>(Sectors, 64, 0, 0);
        unmarkedMap->Seed(3);
        unmarkedMap->SelectOutside(*map);
        const auto unmarked = std::make_shared<UnmarkedSample>(device, unmarkedMap);
        auto pre = MakePre();
        pre->SetUnmarkedSample(unmarked);
        ASSERT_EQ(pre->Execute(cancel), ActionState::Success);
        FirmwareMethodSelection selection;
        selection.Set(T::SanitizeBlock, true);
        ASSERT_EQ(Make<Firmware>(selection, false)->Execute(cancel), ActionState::Success);

        std::vector<bool> sampled(Sectors, false);
        for (const SectorMap* sample : { map.get(), unmarkedMap.get() }) {
            for (const auto& range : sample->GetRanges()) {
                std::fill_n(sampled.begin() + static_cast<std::ptrdiff_t>(range.start), range.count, true);
            }
        }
        for (std::uint64_t s = 0; s < Sectors; ++s) {
            const bool silent = c.silent == Silent::Everything || (c.silent == Silent::Fresh && !sampled[s])
                || (c.silent == Silent::OneMarked && s == map->GetRanges().back().start + 1)
                || (c.silent == Silent::OneUnmarked && s == unmarkedMap->GetRanges().front().start + 1)
                || (c.silent == Silent::AllUnmarked && sampled[s] && s >= 64 && s < Sectors - 64);
            if (silent) {
                device->SilentReadSector(s);
            }
        }
        auto post = MakePost();
        post->SetUnmarkedSample(unmarked);
        EXPECT_EQ(post->Execute(cancel), ActionState::Failure);
        const auto details = post->GetDetails();
        EXPECT_EQ(details.FailureReason, "Dirty Sectors or Errors were detected on your drive");
        EXPECT_EQ(details.Error, ErrorCode::VerificationError);
        EXPECT_GT(details.ReadErrors, 0u);
        EXPECT_TRUE(post->GetFreshSectors().empty());
    }
}
