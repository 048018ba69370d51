#include "Gui/Screens/Support.h"

#include "Gui/CentralWidget.h"
#include "Gui/Dialogs/ConfigureIssueReportDialog.h"
#include "Gui/Main.h"
#include "Gui/Widgets/NotificationsContainer.h"
#include "Gui/Widgets/ToastWidget.h"
#include "common/Constants.h"
#include "common/Options.h"
#include "support/controller/ControllerRig.h"
#include "support/SealedIssueReport.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"
#include "support/UnzipReader.h"

#include <BuildSettings.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// Describes one removable disk for the simulated machine. The partition starts at 1 MiB and is 8
// MiB long, so it ends at 9 MiB, inside the 16 MiB disk. The number goes into the last digit of
// the volume GUID, so it must differ between sticks and have one digit.
QJsonObject Stick(int number, const char* letter)
{
    const QJsonObject partition { { "offset", kMiB },
                                  { "length", 8 * kMiB },
                                  { "volumeGuid",
                                    QStringLiteral("{7e5a0000-0000-4000-8000-00000000005%1}").arg(number) },
                                  { "letters", QJsonArray { letter } },
                                  { "fileSystem", "FAT32" } };
    return QJsonObject { { "number", number },
                         { "personality", "usb-generic" },
                         { "bus", "usb" },
                         { "model", QStringLiteral("Support Stick %1").arg(number) },
                         { "serial", QStringLiteral("SS%1").arg(number) },
                         { "sizeBytes", 16 * kMiB },
                         { "removable", true },
                         { "partitions", QJsonArray { partition } } };
}

// Compares the whole text, so the mnemonic ampersand belongs to it: "Sa&ve" matches, "Save" does
// not. Returns null when no button has the text, and the callers click the result without a check.
QPushButton* ButtonOf(QWidget* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// Restores a variable of the process environment when the test ends.
class EnvironmentOverride {
public:
    // The old state is read in the initializer list, before the body overwrites it. The name is
    // kept as a pointer and used again in the destructor, so it must outlive the object, as a
    // string literal does.
    EnvironmentOverride(const char* name, const QByteArray& value)
        : name_(name)
        , had_(qEnvironmentVariableIsSet(name))
        , old_(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentOverride()
    {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }

private:
    const char* name_;
    // Needed besides the old value because qgetenv returns an empty array both for an unset
    // variable and for an empty one.
    bool had_;
    QByteArray old_;
};

class SupportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT here leaves SetUp at once, so the steps below can rely on both directories.
        ASSERT_TRUE(temp.isValid() && home.isValid());
        QFile options(QDir(home.path()).filePath("qjv-options.cfg"));
        ASSERT_TRUE(options.open(QIODevice::WriteOnly));
        options.write("samba-server=127.0.0.2\nsamba-password=Secret1\n");
        options.close();
        // The system report's tools answer a line each.
        machine.AddTool("msinfo32", "t=\"$(printf '%s' \"$2\" | tr '\\\\' '/')\"; echo summary > \"$t\"");
        for (const char* tool : { "ipconfig", "driverquery", "sc", "bcdedit" }) {
            machine.AddTool(tool, QStringLiteral("echo %1").arg(tool));
        }
        StorageDrives::Set(machine, QJsonArray { Stick(0, "E"), Stick(1, "F") });
        // Stick 1 is described but unplugged, so the controller first finds one removable device
        // and a test can plug in the second later.
        ASSERT_TRUE(StorageDrives::SetPresent(1, false));
        controller = &rig.Make();
        // The issue report copies the options file the run read: this run read the one above.
        Options::Global().SetConfigFilePath(QDir(home.path()).filePath("qjv-options.cfg").toStdString());
        central = std::make_unique<CentralWidget>(*controller);
        screen = central->SupportScreen();
        ASSERT_NE(screen, nullptr);
        central->resize(1280, 900);
        central->show();
        central->ShowScreen(screen);
        controller->Initialize();
        // Waits for the device list as well as for readiness, since the tests count on stick 0
        // being known when the dialog opens.
        ASSERT_TRUE(WaitUntil([&] {
            return controller->IsReady() && controller->GetRemovableDevices().size() == 1;
        }));
    }

    void TearDown() override
    {
        controller->Shutdown();
        Options::Global().SetConfigFilePath(configPathBefore);
    }

    // Clicks "Cre&ate Issue Report" and hands the open dialog to the user's part.
    void CreateReport(const std::function<void(ConfigureIssueReportDialog*)>& user)
    {
        bool seen = false;
        // The click below does not return while the modal dialog is open, so the user's part has
        // to run from a timer inside the dialog's event loop. The timer must be started before the
        // click.
        auto* poll = new QTimer(screen);
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, poll, [&seen, poll, user] {
            auto* dialog = dynamic_cast<ConfigureIssueReportDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                return;
            }
            // Stopped before the user's part runs, because that part may spin the event loop while
            // it waits, and another timeout would then enter it a second time.
            poll->stop();
            poll->deleteLater();
            seen = true;
            user(dialog);
            // A failed step leaves the dialog open: close it, so the test goes on.
            if (dialog->isVisible()) {
                dialog->done(0);
            }
        });
        poll->start();
        screen->CreateButton()->click();
        // Fails when no dialog of the expected type became the active modal widget, in which case
        // the user's part did not run.
        EXPECT_TRUE(seen);
    }

    QList<ToastWidget*> Toasts() const
    {
        QList<ToastWidget*> toasts;
        for (QWidget* widget : central->Notifications()->Toasts()) {
            toasts.append(qobject_cast<ToastWidget*>(widget));
        }
        return toasts;
    }

    // Read while the fixture is constructed, before SetUp points the options at the temporary
    // file, so TearDown can put the earlier path back.
    const std::string configPathBefore = Options::Global().GetConfigFilePath();
    TestMachine machine;
    QTemporaryDir temp;
    QTemporaryDir home;
    // The overrides are declared after the directories whose paths they use and before the rig, so
    // the variables are in place when the rig is built. On destruction they are restored before
    // the directories go.
    EnvironmentOverride tmpdir { "TMPDIR", temp.path().toLocal8Bit() };
    EnvironmentOverride homeDir { "HOME", home.path().toLocal8Bit() };
    ControllerRig rig { { "--raid-skip" } };
    Controller* controller = nullptr;
    std::unique_ptr<CentralWidget> central;
    Support* screen = nullptr;
};

} // namespace

