/*
 * Runs small JSON workflows through a MainWorkflow on simulated drives and checks what their Erase
 * and Self-test items ask of a scripted host. Drives travel from StorageDrives through the
 * DeviceManager scan into the workflow, so a test calls UseDrives before it builds or runs
 * anything. The item text is then built, the state is set to PendingStart and RunWorkflow is
 * emitted off the test thread. Outcomes are read back from the host's recorded calls and requests,
 * the item's blob, and the workflow's state, variables and error message.
 */
#include "Workflow/MainWorkflow.h"

#include "Device/DeviceManager.h"
#include "Device/Standards/ErasureStandard.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"

#include "Workflow/WorkflowTestSupport.h"
#include "support/EraseTestDrives.h"
#include "support/ScriptedWorkflowHost.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"
#include "support/WaitUntil.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

using EraseTestDrives::Kind;
using Workflows::MainWorkflow;
namespace Name = Common::OptionNames;

namespace {

// Booted (id 0) leads straight to item 1, so the objects passed in must hold an item with id 1,
// and the path that succeeds should lead to Finalize, id 9. A test that needs other items to run
// first has to write its own document.
std::string ErasingDocument(const std::string& objects)
{
    return R"({"name":"Erasing","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted","itemAtOk":1},)"
        + objects + R"(,{"item_id":9,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1}]})";
}

// The keys are raw JSON members without a leading or trailing comma, for example
// "erasureStandard":"dod". The separating comma is added here, and only when there are keys, so
// the object stays valid JSON without them.
std::string EraseItem(const std::string& keys, int ok = 9)
{
    return R"({"item_id":1,"itemType":"Erase","itemAtOk":)" + std::to_string(ok) + R"(,"itemAtFail":-1)"
        + (keys.empty() ? "" : "," + keys) + "}";
}

// Gives the value of the first parameter with this key. The marker returned otherwise lets an
// assertion tell a parameter that was not stored from one stored with an empty value.
std::string ParameterOf(const Common::DataStructs::WorkflowBlob& blob, const std::string& key)
{
    for (const auto& parameter : blob.Parameters)
        if (parameter.Key == key)
            return parameter.Value;
    return "<absent>";
}

// Drives of the device layer on a test machine, made known to the workflow as the
// back end's device signals would; the scripted host records what the steps start.
class EraseSelfTestItemsTest : public ::testing::Test {
protected:
    // Each drive gets its index in kinds as its number, which is what KeyOf later looks up. The
    // function returns void because the ASSERT macros can't be used in one that returns a value.
    void UseDrives(const std::vector<Kind>& kinds)
    {
        QJsonArray entries;
        for (std::size_t i = 0; i < kinds.size(); ++i)
            entries.append(EraseTestDrives::Entry(kinds[i], static_cast<int>(i)));
        StorageDrives::Set(machine, entries);
        manager.RegisterDeviceUpdatedCallback([this](device_ptr_t device) {
            {
                // The map is shared between the scan's callback and the test thread, so both take
                // the lock. Entries go by device path: a second update for the same drive
                // overwrites its entry and does not raise the count waited for below.
                std::lock_guard<std::mutex> guard(lock);
                keys[device->GetStorageDevice().DevicePath] = device->GetUuid();
            }
            changed.notify_all();
            // Hands the update to the thread the workflow lives on. The device is captured by
            // value because the lambda may run after this callback has returned.
            QMetaObject::invokeMethod(&workflow, [this, device] {
                workflow.OnDeviceUpdated(device);
            });
        });
        manager.RegisterDeviceRemovedCallback([this](device_key_t key) {
            workflow.OnDeviceRemoved(key);
        });
        manager.StartActiveScanning(true);
        std::unique_lock<std::mutex> guard(lock);
        // The predicate is checked before sleeping as well, so updates that arrived before this
        // wait began are not missed.
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] {
            return keys.size() == kinds.size();
        }));
        // Released before events are served, since further device updates take the same lock.
        guard.unlock();
        // The workflow hears of the drives on its own thread.
        OnPoolThread([] {});
        // The map is filled before the matching call to the workflow is posted, so a full map does
        // not yet mean the workflow knows the drives. Serving the pending events delivers those
        // calls, and the count can then be checked.
        QCoreApplication::processEvents();
        ASSERT_EQ(workflow.GetDevices().size(), kinds.size());
    }

    // The scan's callbacks use members of this fixture, so scanning is stopped before any of them
    // are destroyed.
    void TearDown() override { manager.StopActiveScanning(); }

    // Returns the UUID recorded for a drive number: 0 looks up \\.\PhysicalDrive0. A number that
    // UseDrives did not set up yields an empty string, and also adds an entry to the map.
    std::string KeyOf(int number)
    {
        std::lock_guard<std::mutex> guard(lock);
        return keys[QStringLiteral("\\\\.\\PhysicalDrive%1").arg(number).toStdString()];
    }

    bool Build(const std::string& objects)
    {
        workflow.BuildFromText(ErasingDocument(objects), QStringLiteral("Erasing"));
        return workflow.IsValid();
    }

    // Builds and runs on a pool thread; true when the run succeeded.
    bool Run(const std::string& objects)
    {
        // A non-fatal check, as the fatal form can't be used in a function that returns a value.
        // The workflow's message is printed to show why a build was refused.
        EXPECT_TRUE(Build(objects)) << workflow.GetErrorMessage().toStdString();
        // Set anew before each run, because tests run the same workflow object several times and
        // the previous run left it in an end state.
        workflow.SetState(MainWorkflow::PendingStart);
        OnPoolThread([this] {
            emit workflow.RunWorkflow();
        });
        return workflow.GetState() == MainWorkflow::Succeeded;
    }

    // Serves the event loop until the host has seen count calls starting with prefix.
    bool WaitForCall(const QString& prefix, int count = 1)
    {
        // The host's whole call history is counted on every pass, including earlier runs in the
        // same test. Waiting for a second start therefore needs a count of 2; a count of 1 would
        // be met at once by the first.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000) {
            int seen = 0;
            for (const QString& call : host.Calls())
                seen += call.startsWith(prefix) ? 1 : 0;
            if (seen >= count)
                return true;
            // Waits up to 10 ms for events instead of sleeping, so calls posted to this thread by
            // a run on another thread still get served.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return false;
    }

    // Null when the current document has no such item. Callers dereference the result directly, so
    // they must ask for an id they have built.
    std::shared_ptr<Common::DataStructs::WorkflowBlob> BlobOf(int itemId)
    {
        const auto item = workflow.GetItem(itemId);
        return item ? item->GetBlob() : nullptr;
    }

    // The options of the last erasure start's first drive.
    Options LastErasureOptions()
    {
        const auto requests = host.ErasureRequests();
        // A missing start is recorded as a test failure and default options are returned, so the
        // caller's checks go on without reading from an empty list or a null pointer.
        if (requests.empty() || requests.back().empty() || !requests.back().front().second) {
            ADD_FAILURE() << "no erasure was started";
            return {};
        }
        return *requests.back().front().second;
    }

    // Order matters here: members are destroyed in reverse. The manager goes first, while the
    // workflow, map, condition variable and lock its callbacks use still exist, and the host
    // outlives the workflow that holds its address.
    TestMachine machine;
    ScriptedWorkflowHost host;
    MainWorkflow workflow { &host };
    std::mutex lock;
    std::condition_variable changed;
    std::map<std::string, std::string> keys;
    DeviceManager manager;
};

} // namespace

