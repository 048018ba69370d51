#include "Gui/Screens/Exit.h"

#include "Gui/CentralWidget.h"
#include "Gui/Dialogs/MessageDialog.h"
#include "Gui/Main.h"
#include "Gui/Screens/Eula.h"
#include "Gui/Widgets/ActionCard.h"
#include "common/Options.h"
#include "common/Options/OptionKinds.h"
#include "common/Options/OptionNames.h"
#include "support/controller/ControllerRig.h"
#include "support/EraseTestDrives.h"
#include "support/MediumReadBack.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <utility>

// The licence resource of the eraser library, taken away and given back by the test.
int qInitResources_eula();
int qCleanupResources_eula();

namespace {

using EraseTestDrives::Kind;

struct Question {
    QString header;
    QString text;
    bool asked = false;
};

// What the open question says, as the operator reads it: its header, then its text.
QStringList Said(const MessageDialog* dialog)
{
    QStringList labels;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (!label->text().isEmpty() && label->pixmap().isNull()) {
            labels << (!Qt::mightBeRichText(label->text())
                           ? label->text()
                           : QTextDocumentFragment::fromHtml(label->text()).toPlainText());
        }
    }
    return labels;
}

// Answers the next question the screen puts with the named button and keeps what it said.
// ready: the answer waits for it once the question shows (the operator reading it).
void AnswerWhenAsked(Question& question, const QString& button, QObject* context, std::function<bool()> ready = nullptr)
{
    auto* poll = new QTimer(context);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &question, button, ready] {
        auto* dialog = qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
        if (!dialog || (ready && !ready())) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        const QStringList labels = Said(dialog);
        question.asked = true;
        question.header = labels.value(0);
        question.text = labels.value(1);
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() == button) {
                b->click();
                return;
            }
        }
        dialog->reject();
    });
    poll->start();
}

// Clicks the card and runs the application's loop, which the screen's quit ends (the
// application's own loop, since a quit stays in force for every loop until the next
// one starts); -1 when nothing quit it.
int ClickAndRun(ActionCard* card)
{
    QTimer::singleShot(0, card, [card] {
        card->Button()->click();
        // Reached once the click's question and its answer are over.
        QTimer::singleShot(300, [] {
            QCoreApplication::exit(-1);
        });
    });
    return QCoreApplication::exec();
}

void SetExitOption(Options& options, int value)
{
    Options::Value stored(boost::any(static_cast<Common::DataStructs::ExitOption>(value)), false);
    ASSERT_TRUE(options.StoreValue(Common::OptionNames::ExitOptions, stored));
}

class ExitTest : public ::testing::Test {
protected:
    void Start(const std::vector<std::string>& tokens, const QJsonArray& drives, double speed)
    {
        StorageDrives::Set(machine, drives, speed);
        rig = std::make_unique<ControllerRig>(tokens);
        controller = &rig->Make();
        central = std::make_unique<CentralWidget>(*controller);
        screen = central->ExitScreen();
        ASSERT_NE(screen, nullptr);
        QObject::connect(controller, &Controller::DeviceOperationFinished, [this](Common::DataStructs::Operation o) {
            std::lock_guard<std::mutex> guard(lock);
            finished.push_back(o.Result);
            // What the machine had been told when it ended.
            eventsAtFinish.push_back(machine.Events().join('\n'));
        });
        controller->Initialize();
        ASSERT_TRUE(WaitUntil([&] {
            return controller->IsReady();
        }));
    }

    void TearDown() override
    {
        if (rig) {
            rig->options.Remove(Common::OptionNames::ExitOptions);
        }
        if (controller) {
            controller->OnCancelAllDeviceOperations({});
            WaitUntil(
                [&] {
                    int r = 0, o = 0;
                    bool f = false;
                    controller->OnCheckPendingReportsAndOperations(r, o, f);
                    return o == 0;
                },
                std::chrono::seconds(60));
            controller->Shutdown();
        }
    }

    std::string UuidOf(int number)
    {
        for (const auto& [uuid, device] : controller->GetDevices()) {
            if (QString::fromStdString(device->GetPath()) == MediumReadBack::DrivePath(number)) {
                return uuid;
            }
        }
        return {};
    }

