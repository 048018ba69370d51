#include "Workflow/MainWorkflow.h"
#include "Workflow/WorkflowItemFactory.h"

#include "Device/DeviceManager.h"

#include "Workflow/WorkflowTestSupport.h"
#include "support/EraseTestDrives.h"
#include "support/LogCapture.h"
#include "support/ScriptedStep.h"
#include "support/ScriptedWorkflowHost.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

using Workflows::MainWorkflow;

namespace {

const QString removalMessage = QStringLiteral(
    "The device associated with this workflow was removed, no further execution on this workflow will be performed");

QJsonObject Drive(int number)
{
    QJsonObject entry = EraseTestDrives::Entry(EraseTestDrives::Kind::AtaHdd, number);
    entry.insert("serial", QStringLiteral("PDW%1").arg(number));
    entry.insert("model", QStringLiteral("Per-drive %1").arg(number));
    return entry;
}

std::string PerDriveDocument(const std::string& steps)
{
    return R"({"name":"Per drive","startItem":"Connected","objects":[{"item_id":0,"itemType":"Connected","itemAtOk":1},)"
        + steps + R"(,{"item_id":9,"itemType":"Finalize","itemAtOk":-1}]})";
}

// Three drives of the device layer on a test machine (a fourth one absent at first),
// their arrivals and removals relayed to the workflow by the scripted host as the
// back end relays the device manager's.
class PerDeviceWorkflowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StorageDrives::Set(machine, QJsonArray { Drive(0), Drive(1), Drive(2), Drive(3) });
        ASSERT_TRUE(StorageDrives::SetPresent(3, false));
        manager.RegisterDeviceUpdatedCallback([this](device_ptr_t device) {
            if (device->GetStorageDevice().EntityId < 0)
                device->SetEntityId(nextEntity++);
            {
                std::lock_guard<std::mutex> guard(lock);
                present[device->GetStorageDevice().Serial] = device->GetStorageDevice().UUID;
            }
            changed.notify_all();
            emit host.DeviceUpdated(device);
        });
        manager.RegisterDeviceRemovedCallback([this](device_key_t key) {
            {
                std::lock_guard<std::mutex> guard(lock);
                for (auto it = present.begin(); it != present.end(); ++it)
                    if (it->second == key) {
                        present.erase(it);
                        break;
                    }
            }
            changed.notify_all();
            emit host.DeviceRemoved(key);
        });
        QObject::connect(&host, &ScriptedWorkflowHost::DeviceUpdated, &workflow, &MainWorkflow::OnDeviceUpdated,
                         Qt::DirectConnection);
        QObject::connect(&host, &ScriptedWorkflowHost::DeviceRemoved, &workflow, &MainWorkflow::OnDeviceRemoved,
                         Qt::DirectConnection);
        manager.StartActiveScanning(true);
        ASSERT_TRUE(WaitForDrives(3));
    }

    void TearDown() override
    {
        ScriptedStep::Release();
        manager.StopActiveScanning();
    }

    bool WaitForDrives(std::size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] {
            return present.size() == count;
        });
    }

    std::string KeyOf(const std::string& serial)
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = present.find(serial);
        return found == present.end() ? std::string() : found->second;
    }

    void Build(const std::string& steps)
    {
        workflow.BuildFromText(PerDriveDocument(steps), QStringLiteral("Per drive"));
        ASSERT_TRUE(workflow.IsValid()) << workflow.GetErrorMessage().toStdString();
    }

    // Starts the run on a pool thread; the returned future ends with it.
    QFuture<void> Start()
    {
        workflow.SetState(MainWorkflow::PendingStart);
        return QtConcurrent::run([this] {
            emit workflow.RunWorkflow();
        });
    }

    void Finish(QFuture<void>& run)
    {
        OnPoolThread([&run] {
            run.waitForFinished();
        });
    }

    // The serials of the drives whose copies finished, with their status.
    QStringList Updates() const
    {
        std::lock_guard<std::mutex> guard(updatesLock);
        QStringList sorted = updates;
        sorted.sort();
        return sorted;
    }

    void RecordUpdates()
    {
        QObject::connect(
            &host, &ScriptedWorkflowHost::UpdateWorkflowInfoForDevice, &host,
            [this](device_key_t uuid, QString, QString status, QString, QString errorMessage) {
                std::lock_guard<std::mutex> guard(updatesLock);
                updates.append(QString::fromStdString(uuid) + " " + status + " " + errorMessage);
            },
            Qt::DirectConnection);
    }

    ScriptedStep::Registration scripted;
    TestMachine machine;
    ScriptedWorkflowHost host;
    MainWorkflow workflow { &host };
    std::mutex lock;
    std::condition_variable changed;
    std::map<std::string, std::string> present;
    std::atomic<int> nextEntity { 100 };
    mutable std::mutex updatesLock;
    QStringList updates;
    DeviceManager manager;
};