TEST_F(EraseSelfTestItemsTest, StandardAndPercentageKeys)
{
    UseDrives({ Kind::AtaHdd });
    struct Row {
        const char* keys;
        std::int32_t standard;
        // -2: the option as the global options have it.
        std::int32_t percentage;
    };
    // Without the interrupt key, or with it false, an unknown standard does not fail the step but
    // gives id 20. For the percentage, "25" becomes 25, "default" leaves the global value in
    // place, and text that is no number, such as "most", becomes 0.
    const Row rows[] = {
        { R"("erasureStandard":"dod")", 4, -2 },
        { R"("erasureStandard":"my NIST choice")", 20, -2 },
        { R"("erasureStandard":"no such standard")", 20, -2 },
        { R"("erasureStandard":"no such standard","interruptOnUnsupportedStandard":false)", 20, -2 },
        // A capital V makes it a key, not a reference.
        { R"("erasureStandard":"Variable","getStandardFromVariable":"<VARIABLE s>")", 20, -2 },
        { R"("erasureStandard":"hmg_lower","verificationPercentage":"25")", 6, 25 },
        { R"("erasureStandard":"hmg_lower","verificationPercentage":"default")", 6, -2 },
        { R"("erasureStandard":"hmg_lower","verificationPercentage":"most")", 6, 0 },
    };
    // Read at run time so that the expectation follows the global options, whatever their value
    // is.
    const int globalPercentage = Options::Global().GetInt(Name::ErasureVerificationPercent);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keys);
        EXPECT_TRUE(Run(EraseItem(row.keys)));
        const Options options = LastErasureOptions();
        EXPECT_EQ(options.GetErasureStandard(Name::ErasureStandard).GetId(), row.standard);
        EXPECT_EQ(options.GetInt(Name::ErasureVerificationPercent),
                  row.percentage == -2 ? globalPercentage : row.percentage);
        EXPECT_EQ(BlobOf(1)->Result, "success");
    }
    // The blob belongs to the last row. It holds the percentage as understood, "0", and not the
    // text "most" from the document.
    EXPECT_EQ(ParameterOf(*BlobOf(1), "verificationPercentage"), "0");
    EXPECT_EQ(ParameterOf(*BlobOf(1), "erasureStandard"), "hmg_lower");
}

