#include "Gui/Dialogs/TestNotesDialog.h"
#include "Gui/Screens/HardwareTest.h"
#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/HardwareTestWidget.h"
#include "HardwareTests/src/core/HardwareFeatures.h"
#include "HardwareTests/src/core/ITest.h"
#include "HardwareTests/src/gui/TestFactory.h"
#include "common/Options.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"
#include "support/controller/ControllerRig.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

using zkq::vormish::ITest;

namespace {

constexpr int kEthernet = 1002;
constexpr int kTrackpad = 4010;
constexpr int kKeyboard = 4001;
constexpr int kProcessor = 9001;
constexpr int kMemory = 9002;

// What the scripted tests do and what was asked of them.
struct Script {
    std::set<int> implemented { kEthernet, kKeyboard, kTrackpad, kProcessor, kMemory };
    // Tests that end by themselves, with this result, once started; the others run until
    // the test ends them.
    std::map<int, ITest::TestResult> outcomes;
    // Of those, the ones that end within their start, as a test of missing hardware does.
    std::set<int> atStart;
    // Ids the factory cannot build.
    std::set<int> failing;
    std::vector<std::pair<int, bool>> starts;
    std::map<int, QMap<QString, QVariant>> settings;
    QList<int> aborts;
    QPointer<ITest> running;
};

class ScriptedTest : public ITest {
public:
    ScriptedTest(Script& script, int id)
        : script_(script)
        , id_(id)
    {
    }
    bool isRunning() const override { return running_; }
    void stopAndHide() override {}
    void start(bool force) override
    {
        script_.starts.emplace_back(id_, force);
        script_.running = this;
        running_ = true;
        emit started();
        const auto outcome = script_.outcomes.find(id_);
        if (outcome != script_.outcomes.end()) {
            const TestResult result = outcome->second;
            if (script_.atStart.count(id_)) {
                end(result);
                return;
            }
            QTimer::singleShot(0, this, [this, result] {
                end(result);
            });
        }
    }
    void abort() override
    {
        if (running_) {
            running_ = false;
            script_.aborts << id_;
            emit aborted();
        }
    }
    void end(TestResult result)
    {
        running_ = false;
        addNote("Note", QString("ran %1").arg(id_));
        emit detailAdded({ { "id", QString::number(id_) } });
        finish(result);
    }

private:
    Script& script_;
    int id_;
    bool running_ = false;
};

class ScriptedFactory : public zkq::vormish::TestFactory {
public:
    explicit ScriptedFactory(Script& script)
        : script_(script)
    {
    }
    ITest* create(zkq::vormish::VormishGuiTestDecorator*, int id, QMap<QString, QVariant>& settings) override
    {
        script_.settings[id] = settings;
        return script_.failing.count(id) ? nullptr : new ScriptedTest(script_, id);
    }
    bool isImplemented(int id) const override { return script_.implemented.count(id) > 0; }

private:
    Script& script_;
};

// How the operator answers the comment dialog.
enum class Answer { Submit, Skip };

class HardwareTestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Options::Global() = Options();
        global = &Options::Global();
    }
    void TearDown() override
    {
        EXPECT_EQ(unexpected, 0) << "comment dialogs nobody expected: " << headers.join(", ").toStdString();
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Options::Global() = Options();
    }

    // The screen over the scripted factory, with the Controller's part played here: a
    // session asked for starts on the next turn of the event loop with the options given,
    // or the global ones.
    void Build()
    {
        screen = std::make_unique<HardwareTest>(*global, nullptr, nullptr, std::make_unique<ScriptedFactory>(script));
        QObject::connect(screen.get(), &HardwareTest::StartHardwareTestingSession,
                         [this](std::optional<Options> options) {
                             ++requested;
                             const std::string uuid = "session-" + std::to_string(requested);
                             const Options used = options ? *options : *global;
                             QTimer::singleShot(0, screen.get(), [this, uuid, used] {
                                 screen->OnTestingSessionStarted(uuid, used);
                             });
                         });
        QObject::connect(screen.get(), &HardwareTest::TestingSessionFinished,
                         [this](std::string uuid, std::vector<Common::DataStructs::TestResultInfo> results) {
                             finished.emplace_back(uuid, results);
                         });
        WatchDialogs();
        screen->resize(1024, 768);
        screen->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    }

    HardwareTestWidget* Row(int id) const { return screen->Rows().at(id); }

    bool WaitForSessionEnd(size_t count = 1)
    {
        return WaitUntil([this, count] {
            return finished.size() >= count;
        });
    }

    // From now on the comment dialogs the screen opens are answered in turn with these.
    void AnswerComments(std::vector<std::pair<Answer, QString>> answers) { answers_ = std::move(answers); }

    // Answers each comment dialog with the next answer and writes down its header; one that
    // no answer is left for is rejected and counted as unexpected.
    void WatchDialogs()
    {
        auto* poll = new QTimer(screen.get());
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, poll, [this] {
            auto* dialog = dynamic_cast<TestNotesDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                return;
            }
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                if (label->text().endsWith(" Test")) {
                    headers << label->text();
                }
            }
            if (answered_ >= answers_.size()) {
                ++unexpected;
                dialog->reject();
                return;
            }
            const auto& [answer, text] = answers_[answered_++];
            dialog->CommentBox()->setPlainText(text);
            const QString wanted = answer == Answer::Submit ? "&Submit" : "S&kip";
            for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                if (button->text() == wanted) {
                    button->click();
                    return;
                }
            }
            dialog->reject();
        });
        poll->start();
    }

    Options* global = nullptr;
    Script script;
    std::unique_ptr<HardwareTest> screen;
    int requested = 0;
    std::vector<std::pair<std::string, std::vector<Common::DataStructs::TestResultInfo>>> finished;
    QStringList headers;
    std::vector<std::pair<Answer, QString>> answers_;
    size_t answered_ = 0;
    int unexpected = 0;
};