    void Erase(const std::vector<int>& numbers)
    {
        std::vector<std::pair<Common::DataStructs::StorageDevice, std::optional<Options>>> list;
        for (int number : numbers) {
            Common::DataStructs::StorageDevice record;
            record.UUID = UuidOf(number);
            ASSERT_FALSE(record.UUID.empty()) << number;
            list.emplace_back(record, std::nullopt);
        }
        controller->OnStartErasure(list);
    }

    int Running()
    {
        int r = 0, o = 0;
        bool f = false;
        controller->OnCheckPendingReportsAndOperations(r, o, f);
        return o;
    }

    std::vector<int> Finished()
    {
        std::lock_guard<std::mutex> guard(lock);
        return finished;
    }

    std::vector<QString> EventsAtFinish()
    {
        std::lock_guard<std::mutex> guard(lock);
        return eventsAtFinish;
    }

    // Two slow drives erasing.
    void StartTwoSlowErasures()
    {
        for (int number : { 0, 1 }) {
            ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, number));
        }
        Start({ "--raid-skip", "--erasure-standard=dod" },
              QJsonArray { EraseTestDrives::Entry(Kind::AtaHdd, 0), EraseTestDrives::Entry(Kind::AtaHdd, 1) }, 1.0);
        Erase({ 0, 1 });
        ASSERT_TRUE(WaitUntil([&] {
            return Running() == 2;
        }));
    }

    TestMachine machine;
    std::unique_ptr<ControllerRig> rig;
    Controller* controller = nullptr;
    std::unique_ptr<CentralWidget> central;
    Exit* screen = nullptr;
    std::mutex lock;
    std::vector<int> finished;
    std::vector<QString> eventsAtFinish;
};

const char* const kOperationsText
    = "There are currently 2 unfinished operations.\n\nInterrupting an erasure can damage storage devices!\nPlease "
      "wait for devices to finish before exiting. Do you still want to exit?";
const char* const kReportsText = "There are currently 3 pending and/or failed reports!\n\nReturn to the reporting "
                                 "screen to address all unsaved reports or they will be lost. Do you still want to "
                                 "exit?";

} // namespace

TEST_F(ExitTest, QuestionAndExitCodeFollowThePendingWork)
{
    // One drive whose erasure fails on a write, so its report holds a failed operation.
    ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, 0));
    QJsonObject failing = EraseTestDrives::Entry(Kind::AtaSsd, 0);
    failing.insert("faults", QJsonObject { { "writeErrors", QJsonArray { 4000 } } });
    Start({ "--raid-skip", "--erasure-standard=dod", "--report-directory=/reports" }, QJsonArray { failing },
          EraseTestDrives::kSpeedFactor);

    // Nothing pending: the product name, "&No" changes nothing, "&Yes" quits with 0.
    Question question;
    AnswerWhenAsked(question, "&No", screen);
    EXPECT_EQ(ClickAndRun(screen->ExitCard()), -1);
    EXPECT_EQ(question.header, "Are you sure?");
    EXPECT_EQ(question.text, "You're about to exit Corvane Quillmere.");
    AnswerWhenAsked(question, "&Yes", screen);
    EXPECT_EQ(ClickAndRun(screen->ExitCard()), 0);

    // Three unsaved reports, none failed: their count, and 0.
    for (int i = 0; i < 3; ++i) {
        controller->CreateInventoryOperation(rig->options, false, false);
    }
    question = {};
    AnswerWhenAsked(question, "&Yes", screen);
    EXPECT_EQ(ClickAndRun(screen->ExitCard()), 0);
    EXPECT_EQ(question.text, kReportsText);

    // A failed erasure's report among them: the same question, and 1.
    Erase({ 0 });
    ASSERT_TRUE(WaitUntil(
        [&] {
            return Finished().size() == 1 && Running() == 0;
        },
        std::chrono::seconds(120)));
    EXPECT_NE(Finished().front(), 2);
    int reports = 0, operations = 0;
    bool failed = false;
    controller->OnCheckPendingReportsAndOperations(reports, operations, failed);
    ASSERT_TRUE(failed);
    ASSERT_EQ(reports, 4);
    question = {};
    AnswerWhenAsked(question, "&No", screen);
    EXPECT_EQ(ClickAndRun(screen->ExitCard()), -1);
    EXPECT_EQ(question.text.left(35), "There are currently 4 pending and/o");
    AnswerWhenAsked(question, "&Yes", screen);
    EXPECT_EQ(ClickAndRun(screen->ExitCard()), 1);
    // Nothing was cancelled or powered on the way.
    EXPECT_FALSE(machine.Events().join('\n').contains("power "));
}