TEST_F(EraseSelfTestItemsTest, StandardsAndPercentagesFromVariables)
{
    UseDrives({ Kind::AtaHdd });
    // The path is 0, 2, 3, 1, 9: both variables are set before the Erase item reads them.
    // ErasingDocument would go from Booted directly to item 1, so the document is put together
    // here.
    const std::string set = R"({"item_id":2,"itemType":"Set value","setValueExp":"<VARIABLE s> = \"ieee_purge\"",)"
                            R"("itemAtOk":3},{"item_id":3,"itemType":"Set value","setValueExp":"<VARIABLE p> = 40",)"
                            R"("itemAtOk":1})";
    const std::string objects = std::string(R"({"item_id":0,"itemType":"Booted","itemAtOk":2},)") + set + ","
        + EraseItem(R"("erasureStandard":"variable","getStandardFromVariable":"<VARIABLE s>",)"
                    R"("verificationPercentage":"variable","getPercentageFromVariable":"<variable p>")");
    workflow.BuildFromText(R"({"name":"Erasing","startItem":"Booted","objects":[)" + objects
                               + R"(,{"item_id":9,"itemType":"Finalize","itemAtOk":-1}]})",
                           QStringLiteral("Erasing"));
    ASSERT_TRUE(workflow.IsValid()) << workflow.GetErrorMessage().toStdString();
    workflow.SetState(MainWorkflow::PendingStart);
    OnPoolThread([this] {
        emit workflow.RunWorkflow();
    });
    EXPECT_EQ(workflow.GetState(), MainWorkflow::Succeeded);
    const Options options = LastErasureOptions();
    // Variable s holds "ieee_purge", which resolves to id 19. The percentage arrives although p is
    // set through <VARIABLE p> and read through <variable p>.
    EXPECT_EQ(options.GetErasureStandard(Name::ErasureStandard).GetId(), 19);
    EXPECT_EQ(options.GetInt(Name::ErasureVerificationPercent), 40);
    // The blob keeps the reference as written, not the value it resolved to.
    EXPECT_EQ(ParameterOf(*BlobOf(1), "getStandardFromVariable"), "<VARIABLE s>");
}

