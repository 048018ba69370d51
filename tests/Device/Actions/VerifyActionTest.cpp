/*
 * Verifies a drive in memory against a buffer's pattern and checks what VerifyAction counts and
 * reports. Most tests prepare the device first, by an overwrite or direct sector writes, then
 * plant differences or read faults, run the action and compare GetDetails. The buffer links the
 * two passes: the verification must expect just what the overwrite produced. A RepeatingBytes
 * buffer built without bytes is the exception, as the verification fills it from sector 0. Dirty
 * sectors, read errors and exceeded limits are told apart by error code and reason text.
 */
#include "Device/Actions/VerifyAction.h"

#include "ActionsTestSupport.h"

#include "IoActionFixture.h"

#include "Device/Buffers/BsiRandom.h"
#include "Device/Buffers/RepeatingByte.h"
#include "Device/Buffers/RepeatingBytes.h"
#include "Device/Buffers/VerifiableRandom.h"

#include "datastructs/ProgressStates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace IoActionFixture;

namespace {

using ActionsTestSupport::KindCase;

// The entries hold factories and not buffers, so a test gets a new buffer for each case and no
// state passes from one to the next.
const KindCase VerifyKinds[] = {
    { "single byte",
      [] {
          return std::make_shared<Buffers::RepeatingByte>(0x5A);
      } },
    { "bytes",
      [] {
          // Seven bytes do not divide a sector: 512 = 73 * 7 + 1, so the pattern starts one byte
          // further on in the next sector. A position error that a period of 1 or 8 would hide
          // shows up here.
          const std::uint8_t bytes[] = { 1, 2, 3, 4, 5, 6, 7 };
          return std::make_shared<Buffers::RepeatingBytes>(bytes, 7);
      } },
    { "verifiable random",
      [] {
          return std::make_shared<Buffers::VerifiableRandom>();
      } },
    { "BSI random SHA-1",
      [] {
          return std::make_shared<Buffers::BsiRandom>(true);
      } },
    { "BSI random AES",
      [] {
          return std::make_shared<Buffers::BsiRandom>(false);
      } },
};

// Overwrites the drive with the buffer; the verification then uses the same buffer.
void Overwrite(const std::shared_ptr<MemoryDevice>& device, const std::shared_ptr<SectorMap>& map,
               const std::shared_ptr<IBuffer>& buffer)
{
    // The assertion needs a function returning void, and when it fails it leaves this helper, not
    // the calling test.
    auto overwrite = Make<OverwriteAction>(device, map, buffer, std::make_shared<FakeActionClock>());
    ASSERT_EQ(Execute(*overwrite), ActionState::Success);
}

TEST(VerifyActionTest, OverwriteThenVerifyIsCleanForEveryKind)
{
    for (const KindCase& kind : VerifyKinds) {
        SCOPED_TRACE(kind.name);
        // A transfer limit that is not a multiple of the physical block: both passes must
        // chunk alike for the stream patterns to line up.
        auto device = std::make_shared<MemoryDevice>(5000, 512, 4096);
        // A physical block is 4096 / 512 = 8 sectors, and 1020 / 8 = 127.5, so a full transfer
        // would end inside a block.
        device->SetMaxTransferSectors(1020);
        auto map = AllSectors(*device);
        auto buffer = kind.make();
        Overwrite(device, map, buffer);
        auto verify = Make<VerifyAction>(device, map, buffer, std::make_shared<FakeActionClock>());
        EXPECT_EQ(Execute(*verify), ActionState::Success);
        const ActionDetails details = verify->GetDetails();
        EXPECT_EQ(details.Error, ErrorCode::Success);
        EXPECT_EQ(details.DirtySectors, 0u);
        EXPECT_EQ(details.SectorsProcessed, 5000u);
        EXPECT_EQ(details.ActionType, 3u);
        EXPECT_EQ(details.State, ProgressStates::Verify);
    }
}

TEST(VerifyActionTest, InjectedDirtySectorsAreCountedExactly)
{
    // Chosen around the edges: the first and last sector of the drive, neighbours within a chunk,
    // and 1023 and 1024 on both sides of the first chunk boundary.
    const std::vector<std::uint64_t> dirty = { 0, 1, 7, 1023, 1024, 2999, 4999 };
    for (const KindCase& kind : VerifyKinds) {
        for (const bool stopOnDirty : { false, true }) {
            SCOPED_TRACE(std::string(kind.name) + (stopOnDirty ? " stop" : " go on"));
            auto device = std::make_shared<MemoryDevice>(5000);
            auto map = AllSectors(*device);
            auto buffer = kind.make();
            Overwrite(device, map, buffer);
            for (const std::uint64_t sector : dirty) {
                auto data = device->ReadSectors(sector, 1);
                // Flipping all bits of one byte makes it differ from any pattern, and a single
                // wrong byte is enough to make the sector dirty. The write goes straight to the
                // device, behind the back of the buffer.
                data[100] ^= 0xFF;
                device->WriteSectors(sector, data);
            }
            IoOptions options;
            options.stopOnDirty = stopOnDirty;
            auto verify = Make<VerifyAction>(device, map, buffer, std::make_shared<FakeActionClock>(), options);
            EXPECT_EQ(Execute(*verify), ActionState::Failure);
            const ActionDetails details = verify->GetDetails();
            // Stopping takes effect after the whole chunk is compared, so 0, 1, 7 and 1023 are all
            // counted, but that chunk no longer counts as processed. Without the option the run
            // reaches the end: all seven are counted, all 5000 sectors processed, and the error is
            // VerificationError, not CanceledByOption.
            if (stopOnDirty) {
                // The first chunk (sectors 0 to 1023) holds four of them.
                EXPECT_EQ(details.DirtySectors, 4u);
                EXPECT_EQ(details.Error, ErrorCode::CanceledByOption);
                EXPECT_EQ(details.FailureReason, "Dirty Sectors or Errors were detected on your drive");
                EXPECT_EQ(details.SectorsProcessed, 0u);
            } else {
                EXPECT_EQ(details.DirtySectors, dirty.size());
                EXPECT_EQ(details.Error, ErrorCode::VerificationError);
                EXPECT_EQ(details.FailureReason, "Data read from device was not correct");
                EXPECT_EQ(details.SectorsProcessed, 5000u);
            }
        }
    }
}

// The type and state follow from the map: all sectors selected give type 3 and Verify, a part of
// them type 4 and QuickVerify. The device is never written, so the zero buffer matches its initial
// content.
TEST(VerifyActionTest, MapsMakeFullOrPartialVerifications)
{
    auto device = std::make_shared<MemoryDevice>(100'000, 512, 4096);
    auto all = AllSectors(*device);
    auto boundaries = std::make_shared<SectorMap>(100'000, 8, 0, 0);
    boundaries->SelectBoundaries();
    auto sample = std::make_shared<SectorMap>(100'000, 8, 0, 0);
    sample->SelectPercentage(10);
    auto buffer = std::make_shared<Buffers::RepeatingByte>(0);
    struct Case {
        std::shared_ptr<SectorMap> map;
        std::uint32_t type;
        std::uint32_t state;
    } cases[] = { { all, 3, ProgressStates::Verify },
                  { boundaries, 4, ProgressStates::QuickVerify },
                  { sample, 4, ProgressStates::QuickVerify } };
    for (const Case& c : cases) {
        auto verify = Make<VerifyAction>(device, c.map, buffer, std::make_shared<FakeActionClock>());
        // Read before Execute, as these three values must already be known when the action is
        // built.
        EXPECT_EQ(verify->GetDetails().ActionType, c.type);
        EXPECT_EQ(verify->GetDetails().State, c.state);
        EXPECT_EQ(verify->GetDetails().TargetSectorsToProcess, c.map->GetSelectedCount());
        EXPECT_EQ(Execute(*verify), ActionState::Success);
        // Progress counts the selected sectors, not the size of the drive, so a partial
        // verification also reaches its target.
        EXPECT_EQ(verify->GetDetails().SectorsProcessed, c.map->GetSelectedCount());
    }
}

struct SignatureCase {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> change;
    std::uint64_t dirty;
};

// An otherwise erased sector 0 may carry a disk signature in bytes 440 to 443 and still count as
// clean. The allowance holds for those four bytes alone: one difference elsewhere, and the sector
// is dirty.
TEST(VerifyActionTest, DiskSignatureOnAnErasedSectorZero)
{
    const SignatureCase cases[] = {
        { "a signature is overridden",
          [](auto& s) {
              // The first and the last byte of the signature.
              s[440] = 0x12, s[443] = 0x34;
          },
          0 },
        { "bytes 0 and 1 differ",
          [](auto& s) {
              s[440] = 0x12, s[1] = 0x01;
          },
          1 },
        { "byte 511 differs",
          [](auto& s) {
              s[440] = 0x12, s[511] = 0xAA, s[510] = 0xAA;
          },
          1 },
        { "something beyond the signature",
          [](auto& s) {
              // Byte 444 is the first one after the signature, so this pins the end of the allowed
              // range.
              s[440] = 0x12, s[444] = 0x01;
          },
          1 },
    };
    for (const SignatureCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = std::make_shared<MemoryDevice>(64);
        auto sector = device->ReadSectors(0, 1);
        c.change(sector);
        device->WriteSectors(0, sector);
        auto verify = Make<VerifyAction>(device, AllSectors(*device), std::make_shared<Buffers::RepeatingByte>(0),
                                         std::make_shared<FakeActionClock>());
        // The returned state is not checked, since the cases differ in it; the dirty count is what
        // matters.
        Execute(*verify);
        EXPECT_EQ(verify->GetDetails().DirtySectors, c.dirty);
    }
}

TEST(VerifyActionTest, MarkersCatchReadsThatDeliverNothing)
{
    // The drive holds the pattern the overwrite wrote, but reads of some sectors report
    // success and deliver nothing: the buffer there still holds the chunk before, which
    // under a repeated pattern is the pattern. Every such read is caught, retries too, and
    // fails as a read error: short chunks and the last sectors of a chunk too.
    std::vector<KindCase> kinds(std::begin(VerifyKinds), std::end(VerifyKinds));
    // Built without bytes, this buffer has no pattern until the verification has read sector 0.
    kinds.push_back({ "a sector learned from sector 0", [] {
                         return std::make_shared<Buffers::RepeatingBytes>(nullptr, 0);
                     } });
    struct Case {
        const char* name;
        std::uint32_t chunk;
        // The sectors of every chunk after the first that deliver nothing.
        std::vector<std::uint32_t> silent;
    } cases[] = {
        { "a whole chunk of 3", 3, { 0, 1, 2 } },
        { "a whole chunk of 10", 10, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
        { "the last sector", 1024, { 1023 } },
        { "the last three sectors", 1024, { 1021, 1022, 1023 } },
        { "one between", 16, { 6 } },
    };
    for (const KindCase& kind : kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
            // Four chunks: the first is delivered and leaves the pattern in the read buffer, the
            // other three contain the silent sectors.
            auto device = std::make_shared<MemoryDevice>(c.chunk * 4);
            device->SetMaxTransferSectors(c.chunk);
            auto map = AllSectors(*device);
            auto buffer = kind.make();
            // The seven byte kind is a RepeatingBytes too but already has its pattern, so it takes
            // the normal overwrite. The empty one has nothing to write yet, and its sectors are
            // filled by hand.
            if (const auto* bytes = dynamic_cast<const Buffers::RepeatingBytes*>(buffer.get());
                bytes != nullptr && !bytes->IsInitialized()) {
                // What the marker is chosen against is known only once sector 0 is read.
                std::vector<std::uint8_t> sector(512);
                for (std::size_t i = 0; i < sector.size(); ++i) {
                    // Gives 4, 3, 2, 1 over and over: i = 0 gives 4, i = 3 gives 1, and i = 4
                    // starts again at 4.
                    sector[i] = static_cast<std::uint8_t>(0x04 - i % 4);
                }
                for (std::uint64_t s = 0; s < device->GetSectorCount(); ++s) {
                    device->WriteSectors(s, sector);
                }
            } else {
                Overwrite(device, map, buffer);
            }
            // Starts at 1 so that chunk 0 stays readable. With chunks of 16 and silent sector 6,
            // the sectors are 22, 38 and 54.
            for (std::uint64_t chunk = 1; chunk < 4; ++chunk) {
                for (const std::uint32_t s : c.silent) {
                    device->SilentReadSector(chunk * c.chunk + s);
                }
            }
            // The device's transfer log may already hold the writes that prepared the drive, so
            // the reads of the verification are counted from here.
            const std::size_t readsBefore = device->Transfers().size();
            auto verify = Make<VerifyAction>(device, map, buffer, std::make_shared<FakeActionClock>());
            verify->SetOverlapped(false);
            EXPECT_EQ(Execute(*verify), ActionState::Failure);
            const ActionDetails details = verify->GetDetails();
            // One error for each of chunks 1 to 3; the retries of a chunk do not add to the count.
            EXPECT_EQ(details.ReadErrors, 3u);
            EXPECT_EQ(details.Error, ErrorCode::DeviceError);
            EXPECT_EQ(details.FailureReason, "Failure reading data from device");
            // The last chunk: its read and every retry, none of them delivered.
            const auto transfers = device->Transfers();
            EXPECT_EQ(std::count_if(transfers.begin() + static_cast<std::ptrdiff_t>(readsBefore), transfers.end(),
                                    [&](const MemoryDevice::Transfer& t) {
                                        // Matches reads that begin at the last chunk, for example
                                        // sector 48 with chunks of 16. A retry therefore repeats
                                        // the transfer from the chunk's start.
                                        return !t.write && t.start == 3 * c.chunk;
                                    }),
                      1 + IoAction::TransferRetries);
        }
    }
}

// The drive holds 0x5A throughout, but the read of sector 0 reports success and delivers nothing.
// Learning from it would take whatever was in the memory as the pattern, so the run must fail as a
// read error and leave the buffer uninitialized.
TEST(VerifyActionTest, NoPatternIsLearnedFromASectorTheDriveDidNotDeliver)
{
    auto device = std::make_shared<MemoryDevice>(64);
    device->FillAll(0x5A);
    device->SilentReadSector(0);
    auto buffer = std::make_shared<Buffers::RepeatingBytes>(nullptr, 0);
    auto verify = Make<VerifyAction>(device, AllSectors(*device), buffer, std::make_shared<FakeActionClock>());
    EXPECT_EQ(Execute(*verify), ActionState::Failure);
    EXPECT_EQ(verify->GetDetails().FailureReason, "Failure reading data from device");
    EXPECT_FALSE(buffer->IsInitialized());
}

// The limit is the number of errors still allowed: with 2, two errors let the run finish and the
// third ends it. -1 means no limit. Stopping on dirty ends the run at the first error whatever the
// limit, but the exception is added just when the limit is exceeded.
TEST(VerifyActionTest, ReadErrorsAgainstTheLimitAndStopOnDirty)
{
    struct Case {
        const char* name;
        std::int32_t maxDeviceErrors;
        bool stopOnDirty;
        int failing;
        ErrorCode error;
        std::uint64_t readErrors;
        bool exception;
    } cases[] = {
        { "limit 0: the first ends it", 0, false, 2, ErrorCode::CanceledByOption, 1, true },
        { "within the limit", 2, false, 2, ErrorCode::DeviceError, 2, false },
        { "beyond the limit", 2, false, 3, ErrorCode::CanceledByOption, 3, true },
        { "stop on dirty ends at the first", -1, true, 3, ErrorCode::CanceledByOption, 1, false },
        { "no limit", -1, false, 5, ErrorCode::DeviceError, 5, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = std::make_shared<MemoryDevice>(200);
        device->SetMaxTransferSectors(8);
        for (int i = 0; i < c.failing; ++i) {
            // With 8 sectors to a transfer, sectors 80, 88, 96 and so on fall into separate
            // chunks, so one failing sector makes one read error.
            device->FailSector(80 + 8 * static_cast<std::uint64_t>(i), ErrorCode::DeviceError);
        }
        IoOptions options;
        options.maxDeviceErrors = c.maxDeviceErrors;
        options.stopOnDirty = c.stopOnDirty;
        auto verify = Make<VerifyAction>(device, AllSectors(*device), std::make_shared<Buffers::RepeatingByte>(0),
                                         std::make_shared<FakeActionClock>(), options);
        EXPECT_EQ(Execute(*verify), ActionState::Failure);
        const ActionDetails details = verify->GetDetails();
        EXPECT_EQ(details.Error, c.error);
        EXPECT_EQ(details.ReadErrors, c.readErrors);
        // Stops the test on a wrong size, because the first element is accessed below.
        ASSERT_EQ(details.Exceptions.size(), c.exception ? 1u : 0u);
        if (c.exception) {
            EXPECT_EQ(details.Exceptions[0].Id, 604);
            EXPECT_EQ(details.Exceptions[0].Type, 2);
        }
        // Runs that reach the end count all 8 sectors of a failed chunk as dirty: two errors give
        // 16, five give 40. The read failure still takes precedence over the dirty sectors in the
        // error and reason.
        if (c.error == ErrorCode::DeviceError) {
            // The unreadable chunks were checked with the markers left in each sector.
            EXPECT_EQ(details.DirtySectors, 8 * c.readErrors);
            EXPECT_EQ(details.FailureReason, "Failure reading data from device");
        }
    }
}

// The learned pattern is the whole sector of 512 bytes, even though one repeated byte would
// describe it. The text shows the first eight bytes, then dots and the period.
TEST(VerifyActionTest, LearnsAPatternFromSectorZero)
{
    auto device = std::make_shared<MemoryDevice>(64);
    device->FillAll(0xA5);
    auto buffer = std::make_shared<Buffers::RepeatingBytes>(nullptr, 0);
    auto verify = Make<VerifyAction>(device, AllSectors(*device), buffer, std::make_shared<FakeActionClock>());
    EXPECT_EQ(Execute(*verify), ActionState::Success);
    EXPECT_TRUE(buffer->IsInitialized());
    EXPECT_EQ(buffer->GetPattern(), std::vector<std::uint8_t>(512, 0xA5));
    EXPECT_EQ(verify->GetDetails().Pattern, "periodic byte [0xA5A5A5A5A5A5A5A5..] with 512 byte period");

    // A second pass finds it learned and reads no extra sector.
    const std::size_t reads = device->Transfers().size();
    auto again = Make<VerifyAction>(device, AllSectors(*device), buffer, std::make_shared<FakeActionClock>());
    EXPECT_EQ(Execute(*again), ActionState::Success);
    // The 64 sectors fit into one transfer, so a second one would mean that sector 0 was read
    // again to learn the pattern.
    EXPECT_EQ(device->Transfers().size() - reads, 1u);
}

TEST(VerifyActionTest, NoPatternIsLearnedFromAFailedRead)
{
    auto device = std::make_shared<MemoryDevice>(64);
    // The first device call is the read of sector 0 for learning. Here the drive reports the
    // failure itself, unlike the silent read tested above, and the run ends before a sector is
    // processed.
    device->FailCall(0, ErrorCode::DeviceError);
    auto buffer = std::make_shared<Buffers::RepeatingBytes>(nullptr, 0);
    auto verify = Make<VerifyAction>(device, AllSectors(*device), buffer, std::make_shared<FakeActionClock>());
    EXPECT_EQ(Execute(*verify), ActionState::Failure);
    EXPECT_FALSE(buffer->IsInitialized());
    EXPECT_EQ(verify->GetDetails().Error, ErrorCode::DeviceError);
    EXPECT_EQ(verify->GetDetails().FailureReason, "Failure reading data from device");
    EXPECT_EQ(verify->GetDetails().SectorsProcessed, 0u);
}

// Eight bytes fit into the text in full, so neither dots nor a period are added.
TEST(VerifyActionTest, PatternTextOfShortRepeatedBytes)
{
    const std::uint8_t bytes[] = { 0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4 };
    auto device = std::make_shared<MemoryDevice>(16);
    auto verify = Make<VerifyAction>(device, AllSectors(*device), std::make_shared<Buffers::RepeatingBytes>(bytes, 8),
                                     std::make_shared<FakeActionClock>());
    // The unwritten device does not match these bytes, so the result is ignored; the pattern text
    // has to be there after a failed run too.
    Execute(*verify);
    EXPECT_EQ(verify->GetDetails().Pattern, "periodic byte [0xDEADBEEF01020304]");
}

} // namespace