// Delivers whatever the screen and the scripted tests have queued, so that a check that
// something did not happen sees everything that could have made it happen.
void DrainEvents()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

std::vector<int> Ids(const std::vector<Common::DataStructs::TestResultInfo>& results)
{
    std::vector<int> ids;
    for (const auto& result : results) {
        ids.push_back(result.Id);
    }
    return ids;
}

int ResultOf(const std::vector<Common::DataStructs::TestResultInfo>& results, int id)
{
    for (const auto& result : results) {
        if (result.Id == id) {
            return result.Result;
        }
    }
    return -1;
}

} // namespace

// Rows only for the ids the factory builds, in id order, with their titles; nothing
// enabled leaves every row and Run All disabled, also after the screen is shown again.
TEST_F(HardwareTestTest, NothingEnabled)
{
    Build();
    EXPECT_EQ(screen->Title(), "Hardware Diagnostics");
    std::vector<int> ids;
    for (const auto& [id, row] : screen->Rows()) {
        ids.push_back(id);
        EXPECT_FALSE(row->isEnabled()) << id;
        EXPECT_EQ(row->title(), HardwareTest::TestTitle(id));
    }
    EXPECT_EQ(ids, (std::vector<int> { kEthernet, kKeyboard, kTrackpad, kProcessor, kMemory }));
    EXPECT_EQ(Row(kKeyboard)->mode(), "Manual");
    EXPECT_EQ(Row(kProcessor)->resultInfo().Category, 9);
    EXPECT_FALSE(screen->RunAllButton()->isEnabled());
    EXPECT_FALSE(screen->FinishButton()->isEnabled());
    EXPECT_FALSE(screen->CancelButton()->isEnabled());
    screen->hide();
    screen->show();
    EXPECT_FALSE(screen->RunAllButton()->isEnabled());
    for (const auto& [id, row] : screen->Rows()) {
        EXPECT_FALSE(row->isEnabled()) << id;
    }
}

