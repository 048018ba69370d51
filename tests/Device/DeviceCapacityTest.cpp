// The capacity-only re-read of every bus: it takes the drive's figures as the drive reports
// them now and leaves every text of the record where it is, so a front end copying the
// record on another thread meanwhile never reads a freed buffer.

#include "Device/DeviceManager.h"
#include "Device/IDevice.h"
#include "Device/ScsiDevice.h"

#include "datastructs/StorageDevice.h"

#include "support/EraseTestDrives.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include "emulator/core/EmulatedDrive.h"
#include "emulator/core/FaultPlan.h"
#include "winapi/storage/StorageMachine.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Common::DataStructs::ErrorCode;
using Common::DataStructs::StorageDevice;
using EraseTestDrives::Kind;

constexpr int kNumber = 0;

// Longer than any short-string buffer, so each text lives on the heap, where a rewrite
// would free what a copying thread is reading.
constexpr const char* kLongModel = "E2E drive with a model name far longer than sixteen bytes";
constexpr const char* kLongSerial = "E2E-SERIAL-NUMBER-OF-TWENTY";

// The figures the re-read owns.
struct Figures {
    std::uint64_t sectors = 0;
    std::uint64_t size = 0;
    std::uint32_t logical = 0;
    std::uint32_t physical = 0;
    std::uint64_t sectorsHpa = 0;
    std::uint64_t sectorsDco = 0;
    bool hpaCurrently = false;
    bool dcoCurrently = false;

    static Figures Of(const StorageDevice& d)
    {
        return { d.Sectors,    d.Size,       d.LogicalSectorSize, d.PhysicalSectorSize,
                 d.SectorsHPA, d.SectorsDCO, d.HpaCurrently,      d.DcoCurrently };
    }
    bool operator==(const Figures&) const = default;
};

void PrintTo(const Figures& f, std::ostream* os)
{
    *os << "sectors " << f.sectors << " size " << f.size << " sector sizes " << f.logical << "/" << f.physical
        << " HPA " << f.sectorsHpa << (f.hpaCurrently ? " (hidden)" : "") << " DCO " << f.sectorsDco
        << (f.dcoCurrently ? " (hidden)" : "");
}

// Where each text of the record lives and what it says.
struct Texts {
    std::vector<const char*> buffers;
    std::vector<std::string> values;
    const void* notifications = nullptr;
    std::size_t notificationCount = 0;

    static Texts Of(const StorageDevice& d)
    {
        Texts t;
        for (const std::string* text : { &d.Model, &d.Serial, &d.Firmware, &d.Manufacturer, &d.MediaSerial, &d.WWID,
                                         &d.DeviceName, &d.DevicePath, &d.UUID }) {
            t.buffers.push_back(text->data());
            t.values.push_back(*text);
        }
        t.notifications = d.Notifications.data();
        t.notificationCount = d.Notifications.size();
        return t;
    }
};

class DeviceCapacityTest : public ::testing::TestWithParam<Kind> {
protected:
    device_ptr_t Load(Kind kind)
    {
        QJsonObject entry = EraseTestDrives::Entry(kind, kNumber);
        entry["model"] = kLongModel;
        entry["serial"] = kLongSerial;
        StorageDrives::Set(machine, QJsonArray { entry }, EraseTestDrives::kSpeedFactor);
        device_ptr_t device = manager.CreateDriveForPath("\\\\.\\PhysicalDrive" + std::to_string(kNumber));
        if (device) {
            device->GetStorageDevice().UUID = "drive-under-test";
        }
        return device;
    }

    TestMachine machine;
    DeviceManager manager;
};

std::string KindName(const ::testing::TestParamInfo<Kind>& info)
{
    std::string name = EraseTestDrives::Name(info.param).toStdString();
    for (char& c : name) {
        if (c == '-') {
            c = '_';
        }
    }
    return name;
}

} // namespace

