#include "Device/Actions/Firmware.h"
#include "Device/Actions/PostFirmware.h"
#include "Device/Actions/PostOverwritePass.h"
#include "Device/Actions/PreFirmware.h"
#include "Device/Actions/ZeroFirstSector.h"
#include "Device/Buffers/RepeatingByte.h"

#include "DriveActionFixture.h"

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
