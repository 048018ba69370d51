#include "Device/DeviceManager.h"

#include "DeviceTestSupport.h"

#include "Device/AtaDevice.h"
#include "Device/BasicDevice.h"
#include "Device/PlaceholderDevice.h"

#include "support/LogCapture.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using Common::DataStructs::ErrorCode;
using Common::DataStructs::StorageDevice;

namespace {

using DeviceTestSupport::kMiB;
constexpr std::chrono::seconds kDeadline(20);

using DeviceTestSupport::PathOf;

QJsonObject DriveEntry(int number, bool removable = false)
{
    return QJsonObject { { "number", number },
                         { "personality", removable ? "usb-generic" : "ata" },
                         { "bus", removable ? "usb" : "sata" },
                         { "model", QString("Disk %1").arg(number) },
                         { "serial", QString("SN%1").arg(number) },
                         { "sizeBytes", 8 * kMiB },
                         { "removable", removable } };
}

// What the callbacks saw, in order, from whichever thread announced it.
class Recorder {
public:
    struct Event {
        std::string kind;
        std::string key;
        std::string path;
    };

    void Connect(DeviceManager& manager)
    {
        manager.ScanActivityCallbacks.Connect([this](std::uint64_t count) {
            Add({ "activity", std::to_string(count), {} });
        });
        manager.DeviceCreatedCallbacks.Connect([this](device_ptr_t d) {
            Add({ "created", d->GetUuid(), d->GetPath() });
        });
        manager.RegisterDeviceAddedCallback([this](device_ptr_t d) {
            Add({ "added", d->GetUuid(), d->GetPath() });
        });
        manager.RegisterDeviceUpdatedCallback([this](device_ptr_t d) {
            Add({ "updated", d->GetUuid(), d->GetPath() });
        });
        manager.RegisterDeviceRemovedCallback([this](device_key_t key) {
            Add({ "removed", key, {} });
        });
    }

    void Add(Event event)
    {
        std::lock_guard<std::mutex> guard(m_eventsLock);
        m_events.push_back(std::move(event));
        m_changed.notify_all();
    }

    bool WaitFor(const std::function<bool(const std::vector<Event>&)>& done)
    {
        std::unique_lock<std::mutex> guard(m_eventsLock);
        return m_changed.wait_for(guard, kDeadline, [&] {
            return done(m_events);
        });
    }

    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> guard(m_eventsLock);
        return m_events;
    }

    static int Count(const std::vector<Event>& events, const std::string& kind, const std::string& path = {})
    {
        int count = 0;
        for (const Event& e : events)
            count += e.kind == kind && (path.empty() || e.path == path) ? 1 : 0;
        return count;
    }

    // Discovery has settled: the count went up and came back to zero with n updates seen.
    static bool Settled(const std::vector<Event>& events, int updates)
    {
        bool busy = false;
        bool idle = false;
        for (const Event& e : events)
            if (e.kind == "activity") {
                busy = busy || e.key != "0";
                idle = busy && e.key == "0";
            }
        return idle && Count(events, "updated") >= updates;
    }

private:
    std::mutex m_eventsLock;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
};

// A one-shot gate that a probe waits at and the test opens.
class Gate {
public:
    void Arrive()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_arrived = true;
        m_changed.notify_all();
        m_changed.wait_for(guard, kDeadline, [this] {
            return m_open;
        });
    }
    bool WaitArrived()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, kDeadline, [this] {
            return m_arrived;
        });
    }
    void Open()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_arrived = false;
    bool m_open = false;
};

// Stops in its SMART step, after the device was created and announced.
class GatedDevice : public BasicDevice {
public:
    GatedDevice(const StorageDevice& record, Gate& gate)
        : BasicDevice(record)
        , m_gate(gate)
    {
    }
    ErrorCode GatherSmartData(Common::DataStructs::Smart&) override
    {
        m_gate.Arrive();
        return ErrorCode::NotSupported;
    }

private:
    Gate& m_gate;
};

class TestManager : public DeviceManager {
public:
    std::function<device_ptr_t(const StorageDevice&)> create;

    device_ptr_t CreateDrive(const StorageDevice& record) override
    {
        return create ? create(record) : DeviceManager::CreateDrive(record);
    }
};

class DeviceManagerTest : public ::testing::Test {
protected:
    void Drives(const QJsonArray& drives) { StorageDrives::Set(machine, drives); }