// Figures the record no longer holds come back from the drive; no text is rewritten.
TEST_P(DeviceCapacityTest, StaleFiguresComeBackFromTheDriveAndNoTextMoves)
{
    const device_ptr_t device = Load(GetParam());
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->Open(), ErrorCode::Success);
    StorageDevice& record = device->GetStorageDevice();
    ASSERT_GT(record.Model.size(), 15u) << "the model fits a short-string buffer: " << record.Model;
    const Figures identified = Figures::Of(record);
    ASSERT_GT(identified.sectors, 0u);

    // Stale figures of what the bus reports: every bus its count and sector size, ATA its
    // hidden areas, SCSI the capacity its mode block hides.
    const Kind kind = GetParam();
    record.Sectors = 1;
    record.Size = 1;
    record.LogicalSectorSize = 4096;
    if (kind != Kind::NvmeSsd) {
        record.PhysicalSectorSize = 4096;
        record.SectorsHPA = 7;
        record.HpaCurrently = !identified.hpaCurrently;
    }
    if (kind != Kind::NvmeSsd && kind != Kind::SasHdd) {
        record.SectorsDCO = 7;
        record.DcoCurrently = !identified.dcoCurrently;
    }
    const Texts before = Texts::Of(record);

    EXPECT_EQ(device->ReadCapacity(), ErrorCode::Success);
    EXPECT_EQ(Figures::Of(record), identified);
    const Texts after = Texts::Of(record);
    EXPECT_EQ(after.values, before.values);
    EXPECT_EQ(after.buffers, before.buffers) << "a text was assigned anew";
    EXPECT_EQ(after.notifications, before.notifications);
    EXPECT_EQ(after.notificationCount, before.notificationCount);
}

INSTANTIATE_TEST_SUITE_P(Buses, DeviceCapacityTest, ::testing::ValuesIn(EraseTestDrives::AllKinds()), KindName);

namespace {

class CapacityChangeTest : public DeviceCapacityTest {};

} // namespace

// The drive changes what it reports while the device is open: the re-read follows it both
// ways, through IDENTIFY DEVICE on an ATA drive and READ CAPACITY on a SCSI one.
TEST_F(CapacityChangeTest, ReadFollowsTheDrivesReportedCapacity)
{
    struct Case {
        Kind kind;
        // Makes the drive report this many sectors from now on.
        std::function<void(IDevice&, std::uint64_t)> report;
    };
    const Case cases[] = {
        { Kind::AtaSsd,
          [](IDevice&, std::uint64_t sectors) {
              const auto drive = winapi::storage::StorageMachine::Current()->FindDrive(kNumber);
              ASSERT_NE(drive, nullptr);
              emu::FaultPlan faults = drive->emulated->Faults();
              faults.reportedSectors = sectors;
              drive->emulated->SetFaults(faults);
          } },
        { Kind::SasHdd,
          [](IDevice& device, std::uint64_t sectors) {
              ASSERT_EQ(dynamic_cast<ScsiDevice&>(device).SetSectorCount(sectors), ErrorCode::Success);
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(EraseTestDrives::Name(c.kind).toStdString());
        const device_ptr_t device = Load(c.kind);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->Open(), ErrorCode::Success);
        const StorageDevice& record = device->GetStorageDevice();
        const std::uint64_t full = record.Sectors;
        const std::uint64_t fewer = full - 2048;
        const std::string model = record.Model;

        c.report(*device, fewer);
        EXPECT_EQ(device->ReadCapacity(), ErrorCode::Success);
        EXPECT_EQ(record.Sectors, fewer);
        EXPECT_EQ(record.Size, fewer * record.LogicalSectorSize);

        c.report(*device, full);
        EXPECT_EQ(device->ReadCapacity(), ErrorCode::Success);
        EXPECT_EQ(record.Sectors, full);
        EXPECT_EQ(record.Size, full * record.LogicalSectorSize);
        EXPECT_EQ(record.Model, model);
        device->Close();
    }
}

// An erasure re-reads the capacity on its own thread while a front end copies the record, as
// the Controller does for every packet it sends. Under the address sanitizer a rewritten
// text shows here as a heap-use-after-free in the copying thread.
TEST_F(CapacityChangeTest, RereadBesideACopyingThreadReadsNoFreedText)
{
    const device_ptr_t device = Load(Kind::AtaHdd);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->Open(), ErrorCode::Success);
    const StorageDevice& record = device->GetStorageDevice();
    const std::string model = record.Model;
    const std::uint64_t sectors = record.Sectors;

    std::atomic<bool> done { false };
    std::atomic<int> copies { 0 };
    std::atomic<int> wrong { 0 };
    std::thread frontEnd([&] {
        while (!done.load()) {
            const StorageDevice copy = record;
            wrong += copy.Model == model ? 0 : 1;
            ++copies;
        }
    });
    int failed = 0;
    for (int i = 0; i < 200; ++i) {
        failed += device->ReadCapacity() == ErrorCode::Success ? 0 : 1;
    }
    while (copies.load() < 10) {
        std::this_thread::yield();
    }
    done = true;
    frontEnd.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(record.Sectors, sectors);
}
