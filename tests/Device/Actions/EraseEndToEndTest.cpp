// Overwrite and verification through the base device, on an emulated drive and on an
// image file of a real file system (opened unbuffered), for every pattern kind.

#include "Device/Actions/OverwriteAction.h"
#include "Device/Actions/SectorMap.h"
#include "Device/Actions/VerifyAction.h"
#include "Device/BasicDevice.h"
#include "Device/Buffers/AlignedBuffer.h"
#include "Device/Buffers/BsiRandom.h"
#include "Device/Buffers/RepeatingByte.h"
#include "Device/Buffers/RepeatingBytes.h"
#include "Device/Buffers/VerifiableRandom.h"
#include "Device/Platform/Windows.h"

#include "ActionsTestSupport.h"

#include "support/FakeActionClock.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

using Common::DataStructs::ActionDetails;
using Common::DataStructs::ActionState;
using Common::DataStructs::ErrorCode;
using Common::DataStructs::StorageDevice;

namespace {

// The multiplication is done in qint64, so sizes built from it stay 64-bit; 8 * kMiB is 8,388,608
// bytes.
constexpr qint64 kMiB = 1024 * 1024;
// Gives 16,384 sectors of 512 bytes. The failing LBAs in the last test go up to 14000 and its
// chunk arithmetic ends at 14336, so a smaller drive would take the faults out of range.
constexpr qint64 DriveBytes = 8 * kMiB;

using ActionsTestSupport::KindCase;

// Each entry holds a factory, not a buffer, so every run over the table starts with a new pattern
// object. The kinds differ in how they meet sector borders: one byte repeats evenly, while three
// bytes do not divide 512 (512 % 3 is 2).
const KindCase EraseKinds[] = {
    { "single byte",
      [] {
          return std::make_shared<Buffers::RepeatingByte>(0xC3);
      } },
    { "bytes",
      [] {
          const std::uint8_t bytes[] = { 0x92, 0x49, 0x24 };
          return std::make_shared<Buffers::RepeatingBytes>(bytes, 3);
      } },
    { "verifiable random",
      [] {
          return std::make_shared<Buffers::VerifiableRandom>();
      } },
    { "BSI random",
      [] {
          // The image file test reads the file after the last kind has run, so whatever stands
          // last here must leave something other than zeros in the first 4096 bytes.
          return std::make_shared<Buffers::BsiRandom>(true);
      } },
};

QJsonObject EmulatedDrive(const QJsonObject& faults = {})
{
    QJsonObject drive {
        { "number", 0 },      { "personality", "ata" }, { "bus", "sata" },          { "model", "EMU-DISK" },
        { "serial", "E2E1" }, { "firmware", "1.0" },    { "sizeBytes", DriveBytes }
    };
    // A drive without faults gets no "faults" key at all, rather than an empty object.
    if (!faults.isEmpty()) {
        drive.insert("faults", faults);
    }
    return drive;
}

QJsonObject ImageDrive(const QString& path)
{
    // No size is given here, unlike for the emulated drive: the caller makes the file its full
    // length before registering it.
    return QJsonObject { { "number", 0 },           { "kind", "real" },   { "path", path },     { "bus", "sata" },
                         { "model", "Image Disk" }, { "serial", "IMG0" }, { "firmware", "0.1" } };
}

// The drive must already be registered through StorageDrives::Set. A failed lookup gives a null
// pointer, so callers assert on the result before they use it.
std::shared_ptr<BasicDevice> OpenDrive0()
{
    StorageDevice record;
    record.DeviceName = "PhysicalDrive0";
    record.DevicePath = "\\\\.\\PhysicalDrive0";
    if (Platform::GetDeviceDetails(record) != ErrorCode::Success) {
        return nullptr;
    }
    return std::make_shared<BasicDevice>(record);
}

std::shared_ptr<SectorMap> AllOf(const IDevice& device)
{
    // The second argument is the number of logical sectors in one physical sector: 4096 / 512
    // gives 8, and 512 / 512 gives 1.
    auto map = std::make_shared<SectorMap>(device.GetSectorCount(),
                                           device.GetPhysicalSectorSize() / device.GetLogicalSectorSize(), 0, 0);
    map->SelectAll();
    return map;
}

// Takes the action over and hands it back, so building it and setting the clock fit in one
// expression. The clock has to be in place before Execute, since the tests check the waits it
// recorded.
template <class Action>
std::unique_ptr<Action> WithClock(std::unique_ptr<Action> action, const std::shared_ptr<FakeActionClock>& clock)
{
    action->SetClock(clock);
    return action;
}

// Runs every kind in turn on the same device, so each overwrite replaces what the kind before it
// left. A failed ASSERT returns from this helper only; the calling test goes on with its next
// statement.
void OverwriteThenVerify(const std::shared_ptr<BasicDevice>& device)
{
    auto clock = std::make_shared<FakeActionClock>();
    for (const KindCase& kind : EraseKinds) {
        SCOPED_TRACE(kind.name);
        auto map = AllOf(*device);
        // The overwrite and the verification share this one buffer. With a second buffer from the
        // factory, a random kind could expect other bytes than those written.
        auto buffer = kind.make();
        std::atomic<bool> cancel { false };
        auto overwrite = WithClock(std::make_unique<OverwriteAction>(device, map, buffer, false, false, -1), clock);
        // Stops here on failure, because a verification after an incomplete overwrite would only
        // report follow-on errors.
        ASSERT_EQ(overwrite->Execute(cancel), ActionState::Success) << overwrite->GetDetails().FailureReason;
        EXPECT_EQ(overwrite->GetDetails().SectorsProcessed, device->GetSectorCount());
        auto verify = WithClock(std::make_unique<VerifyAction>(device, map, buffer, false, false, -1), clock);
        ASSERT_EQ(verify->Execute(cancel), ActionState::Success) << verify->GetDetails().FailureReason;
        EXPECT_EQ(verify->GetDetails().DirtySectors, 0u);
        EXPECT_EQ(verify->GetDetails().SectorsProcessed, device->GetSectorCount());
    }
    // Nothing waited: no transfer failed.
    EXPECT_TRUE(clock->Sleeps().empty());
}

TEST(EraseEndToEndTest, EmulatedDriveEveryPatternKind)
{
    // Declared before the device, so it is destroyed after it.
    TestMachine machine;
    StorageDrives::Set(machine, QJsonArray { EmulatedDrive() });
    auto device = OpenDrive0();
    ASSERT_TRUE(device);
    ASSERT_EQ(device->GetSectorCount(), static_cast<std::uint64_t>(DriveBytes / 512));
    OverwriteThenVerify(device);
}

TEST(EraseEndToEndTest, ImageFileOnARealFileSystemEveryPatternKind)
{
    TestMachine machine;
    const QString image = machine.Path(QStringLiteral("disk.img"));
    {
        // The inner scope closes the file before the device opens it. Growing the new file with
        // resize fills it with zeros, which the check at the end of the test relies on.
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(DriveBytes));
    }
    StorageDrives::Set(machine, QJsonArray { ImageDrive(image) });
    auto device = OpenDrive0();
    ASSERT_TRUE(device);
    OverwriteThenVerify(device);