TEST_F(EraseSelfTestItemsTest, AnUnknownKeyWithInterruptFailsBeforeAnyDriveIsTouched)
{
    UseDrives({ Kind::AtaHdd });
    EXPECT_FALSE(Run(EraseItem(R"("erasureStandard":"no such standard","interruptOnUnsupportedStandard":true)")));
    // Neither a start nor a device selection was recorded, so the standard is checked ahead of
    // both. The same text must reach the error message and the variable that later items can read.
    EXPECT_TRUE(host.ErasureRequests().empty());
    EXPECT_FALSE(host.Calls().join('\n').contains("SelectDevicesForOperation"));
    EXPECT_EQ(workflow.GetErrorMessage(), "Erasure Standard provided isn't supported, aborting erasure.");
    EXPECT_EQ(workflow.GetVariable("LAST_OPERATION_START_ERROR"),
              "Erasure Standard provided isn't supported, aborting erasure.");
    EXPECT_EQ(BlobOf(1)->Result, "fail");
}

TEST_F(EraseSelfTestItemsTest, PatternAfterErasure)
{
    UseDrives({ Kind::AtaHdd });
    const std::string globalPass = Options::Global().GetString(Name::PostOverwritePass);
    struct Row {
        const char* keys;
        std::string pass;
    };
    // "00" and "FF" turn into the named passes "zeros" and "ones", while another pattern is passed
    // on as written. The type is case-sensitive: "Static" is not taken as "static", so the pattern
    // is ignored and the global pass stays.
    const Row rows[] = {
        { R"("patternTypeAfterErasure":"static","patternAfterErasure":"00")", "zeros" },
        { R"("patternTypeAfterErasure":"static","patternAfterErasure":"FF")", "ones" },
        { R"("patternTypeAfterErasure":"static","patternAfterErasure":"0xAA55")", "0xAA55" },
        { R"("patternTypeAfterErasure":"Static","patternAfterErasure":"00")", globalPass },
        { R"("patternTypeAfterErasure":"aperiodic_random")", "random" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keys);
        EXPECT_TRUE(Run(
            EraseItem(std::string(R"("erasureStandard":"hmg_lower","writePatternAfterErasure":true,)") + row.keys)));
        EXPECT_EQ(LastErasureOptions().GetString(Name::PostOverwritePass), row.pass);
    }
    EXPECT_EQ(ParameterOf(*BlobOf(1), "writePatternAfterErasure"), "true");

    // Patterns are read as hexadecimal and must fit 32 bits. 100000000 is 2^32, one above the
    // largest value allowed, and 0x1FFFFFFFF needs 33 bits. These are refused while building, so
    // nothing has to run.
    const char* refused[] = { "", "zz", "0x1FFFFFFFF", "100000000" };
    for (const char* pattern : refused) {
        SCOPED_TRACE(pattern);
        EXPECT_FALSE(
            Build(EraseItem(std::string(R"("erasureStandard":"dod","writePatternAfterErasure":true,)")
                            + R"("patternTypeAfterErasure":"static","patternAfterErasure":")" + pattern + "\"")));
        EXPECT_EQ(workflow.GetErrorMessage(), QStringLiteral("Encountered invalid byte pattern '%1'").arg(pattern));
    }
    // Only the leading number is looked at.
    EXPECT_TRUE(Build(EraseItem(R"("erasureStandard":"dod","writePatternAfterErasure":true,)"
                                R"("patternTypeAfterErasure":"static","patternAfterErasure":"0000000A5 and more")")));
}