    // Attaches a drive that was absent at start so that the running scanner sees it
    // arrive. Should the scanner have listed its drives only after the attachment, it
    // counts the drive as known; detaching and attaching once more then shows it.
    bool Attach(int number, LogCapture& log)
    {
        const QString detected = QString::fromStdString("Device detected " + PathOf(number));
        const QString removed = QString::fromStdString("Device removed " + PathOf(number));
        if (!StorageDrives::SetPresent(number, true))
            return false;
        if (log.WaitFor(detected, 1, std::chrono::seconds(2)))
            return true;
        return StorageDrives::SetPresent(number, false) && log.WaitFor(removed, 1, kDeadline)
            && StorageDrives::SetPresent(number, true) && log.WaitFor(detected, 1, kDeadline);
    }

    TestMachine machine;
    Recorder recorder;
};

} // namespace

TEST_F(DeviceManagerTest, DrivesPresentAtStartAreAnnouncedInOrder)
{
    Drives({ DriveEntry(0), DriveEntry(3) });
    TestManager manager;
    recorder.Connect(manager);
    EXPECT_TRUE(manager.StartActiveScanning(false));
    ASSERT_TRUE(recorder.WaitFor([](const auto& e) {
        return Recorder::Settled(e, 2);
    }));
    manager.StopActiveScanning();

    const auto events = recorder.Events();
    EXPECT_NE(events.front().key, "0");
    EXPECT_EQ(events.front().kind, "activity");
    for (int number : { 0, 3 }) {
        const std::string path = PathOf(number);
        EXPECT_EQ(Recorder::Count(events, "created", path), 1) << path;
        EXPECT_EQ(Recorder::Count(events, "added", path), 1) << path;
        EXPECT_EQ(Recorder::Count(events, "updated", path), 1) << path;
        std::vector<std::string> order;
        std::string key;
        for (const auto& e : events)
            if (e.path == path) {
                order.push_back(e.kind);
                if (key.empty())
                    key = e.key;
                EXPECT_EQ(e.key, key);
            }
        EXPECT_EQ(order, (std::vector<std::string> { "created", "added", "updated" })) << path;
        EXPECT_EQ(key.size(), 36u);
    }
    EXPECT_EQ(Recorder::Count(events, "removed"), 0);
}

TEST_F(DeviceManagerTest, NoDrivesReportsIdleOnce)
{
    Drives({});
    TestManager manager;
    recorder.Connect(manager);
    manager.StartActiveScanning(false);
    ASSERT_TRUE(recorder.WaitFor([](const auto& e) {
        return Recorder::Count(e, "activity") >= 1;
    }));
    manager.StopActiveScanning();
    const auto events = recorder.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].key, "0");
}

TEST_F(DeviceManagerTest, WaitingStartReturnsWithAllProbesDone)
{
    Drives({ DriveEntry(1) });
    TestManager manager;
    recorder.Connect(manager);
    manager.StartActiveScanning(true);
    EXPECT_EQ(Recorder::Count(recorder.Events(), "updated", PathOf(1)), 1);
}

TEST_F(DeviceManagerTest, DriveAttachedLaterIsProbed)
{
    Drives({ DriveEntry(0), DriveEntry(2) });
    ASSERT_TRUE(StorageDrives::SetPresent(2, false));
    LogCapture log;
    TestManager manager;
    recorder.Connect(manager);
    manager.StartActiveScanning(false);
    ASSERT_TRUE(recorder.WaitFor([](const auto& e) {
        return Recorder::Settled(e, 1);
    }));
    ASSERT_TRUE(Attach(2, log));
    ASSERT_TRUE(recorder.WaitFor([](const auto& e) {
        return Recorder::Count(e, "updated", PathOf(2)) == 1;
    }));
    EXPECT_EQ(Recorder::Count(recorder.Events(), "added", PathOf(2)), 1);
    EXPECT_EQ(Recorder::Count(recorder.Events(), "created"), 2);
}

TEST_F(DeviceManagerTest, DriveDetachedWhileProbingIsAnnouncedOnceAndNeverAdded)
{
    Drives({ DriveEntry(0), DriveEntry(1) });
    LogCapture log;
    Gate gate;
    std::string removedKey;
    {
        TestManager manager;
        manager.create = [&](const StorageDevice& record) -> device_ptr_t {
            if (record.DevicePath != PathOf(1))
                return manager.DeviceManager::CreateDrive(record);
            auto device = std::make_shared<GatedDevice>(record, gate);
            return device->PredictErasureLevels() ? device : nullptr;
        };
        recorder.Connect(manager);
        // Attached once discovery runs, so that the scanner knows the drive.
        ASSERT_TRUE(StorageDrives::SetPresent(1, false));
        manager.StartActiveScanning(false);
        ASSERT_TRUE(recorder.WaitFor([](const auto& e) {
            return Recorder::Settled(e, 1);
        }));
        ASSERT_TRUE(Attach(1, log));
        ASSERT_TRUE(gate.WaitArrived());
        ASSERT_TRUE(StorageDrives::SetPresent(1, false));
        ASSERT_TRUE(recorder.WaitFor([](const auto& e) {
            return Recorder::Count(e, "removed") == 1;
        }));
        gate.Open();
        // The manager waits for the detached probe before it goes.
    }
    const auto events = recorder.Events();
    std::string createdKey;
    for (const auto& e : events) {
        if (e.kind == "created" && e.path == PathOf(1))
            createdKey = e.key;
        if (e.kind == "removed")
            removedKey = e.key;
    }
    EXPECT_EQ(createdKey, removedKey);
    EXPECT_EQ(Recorder::Count(events, "removed"), 1);
    EXPECT_EQ(Recorder::Count(events, "added", PathOf(1)), 0);
    EXPECT_EQ(Recorder::Count(events, "updated", PathOf(1)), 0);
    EXPECT_EQ(Recorder::Count(events, "updated", PathOf(0)), 1);
}