    // The last pass (BSI random) reached the file itself.
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(4096);
    // Had no pass reached the file, these 4096 bytes would still be the zeros from resize.
    EXPECT_NE(head, QByteArray(4096, '\0'));
}

TEST(EraseEndToEndTest, EmulatedWriteAndReadErrorsAreCountedExactly)
{
    // Failing LBAs well past the reopen window (chunks of 1024 sectors): two chunks
    // fail to write, one more fails to read.
    const QJsonObject faults { { "writeErrors",
                                 QJsonArray { QJsonObject { { "lba", 8192 }, { "count", 1 } },
                                              QJsonObject { { "lba", 12288 }, { "count", 4 } } } },
                               { "readErrors", QJsonArray { QJsonObject { { "lba", 14000 }, { "count", 1 } } } } };
    struct Case {
        const char* name;
        bool stopOnDirty;
        std::int32_t maxDeviceErrors;
        ActionState overwriteState;
        ActionState verifyState;
        ErrorCode verifyError;
        bool verifyCompletes;
    } cases[] = {
        { "tolerated", false, -1, ActionState::Failure, ActionState::Failure, ErrorCode::DeviceError, true },
        { "stop on dirty", true, -1, ActionState::Failure, ActionState::Failure, ErrorCode::CanceledByOption, false },
        // Two write errors pass the limit of 1; one read error does not.
        { "limit 1", false, 1, ActionState::Canceled, ActionState::Failure, ErrorCode::DeviceError, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case, so no case sees sectors or fault state left by the one
        // before.
        TestMachine machine;
        StorageDrives::Set(machine, QJsonArray { EmulatedDrive(faults) });
        auto device = OpenDrive0();
        ASSERT_TRUE(device);
        auto clock = std::make_shared<FakeActionClock>();
        auto map = AllOf(*device);
        // Zero is chosen with care: the expected dirty count covers the unreadable chunk alone, so
        // chunks whose write failed, and those a canceled overwrite did not reach, have to match
        // the pattern as well.
        auto buffer = std::make_shared<Buffers::RepeatingByte>(0x00);
        std::atomic<bool> cancel { false };
        auto overwrite
            = WithClock(std::make_unique<OverwriteAction>(device, map, buffer, false, false, c.maxDeviceErrors), clock);
        EXPECT_EQ(overwrite->Execute(cancel), c.overwriteState);
        const ActionDetails written = overwrite->GetDetails();
        // Errors count per chunk, not per sector: LBA 8192 lies in one chunk, and the four from
        // 12288 to 12291 share another.
        EXPECT_EQ(written.WriteErrors, 2u);
        // Three waits for each of the two failing chunks. The verification uses the same clock, so
        // this count must be taken before it runs.
        EXPECT_EQ(clock->SleepCount(IoAction::RetryWait), 6u);

        auto verify = WithClock(
            std::make_unique<VerifyAction>(device, map, buffer, false, c.stopOnDirty, c.maxDeviceErrors), clock);
        EXPECT_EQ(verify->Execute(cancel), c.verifyState);
        const ActionDetails read = verify->GetDetails();
        EXPECT_EQ(read.Error, c.verifyError);
        EXPECT_EQ(read.ReadErrors, 1u);
        if (c.verifyCompletes) {
            EXPECT_EQ(read.SectorsProcessed, device->GetSectorCount());
            // The drive delivers the unreadable chunk (13312 to 14335) up to the failing
            // sector 14000; the marker of every sector after it stays: 14336 - 14000.
            EXPECT_EQ(read.DirtySectors, 336u);
        } else {
            EXPECT_LT(read.SectorsProcessed, device->GetSectorCount());
        }
    }
}

} // namespace
