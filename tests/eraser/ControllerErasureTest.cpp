#include "eraser/Controller.h"

#include "eraser/EraserTestSupport.h"

#include "support/controller/ControllerRig.h"
#include "support/EraseTestDrives.h"
#include "support/MediumReadBack.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>

namespace {

using EraserTestSupport::kNumber;
using EraserTestSupport::Named;
using EraserTestSupport::UuidOfPath;

using EraseTestDrives::Kind;

// What the erasure road emitted, from any thread.
struct ErasureLog {
    std::mutex lock;
    std::vector<std::vector<Common::DataStructs::WipeProgress>> progress;
    std::vector<Common::DataStructs::Operation> finished;
    std::vector<std::string> reports;
    std::vector<std::pair<bool, std::vector<device_key_t>>> verifiable;
    std::vector<int> exits;
    // The drive records the front ends heard of once an operation had finished.
    std::vector<Common::DataStructs::StorageDevice> updatedAfterFinish;

    void Connect(Controller& c)
    {
        QObject::connect(&c, &Controller::DeviceUpdated, [this](device_ptr_t d) {
            std::lock_guard<std::mutex> guard(lock);
            if (!finished.empty())
                updatedAfterFinish.push_back(d->GetStorageDevice());
        });
        QObject::connect(&c, &Controller::UpdateProgress, [this](std::vector<Common::DataStructs::WipeProgress> p) {
            std::lock_guard<std::mutex> guard(lock);
            progress.push_back(p);
        });
        QObject::connect(&c, &Controller::DeviceOperationFinished, [this](Common::DataStructs::Operation o) {
            std::lock_guard<std::mutex> guard(lock);
            finished.push_back(o);
        });
        QObject::connect(&c, &Controller::StartReportingOperation, [this](std::string uuid) {
            std::lock_guard<std::mutex> guard(lock);
            reports.push_back(uuid);
        });
        QObject::connect(&c, &Controller::EnableVerifiableDevices, [this](bool on, std::vector<device_key_t> uuids) {
            std::lock_guard<std::mutex> guard(lock);
            verifiable.emplace_back(on, uuids);
        });
        QObject::connect(&c, &Controller::ExitRequested, [this](int code) {
            std::lock_guard<std::mutex> guard(lock);
            exits.push_back(code);
        });
    }
    template <class F>
    auto With(F&& f)
    {
        std::lock_guard<std::mutex> guard(lock);
        return f(*this);
    }
};

// The poll's progress publications in their order: "U" for each UpdateProgress, "W" for
// each batch handed to the WebSocket link.
class CadenceLog : public WebSocketClientManager {
public:
    void SendWipeProgress(const std::vector<Common::DataStructs::WipeProgress>&) override { Add('W'); }
    void Add(char event)
    {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(event);
    }
    std::string Events()
    {
        std::lock_guard<std::mutex> guard(lock);
        return events;
    }

private:
    std::mutex lock;
    std::string events;
};

} // namespace