// A row's button without a session asks for one; its test runs forced once the session
// starts; the session stays open until Finish, which reports every row.
TEST_F(HardwareTestTest, SingleTestOpensASessionThatFinishEnds)
{
    global->SetBool("test-processor", true);
    global->SetInt("test-processor-duration", 3);
    global->SetString("test-default-action", "skip");
    script.outcomes[kProcessor] = ITest::Pass;
    Build();
    ASSERT_TRUE(Row(kProcessor)->startButton()->isEnabled());
    Row(kProcessor)->startButton()->click();
    EXPECT_EQ(requested, 1);
    EXPECT_TRUE(screen->RunAllButton()->isHidden());
    ASSERT_TRUE(WaitUntil([this] {
        return screen->FinishButton()->isEnabled();
    }));
    ASSERT_EQ(script.starts.size(), 1u);
    EXPECT_EQ(script.starts[0], std::make_pair(kProcessor, true));
    EXPECT_EQ(script.settings[kProcessor],
              (QMap<QString, QVariant> { { "default.action", "skip" }, { "processor.duration", 3 } }));
    EXPECT_TRUE(Row(kProcessor)->startButton()->isEnabled());
    EXPECT_FALSE(screen->CancelButton()->isEnabled());
    EXPECT_TRUE(screen->RunAllButton()->isHidden());
    DrainEvents();
    EXPECT_TRUE(finished.empty());

    screen->FinishButton()->click();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].first, "session-1");
    EXPECT_EQ(Ids(finished[0].second), (std::vector<int> { kEthernet, kKeyboard, kTrackpad, kProcessor, kMemory }));
    EXPECT_EQ(ResultOf(finished[0].second, kProcessor), 0);
    EXPECT_EQ(ResultOf(finished[0].second, kMemory), 3);
    EXPECT_FALSE(screen->RunAllButton()->isHidden());
    EXPECT_FALSE(screen->FinishButton()->isEnabled());
    // Finish again: no session, nothing reported.
    LogCapture log;
    screen->FinishButton()->setEnabled(true);
    screen->FinishButton()->click();
    EXPECT_EQ(finished.size(), 1u);
    EXPECT_TRUE(log.Contains("No testing session in progress, ignoring request to finish"));
}

// A test that ends within its own start (its hardware is missing) leaves the session's
// buttons as a later end would: Finish after a row's run, Run All after the batch.
TEST_F(HardwareTestTest, ATestEndingWithinItsStartLeavesTheButtonsUsable)
{
    global->SetBool("test-processor", true);
    script.outcomes = { { kProcessor, ITest::NotSupported } };
    script.atStart = { kProcessor };
    Build();
    Row(kProcessor)->startButton()->click();
    ASSERT_TRUE(WaitUntil([this] {
        return script.starts.size() == 1;
    }));
    DrainEvents();
    EXPECT_TRUE(screen->FinishButton()->isEnabled());
    EXPECT_TRUE(screen->RunAllButton()->isHidden());
    screen->FinishButton()->click();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_FALSE(screen->RunAllButton()->isHidden());

    screen->RunAllButton()->click();
    ASSERT_TRUE(WaitUntil([this] {
        return finished.size() == 2;
    }));
    DrainEvents();
    EXPECT_FALSE(screen->RunAllButton()->isHidden());
    EXPECT_FALSE(screen->FinishButton()->isEnabled());
    EXPECT_EQ(ResultOf(finished[1].second, kProcessor), 4);
}

// Run All runs the enabled rows once each in id order, unforced, and reports all rows
// without Finish; it resets earlier results first.
TEST_F(HardwareTestTest, RunAllRunsEnabledRowsInIdOrder)
{
    for (const char* option : { "test-memory", "test-ethernet", "test-processor" }) {
        global->SetBool(option, true);
    }
    global->SetString("test-ethernet-target", "127.0.0.1");
    script.outcomes = { { kEthernet, ITest::Pass }, { kProcessor, ITest::Fail }, { kMemory, ITest::Skipped } };
    Build();
    Row(kKeyboard)->onShowResult(kKeyboard, ITest::Pass);
    ASSERT_TRUE(screen->RunAllButton()->isEnabled());
    screen->RunAllButton()->click();
    ASSERT_TRUE(WaitForSessionEnd());
    EXPECT_EQ(script.starts,
              (std::vector<std::pair<int, bool>> { { kEthernet, false }, { kProcessor, false }, { kMemory, false } }));
    EXPECT_EQ(script.settings[kEthernet], (QMap<QString, QVariant> { { "ethernet.target.ip", "127.0.0.1" } }));
    const auto& results = finished[0].second;
    EXPECT_EQ(ResultOf(results, kEthernet), 0);
    EXPECT_EQ(ResultOf(results, kProcessor), 1);
    EXPECT_EQ(ResultOf(results, kMemory), 2);
    EXPECT_EQ(ResultOf(results, kKeyboard), 3);
    EXPECT_EQ(ResultOf(results, kTrackpad), 3);
    ASSERT_EQ(results[0].Notes.size(), 1u);
    EXPECT_EQ(results[0].Notes[0].Note, "ran 1002");
    ASSERT_FALSE(results[0].Details.empty());
    EXPECT_EQ(results[0].Details[0].at("id"), "1002");
    EXPECT_FALSE(screen->RunAllButton()->isHidden());
    EXPECT_FALSE(screen->FinishButton()->isEnabled());
    EXPECT_EQ(requested, 1);
}