TEST_F(PerDeviceWorkflowTest, CopiesRunAtOnceOnTheirOwnThreads)
{
    Build(R"({"item_id":1,"itemType":"Scripted step","succeed":true,"wait":true,"itemAtOk":9})");
    QFuture<void> run = Start();
    // All three wait at once: none waits for another to end.
    EXPECT_TRUE(ScriptedStep::WaitUntilWaiting(3, 30000));
    ScriptedStep::Release();
    Finish(run);
    EXPECT_EQ(workflow.GetState(), MainWorkflow::Succeeded);
    const auto threads = ScriptedStep::RunThreads();
    ASSERT_EQ(threads.size(), 3u);
    EXPECT_EQ(std::set<QThread*>(threads.begin(), threads.end()).size(), 3u);
    for (QThread* thread : threads)
        EXPECT_NE(thread, QCoreApplication::instance()->thread());
}

TEST_F(PerDeviceWorkflowTest, AFailingCopyFailsTheMasterWithItsItemAndMessage)
{
    Build(R"({"item_id":1,"itemType":"Scripted step","succeed":true,"failSerial":"PDW1","message":"drive 1 failed",)"
          R"("itemAtOk":9,"itemAtFail":-1})");
    QFuture<void> run = Start();
    Finish(run);
    EXPECT_EQ(workflow.GetState(), MainWorkflow::Failed);
    EXPECT_EQ(workflow.GetErrorItem(), "Scripted step");
    EXPECT_EQ(workflow.GetErrorMessage(), "drive 1 failed");
    EXPECT_EQ(ScriptedStep::RunThreads().size(), 3u);
}

TEST_F(PerDeviceWorkflowTest, DrivesComingAndGoingDuringTheRun)
{
    RecordUpdates();
    Build(R"({"item_id":1,"itemType":"Scripted step","succeed":true,"wait":true,"itemAtOk":2},)"
          R"({"item_id":2,"itemType":"Scripted step","succeed":true,"itemAtOk":9})");
    const std::string removed = KeyOf("PDW0");
    const std::string gone = KeyOf("PDW1");
    QFuture<void> run = Start();
    ASSERT_TRUE(ScriptedStep::WaitUntilWaiting(3, 30000));

    // Drive 1 goes for good; drive 0 goes and comes back; drive 3 arrives.
    ASSERT_TRUE(StorageDrives::SetPresent(1, false));
    ASSERT_TRUE(StorageDrives::SetPresent(0, false));
    ASSERT_TRUE(WaitForDrives(1));
    ASSERT_TRUE(StorageDrives::SetPresent(0, true));
    ASSERT_TRUE(StorageDrives::SetPresent(3, true));
    ASSERT_TRUE(WaitForDrives(3));
    // The new copies run as well: they wait with the first three.
    EXPECT_TRUE(ScriptedStep::WaitUntilWaiting(5, 30000));
    ScriptedStep::Release();
    Finish(run);

    EXPECT_EQ(workflow.GetState(), MainWorkflow::Failed);
    EXPECT_EQ(workflow.GetErrorMessage(), removalMessage);
    // Three copies at the start and two new ones: the removed copies stop before their
    // second item, the others run both.
    EXPECT_EQ(ScriptedStep::RunThreads().size(), 5u + 3u);
    const QStringList seen = Updates();
    const auto count = [&seen](const std::string& key, const QString& status) {
        return static_cast<int>(std::count_if(seen.begin(), seen.end(), [&](const QString& line) {
            return line.startsWith(QString::fromStdString(key) + " " + status);
        }));
    };
    EXPECT_EQ(count(gone, "Failed " + removalMessage), 1) << seen.join('|').toStdString();
    // Drive 0 came back with the same identifier: its first copy stopped, its new one ran once.
    const std::string back = KeyOf("PDW0");
    if (back == removed) {
        EXPECT_EQ(count(back, "Failed " + removalMessage), 1) << seen.join('|').toStdString();
        EXPECT_EQ(count(back, "Succeeded"), 1) << seen.join('|').toStdString();
    } else {
        EXPECT_EQ(count(removed, "Failed " + removalMessage), 1) << seen.join('|').toStdString();
        EXPECT_EQ(count(back, "Succeeded"), 1) << seen.join('|').toStdString();
    }
    EXPECT_EQ(count(KeyOf("PDW3"), "Succeeded"), 1) << seen.join('|').toStdString();
}

TEST_F(PerDeviceWorkflowTest, ASecondRunBehavesLikeTheFirst)
{
    Build(R"({"item_id":1,"itemType":"Scripted step","succeed":true,"setVariable":"G_drive","itemAtOk":9})");
    for (int pass = 0; pass < 2; ++pass) {
        QFuture<void> run = Start();
        Finish(run);
        EXPECT_EQ(workflow.GetState(), MainWorkflow::Succeeded) << pass;
        EXPECT_EQ(ScriptedStep::RunThreads().size(), 3u * (pass + 1)) << pass;
        EXPECT_EQ(workflow.GetItemsByEntity().size(), 3u) << pass;
    }
    // The copies of the outermost workflow have no parent: their "G_" names stay in them.
    EXPECT_EQ(workflow.GetVariable("G_drive"), "");
}

