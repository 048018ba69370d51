/*
 * Runs the Controller's start-up walk over RAID back ends and checks what it asks the user, what
 * it tells the back ends to do, what it reports and whether it restarts the machine. The first
 * test feeds it scripted back ends, the second the real ones over recorded tool answers. Both are
 * tables: a row gives the command-line tokens and the expected outcome, and gets its own
 * TestMachine and Controller. The signals have to be connected before Initialize(), because the
 * walk asks its questions before the Controller is ready.
 */
#include "eraser/Controller.h"

#include "support/controller/ControllerRig.h"
#include "support/FakeRaidTool.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"
#include "support/controller/ScriptedRaid.h"

#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// The message is fixed to "R", which the expected texts show as "Reason: R".
Raid::PhysicalDrive Problem(std::string port, std::string slot, std::string serial)
{
    Raid::PhysicalDrive drive;
    drive.Port = std::move(port);
    drive.Slot = std::move(slot);
    drive.Serial = std::move(serial);
    drive.Message = "R";
    return drive;
}

} // namespace

TEST(ControllerRaidTest, WalkOverTheBackEnds)
{
    using Script = ScriptedRaid::Script;
    struct Row {
        const char* name;
        std::vector<std::string> tokens;
        std::vector<Script> backEnds;
        // Answers to the controller-card and the configuration questions.
        bool switchAnswer;
        bool configureAnswer;
        // One inner list per back end, in the order of backEnds. An empty inner list means that
        // the back end was told to do nothing.
        std::vector<std::vector<std::string>> calls;
        int cardQuestions;
        int configurationQuestions;
        QStringList errors;
        QStringList problems;
        bool restart;
        // The codes of ExitRequested, in order, so a code sent twice would fail the row.
        std::vector<int> exits;
    };
    Script hbaCapable;
    hbaCapable.hbaPrompt = "Switch the card to HBA mode?";
    hbaCapable.reboot = true;
    Script needsConfiguration;
    needsConfiguration.configurationReason = "Drives are not exposed";
    // The next three scripts that need configuration start as copies of needsConfiguration, so a
    // change to its reason also reaches them, and with it the error expected of the incomplete
    // one.
    Script hbaAndConfiguration = needsConfiguration;
    hbaAndConfiguration.hbaPrompt = "Switch the card to HBA mode?";
    Script failing = needsConfiguration;
    failing.reconfigures = false;
    // This reason has to win over the copied configurationReason: the failed row expects "The tool
    // refused", while the incomplete row, which has no reason of its own, expects "Drives are not
    // exposed".
    failing.reconfigureReason = "The tool refused";
    Script incomplete = needsConfiguration;
    incomplete.stillNeedsConfiguration = true;
    Script problems;
    // One drive is known by its serial only and the other by port and slot only, so both forms of
    // the problem text are covered: "Serial: S1" and "Port: 1, Slot: 4".
    problems.problemDrives = { Problem("", "", "S1"), Problem("1", "4", "") };
    Script notSwitching;
    notSwitching.raidModeSwitches = false;

    // In the first row --raid-auto answers for the user, so both question counts are 0. The first
    // back end gets "hba" and a restart follows; the second needs configuration too, but its list
    // stays empty as the walk has stopped. In the declined row switchAnswer is false, so one card
    // question is followed by one configuration question and a "reconfigure". Rows with a count of
    // 0 never use the matching answer.
    const std::vector<Row> rows {
        { "automatic switch to HBA mode restarts and stops the walk",
          { "--raid-auto" },
          { hbaCapable, needsConfiguration },
          true,
          true,
          { { "hba" }, {} },
          0,
          0,
          {},
          {},
          true,
          {} },
        { "a declined switch goes on to the configuration check",
          {},
          { hbaAndConfiguration },
          false,
          true,
          { { "reconfigure" } },
          1,
          1,
          {},
          {},
          false,
          {} },
        { "a failed reconfiguration",
          {},
          { failing },
          true,
          true,
          { { "reconfigure" } },
          0,
          1,
          { "The tool refused" },
          {},
          false,
          {} },
        { "an incomplete reconfiguration",
          { "--raid-auto" },
          { incomplete },
          true,
          true,
          { { "reconfigure" } },
          0,
          0,
          { "Drives are not exposed" },
          {},
          false,
          {} },
        { "a declined configuration", {}, { needsConfiguration }, true, false, { {} }, 0, 1, {}, {}, false, {} },
        { "problem drives",
          {},
          { problems },
          true,
          true,
          { {} },
          0,
          0,
          {},
          { "Serial: S1\nReason: R", "Port: 1, Slot: 4\nReason: R" },
          false,
          {} },
        { "back to RAID mode ends with 3 even when nothing switched",
          { "--raid-set-to-raid-mode" },
          { notSwitching, notSwitching },
          true,
          true,
          { { "raid" }, { "raid" } },
          0,
          0,
          {},
          {},
          false,
          { 3 } },
        { "no back end", {}, {}, true, true, {}, 0, 0, {}, {}, false, {} },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new machine for each row, so that a "restart" event of one row cannot be seen by the
        // next.
        TestMachine machine;
        StorageDrives::Set(machine, QJsonArray {}, 1.0);
        ControllerRig rig(row.tokens);
        // The test keeps its own shared pointers, as it reads Calls() from the same objects after
        // the walk.
        std::vector<std::shared_ptr<ScriptedRaid>> backEnds;
        for (const Script& script : row.backEnds)
            backEnds.push_back(std::make_shared<ScriptedRaid>(script));
        // Replaces the loading of the real back ends and has to be in place before Initialize()
        // starts the walk. The order in which they are added here is the order that calls is
        // compared in.
        rig.services.loadRaidControllers = [&](RaidControllers& controllers) {
            for (const auto& backEnd : backEnds)
                controllers.AddLoadedController(backEnd);
        };
        Controller& controller = rig.Make();
        std::mutex lock;
        int cardQuestions = 0;
        int configurationQuestions = 0;
        QStringList errors;
        QStringList shown;
        std::vector<int> exits;
        // answer is a reference that the walk reads once the emit returns. The direct connection
        // makes sure that it is filled by then, whichever thread emits.
        QObject::connect(
            &controller, &Controller::PromptForRaidControllerConfiguration, &controller,
            [&](QString, bool& answer) {
                // Start-up waits for the walk.
                EXPECT_FALSE(controller.IsReady());
                std::lock_guard<std::mutex> guard(lock);
                ++cardQuestions;
                answer = row.switchAnswer;
            },
            Qt::DirectConnection);
        QObject::connect(
            &controller, &Controller::PromptForRaidConfiguration, &controller,
            [&](QString, bool& answer) {
                std::lock_guard<std::mutex> guard(lock);
                ++configurationQuestions;
                answer = row.configureAnswer;
            },
            Qt::DirectConnection);
        QObject::connect(&controller, &Controller::ReportRaidConfigurationError, [&](QString text) {
            std::lock_guard<std::mutex> guard(lock);
            errors.append(text);
        });
        QObject::connect(&controller, &Controller::ReportProblematicRaidDevice, [&](QString text) {
            std::lock_guard<std::mutex> guard(lock);
            shown.append(text);
        });
        QObject::connect(&controller, &Controller::ExitRequested, [&](int code) {
            exits.push_back(code);
        });
        controller.Initialize();
        ASSERT_TRUE(WaitUntil([&] {
            return controller.IsReady();
        }));
        // Readiness alone does not show that nothing more will come. The extra time lets a late
        // question, report or exit request arrive before the counts are compared.
        Spin(std::chrono::milliseconds(200));
        std::lock_guard<std::mutex> guard(lock);
        // Has to stop the row on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(backEnds.size(), row.calls.size());
        for (std::size_t i = 0; i < backEnds.size(); ++i)
            EXPECT_EQ(backEnds[i]->Calls(), row.calls[i]) << i;
        EXPECT_EQ(cardQuestions, row.cardQuestions);
        EXPECT_EQ(configurationQuestions, row.configurationQuestions);
        EXPECT_EQ(errors, row.errors);
        EXPECT_EQ(shown, row.problems);
        EXPECT_EQ(machine.Events().join('\n').contains("restart"), row.restart);
        // Two back ends were told to go back to RAID mode, yet one single 3 is expected: the exit
        // belongs to the walk, not to the back end.
        EXPECT_EQ(exits, row.exits);
    }
}

