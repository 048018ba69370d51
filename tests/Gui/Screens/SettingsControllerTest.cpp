/*
 * Follows two paths out of the settings screen: edits that go through Apply and the controller
 * into an options file, and the network share test, whose answer returns as a dialog. The base
 * fixture loads a small options file and builds the window on it; the derived one shares a single
 * Samba server among its tests and addresses the form's fields by position. A page must be brought
 * forward before it is clicked or typed into. Passwords typed on the way are searched for
 * afterwards in the text and logs they must not reach.
 */
#include "Gui/CentralWidget.h"
#include "Gui/Screens/Settings.h"
#include "Gui/Widgets/CommunicationSettings.h"
#include "Gui/Widgets/Credentials.h"
#include "Gui/Widgets/CustomFieldSettings.h"
#include "Gui/Widgets/DialogAnswers.h"
#include "Gui/Widgets/ErasureSettings.h"
#include "Gui/Widgets/ErasureStandardSelector.h"
#include "Gui/Widgets/PageWidgets.h"
#include "common/Options.h"
#include "common/Options/OptionsLoader.h"
#include "support/controller/ControllerRig.h"
#include "support/LogCapture.h"
#include "support/SambaServer.h"
#include "support/TestMachine.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

using PageWidgets::Button;

namespace {

// The configuration screen of the real window over the real Controller, both on the
// global option set read from an options file, as the program runs them.
class SettingsControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts from an empty set, because the saved file is later compared line by line and an
        // option left by another test would show up in it.
        Options::Global() = Options();
        path = machine.Path("config/qjv-options.cfg");
        ASSERT_TRUE(machine.WriteFile("config/qjv-options.cfg",
                                      "erasure-standard=dod\r\nreport-file-types=x\r\nsleep-seconds=4\r\n"
                                      "samba-server=127.0.0.1\r\nsamba-directory=reports\r\n"));
        // As the program starts: the file named on the command line, then the start-up rules.
        const std::string pathToken = "--config-path=" + path.toStdString();
        // The array keeps a pointer into pathToken, so that string has to live until LoadAll
        // returns. The count of 2 covers the program name and the one argument.
        const char* const arguments[] = { "quillmere", pathToken.c_str() };
        OptionsLoader::LoadAll(Options::Global(), 2, arguments);
        ASSERT_EQ(Options::Global().GetConfigFilePath(), path.toStdString());
        // Set before Make builds the controller, so that it works on the same option set as the
        // screen. With separate sets, an edit made on the screen would not be in what the
        // controller saves.
        rig.services.options = &Options::Global();
        central = std::make_unique<CentralWidget>(rig.Make());
        central->resize(1280, 800);
        central->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(central.get()));
        central->ShowScreen(central->ConfigurationScreen());
        screen = central->ConfigurationScreen();
    }
    void TearDown() override
    {
        // The window goes first, while the controller in the rig is still alive: the fixture's
        // members are destroyed after TearDown. Only then are the options it worked on replaced.
        central.reset();
        Options::Global() = Options();
    }

    // Brings the tab forward, as its Alt key does, and gives its page.
    QWidget* Tab(const QString& title) const
    {
        for (int i = 0; i < screen->Tabs()->count(); ++i) {
            if (screen->Tabs()->tabText(i) == title) {
                screen->Tabs()->setCurrentIndex(i);
                // The page takes its places only when its layout has run.
                QApplication::processEvents();
                return screen->Page(i);
            }
        }
        // Fatal assertions cannot be used in a function that returns a value, so this records a
        // failure and gives null.
        ADD_FAILURE() << "no tab " << title.toStdString();
        return nullptr;
    }
    // Looking up the page also makes it the current tab, so calling this changes what the screen
    // shows.
    CommunicationSettings* Communication() const { return qobject_cast<CommunicationSettings*>(Tab("&Communication")); }
    // Reads raw bytes, so the carriage returns stay in for the split in WithoutSecrets. A file
    // that cannot be opened gives an empty array, which then fails the comparison.
    QByteArray FileText() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Clicks the way a user would and, for a checkable button, confirms that its state flipped. A
    // click that missed the box is reported here, not later as an unexplained difference in the
    // saved options. Plain buttons have no state to compare.
    static void Click(QAbstractButton* button)
    {
        const bool was = button->isChecked();
        // On its box, at the left: a check box takes clicks on its box and text only.
        const QPoint place = button->isCheckable() ? QPoint(8, button->height() / 2) : button->rect().center();
        QTest::mouseClick(button, Qt::LeftButton, {}, place);
        EXPECT_TRUE(!button->isCheckable() || button->isChecked() != was) << button->text().toStdString();
    }

    TestMachine machine;
    QString path;
    ControllerRig rig { {} };
    std::unique_ptr<CentralWidget> central;
    Settings* screen = nullptr;
};

