#include "eraser/Controller.h"

#include "ControllerTestSupport.h"
#include "support/EraseTestDrives.h"
#include "support/MediumReadBack.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

constexpr int kNumber = 0;
using EraseTestDrives::Kind;

// What the erasure road emitted, from any thread.
struct ErasureLog {
    std::mutex lock;
    std::vector<std::vector<Common::DataStructs::WipeProgress>> progress;
    std::vector<Common::DataStructs::Operation> finished;
    std::vector<std::string> reports;
    std::vector<std::pair<bool, std::vector<device_key_t>>> verifiable;
    std::vector<int> exits;

    void Connect(Controller& c)
    {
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

std::string UuidOfPath(Controller& controller, const QString& path)
{
    for (const auto& [uuid, device] : controller.GetDevices())
        if (QString::fromStdString(device->GetPath()) == path)
            return uuid;
    return {};
}

Common::DataStructs::StorageDevice Named(const std::string& uuid)
{
    Common::DataStructs::StorageDevice record;
    record.UUID = uuid;
    return record;
}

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
        EXPECT_EQ(l.reports.size(), 1u);
        ASSERT_FALSE(l.progress.empty());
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
    EXPECT_EQ(controller.GetReportingOperations().size(), 1u);
    EXPECT_EQ(controller.GetNextJobNumber(), 2);
    EXPECT_TRUE(controller.GetDeviceOperationManager().GetActiveDeviceIds().empty());

    const MediumReadBack::Medium medium = MediumReadBack::Read(kNumber);
    ASSERT_TRUE(medium.Ok()) << medium.error.toStdString();
    EXPECT_EQ(medium.Sectors(), EraseTestDrives::kNativeSectors);
    EXPECT_TRUE(MediumReadBack::AllBytes(medium, 0));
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