TEST_F(DeviceManagerTest, DriveDetachedWhileItsClassIsChosenIsNeverCreated)
{
    Drives({ DriveEntry(4) });
    LogCapture log;
    Gate gate;
    {
        TestManager manager;
        manager.create = [&](const StorageDevice& record) -> device_ptr_t {
            gate.Arrive();
            return std::make_shared<BasicDevice>(record);
        };
        recorder.Connect(manager);
        ASSERT_TRUE(StorageDrives::SetPresent(4, false));
        manager.StartActiveScanning(false);
        ASSERT_TRUE(recorder.WaitFor([](const auto& e) {
            return Recorder::Count(e, "activity") >= 1;
        }));
        ASSERT_TRUE(Attach(4, log));
        ASSERT_TRUE(gate.WaitArrived());
        ASSERT_TRUE(StorageDrives::SetPresent(4, false));
        ASSERT_TRUE(recorder.WaitFor([](const auto& e) {
            return Recorder::Count(e, "removed") == 1;
        }));
        gate.Open();
    }
    const auto events = recorder.Events();
    EXPECT_EQ(Recorder::Count(events, "removed"), 1);
    EXPECT_EQ(Recorder::Count(events, "created"), 0);
    EXPECT_EQ(Recorder::Count(events, "added"), 0);
    EXPECT_EQ(Recorder::Count(events, "updated"), 0);
}

TEST_F(DeviceManagerTest, ScanLimiter)
{
    struct Case {
        const char* pattern;
        std::vector<int> scanned;
        bool warning;
    };
    const Case cases[] = {
        { "PhysicalDrive1$", { 1 }, false },  { "PhysicalDrive1", { 1, 10, 12 }, false },
        { "Drive(2|12)$", { 2, 12 }, false }, { "([", { 1, 2, 10, 12 }, true },
        { "", { 1, 2, 10, 12 }, false },
    };
    for (const Case& c : cases) {
        Drives({ DriveEntry(1), DriveEntry(2), DriveEntry(10), DriveEntry(12) });
        Recorder seen;
        LogCapture log;
        {
            TestManager manager;
            DeviceManager::Settings settings;
            settings.LimitScan = c.pattern;
            manager.SetSettings(settings);
            seen.Connect(manager);
            manager.StartActiveScanning(true);
        }
        const auto events = seen.Events();
        for (int number : { 1, 2, 10, 12 }) {
            const bool expected = std::find(c.scanned.begin(), c.scanned.end(), number) != c.scanned.end();
            EXPECT_EQ(Recorder::Count(events, "created", PathOf(number)), expected ? 1 : 0)
                << c.pattern << " " << number;
        }
        EXPECT_EQ(log.Contains("Invalid scan limiter regex pattern:"), c.warning) << c.pattern;
        if (!c.warning && c.pattern[0] != '\0' && c.scanned.size() < 4) {
            EXPECT_TRUE(log.Contains("ignored due to scan limiter. Limiter")) << c.pattern;
        }
    }
}

TEST_F(DeviceManagerTest, DriveNoClassAcceptsStaysAPlaceholder)
{
    Drives({ DriveEntry(0), DriveEntry(6, true) });
    TestManager manager;
    manager.create = [&](const StorageDevice& record) -> device_ptr_t {
        return record.DevicePath == PathOf(6) ? nullptr : manager.DeviceManager::CreateDrive(record);
    };
    recorder.Connect(manager);
    LogCapture log;
    manager.StartActiveScanning(true);
    const auto events = recorder.Events();
    EXPECT_EQ(Recorder::Count(events, "created", PathOf(6)), 0);
    EXPECT_EQ(Recorder::Count(events, "updated", PathOf(6)), 0);
    EXPECT_EQ(Recorder::Count(events, "updated", PathOf(0)), 1);
    EXPECT_TRUE(log.Contains("Failed to create device"));
    const auto removables = manager.GetRemovableDevices({});
    ASSERT_EQ(removables.size(), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<PlaceholderDevice>(removables[0]), nullptr);
    EXPECT_EQ(removables[0]->GetPath(), PathOf(6));
    EXPECT_TRUE(manager.GetRemovableDevices({ removables[0]->GetUuid() }).empty());
}