// Each encryption draws a new salt, so a secret's line is compared by its name only.
QStringList WithoutSecrets(const QByteArray& bytes)
{
    // A secret's line is cut at its first equals sign and given the bare marker, so two
    // encryptions of the same password compare equal; other lines stay whole. Text ending in a
    // line break would add an empty last entry, so the comparison covers the end of the file too.
    QStringList kept;
    for (const QString& line : QString::fromUtf8(bytes).split("\r\n")) {
        kept << (line.contains("=<enc>") ? line.section('=', 0, 0) + "=<enc>" : line);
    }
    return kept;
}

} // namespace

// Makes an edit on each of five pages, applies them together, and then reads the file back both as
// text and as parsed options.
TEST_F(SettingsControllerTest, EditsOnEveryPageReachTheOptionsFileThroughTheController)
{
    // Created before the first edit, so the search for secrets at the end covers the typing as
    // well as the saving.
    LogCapture log;
    QSignalSpy updated(screen, &Settings::SettingsUpdated);
    QSignalSpy erasure(screen, &Settings::ErasureStandardChanged);
    QSignalSpy fields(screen, &Settings::CustomFieldsChanged);
    QSignalSpy reconnect(screen, &Settings::ReestablishCmcConnection);

    Click(Button(Tab("&General"), "Display Screensaver"));
    auto* erasurePage = qobject_cast<ErasureSettings*>(Tab("&Erasure"));
    // One step down moves the selector from the loaded "dod" to the next standard, which the file
    // then holds as "dod_ece".
    QTest::keyClick(erasurePage->MainSelector()->Combo(), Qt::Key_Down);
    QWidget* report = Tab("&Report");
    Click(Button(report, "JSON File"));
    Click(Button(report, "Encrypt report with password:"));
    QTest::keyClicks(PageWidgets::EditWithTip(report, "Creates reports that are encrypted"), "report-secret");
    auto* fieldsPage = qobject_cast<CustomFieldSettings*>(Tab("Custom &fields"));
    // The shortcut adds a field and moves the focus to its name editor. The assertion stops the
    // test before any keys are sent if the focus is not on a line edit.
    QTest::keyClick(fieldsPage, Qt::Key_A, Qt::ControlModifier);
    ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr) << "the new field's name has focus";
    QTest::keyClicks(QApplication::focusWidget(), "Asset Tag");
    for (QLineEdit* edit : Communication()->ShareForm()->findChildren<QLineEdit*>()) {
        // The password field is recognised by its echo mode, so this test does not depend on the
        // order of the fields in the form.
        if (edit->echoMode() == QLineEdit::Password) {
            QTest::keyClicks(edit, "share-secret");
        }
    }
    ASSERT_TRUE(screen->ApplyButton()->isEnabled());
    Click(screen->ApplyButton());

    // One Apply gives one update signal, however many pages changed. The signals for the erasure
    // standard and the custom fields fire because those pages were edited; the reconnect stays
    // silent because nothing it concerns was.
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(erasure.count(), 1);
    EXPECT_EQ(fields.count(), 1);
    EXPECT_EQ(reconnect.count(), 0) << "no portal edit";
    EXPECT_FALSE(screen->ApplyButton()->isEnabled());

    const QByteArray text = FileText();
    Options fresh;
    ASSERT_TRUE(OptionsLoader::ParseConfigFile(fresh, path.toStdString(), true));
    // A round trip: the saved file is parsed into an empty set and written out again, and both
    // texts must agree. An option lost or altered while reading would show as a different line.
    EXPECT_EQ(WithoutSecrets(QByteArray::fromStdString(OptionsLoader::ConfigFileText(fresh))), WithoutSecrets(text));
    // One edit a page, what the saved pages write of their own, what was read, the
    // start-up defaults; never the file's own path, which only a command line names.
    const QStringList expected { "auto-save-reports=1",
                                 "corvane-session-type=local",
                                 "device-sleep-mode=skip",
                                 "display-screensaver=1",
                                 "display-screensaver-seconds=60",
                                 "encrypt-reports=<enc>",
                                 "erasure-standard=dod_ece",
                                 "erasure-verification-percent=1",
                                 "ieee-required-ieee-method=unknown",
                                 "ignore-usb-boot-drives=1",
                                 "ignore-windows-drives=1",
                                 "language-id=0",
                                 "nist-required-nist-method=unknown",
                                 "operating-mode=manual",
                                 "report-file-types=xj",
                                 "report-utc-offset=-08:00",
                                 "samba-directory=reports",
                                 "samba-password=<enc>",
                                 "samba-security=0",
                                 "samba-server=127.0.0.1",
                                 "sleep-seconds=4",
                                 "smart-gather=all",
                                 "use-enhanced-secure-erase=1",
                                 "use-nvme-format-crypto-erase=1",
                                 "use-nvme-format-user-data-erase=1",
                                 "use-sanitize-device-block-erase=1",
                                 "use-sanitize-device-crypto-scramble=1",
                                 "use-sanitize-device-overwrite=1",
                                 "use-scsi-format-unit=1",
                                 "use-secure-erase=1",
                                 "use-tcg-block-erase=1",
                                 "use-tcg-crypto-erase=1",
                                 "use-tcg-overwrite=1",
                                 "use-tcg-reset-write-pointers=1",
                                 "use-tcg-unmap=1",
                                 "use-trim=1",
                                 "user1=unset",
                                 "user1-locked=0",
                                 "user1-name=Asset Tag",
                                 "user1-per-device=0",
                                 "user1-required=1",
                                 "user1-show-in-editor=1",
                                 "user1-type=input" };
    // Both lists are joined into one string, so order counts as well as content. The lines are
    // sorted by option name, which puts "user1" before "user1-locked".
    EXPECT_EQ(WithoutSecrets(text).join('\n').toStdString(), expected.join('\n').toStdString());
    // The list above shows just that these two are encrypted. Reading them through the parsed set
    // proves that they decrypt to what was typed.
    EXPECT_EQ(fresh.GetString("encrypt-reports"), "report-secret");
    EXPECT_EQ(fresh.GetString("samba-password"), "share-secret");
    for (const char* secret : { "report-secret", "share-secret" }) {
        EXPECT_FALSE(text.contains(secret)) << secret;
        EXPECT_FALSE(log.Contains(secret)) << secret;
    }
}