namespace {

// A recording that cannot be opened gives an empty answer instead of a failure here; the row then
// has to fail on its expected runs.
QByteArray RecordedAnswer(const char* name)
{
    QFile file(QStringLiteral(QM_SOURCE_DIR "/tests/Device/Raid/data/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The real back ends over the recorded answers of a vendor tool: a Smart Array card in
// RAID mode that can switch to HBA mode, and one with two unassigned drives.
TEST(ControllerRaidTest, WalkOverRecordedVendorToolAnswers)
{
    // The rows' lambdas hold this list by reference, so it has to live as long as rows does.
    const QStringList dump { "ctrl", "all", "show", "config", "detail" };
    struct Row {
        const char* name;
        std::vector<std::string> tokens;
        std::function<void(FakeRaidTool&)> script;
        // Command lines that must be among those run. Further ones are allowed, and their order is
        // not compared.
        QStringList expectedRuns;
        bool restart;
        int configurationQuestions;
    };
    const std::vector<Row> rows {
        { "raid-auto switches the card to HBA mode and restarts",
          { "--raid-auto" },
          [&](FakeRaidTool& tool) {
              tool.Add("ssacli", dump, RecordedAnswer("hp-config-raid.txt"));
              tool.Add("ssacli", { "ctrl", "slot=0", "modify", "hbamode=?", "forced" },
                       "Available options are: on, off\n");
              tool.Add("ssacli", { "ctrl", "slot=0", "modify", "hbamode=on", "forced" }, "");
          },
          { "ssacli ctrl slot=0 modify hbamode=on forced" },
          true,
          0 },
        { "unassigned drives are made single-drive arrays once the user agrees",
          {},
          [&](FakeRaidTool& tool) {
              // The leading number is the stage that the card is in: 0 before the old
              // configuration is deleted, 1 before the array for 1I:1:3, 2 before the one for
              // 1I:1:4, and 3 once both exist. The commands that change the card carry a final
              // true and lead to the next stage, so the same dump can give another answer later.
              tool.AddIn(0, "ssacli", dump, RecordedAnswer("hp-config-unassigned.txt"));
              // No options are listed here, unlike "on, off" in the first row, so the walk goes on
              // to configuration without a card question.
              tool.AddIn(0, "ssacli", { "ctrl", "slot=0", "modify", "hbamode=?", "forced" }, "");
              tool.AddIn(0, "ssacli", { "ctrl", "slot=0", "delete", "forced" }, "", true);
              tool.AddIn(1, "ssacli", dump, RecordedAnswer("hp-config-unassigned.txt"));
              tool.AddIn(1, "ssacli", { "ctrl", "slot=0", "create", "type=ld", "1I:1:3", "raid=0", "forced" }, "",
                         true);
              tool.AddIn(2, "ssacli", { "ctrl", "slot=0", "create", "type=ld", "1I:1:4", "raid=0", "forced" }, "",
                         true);
              // After both creates the dump shows the finished arrays, so no error is reported for
              // an incomplete configuration.
              tool.AddIn(3, "ssacli", dump, RecordedAnswer("hp-config-raid0only.txt"));
              tool.AddIn(3, "ssacli", { "ctrl", "slot=0", "modify", "hbamode=?", "forced" }, "");
          },
          { "ssacli ctrl slot=0 create type=ld 1I:1:3 raid=0 forced",
            "ssacli ctrl slot=0 create type=ld 1I:1:4 raid=0 forced" },
          false,
          1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestMachine machine;
        StorageDrives::Set(machine, QJsonArray {}, 1.0);
        FakeRaidTool tool(machine);
        tool.Install({ "ssacli", "hpssacli", "hpacucli" });
        tool.SetAdapterDrivers({ "HpSAMD" });
        tool.Add("ssacli", { "rescan" }, "");
        row.script(tool);
        ControllerRig rig(row.tokens);
        Controller& controller = rig.Make();
        // Atomics, as the slots may count on another thread than the one that compares.
        std::atomic<int> cardQuestions { 0 };
        std::atomic<int> configurationQuestions { 0 };
        std::atomic<int> errors { 0 };
        QObject::connect(
            &controller, &Controller::PromptForRaidControllerConfiguration, &controller,
            [&](QString, bool& answer) {
                ++cardQuestions;
                // No row expects this question. Should it come, the refusal leaves the card as it
                // is and the count below fails.
                answer = false;
            },
            Qt::DirectConnection);
        QObject::connect(
            &controller, &Controller::PromptForRaidConfiguration, &controller,
            [&](QString, bool& answer) {
                ++configurationQuestions;
                answer = true;
            },
            Qt::DirectConnection);
        QObject::connect(&controller, &Controller::ReportRaidConfigurationError, [&](QString) {
            ++errors;
        });
        controller.Initialize();
        ASSERT_TRUE(WaitUntil(
            [&] {
                return controller.IsReady();
            },
            std::chrono::seconds(60)));
        const QStringList runs = tool.RunLines();
        for (const QString& expected : row.expectedRuns)
            EXPECT_TRUE(runs.contains(expected)) << expected.toStdString() << "\n" << runs.join('\n').toStdString();
        EXPECT_EQ(machine.Events().join('\n').contains("restart"), row.restart);
        EXPECT_EQ(cardQuestions.load(), 0);
        EXPECT_EQ(configurationQuestions.load(), row.configurationQuestions);
        EXPECT_EQ(errors.load(), 0);
        // Ends the Controller's work while the counters that its slots write to still exist.
        controller.Shutdown();
    }
}