TEST_F(SupportTest, TheScreenNamesTheProgramAndItsSupport)
{
    EXPECT_EQ(screen->Title(), "Contact Support");
    QStringList texts;
    for (QLabel* label : screen->findChildren<QLabel*>()) {
        texts << label->text();
    }
    const QString all = texts.join('\n');
    EXPECT_TRUE(all.contains("support@corvane.example")) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("<b>Program Name:</b> Corvane Quillmere - %1<br><b>Program Version:</b> ")
                                 .arg(QString::fromUtf8(BuildSettings::Edition))))
        << all.toStdString();
    EXPECT_TRUE(all.contains("Copyright 2026 Corvane.")) << all.toStdString();
    EXPECT_EQ(screen->CreateButton()->text(), "Cre&ate Issue Report");
}

// The window's title and its support screen name one edition; by default it is the one the
// reports carry, so the user never sees two.
TEST(SupportInTheWindow, TheScreenNamesTheEditionOfTheWindowTitle)
{
    // This test does without the fixture, as it needs a whole main window and no drives. The
    // machine is declared first so that it outlives the rig.
    TestMachine machine;
    StorageDrives::Set(machine, QJsonArray {});
    ControllerRig rig({ "--raid-skip" });
    Controller& controller = rig.Make();
    Gui::Main window(controller);
    ASSERT_TRUE(WaitUntil([&] {
        return controller.IsReady();
    }));
    const QString title = window.windowTitle();
    EXPECT_EQ(title, QStringLiteral("Corvane Quillmere - %1").arg(QString::fromUtf8(BuildSettings::Edition)));
    EXPECT_EQ(title.toStdString(), Common::ProductFullName());
    QStringList texts;
    for (QLabel* label : window.Central()->SupportScreen()->findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.join('\n').contains(QStringLiteral("<b>Program Name:</b> %1<br>").arg(title)))
        << texts.join('\n').toStdString();
    controller.Shutdown();
}

