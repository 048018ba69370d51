/*
 * Erases an Opal drive that another owner has locked and checks how the Controller asks for the
 * PSID: after a wrong answer, after an empty one, and while a workflow runs. LockedOpalRig sets up
 * the machine, the drive and its lock, then starts the Controller; Erase() begins the operation
 * and WaitForTheEnd() waits for its result. The Controller's signals fill asked and finished under
 * one mutex, and the tests read them back. Start() has to succeed before Erase(), as it finds the
 * UUID that names the drive.
 */
#include "eraser/Controller.h"

#include "eraser/EraserTestSupport.h"

#include "Workflow/MainWorkflow.h"

#include "support/controller/ControllerRig.h"
#include "support/DrivesTime.h"
#include "support/EraseTestDrives.h"
#include "support/LogCapture.h"
#include "support/MediumReadBack.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

using EraserTestSupport::kNumber;
using EraserTestSupport::UuidOfPath;

using EraseTestDrives::Kind;

// A machine with the Opal drive locked by another owner and a Controller over it, the
// PSID prompt answered from a script. The actions run on the drives' time: a drive left
// locked is retried after a wait meant for a real drive to recover.
struct LockedOpalRig {
    explicit LockedOpalRig(std::vector<std::string> answers)
        : rig({ "--raid-skip", "--erasure-standard=hmg_lower" })
        , script(std::move(answers))
    {
    }

    ::testing::AssertionResult Start()
    {
        if (!EraseTestDrives::WriteOriginalImage(machine, kNumber))
            return ::testing::AssertionFailure() << "no image";
        StorageDrives::Set(machine, QJsonArray { EraseTestDrives::Entry(Kind::OpalSed, kNumber) },
                           EraseTestDrives::kSpeedFactor);
        // The foreign lock is set before the Controller exists, so the drive is already locked
        // when the Controller first finds it.
        if (auto locked = EraseTestDrives::LockWithForeignOwner(kNumber); !locked)
            return locked;
        Controller& controller = rig.Make();
        QObject::connect(
            &controller, &Controller::PromptForPSID, &controller,
            [this](std::string serial, std::string& response) {
                // response refers to a variable of the emitter, so the direct connection has to
                // fill it before the emit returns. The slot then runs on the emitter's thread,
                // hence the mutex.
                std::lock_guard<std::mutex> guard(lock);
                asked.push_back(serial);
                // asked already counts this question: with two scripted answers the first call
                // returns script[0], the second script[1] and a third an empty string.
                response = asked.size() <= script.size() ? script[asked.size() - 1] : std::string();
            },
            Qt::DirectConnection);
        QObject::connect(&controller, &Controller::DeviceOperationFinished, [this](Common::DataStructs::Operation o) {
            std::lock_guard<std::mutex> guard(lock);
            finished.push_back(o);
        });
        controller.Initialize();
        if (!WaitUntil([&] {
                return controller.IsReady() && !UuidOfPath(controller, MediumReadBack::DrivePath(kNumber)).empty();
            }))
            return ::testing::AssertionFailure() << "the drive was not found";
        uuid = UuidOfPath(controller, MediumReadBack::DrivePath(kNumber));
        return ::testing::AssertionSuccess();
    }

    void Erase()
    {
        Common::DataStructs::StorageDevice named;
        named.UUID = uuid;
        rig.controller->OnStartErasure({ { named, std::nullopt } });
    }

    bool WaitForTheEnd()
    {
        return WaitUntil(
            [&] {
                std::lock_guard<std::mutex> guard(lock);
                return !finished.empty();
            },
            std::chrono::seconds(240));
    }

    std::vector<std::string> Asked()
    {
        std::lock_guard<std::mutex> guard(lock);
        return asked;
    }