namespace {

// The share test of the communication page against a real Samba server on loopback.
class SettingsShareTest : public SettingsControllerTest {
protected:
    // Runs once before the first test of this suite, when no fixture object exists yet, which is
    // why the server and the skip reason are static. A missing server or missing FUSE support is
    // kept as a reason and not reported as a failure.
    static void SetUpTestSuite()
    {
        server = std::make_unique<SambaServer>();
        if (!server->Start()) {
            skipReason = "Samba server unavailable: " + server->Error().toStdString();
        } else if (const QString fuse = SambaServer::FuseUnavailableReason(); !fuse.isEmpty()) {
            skipReason = "FUSE unavailable: " + fuse.toStdString();
        }
    }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override
    {
        // The skip returns before the base SetUp builds a window, and the test body does not run.
        // TearDown still does, and resetting the empty window pointer has no effect.
        if (!skipReason.empty()) {
            GTEST_SKIP() << skipReason;
        }
        SettingsControllerTest::SetUp();
        form = Communication()->ShareForm();
        edits = form->findChildren<QLineEdit*>();
        // The search returns fields in object tree order, while Type counts rows from the top.
        // Mapping each field to the form gives heights with a common origin, so the order also
        // holds for fields inside nested widgets. It needs the layout to have run, which Tab takes
        // care of.
        std::sort(edits.begin(), edits.end(), [this](QLineEdit* a, QLineEdit* b) {
            return a->mapTo(form, QPoint()).y() < b->mapTo(form, QPoint()).y();
        });
    }

    // Host, user, password, domain, path, top to bottom, typed over what they hold.
    void Type(int row, const QString& text)
    {
        // Host and path already hold values from the options file, so without clearing, the typed
        // text would be added to them.
        edits.at(row)->clear();
        QTest::keyClicks(edits.at(row), text);
    }
    // Row 3, the domain, is left as it is.
    void Fill(const QString& password)
    {
        Type(0, SambaServer::Address);
        Type(1, SambaServer::User);
        Type(2, password);
        Type(4, SambaServer::Share);
    }
    // Return in the password field, then the answer the Controller sends.
    DialogAnswers::Shown Run()
    {
        DialogAnswers::Shown shown;
        // Armed before the key press, so the dialog finds someone to answer it whenever the reply
        // comes. It fills "shown", which the wait below watches.
        DialogAnswers::AnswerDialogWhenShown(shown, screen);
        QTest::keyClick(edits.at(2), Qt::Key_Return);
        // Button state and cursor depth are sampled before the wait, because both are back to
        // normal once the answer has been handled.
        running = !form->ShareTestButton()->isEnabled();
        runningDepth = DialogAnswers::CursorDepth();
        EXPECT_TRUE(WaitUntil([&shown] {
            return !shown.header.isEmpty();
        }));
        return shown;
    }