// A session that arrives with no request (a workflow's) and nothing enabled reports at once.
TEST_F(HardwareTestTest, BatchWithNothingEnabledReportsAtOnce)
{
    Build();
    LogCapture log;
    screen->OnTestingSessionStarted("workflow-session", Options());
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].first, "workflow-session");
    EXPECT_EQ(finished[0].second.size(), 5u);
    EXPECT_TRUE(script.starts.empty());
    EXPECT_TRUE(log.Contains("Nothing to run, moving to end hardware testing session."));
}

// A workflow's batch after a manual session does not reset the rows: the report keeps the
// earlier results of the rows it does not run. While the workflow runs the buttons are
// disabled, but its session's batch still runs.
TEST_F(HardwareTestTest, WorkflowBatchKeepsEarlierResults)
{
    global->SetBool("test-processor", true);
    global->SetBool("test-ethernet", true);
    script.outcomes = { { kEthernet, ITest::Fail }, { kProcessor, ITest::Pass } };
    Build();
    Row(kProcessor)->startButton()->click();
    ASSERT_TRUE(WaitUntil([this] {
        return screen->FinishButton()->isEnabled();
    }));
    screen->FinishButton()->click();
    ASSERT_EQ(finished.size(), 1u);

    screen->OnWorkflowStarted();
    EXPECT_FALSE(screen->RunAllButton()->isEnabled());
    for (const auto& [id, row] : screen->Rows()) {
        EXPECT_FALSE(row->startButton()->isEnabled()) << id;
    }
    EXPECT_TRUE(Row(kEthernet)->isEnabled());
    Options workflow;
    workflow.SetBool("test-ethernet", true);
    screen->OnTestingSessionStarted("workflow-session", workflow);
    ASSERT_TRUE(WaitForSessionEnd(2));
    const auto& results = finished[1].second;
    EXPECT_EQ(ResultOf(results, kEthernet), 1);
    EXPECT_EQ(ResultOf(results, kProcessor), 0);
    EXPECT_EQ(script.starts.back(), std::make_pair(kEthernet, false));
    screen->OnWorkflowFinished();
    EXPECT_TRUE(screen->RunAllButton()->isEnabled());
    EXPECT_TRUE(Row(kProcessor)->startButton()->isEnabled());
}

// Cancel during a batch aborts the running test; its row shows skipped but stays Not
// Performed, and the session is reported at once. disable-cancel keeps Cancel disabled.
TEST_F(HardwareTestTest, CancelDuringABatch)
{
    for (const bool disableCancel : { false, true }) {
        SCOPED_TRACE(disableCancel);
        Options::Global() = Options();
        global->SetBool("test-ethernet", true);
        global->SetBool("test-processor", true);
        global->SetBool("disable-cancel", disableCancel);
        script = Script();
        script.outcomes = { { kEthernet, ITest::Pass } };
        finished.clear();
        requested = 0;
        Build();
        screen->RunAllButton()->click();
        ASSERT_TRUE(WaitUntil([this] {
            return script.starts.size() == 2;
        }));
        EXPECT_EQ(script.starts.back().first, kProcessor);
        EXPECT_EQ(screen->CancelButton()->isEnabled(), !disableCancel);
        EXPECT_FALSE(screen->FinishButton()->isEnabled());
        if (disableCancel) {
            static_cast<ScriptedTest*>(script.running.data())->end(ITest::Skipped);
            ASSERT_TRUE(WaitForSessionEnd());
            EXPECT_EQ(ResultOf(finished[0].second, kProcessor), 2);
            continue;
        }
        screen->CancelButton()->click();
        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(script.aborts, QList<int> { kProcessor });
        EXPECT_EQ(ResultOf(finished[0].second, kEthernet), 0);
        EXPECT_EQ(ResultOf(finished[0].second, kProcessor), 3);
        EXPECT_EQ(Row(kProcessor)->stateIcon()->toolTip(), "Test skipped");
        EXPECT_EQ(screen->Stack()->currentIndex(), 0);
        EXPECT_FALSE(screen->RunAllButton()->isHidden());
        EXPECT_FALSE(screen->CancelButton()->isEnabled());
        DrainEvents();
        EXPECT_EQ(script.starts.size(), 2u);
        EXPECT_EQ(finished.size(), 1u);
    }
}