TEST_F(EraseSelfTestItemsTest, FirmwarePermissionsAreAlwaysWritten)
{
    UseDrives({ Kind::AtaHdd });
    // One option for each firmware method. The item below forbids only TCG unmap, and the others
    // must still come out as true although the document does not mention them.
    const char* options[] = { "use-secure-erase",
                              "use-enhanced-secure-erase",
                              "use-sanitize-device-block-erase",
                              "use-sanitize-device-crypto-scramble",
                              "use-sanitize-device-overwrite",
                              "use-tcg-block-erase",
                              "use-tcg-crypto-erase",
                              "use-tcg-overwrite",
                              "use-tcg-reset-write-pointers",
                              "use-tcg-unmap",
                              "use-nvme-format-user-data-erase",
                              "use-nvme-format-crypto-erase",
                              "use-scsi-format-unit" };
    EXPECT_TRUE(
        Run(EraseItem(R"("erasureStandard":"dod","firmware_commands":{"allowTcgUnmap":false,"somethingElse":true})")));
    const Options written = LastErasureOptions();
    for (const char* option : options)
        EXPECT_EQ(written.GetBool(option), std::string(option) != "use-tcg-unmap") << option;
    // Members of the nested firmware_commands object are stored as plain parameters of the item,
    // including a name that matches no option.
    EXPECT_EQ(ParameterOf(*BlobOf(1), "allowTcgUnmap"), "false");
    EXPECT_EQ(ParameterOf(*BlobOf(1), "somethingElse"), "true");

    // The permissions are also accepted directly on the item, outside firmware_commands.
    // Forbidding the normal secure erase leaves the enhanced one allowed.
    EXPECT_TRUE(Run(EraseItem(R"("erasureStandard":"dod","allowSecureEraseNormal":false,"useWriteSameCommand":true)")));
    EXPECT_FALSE(LastErasureOptions().GetBool("use-secure-erase"));
    EXPECT_TRUE(LastErasureOptions().GetBool("use-enhanced-secure-erase"));
    EXPECT_TRUE(LastErasureOptions().GetBool(Name::UseWriteSame));
}

TEST_F(EraseSelfTestItemsTest, OneIncompatibleDriveStopsTheWholeErasure)
{
    UseDrives({ Kind::AtaHdd, Kind::OpalSed });
    EXPECT_FALSE(Run(EraseItem(R"("erasureStandard":"tcg_crypto_erase")")));
    // No request at all may exist: the drives are judged together before the start, so a suitable
    // drive is not erased on its own when the other one is refused.
    EXPECT_TRUE(host.ErasureRequests().empty());
    EXPECT_EQ(workflow.GetErrorMessage(), "Erasure standard is not compatible with the target(s)!");
    EXPECT_EQ(workflow.GetVariable("LAST_OPERATION_START_ERROR"),
              "Erasure standard is not compatible with the target(s)!");
}

TEST_F(EraseSelfTestItemsTest, EveryDriveMustSucceed)
{
    UseDrives({ Kind::AtaHdd, Kind::NvmeSsd });
    EXPECT_TRUE(Run(EraseItem(R"("erasureStandard":"dod")")));
    // Both drives go into a single start, and a single report is added for them, rather than one
    // of each per drive.
    ASSERT_EQ(host.ErasureRequests().size(), 1u);
    EXPECT_EQ(host.ErasureRequests().front().size(), 2u);
    const QStringList calls = host.Calls();
    EXPECT_TRUE(calls.contains("SelectDevicesForOperation 1 2"));
    EXPECT_TRUE(calls.contains("StartErasure 2 no-prompt"));
    EXPECT_TRUE(calls.contains("SetActiveWorkflow erasure"));
    EXPECT_TRUE(calls.contains("NotifyJobsComplete 1"));
    EXPECT_EQ(host.AddedReports().size(), 1u);
    // The merged report holds both drives' operations.
    EXPECT_EQ(workflow.GetReportingOperation().report.Jobs.front()->Operations.size(), 2u);

    // Only drive 1 gets the scripted result; drive 0 still ends as before. That one result is
    // enough to fail the step.
    host.ScriptOperationResult(KeyOf(1), 5);
    EXPECT_FALSE(Run(EraseItem(R"("erasureStandard":"dod")")));
    EXPECT_EQ(BlobOf(1)->Result, "fail");
}

