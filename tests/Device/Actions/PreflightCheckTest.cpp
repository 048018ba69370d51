#include "Device/Actions/PreflightCheck.h"

#include "DriveActionFixture.h"

#include "common/Options/OptionNames.h"

using namespace DriveActionFixture;
namespace Names = Common::OptionNames;

namespace {

class PreflightCheckTest : public DriveActionTest {
protected:
    std::unique_ptr<PreflightCheck> MakeCheck(bool failOnProtection, std::int32_t level = 1)
    {
        Options options;
        options.SetBool(Names::FailOnProtectionRemovalFail, failOnProtection);
        return Make<PreflightCheck>(options, level);
    }

    std::uint64_t BytesWritten() const
    {
        std::uint64_t sectors = 0;
        for (const auto& transfer : device->Transfers()) {
            sectors += transfer.write ? transfer.count : 0;
        }
        return sectors * device->GetLogicalSectorSize();
    }
};

TEST_F(PreflightCheckTest, Findings)
{
    using Record = Common::DataStructs::StorageDevice;
    struct Case {
        const char* name;
        void (*set)(Record&);
        bool failOnProtection;
        std::int32_t level;
        ActionState state;
        const char* reason;
        std::vector<std::pair<std::int32_t, std::int32_t>> exceptions;
        bool benchmark;
    };
    const Case cases[] = {
        { "clean drive", [](Record&) {}, true, 1, ActionState::Success, "", {}, true },
        { "locks never stop it",
          [](Record& r) {
              r.SecurityLocked = true;
              r.SecurityFrozenCurrently = true;
              r.TcgLocked = true;
              r.MediaType = 2;
          },
          true,
          1,
          ActionState::Success,
          "",
          { { 2, 101 }, { 2, 102 }, { 2, 103 }, { 1, 504 } },
          true },
        { "TCG user password",
          [](Record& r) {
              r.TcgHasUserPassword = true;
          },
          false,
          1,
          ActionState::Success,
          "",
          { { 2, 103 } },
          true },
        { "HPA left, option off",
          [](Record& r) {
              r.HpaCurrently = true;
          },
          false,
          1,
          ActionState::Success,
          "",
          { { 2, 304 } },
          true },
        { "HPA left, option on",
          [](Record& r) {
              r.HpaCurrently = true;
          },
          true,
          1,
          ActionState::Canceled,
          "Failed to remove HPA",
          { { 2, 304 } },
          false },
        { "HPA removed",
          [](Record& r) {
              r.HpaOnCreate = true;
          },
          true,
          1,
          ActionState::Success,
          "",
          { { 1, 326 } },
          true },
        { "DCO left, option on",
          [](Record& r) {
              r.DcoCurrently = true;
          },
          true,
          1,
          ActionState::Canceled,
          "Failed to remove DCO",
          { { 2, 305 } },
          false },
        { "DCO removed",
          [](Record& r) {
              r.DcoOnCreate = true;
          },
          false,
          1,
          ActionState::Success,
          "",
          { { 1, 328 } },
          true },
        { "AMAX left, option off",
          [](Record& r) {
              r.AmaxCurrently = true;
          },
          false,
          1,
          ActionState::Success,
          "",
          {},
          true },
        { "AMAX left, option on",
          [](Record& r) {
              r.AmaxCurrently = true;
          },
          true,
          1,
          ActionState::Canceled,
          "Failed to remove AMAX",
          {},
          false },
        { "other level: locks only",
          [](Record& r) {
              r.SecurityLocked = true;
              r.HpaCurrently = true;
              r.MediaType = 2;
          },
          true,
          0,
          ActionState::Success,
          "",
          { { 2, 101 } },
          false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device = std::make_shared<ScriptedMemoryDevice>(1024);
        c.set(device->GetStorageDevice());
        auto check = MakeCheck(c.failOnProtection, c.level);
        EXPECT_EQ(check->Execute(cancel), c.state);
        const auto details = check->GetDetails();
        EXPECT_EQ(details.FailureReason, c.reason);
        EXPECT_EQ(details.Error, c.state == ActionState::Canceled ? ErrorCode::CanceledByOption : ErrorCode::Success);
        std::vector<std::pair<std::int32_t, std::int32_t>> found;
        for (const auto& e : details.Exceptions) {
            found.emplace_back(e.Type, e.Id);
        }
        EXPECT_EQ(found, c.exceptions);
        EXPECT_EQ(BytesWritten(), c.benchmark ? 1024u * 512 : 0u);
        EXPECT_EQ(details.ActionType, 16u);
        EXPECT_EQ(details.State, 27u);
    }
}

TEST_F(PreflightCheckTest, BenchmarkTargetIsAtMost64MiBOfWholePhysicalSectors)
{
    struct Case {
        std::uint64_t sectors;
        std::uint32_t physical;
        std::uint64_t size;
        std::uint64_t written;
    };
    const Case cases[] = {
        { 65536, 4096, 32ull << 20, 32ull << 20 },
        { 140000, 512, 140000ull * 512, 64ull << 20 },
        // The target is checked after each whole chunk.
        { 1024, 4096, 4096 * 3 + 100, 1024 * 512 },
        { 1024, 512, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        device = std::make_shared<ScriptedMemoryDevice>(c.sectors, 512, c.physical);
        device->GetStorageDevice().Size = c.size;
        EXPECT_EQ(MakeCheck(false)->Execute(cancel), ActionState::Success);
        EXPECT_EQ(BytesWritten(), c.written);
    }
}

TEST_F(PreflightCheckTest, StoresSixtyPercentOfTheMeasuredSpeed)
{
    device = std::make_shared<ScriptedMemoryDevice>(131072);
    // 64 MiB in half a second.
    std::uint64_t written = 0;
    device->onWrite = [&](std::uint64_t bytes) {
        written += bytes;
        if (written == (64ull << 20)) {
            clock->Advance(std::chrono::milliseconds(500));
        }
    };
    EXPECT_EQ(MakeCheck(false)->Execute(cancel), ActionState::Success);
    EXPECT_EQ(device->benchmark, 80'530'636u);
}

TEST_F(PreflightCheckTest, CancelShortensTheBenchmark)
{
    device->onWrite = [this](std::uint64_t) {
        clock->Advance(std::chrono::milliseconds(1));
        cancel = true;
    };
    auto check = MakeCheck(false);
    EXPECT_EQ(check->Execute(cancel), ActionState::Success);
    EXPECT_EQ(device->Transfers().size(), 1u);
    EXPECT_EQ(device->benchmark, static_cast<std::uint64_t>(512ull * 1024 * 1000 * 0.6));
}

TEST_F(PreflightCheckTest, WriteFailuresReopenOnceThenRetry)
{
    device->FailSector(0, ErrorCode::DeviceError);
    auto check = MakeCheck(false);
    EXPECT_EQ(check->Execute(cancel), ActionState::Failure);
    const auto details = check->GetDetails();
    EXPECT_EQ(details.Error, ErrorCode::DeviceError);
    EXPECT_EQ(details.FailureReason, "Failure writing data to device");
    EXPECT_EQ(device->OpenCount(), 2u);
    EXPECT_EQ(clock->SleepCount(PreflightCheck::ReopenWait), 1u);
    EXPECT_EQ(clock->SleepCount(PreflightCheck::RetryWait), 3u);
}

TEST_F(PreflightCheckTest, OpenFailure)
{
    device->FailOpen(0, ErrorCode::AccessDenied);
    auto check = MakeCheck(false);
    EXPECT_EQ(check->Execute(cancel), ActionState::Failure);
    EXPECT_EQ(check->GetDetails().FailureReason, "Couldn't access the device");
    EXPECT_EQ(check->GetDetails().Error, ErrorCode::AccessDenied);
}

} // namespace