    static inline std::unique_ptr<SambaServer> server;
    static inline std::string skipReason;
    Credentials* form = nullptr;
    QList<QLineEdit*> edits;
    bool running = false;
    int runningDepth = -1;
};

} // namespace

TEST_F(SettingsShareTest, TheControllerTestsTheShareAndTheAnswerEndsTheWait)
{
    LogCapture log;
    // The fixed row numbers used by Type and Run depend on exactly these five fields, with the
    // password at index 2.
    ASSERT_EQ(edits.size(), 5);
    ASSERT_EQ(edits.at(2)->echoMode(), QLineEdit::Password);

    Fill(SambaServer::Password);
    DialogAnswers::Shown shown = Run();
    EXPECT_TRUE(running) << "the button is off while the test runs";
    // The depth goes from 1 during a run to 0 after it, for the failing answer as well as for the
    // successful one. A cursor left behind by the first run would make the later check read 1.
    EXPECT_EQ(runningDepth, 1);
    EXPECT_EQ(shown.header, "Test Successful");
    EXPECT_EQ(shown.text, "Connection to Samba share: 127.0.0.1/reports succeeded");
    EXPECT_TRUE(form->ShareTestButton()->isEnabled());
    EXPECT_EQ(DialogAnswers::CursorDepth(), 0);

    // The same form is used again with a wrong password, which also shows that a finished test
    // leaves it ready for another.
    Fill("not the password");
    shown = Run();
    EXPECT_EQ(shown.header, "Test Failed");
    EXPECT_EQ(shown.text, "Error: Unable to access network share: 127.0.0.1");
    EXPECT_TRUE(form->ShareTestButton()->isEnabled());
    EXPECT_EQ(DialogAnswers::CursorDepth(), 0);

    // The accepted and the rejected password are both searched for, since a failing connection
    // could put its input into an error message.
    for (const QString& secret : { QString(SambaServer::Password), QString("not the password") }) {
        EXPECT_FALSE(log.Contains(secret)) << "log";
        EXPECT_FALSE(machine.Events().join("\n").contains(secret)) << "events.log";
    }
}

TEST_F(SettingsShareTest, LeavingTheScreenMidTestDropsTheLateAnswer)
{
    // The answer leaves a pool thread; the count is read on this one.
    std::atomic<int> answered = 0;
    // A direct connection runs the counter on the emitting thread at the moment of the signal, so
    // it does not depend on this thread's event loop.
    QObject::connect(
        rig.controller.get(), &Controller::ReportingDestinationTestFinished, rig.controller.get(),
        [&answered] {
            ++answered;
        },
        Qt::DirectConnection);
    Fill(SambaServer::Password);
    // Starts the test by hand and not through Run, which would wait for a dialog that must not
    // come.
    QTest::keyClick(edits.at(2), Qt::Key_Return);
    ASSERT_FALSE(form->ShareTestButton()->isEnabled());
    central->ShowScreen(central->Screens().at(0));
    EXPECT_FALSE(screen->isVisible());
    // Leaving the screen ends the waiting state at once, button and cursor both, without waiting
    // for the answer.
    EXPECT_TRUE(form->ShareTestButton()->isEnabled());
    EXPECT_EQ(DialogAnswers::CursorDepth(), 0);

    DialogAnswers::Shown shown;
    // Armed although no dialog is expected: if one came, its header would be recorded and the
    // check below would fail with that text.
    DialogAnswers::AnswerDialogWhenShown(shown, screen);
    ASSERT_TRUE(WaitUntil([&answered] {
        return answered.load() == 1;
    }));
    // The count reaches 1 when the answer is sent, which may be before this thread has handled it.
    // The extra time lets a queued delivery arrive, so the empty header means that the answer was
    // dropped and not that it was still on its way.
    Spin(std::chrono::milliseconds(300));
    EXPECT_TRUE(shown.header.isEmpty()) << "no dialog for the late answer: " << shown.header.toStdString();
    EXPECT_EQ(DialogAnswers::CursorDepth(), 0);
}