TEST(ControllerErasureTest, ErasesAnEmulatedDriveWithLiveProgressAndReadsBackZero)
{
    TestMachine machine;
    ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, kNumber));
    StorageDrives::Set(machine, QJsonArray { EraseTestDrives::Entry(Kind::AtaHdd, kNumber) },
                       EraseTestDrives::kSpeedFactor);
    ControllerRig rig({ "--raid-skip", "--erasure-standard=hmg_lower", "--ws-update-seconds=3", "--auto-exit" });
    Controller& controller = rig.Make();
    ErasureLog log;
    log.Connect(controller);
    controller.Initialize();
    ASSERT_TRUE(WaitUntil([&] {
        return controller.IsReady();
    }));
    const std::string uuid = UuidOfPath(controller, MediumReadBack::DrivePath(kNumber));
    ASSERT_FALSE(uuid.empty());

    controller.OnStartErasure({ { Named(uuid), std::nullopt }, { Named("NOT-A-DRIVE"), std::nullopt } });
    ASSERT_TRUE(WaitUntil(
        [&] {
            return log.With([](auto& l) {
                return !l.reports.empty();
            });
        },
        std::chrono::seconds(240)));
    Spin(std::chrono::milliseconds(1500));

    log.With([&](ErasureLog& l) {
        ASSERT_EQ(l.finished.size(), 1u);
        EXPECT_EQ(l.finished.front().Result, 2);
        ASSERT_TRUE(l.finished.front().WipeOperation);
        EXPECT_EQ(l.finished.front().WipeOperation->PatternId, "hmg_lower");
        EXPECT_TRUE(l.finished.front().WipeOperation->HPAFound);
        EXPECT_TRUE(l.finished.front().WipeOperation->HPARemoved);
        EXPECT_TRUE(l.finished.front().WipeOperation->DCOFound);
        EXPECT_TRUE(l.finished.front().WipeOperation->DCORemoved);
        // The drive's new state reaches the front ends: its whole native capacity.
        ASSERT_FALSE(l.updatedAfterFinish.empty());
        EXPECT_EQ(l.updatedAfterFinish.back().UUID, uuid);
        EXPECT_EQ(l.updatedAfterFinish.back().Sectors, EraseTestDrives::kNativeSectors);
        EXPECT_EQ(l.reports.size(), 1u);
        ASSERT_FALSE(l.progress.empty());
        // The overall percent never falls while the erasure runs, and it does rise.
        double last = 0.0;
        bool rose = false;
        for (const auto& poll : l.progress) {
            ASSERT_EQ(poll.size(), 1u);
            EXPECT_GE(poll[0].OverallPercent, last);
            rose = rose || poll[0].OverallPercent > last;
            last = poll[0].OverallPercent;
        }
        EXPECT_TRUE(rose);
        ASSERT_GE(l.verifiable.size(), 2u);
        EXPECT_FALSE(l.verifiable.front().first);
        EXPECT_EQ(l.verifiable.front().second, (std::vector<device_key_t> { uuid, "NOT-A-DRIVE" }));
        EXPECT_TRUE(l.verifiable.back().first);
        EXPECT_EQ(l.verifiable.back().second, (std::vector<device_key_t> { uuid }));
    });
    const auto queued = rig.worker.GetQueuedStatistics();
    int results = 0;
    for (const auto& m : queued) {
        if (m.action == "erasure_result") {
            ++results;
            EXPECT_EQ(m.label, "Success");
        }
    }
    EXPECT_EQ(results, 1);
    EXPECT_EQ(controller.PendingReportCount(), 0);
    const auto stored = controller.GetReportingOperations();
    ASSERT_EQ(stored.size(), 1u);
    // The report lists the drive it reports on, as the Controller's inventory holds it after the erasure.
    const Common::DataStructs::StorageDevice target = stored.begin()->second.report.Hardware.FindStorageDevice(uuid);
    EXPECT_EQ(target.UUID, uuid);
    EXPECT_EQ(target.Serial, controller.GetDevices().at(uuid)->GetStorageDevice().Serial);
    EXPECT_FALSE(target.Serial.empty());
    EXPECT_EQ(target.Sectors, EraseTestDrives::kNativeSectors);
    EXPECT_EQ(controller.GetNextJobNumber(), 2);
    EXPECT_TRUE(controller.GetDeviceOperationManager().GetActiveDeviceIds().empty());

    const MediumReadBack::Medium medium = MediumReadBack::Read(kNumber);
    ASSERT_TRUE(medium.Ok()) << medium.error.toStdString();
    EXPECT_EQ(medium.Sectors(), EraseTestDrives::kNativeSectors);
    EXPECT_TRUE(MediumReadBack::AllBytes(medium, 0));
}