    // Members are destroyed in reverse order, so finished, asked and lock go before rig; the tests
    // end with Shutdown() while the slots can still use them.
    const DrivesTime time { EraseTestDrives::kSpeedFactor };
    TestMachine machine;
    ControllerRig rig;
    std::vector<std::string> script;
    std::string uuid;
    std::mutex lock;
    std::vector<std::string> asked;
    std::vector<Common::DataStructs::Operation> finished;
};

} // namespace

TEST(ControllerOpalTest, AWrongPsidIsAskedAgainThenTheLabelsUnlocksAndErases)
{
    LockedOpalRig opal({ "NOT-THE-PSID-OF-THIS-DRIVE-00000", EraseTestDrives::kOpalPsid });
    ASSERT_TRUE(opal.Start());
    // Shows that the lock holds before the erasure, so that the successful read at the end proves
    // the unlock.
    EXPECT_FALSE(MediumReadBack::Read(kNumber).Ok()) << "the locked range refuses reads";
    opal.Erase();
    ASSERT_TRUE(opal.WaitForTheEnd());
    // One question per attempt, both naming the drive by its serial; the accepted second answer
    // ends the asking.
    EXPECT_EQ(opal.Asked(), (std::vector<std::string> { "E2EOPALSED1", "E2EOPALSED1" }));
    {
        std::lock_guard<std::mutex> guard(opal.lock);
        ASSERT_EQ(opal.finished.size(), 1u);
        EXPECT_EQ(opal.finished[0].Result, 2) << opal.finished[0].FailureReason;
    }
    const MediumReadBack::Medium medium = MediumReadBack::Read(kNumber);
    ASSERT_TRUE(medium.Ok()) << medium.error.toStdString();
    EXPECT_TRUE(MediumReadBack::AllBytes(medium, 0));
    opal.rig.controller->Shutdown();
}

TEST(ControllerOpalTest, AnEmptyAnswerIsLoggedAndTheErasureStillRuns)
{
    LogCapture log;
    LockedOpalRig opal({ "" });
    ASSERT_TRUE(opal.Start());
    opal.Erase();
    ASSERT_TRUE(opal.WaitForTheEnd());
    // An empty answer is not asked again, unlike the wrong PSID in the test above.
    EXPECT_EQ(opal.Asked().size(), 1u);
    EXPECT_TRUE(log.Contains(QStringLiteral("The PSID entered for device"))) << log.Messages().join('\n').toStdString();
    EXPECT_TRUE(log.Contains(QStringLiteral("E2EOPALSED1 is empty.")));
    opal.rig.controller->Shutdown();
}

TEST(ControllerOpalTest, NoPromptWhileTheMainWorkflowRuns)
{
    LogCapture log;
    // The right PSID is scripted although no question is expected: a prompt during the workflow
    // would show up in Asked().
    LockedOpalRig opal({ EraseTestDrives::kOpalPsid });
    ASSERT_TRUE(opal.Start());
    Controller& controller = *opal.rig.controller;
    Workflows::MainWorkflow& workflow = *controller.GetMainWorkflow();
    // Booted leads to a Sleep of 3000 and then to Finalize; the sleep keeps the workflow running
    // while the erasure is started.
    workflow.BuildFromText(
        R"({"name":"Waits","startItem":"Booted","objects":[{"item_id":0,"itemType":"Booted","itemAtOk":1},)"
        R"({"item_id":1,"itemType":"Sleep","sleepDuration":3000,"itemAtOk":9},)"
        R"({"item_id":9,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1}]})",
        "waits");
    ASSERT_TRUE(workflow.IsValid());
    workflow.SetState(Workflows::MainWorkflow::PendingStart);
    controller.RunWorkflow();
    ASSERT_TRUE(WaitUntil([&] {
        return workflow.IsRunning();
    }));
    opal.Erase();
    ASSERT_TRUE(
        log.WaitFor(QStringLiteral("PSID Unlock prompt has been skipped to maintain a fully automatic workflow"), 1,
                    std::chrono::seconds(30)));
    ASSERT_TRUE(opal.WaitForTheEnd());
    EXPECT_TRUE(opal.Asked().empty());
    controller.Shutdown();
}