TEST_F(PerDeviceWorkflowTest, DeviceStatusDevicesAndThePsidItem)
{
    Build(R"({"item_id":1,"itemType":"Scripted step","succeed":true,"itemAtOk":9})");
    const std::string a = KeyOf("PDW0");
    const std::string b = KeyOf("PDW1");
    const auto keys = [this] {
        std::vector<std::string> found;
        for (const auto& device : workflow.GetDevices())
            found.push_back(device->GetStorageDevice().UUID);
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::vector<std::string> all = keys();
    ASSERT_EQ(all.size(), 3u);
    workflow.OnSetDeviceStatus({ a, a, b }, false);
    EXPECT_EQ(keys().size(), 1u);
    workflow.OnSetDeviceStatus({ b }, false);
    workflow.OnSetDeviceStatus({ a, b }, true);
    EXPECT_EQ(keys(), all);
    // Through the outermost workflow's signal.
    std::vector<std::pair<std::vector<device_key_t>, bool>> requested;
    QObject::connect(
        &workflow, &MainWorkflow::SetDeviceStatus, &workflow,
        [&requested](std::vector<device_key_t> uuids, bool enabled) {
            requested.emplace_back(uuids, enabled);
        },
        Qt::DirectConnection);
    auto inner = std::make_shared<MainWorkflow>(&workflow, &host);
    inner->RequestSetDeviceStatus({ b }, false);
    ASSERT_EQ(requested.size(), 1u) << "a request reaches the outermost workflow's copies";
    EXPECT_EQ(requested[0].first, std::vector<device_key_t> { b });
    EXPECT_EQ(keys(), all) << "the outermost workflow's own list is not changed by it";

    // A computer-level sub-workflow asks its parent; a copy answers with its drive.
    auto sub = std::make_shared<MainWorkflow>(&workflow, &host);
    EXPECT_EQ(sub->GetDevices().size(), 3u);
    EXPECT_TRUE(sub->GetStorageDevice().UUID.empty());
    auto copy = std::static_pointer_cast<MainWorkflow>(workflow.Clone(nullptr));
    EXPECT_TRUE(copy->GetDevices().empty());
    EXPECT_TRUE(copy->GetStorageDevice().UUID.empty());

    // The PSID item of a drive-level graph answers for the drives.
    Workflows::WorkflowItemFactory::Instance().Register("Enter PSID", false,
                                                        [](const rapidjson::Value& item, MainWorkflow* owner) {
                                                            return std::make_shared<ScriptedStep>(item, owner);
                                                        });
    const std::string psid = R"({"item_id":1,"itemType":"Enter PSID","itemAtOk":9})";
    MainWorkflow connected { &host };
    connected.BuildFromText(PerDriveDocument(psid), "Connected PSID");
    MainWorkflow booted { &host };
    booted.BuildFromText(R"({"name":"Booted PSID","startItem":"Booted","objects":[)"
                         R"({"item_id":0,"itemType":"Booted","itemAtOk":1},)"
                             + psid + "]}",
                         "Booted PSID");
    MainWorkflow plain { &host };
    plain.BuildFromText(PerDriveDocument(R"({"item_id":1,"itemType":"Scripted step","itemAtOk":9})"), "Plain");
    Workflows::WorkflowItemFactory::Instance().Unregister("Enter PSID");
    ASSERT_TRUE(connected.IsValid());
    ASSERT_TRUE(booted.IsValid());
    EXPECT_TRUE(connected.HasDeviceLevelPsidItem());
    EXPECT_FALSE(booted.HasDeviceLevelPsidItem());
    EXPECT_FALSE(plain.HasDeviceLevelPsidItem());
    EXPECT_TRUE(std::static_pointer_cast<MainWorkflow>(booted.Clone(nullptr))->HasDeviceLevelPsidItem());
}

TEST_F(PerDeviceWorkflowTest, NoDrivesAtTheStartSucceedsAtOnce)
{
    MainWorkflow empty { &host };
    empty.BuildFromText(PerDriveDocument(R"({"item_id":1,"itemType":"Scripted step","succeed":false,"itemAtOk":9})"),
                        "Empty");
    LogCapture log;
    empty.SetState(MainWorkflow::PendingStart);
    OnPoolThread([&empty] {
        emit empty.RunWorkflow();
    });
    EXPECT_EQ(empty.GetState(), MainWorkflow::Succeeded);
    EXPECT_TRUE(log.Contains("No devices were available for the workflow to target"));
    // An unknown drive's end changes nothing.
    empty.OnPerDeviceWorkflowFinished("no such drive");
    EXPECT_EQ(empty.GetState(), MainWorkflow::Succeeded);
}

} // namespace