TEST_F(EraseSelfTestItemsTest, StartsThatNeverReportDoNotHangTheStep)
{
    UseDrives({ Kind::AtaHdd, Kind::NvmeSsd });
    // Refused altogether.
    host.RefuseStarts(true);
    // Run returning at all is part of the test: with no operation started, no completion would
    // ever come to end a wait.
    EXPECT_FALSE(Run(EraseItem(R"("erasureStandard":"dod")")));
    EXPECT_EQ(workflow.GetErrorMessage(), "The erasure could not be started.");
    EXPECT_EQ(workflow.GetVariable("LAST_OPERATION_START_ERROR"), "The erasure could not be started.");
    // Starts are accepted again, so the next failure can only come from the one drive that is left
    // unstarted.
    host.RefuseStarts(false);

    // One drive never started: the other's success does not make the step succeed.
    host.ScriptUnstarted(KeyOf(0));
    EXPECT_FALSE(Run(EraseItem(R"("erasureStandard":"dod")")));
    EXPECT_EQ(BlobOf(1)->Result, "fail");
}

TEST_F(EraseSelfTestItemsTest, ADriveThatGoesAwayOrAShutdownEndsTheWait)
{
    UseDrives({ Kind::AtaHdd, Kind::NvmeSsd });
    // Held operations do not finish by themselves, which keeps the run inside the Erase step while
    // the test changes things around it.
    host.HoldOperations(true);
    ASSERT_TRUE(Build(EraseItem(R"("erasureStandard":"dod")")));
    workflow.SetState(MainWorkflow::PendingStart);
    // Started directly instead of through Run, which would not return until the workflow had
    // ended.
    QFuture<void> run = QtConcurrent::run([this] {
        emit workflow.RunWorkflow();
    });
    ASSERT_TRUE(WaitForCall("StartErasure"));
    const std::string removed = KeyOf(0);
    ASSERT_TRUE(StorageDrives::SetPresent(0, false));
    // The removal reaches the workflow through the scan, so it has to be waited for. The time is
    // taken only afterwards, to measure the step's reaction and not the scan's.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return !workflow.HasDevice(removed);
        },
        std::chrono::seconds(30)));
    const auto removedAt = std::chrono::steady_clock::now();
    // The other drive ends well; the removed one never reports and counts as failed.
    host.EndHeldOperations(removed);
    // The future is waited for on a pool thread, because waitForFinished called here would block
    // the test thread, to which device updates are posted.
    OnPoolThread([&run] {
        run.waitForFinished();
    });
    // Bounds how long the step may go on waiting for a drive that can no longer report.
    EXPECT_LT(std::chrono::steady_clock::now() - removedAt, std::chrono::seconds(8));
    EXPECT_EQ(workflow.GetState(), MainWorkflow::Failed);
    EXPECT_EQ(BlobOf(1)->Result, "fail");

    host.HoldOperations(true);
    ASSERT_TRUE(Build(EraseItem(R"("erasureStandard":"dod")")));
    workflow.SetState(MainWorkflow::PendingStart);
    run = QtConcurrent::run([this] {
        emit workflow.RunWorkflow();
    });
    // The first run's start is still in the host's history, so this run's start is the second one.
    ASSERT_TRUE(WaitForCall("StartErasure", 2));
    // The operation is still held at this point, so only the shutdown can end the wait. It is
    // released after the state has been checked.
    host.SetShuttingDown(true);
    OnPoolThread([&run] {
        run.waitForFinished();
    });
    EXPECT_EQ(workflow.GetState(), MainWorkflow::Failed);
    host.EndHeldOperations();
}