// A manual test asks for a comment after it ends: only a submitted, non-empty one becomes
// a "Comment" note, shown in the row's tooltip. An automatic test, and a manual one that
// ended Not Supported, never ask.
TEST_F(HardwareTestTest, CommentDialogAfterManualTests)
{
    global->SetBool("test-keyboard", true);
    global->SetBool("test-processor", true);
    script.outcomes = { { kKeyboard, ITest::Pass }, { kProcessor, ITest::Pass } };
    Build();
    AnswerComments({ { Answer::Submit, "Two keys stick" }, { Answer::Submit, "" }, { Answer::Skip, "typed" } });
    struct Case {
        const char* toolTip;
    };
    const Case cases[] = { { "Note: ran 4001\nComment: Two keys stick" }, { "Note: ran 4001" }, { "Note: ran 4001" } };
    for (const Case& c : cases) {
        const size_t before = finished.size();
        Row(kKeyboard)->startButton()->click();
        ASSERT_TRUE(WaitUntil([this] {
            return screen->FinishButton()->isEnabled();
        }));
        EXPECT_EQ(Row(kKeyboard)->toolTip(), c.toolTip);
        screen->FinishButton()->click();
        ASSERT_EQ(finished.size(), before + 1);
    }
    EXPECT_EQ(answered_, 3u);
    EXPECT_EQ(headers, QStringList({ "Keyboard Test", "Keyboard Test", "Keyboard Test" }));
    const auto& notes = finished[0].second[1].Notes;
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1].Context, "Comment");
    EXPECT_EQ(notes[1].Note, "Two keys stick");

    // Neither of these asks.
    script.outcomes[kKeyboard] = ITest::NotSupported;
    for (HardwareTestWidget* row : { Row(kProcessor), Row(kKeyboard) }) {
        row->startButton()->click();
        ASSERT_TRUE(WaitUntil([this] {
            return screen->FinishButton()->isEnabled();
        }));
        screen->FinishButton()->click();
    }
    EXPECT_EQ(answered_, 3u);
    EXPECT_EQ(Row(kKeyboard)->toolTip(), "Note: ran 4001");
}

// A test the factory cannot build: its row gets the error note and the skipped icon, is
// disabled and stays Not Performed; the batch goes on; no comment is asked for.
TEST_F(HardwareTestTest, CreationFailureNote)
{
    global->SetBool("test-keyboard", true);
    global->SetBool("test-processor", true);
    script.failing = { kKeyboard };
    script.outcomes = { { kProcessor, ITest::Pass } };
    Build();
    screen->RunAllButton()->click();
    ASSERT_TRUE(WaitForSessionEnd());
    HardwareTestWidget* row = Row(kKeyboard);
    EXPECT_EQ(row->toolTip(), "Error: Test could not be performed to due an unknown error.");
    EXPECT_EQ(row->stateIcon()->toolTip(), "Test skipped");
    EXPECT_FALSE(row->isEnabled());
    const auto& keyboard = finished[0].second[1];
    EXPECT_EQ(keyboard.Id, kKeyboard);
    EXPECT_EQ(keyboard.Result, 3);
    ASSERT_EQ(keyboard.Notes.size(), 1u);
    EXPECT_EQ(keyboard.Notes[0].Context, "Error");
    EXPECT_EQ(ResultOf(finished[0].second, kProcessor), 0);
    EXPECT_EQ(script.starts, (std::vector<std::pair<int, bool>> { { kProcessor, false } }));
    // The next look at the options enables the row again.
    screen->OnWorkflowFinished();
    EXPECT_TRUE(row->isEnabled());
}