TEST(ControllerErasureTest, EveryThirdPollAlsoGoesToTheWebSocketLink)
{
    TestMachine machine;
    // A larger drive and many passes, so that the erasure outlasts the polls looked at; it
    // is cancelled then.
    QJsonObject drive = EraseTestDrives::Entry(Kind::AtaSsd, kNumber);
    drive.insert("sectors", qint64(512) * 1024 * 1024 / EraseTestDrives::kSectorSize);
    StorageDrives::Set(machine, QJsonArray { drive }, EraseTestDrives::kSpeedFactor);
    ControllerRig rig({ "--raid-skip", "--erasure-standard=peter_gutmann", "--ws-update-seconds=3" });
    CadenceLog cadence;
    rig.services.webSocketClientManager = &cadence;
    Controller& controller = rig.Make();
    ErasureLog log;
    log.Connect(controller);
    QObject::connect(&controller, &Controller::UpdateProgress, [&](std::vector<Common::DataStructs::WipeProgress>) {
        cadence.Add('U');
    });
    controller.Initialize();
    ASSERT_TRUE(WaitUntil([&] {
        return controller.IsReady();
    }));
    const std::string uuid = UuidOfPath(controller, MediumReadBack::DrivePath(kNumber));
    ASSERT_FALSE(uuid.empty());
    controller.OnStartErasure({ { Named(uuid), std::nullopt } });
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string events = cadence.Events();
            return std::count(events.begin(), events.end(), 'U') >= 8;
        },
        std::chrono::seconds(120)))
        << cadence.Events();
    controller.OnCancelAllDeviceOperations({});
    ASSERT_TRUE(WaitUntil(
        [&] {
            return log.With([](auto& l) {
                return !l.finished.empty();
            });
        },
        std::chrono::seconds(120)));

    // Every poll publishes to the front ends; every third one (ws-update-seconds 3) also to
    // the WebSocket link, in the same poll.
    const std::string events = cadence.Events();
    ASSERT_GE(std::count(events.begin(), events.end(), 'U'), 8) << events;
    const std::size_t first = events.find('W');
    ASSERT_NE(first, std::string::npos) << events;
    EXPECT_LE(first, 3u) << events;
    for (std::size_t at = first; at != std::string::npos;) {
        EXPECT_GT(at, 0u);
        EXPECT_EQ(events[at - 1], 'U') << events;
        const std::size_t next = events.find('W', at + 1);
        if (next != std::string::npos)
            EXPECT_EQ(events.substr(at + 1, next - at - 1), "UUU") << events;
        else
            EXPECT_LE(events.size() - at - 1, 3u) << events;
        at = next;
    }
    controller.Shutdown();
}

TEST(ControllerErasureTest, SecondStartOnARunningDriveAndCancelAll)
{
    TestMachine machine;
    ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, kNumber));
    StorageDrives::Set(machine, QJsonArray { EraseTestDrives::Entry(Kind::AtaSsd, kNumber) }, 1.0);
    ControllerRig rig({ "--raid-skip", "--erasure-standard=dod" });
    Controller& controller = rig.Make();
    ErasureLog log;
    log.Connect(controller);
    QStringList pending;
    QObject::connect(&controller, &Controller::PendingDeviceOperations, [&](QString text) {
        pending.append(text);
    });
    controller.Initialize();
    ASSERT_TRUE(WaitUntil([&] {
        return controller.IsReady();
    }));
    const std::string uuid = UuidOfPath(controller, MediumReadBack::DrivePath(kNumber));
    ASSERT_FALSE(uuid.empty());

    controller.OnStartErasure({ { Named(uuid), std::nullopt } });
    ASSERT_TRUE(WaitUntil([&] {
        return log.With([](auto& l) {
            return !l.progress.empty();
        });
    }));
    // A second start on the running drive leaves it alone.
    controller.OnStartErasure({ { Named(uuid), std::nullopt } });
    Spin(std::chrono::milliseconds(500));
    controller.OnCancelAllDeviceOperations({});
    ASSERT_TRUE(WaitUntil(
        [&] {
            return log.With([](auto& l) {
                return l.reports.size() == 2;
            });
        },
        std::chrono::seconds(120)));
    log.With([](ErasureLog& l) {
        ASSERT_EQ(l.finished.size(), 1u);
        EXPECT_EQ(l.finished.front().Result, 3);
    });
    EXPECT_TRUE(pending.isEmpty());
}