// Asked while both erasures ran and left open while they ended one after the other: the
// question follows them (two, one, then nothing pending) and Yes, cancelling nothing,
// ends the program as a completed run, with 0.
TEST_F(ExitTest, QuestionFollowsTheErasuresEndingUnderItAndYesQuitsWithZero)
{
    QJsonArray drives;
    // Slowed media: the erasures run for seconds, the second several times as long, so
    // the question is seen with one of them left.
    for (const auto& [number, slowness] : { std::pair { 0, 10.0 }, std::pair { 1, 40.0 } }) {
        ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, number));
        QJsonObject entry = EraseTestDrives::Entry(Kind::AtaSsd, number);
        entry.insert("faults", QJsonObject { { "slowSecondsPerMiB", slowness } });
        drives.append(entry);
    }
    Start({ "--raid-skip", "--erasure-standard=dod" }, drives, EraseTestDrives::kSpeedFactor);
    Erase({ 0, 1 });
    ASSERT_TRUE(WaitUntil([&] {
        return Running() == 2;
    }));
    const QString oneLeft = QString::fromLatin1(kOperationsText).replace("currently 2", "currently 1");
    const QString none = "You're about to exit Corvane Quillmere.";
    // Each text the open question showed, in order; answered once it names no operation.
    QStringList shown;
    const QDeadlineTimer deadline(std::chrono::minutes(2));
    Question question;
    AnswerWhenAsked(question, "&Yes", screen, [&] {
        const auto* dialog = qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
        const QString now = Said(dialog).value(1);
        if (shown.isEmpty() || shown.last() != now) {
            shown << now;
        }
        return now == none || deadline.hasExpired();
    });
    QTimer::singleShot(0, screen->ExitCard(), [this] {
        screen->ExitCard()->Button()->click();
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(deadline.hasExpired());
    EXPECT_EQ(shown.join("\n--\n").toStdString(),
              QStringList({ kOperationsText, oneLeft, none }).join("\n--\n").toStdString());
    EXPECT_EQ(question.text, none);
    EXPECT_EQ(Finished(), (std::vector<int> { 2, 2 }));
}

TEST_F(ExitTest, ExitMidErasureCancelsBothAndQuitsWithThree)
{
    StartTwoSlowErasures();
    Question question;
    AnswerWhenAsked(question, "&No", screen);
    EXPECT_EQ(ClickAndRun(screen->ExitCard()), -1);
    EXPECT_EQ(question.text, kOperationsText);
    EXPECT_EQ(Running(), 2);

    AnswerWhenAsked(question, "&Yes", screen);
    EXPECT_EQ(ClickAndRun(screen->ExitCard()), 3);
    // The loop ends only once both cancelled erasures have ended.
    EXPECT_EQ(Running(), 0);
    EXPECT_EQ(Finished(), (std::vector<int> { 3, 3 }));
}

TEST_F(ExitTest, RebootAndShutdownMidErasureEndTheErasuresFirst)
{
    struct Row {
        const char* what;
        bool reboot;
        const char* line;
    };
    for (const Row& row : { Row { "reboot", true, "power restart" }, Row { "shutdown", false, "power shutdown" } }) {
        SCOPED_TRACE(row.what);
        TearDown();
        central.reset();
        rig.reset();
        controller = nullptr;
        finished.clear();
        eventsAtFinish.clear();
        StartTwoSlowErasures();
        ActionCard* card = row.reboot ? screen->RebootCard() : screen->ShutdownCard();
        Question question;
        AnswerWhenAsked(question, "&No", screen);
        EXPECT_EQ(ClickAndRun(card), -1);
        EXPECT_EQ(Running(), 2);
        EXPECT_FALSE(machine.Events().join('\n').contains(row.line));

        AnswerWhenAsked(question, "&Yes", screen);
        // The program keeps running: the stand-in powers nothing off.
        EXPECT_EQ(ClickAndRun(card), -1);
        EXPECT_EQ(question.text, kOperationsText);
        EXPECT_EQ(Finished(), (std::vector<int> { 3, 3 }));
        for (const QString& events : EventsAtFinish()) {
            EXPECT_FALSE(events.contains(row.line));
        }
        EXPECT_TRUE(machine.Events().join('\n').contains(row.line)) << machine.Events().join('\n').toStdString();
    }
}

TEST_F(ExitTest, ExitOptionsChooseTheCards)
{
    Start({ "--raid-skip" }, QJsonArray {}, 1.0);
    struct Row {
        int option;
        bool exit;
        bool reboot;
        bool shutdown;
    };
    central->resize(1280, 900);
    central->show();
    central->ShowScreen(screen);
    // Unset keeps all three.
    EXPECT_TRUE(screen->ExitCard()->isVisible());
    EXPECT_TRUE(screen->RebootCard()->isVisible());
    EXPECT_TRUE(screen->ShutdownCard()->isVisible());
    for (const Row& row : { Row { 0, false, false, false }, Row { 1, false, true, true }, Row { 2, true, true, true },
                            Row { 3, true, false, false }, Row { 4, true, true, true } }) {
        SCOPED_TRACE(row.option);
        SetExitOption(rig->options, row.option);
        // Read at every show.
        screen->hide();
        screen->show();
        EXPECT_EQ(screen->ExitCard()->isVisible(), row.exit);
        EXPECT_EQ(screen->RebootCard()->isVisible(), row.reboot);
        EXPECT_EQ(screen->ShutdownCard()->isVisible(), row.shutdown);
    }
    // Unset again: the cards keep what the last show gave them.
    SetExitOption(rig->options, 3);
    screen->hide();
    screen->show();
    rig->options.Remove(Common::OptionNames::ExitOptions);
    screen->hide();
    screen->show();
    EXPECT_TRUE(screen->ExitCard()->isVisible());
    EXPECT_FALSE(screen->RebootCard()->isVisible());
}

TEST_F(ExitTest, LicenceIsReadAtTheFirstShowThatFindsIt)
{
    Start({ "--raid-skip" }, QJsonArray {}, 1.0);
    Eula* eula = central->EulaScreen();
    ASSERT_NE(eula, nullptr);
    EXPECT_EQ(eula->Title(), "License Agreement");
    EXPECT_TRUE(eula->Agreement()->text().isEmpty());
    central->resize(1280, 900);
    central->show();

    // Without the resource the agreement stays empty; the next show tries again.
    qCleanupResources_eula();
    central->ShowScreen(eula);
    EXPECT_TRUE(eula->isVisible());
    EXPECT_TRUE(eula->Agreement()->text().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    qInitResources_eula();
    central->ShowScreen(central->ExitScreen());
    central->ShowScreen(eula);
    EXPECT_TRUE(eula->Agreement()->text().contains("End User License Agreement"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Shown again, it is not read again.
    eula->Agreement()->setText("kept");
    central->ShowScreen(central->ExitScreen());
    central->ShowScreen(eula);
    EXPECT_EQ(eula->Agreement()->text(), "kept");
}

TEST(ExitFromTheFrame, ClosingTheWindowAsksAsTheExitCardDoes)
{
    TestMachine machine;
    StorageDrives::Set(machine, QJsonArray {}, 1.0);
    ControllerRig rig({ "--raid-skip" });
    Controller& controller = rig.Make();
    Gui::Main window(controller);
    window.show();
    ASSERT_TRUE(WaitUntil([&] {
        return controller.IsReady();
    }));

    // "&No" keeps the window and the program.
    Question question;
    AnswerWhenAsked(question, "&No", &window);
    QTimer::singleShot(0, &window, [&window] {
        window.close();
        QTimer::singleShot(300, [] {
            QCoreApplication::exit(-1);
        });
    });
    EXPECT_EQ(QCoreApplication::exec(), -1);
    EXPECT_EQ(question.text, "You're about to exit Corvane Quillmere.");
    EXPECT_TRUE(window.isVisible());

    // "&Yes" ends the loop with the exit screen's code.
    AnswerWhenAsked(question, "&Yes", &window);
    QTimer::singleShot(0, &window, [&window] {
        window.close();
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    controller.Shutdown();
}