TEST_F(EraseSelfTestItemsTest, ProgressOfTheStepsDrives)
{
    UseDrives({ Kind::AtaHdd, Kind::NvmeSsd });
    host.HoldOperations(true);
    ASSERT_TRUE(Build(EraseItem(R"("erasureStandard":"dod")")));
    workflow.SetState(MainWorkflow::PendingStart);
    QFuture<void> run = QtConcurrent::run([this] {
        emit workflow.RunWorkflow();
    });
    ASSERT_TRUE(WaitForCall("StartErasure"));
    auto packet = [](const std::string& uuid, std::int32_t type, double percent, std::int32_t seconds) {
        Common::DataStructs::WipeProgress progress;
        progress.StorageDeviceUUID = uuid;
        progress.Type = type;
        progress.OverallPercent = percent;
        progress.SecondsRemaining = seconds;
        return progress;
    };
    // Drive 0 is at 80 % with 30 s left and drive 1 at 37.5 % with 120 s left, so the variables
    // show the lowest percentage, with two decimals, and the longest time. The packet for "OTHER"
    // is no drive of this step, and the last one has a different type; counting either would give
    // 5.00 and 999, or 1.00 and 5000.
    emit workflow.UpdateProgress({ packet(KeyOf(0), 1, 80.0, 30), packet(KeyOf(1), 1, 37.5, 120),
                                   packet("OTHER", 1, 5.0, 999), packet(KeyOf(0), 2, 1.0, 5000) });
    EXPECT_EQ(workflow.GetVariable("ERASURE_PROGRESS"), "37.50");
    EXPECT_EQ(workflow.GetVariable("ERASURE_TIME_LEFT"), "120");
    host.EndHeldOperations();
    OnPoolThread([&run] {
        run.waitForFinished();
    });
    EXPECT_EQ(workflow.GetState(), MainWorkflow::Succeeded);
}

TEST_F(EraseSelfTestItemsTest, SelfTestOfEveryDrive)
{
    UseDrives({ Kind::AtaHdd, Kind::NvmeSsd });
    const std::string item
        = R"({"item_id":1,"itemType":"Self-test","selfTestType":"short","itemAtOk":9,"itemAtFail":-1})";
    EXPECT_TRUE(Run(item));
    ASSERT_EQ(host.SelfTestTypes().size(), 1u);
    EXPECT_EQ(host.SelfTestTypes().front(), Common::DataStructs::SelfTestType::Short);
    EXPECT_EQ(host.SelfTestRequests().front().size(), 2u);
    EXPECT_TRUE(host.Calls().contains("SelectDevicesForOperation 1 2"));
    EXPECT_EQ(ParameterOf(*BlobOf(1), "selfTestType"), "short");

    // The path is 0, 2, 1, 9, so t is set before the Self-test item reads it. <ANY t> finds the
    // variable set through <VARIABLE t>, and the value is accepted with a capital letter.
    const std::string fromVariable
        = R"({"item_id":2,"itemType":"Set value","setValueExp":"<VARIABLE t> = \"Extended\"","itemAtOk":1},)"
          R"({"item_id":1,"itemType":"Self-test","selfTestType":"variable","selfTestVariable":"<ANY t>",)"
          R"("itemAtOk":9,"itemAtFail":-1})";
    workflow.BuildFromText(R"({"name":"T","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted",)"
                           R"("itemAtOk":2},)"
                               + fromVariable + R"(,{"item_id":9,"itemType":"Finalize","itemAtOk":-1}]})",
                           "T");
    workflow.SetState(MainWorkflow::PendingStart);
    OnPoolThread([this] {
        emit workflow.RunWorkflow();
    });
    // The last entry is looked at because the short test of the first run is still recorded ahead
    // of it.
    EXPECT_EQ(host.SelfTestTypes().back(), Common::DataStructs::SelfTestType::Extended);

    // As with erasures, a bad result from one of the two drives fails the whole step.
    host.ScriptOperationResult(KeyOf(0), 5);
    EXPECT_FALSE(Run(item));
}