TEST_F(SupportTest, SavedOnARemovableTheSealedBundleOpensWithoutTheSecret)
{
    QSignalSpy saves(screen, &Support::SaveIssueReport);
    QSignalSpy sends(screen, &Support::SendIssueReport);
    int listedBefore = 0;
    int listedAfter = 0;
    CreateReport([&](ConfigureIssueReportDialog* dialog) {
        EXPECT_FALSE(screen->CreateButton()->isEnabled());
        listedBefore = dialog->Media()->count();
        // A stick plugged in while the dialog is open joins its list.
        ASSERT_TRUE(StorageDrives::SetPresent(1, true));
        // The result is kept instead of asserted on the spot, so that a failure can print the
        // entries the list did have.
        const bool grown = WaitUntil([&] {
            return dialog->Media()->count() == 2;
        });
        QStringList items;
        for (int i = 0; i < dialog->Media()->count(); ++i) {
            items << dialog->Media()->itemText(i);
        }
        EXPECT_TRUE(grown) << items.join(" / ").toStdString();
        listedAfter = dialog->Media()->count();
        // Picked by drive letter, because the position of stick 0 may change once the second stick
        // joins.
        const int first = dialog->Media()->findText("(E:\\)", Qt::MatchContains);
        // An ASSERT inside the lambda leaves just the lambda. CreateReport then closes the dialog,
        // and the test fails further on because no save was emitted.
        ASSERT_GE(first, 0);
        dialog->Media()->setCurrentIndex(first);
        dialog->DescriptionBox()->setPlainText("the fan is loud");
        dialog->NameEdit()->setText("support case");
        ButtonOf(dialog, "Sa&ve")->click();
    });
    EXPECT_EQ(listedBefore, 1);
    EXPECT_EQ(listedAfter, 2);
    ASSERT_EQ(saves.count(), 1);
    EXPECT_EQ(sends.count(), 0);
    EXPECT_EQ(saves[0][1].toString(), "support case");
    EXPECT_EQ(saves[0][2].toString(), "the fan is loud");
    EXPECT_FALSE(saves[0][3].toBool());
    // Disabled until the Controller answers.
    EXPECT_FALSE(screen->CreateButton()->isEnabled());
    // Building the report runs the tools and seals the result, hence a limit of a minute.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return screen->CreateButton()->isEnabled();
        },
        std::chrono::seconds(60)));
    ASSERT_FALSE(Toasts().isEmpty());
    EXPECT_TRUE(Toasts().last()->Text().contains("Issue Report created")) << Toasts().last()->Text().toStdString();

    // The name typed in the dialog becomes the file name: "support case" on stick E gives
    // reports/support case.xml.
    const QByteArray xml = machine.ReadFile("drives/E/reports/support case.xml");
    ASSERT_FALSE(xml.isEmpty());
    EXPECT_TRUE(xml.contains("the fan is loud"));
    const QString zip = QDir(temp.path()).filePath("opened.zip");
    QString why;
    // Opens the sealed bundle with the keys from the build directory and writes the archive to the
    // path in zip. On failure, why holds the reason for the message.
    ASSERT_TRUE(SealedIssueReport::OpenBundle(xml, QStringLiteral(QM_BINARY_DIR "/secrets"), zip, why))
        << why.toStdString();
    EXPECT_TRUE(UnzipReader::TestsClean(zip));
    const QByteArray options = UnzipReader::EntryContent(zip, "qjv-options.cfg");
    // SetUp wrote samba-password=Secret1. The key must remain with its value replaced, while the
    // server line stays readable. The XML around the bundle is searched for the password too.
    EXPECT_TRUE(options.contains("samba-password=<REDACTED>")) << options.toStdString();
    EXPECT_TRUE(options.contains("samba-server=127.0.0.2"));
    EXPECT_FALSE(options.contains("Secret1"));
    EXPECT_FALSE(xml.contains("Secret1"));
}

TEST_F(SupportTest, CancelEmitsNothingAndSendWithoutAPortalFails)
{
    QSignalSpy saves(screen, &Support::SaveIssueReport);
    QSignalSpy sends(screen, &Support::SendIssueReport);
    CreateReport([](ConfigureIssueReportDialog* dialog) {
        ButtonOf(dialog, "&Cancel")->click();
    });
    EXPECT_TRUE(screen->CreateButton()->isEnabled());
    // Counts can't be negative, so a sum of zero means that neither signal was sent.
    EXPECT_EQ(saves.count() + sends.count(), 0);

    // Taken after the cancelled dialog, so the one extra toast expected below belongs to the send.
    const int toastsBefore = Toasts().size();
    CreateReport([](ConfigureIssueReportDialog* dialog) {
        dialog->DescriptionBox()->setPlainText("no portal here");
        // The options written by SetUp name a share but no portal, so the request is emitted and
        // then answered with a failure.
        ButtonOf(dialog, "&Send")->click();
    });
    ASSERT_EQ(sends.count(), 1);
    EXPECT_EQ(sends[0][0].toString(), "no portal here");
    EXPECT_EQ(saves.count(), 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return screen->CreateButton()->isEnabled();
        },
        std::chrono::seconds(60)));
    ASSERT_EQ(Toasts().size(), toastsBefore + 1);
    EXPECT_EQ(Toasts().last()->property("type").toString(), "failure");
    EXPECT_TRUE(Toasts().last()->Text().contains("Issue Report failed")) << Toasts().last()->Text().toStdString();
}