TEST_F(DeviceManagerTest, UpdateByUuidReachesOnlyRegisteredDevices)
{
    Drives({ DriveEntry(0) });
    TestManager manager;
    recorder.Connect(manager);
    manager.StartActiveScanning(true);
    auto events = recorder.Events();
    std::string key;
    for (const auto& e : events)
        if (e.kind == "created")
            key = e.key;
    manager.NotifyDeviceUpdatedByUuid(key);
    manager.NotifyDeviceUpdatedByUuid("00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(Recorder::Count(recorder.Events(), "updated"), 2);
}

TEST_F(DeviceManagerTest, ProbedRecordIsLoggedWithoutItsPsid)
{
    Drives({ DriveEntry(0) });
    TestManager manager;
    manager.create = [&](const StorageDevice& record) -> device_ptr_t {
        device_ptr_t device = manager.DeviceManager::CreateDrive(record);
        if (device) {
            device->GetStorageDevice().PSID = "SECRETPSID0123456789ABCDEFGHIJKL";
        }
        return device;
    };
    LogCapture log;
    manager.StartActiveScanning(true);
    EXPECT_TRUE(log.Contains("Probed device details"));
    EXPECT_TRUE(log.Contains("\"PSID\":\"<REDACTED>\""));
    for (const QString& message : log.Messages())
        EXPECT_FALSE(message.contains("SECRETPSID")) << message.toStdString();
}

TEST_F(DeviceManagerTest, RescanForgetsAndProbesAgain)
{
    Drives({ DriveEntry(0) });
    TestManager manager;
    recorder.Connect(manager);
    manager.StartActiveScanning(true);
    manager.StartActiveScanning(true);
    const auto events = recorder.Events();
    EXPECT_EQ(Recorder::Count(events, "created"), 2);
    EXPECT_EQ(Recorder::Count(events, "removed"), 0);
}

TEST_F(DeviceManagerTest, ClassFollowsTheTransport)
{
    Drives({ DriveEntry(0), DriveEntry(6, true) });
    TestManager manager;
    std::mutex lock;
    std::map<std::string, device_ptr_t> created;
    manager.DeviceCreatedCallbacks.Connect([&](device_ptr_t device) {
        std::lock_guard<std::mutex> guard(lock);
        created[device->GetPath()] = device;
    });
    LogCapture log;
    manager.StartActiveScanning(true);
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(created.size(), 2u);
    EXPECT_NE(std::dynamic_pointer_cast<AtaDevice>(created[PathOf(0)]), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<AtaDevice>(created[PathOf(6)]), nullptr);
    EXPECT_TRUE(log.Contains("[PhysicalDrive0] Determined to be of type AtaDevice"));
    EXPECT_TRUE(log.Contains("[PhysicalDrive6] Determined to be of type BasicDevice"));
    EXPECT_EQ(created[PathOf(0)]->GetStorageDevice().State, 4);
}

TEST_F(DeviceManagerTest, DeviceForPathIsNeitherRegisteredNorAnnounced)
{
    Drives({ DriveEntry(0) });
    TestManager manager;
    recorder.Connect(manager);
    const device_ptr_t device = manager.CreateDriveForPath(PathOf(0));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetPath(), PathOf(0));
    EXPECT_TRUE(recorder.Events().empty());
    EXPECT_EQ(manager.CreateDriveForPath(PathOf(9)), nullptr);
}

TEST_F(DeviceManagerTest, ScsiAndNvmeDrivesGetTheirClasses)
{
    QJsonObject scsi { { "number", 1 },          { "personality", "scsi" },  { "bus", "sas" },
                       { "vendor", "SEAGATE" },  { "model", "ST600MM0006" }, { "serial", "SAS1" },
                       { "sizeBytes", 8 * kMiB } };
    QJsonObject nvme { { "number", 2 },          { "personality", "nvme" }, { "bus", "nvme" },
                       { "model", "NVMe Disk" }, { "serial", "NV1" },       { "sizeBytes", 8 * kMiB } };
    Drives({ scsi, nvme });
    TestManager manager;
    LogCapture log;
    manager.StartActiveScanning(true);
    EXPECT_TRUE(log.Contains("[PhysicalDrive1] Determined to be of type ScsiDevice"));
    EXPECT_TRUE(log.Contains("[PhysicalDrive2] Determined to be of type NvmeDevice"));
}