// A test whose hardware is missing shows not supported until it has run; later updates keep
// the result's icon. No detection ever sets the trackpad's bit, so it stays clear whatever
// this machine has.
TEST_F(HardwareTestTest, UnsupportedRowUntilItHasAResult)
{
    ASSERT_FALSE(zkq::vormish::HardwareFeatures::instance().supports(zkq::vormish::HardwareFeatures::Trackpad));
    global->SetBool("test-trackpad", true);
    script.outcomes = { { kTrackpad, ITest::Pass } };
    Build();
    AnswerComments({ { Answer::Skip, "" } });
    EXPECT_EQ(Row(kTrackpad)->stateIcon()->toolTip(), "Test not supported");
    EXPECT_TRUE(Row(kTrackpad)->isEnabled());
    EXPECT_EQ(Row(kProcessor)->stateIcon()->toolTip(), "Not performed");
    Row(kTrackpad)->startButton()->click();
    ASSERT_TRUE(WaitUntil([this] {
        return screen->FinishButton()->isEnabled();
    }));
    EXPECT_EQ(script.starts.back(), std::make_pair(kTrackpad, true));
    screen->OnWorkflowFinished();
    screen->hide();
    screen->show();
    EXPECT_EQ(Row(kTrackpad)->stateIcon()->toolTip(), "Test passed");
    EXPECT_FALSE(Row(kTrackpad)->isSupported());
}

// The settings map of each test from its options: only options that are set, texts only
// when not empty, each value with its type; tests without keys of their own get only the
// default action.
TEST(HardwareTestSettingsTest, SettingsMapFromOptions)
{
    Options options;
    options.SetString("test-default-action", "pass");
    options.SetString("test-wireless-target-ssid", "Lab");
    options.SetString("test-wireless-target-ssid-password", " two words ");
    options.SetString("test-wireless-target", "");
    options.SetInt("test-bluetooth-required-devices", 2);
    options.SetBool("test-bluetooth-allow-rescan", false);
    options.SetInt("test-battery-discharge-duration", 0);
    options.SetString("test-keyboard-language", "fi");
    options.SetInt("test-memory-duration", 5);
    struct Case {
        int id;
        QMap<QString, QVariant> settings;
    };
    const Case cases[] = {
        { 1001,
          { { "default.action", "pass" }, { "wifi.target.ssid", "Lab" }, { "wifi.target.password", " two words " } } },
        { 1002, { { "default.action", "pass" } } },
        { 1003, { { "default.action", "pass" }, { "bluetooth.required.devices", 2 }, { "bluetooth.rescan", false } } },
        { 2002, { { "default.action", "pass" }, { "battery.discharge.duration", 0 } } },
        { 4001, { { "default.action", "pass" }, { "keyboard.language", "fi" } } },
        { 4050, { { "default.action", "pass" } } },
        { 9001, { { "default.action", "pass" } } },
        { 9002, { { "default.action", "pass" }, { "memory.duration", 5 } } },
    };
    for (const Case& c : cases) {
        const auto settings = HardwareTest::BuildTestSettings(c.id, options);
        EXPECT_EQ(settings, c.settings) << c.id;
        for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
            EXPECT_EQ(it.value().typeId(), c.settings.value(it.key()).typeId()) << c.id << it.key().toStdString();
        }
    }
    EXPECT_TRUE(HardwareTest::BuildTestSettings(9001, Options()).isEmpty());
}

// The screen tells the Controller that a front end runs testing sessions while it lives.
TEST(HardwareTestControllerTest, TellsTheControllerItRunsSessions)
{
    ControllerRig rig({});
    Controller& controller = rig.Make();
    EXPECT_FALSE(controller.HasTestingSessionRunner());
    {
        HardwareTest screen(controller.GetOptions(), &controller);
        EXPECT_TRUE(controller.HasTestingSessionRunner());
    }
    EXPECT_FALSE(controller.HasTestingSessionRunner());
}
