/*
 * Builds a Footer from the global options and checks its optional parts, its texts and the
 * requests it emits when the user edits the clock. The options have to be set before Make(),
 * because the footer decides on its console icon and process label while it is constructed. Status
 * changes are fed in by calling the footer's slots directly, and the texts and tool tips are
 * compared in full. Dialogs that block the caller are operated by a polling timer that runs inside
 * the dialog's own event loop. Hardware data comes from fixture files written through TestMachine
 * and read by the shared inventory.
 */
#include "Gui/Widgets/Footer.h"

#include "Gui/Dialogs/MessageDialog.h"
#include "Gui/Dialogs/TimeDialog.h"
#include "Gui/Widgets/BatteryIndicator.h"
#include "Gui/Widgets/FooterIconWidget.h"
#include "common/Hardware/BatteryUpdateWorker.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "support/TestMachine.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace Names = Common::OptionNames;

namespace {

class FooterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The global options outlive a single test, so the two entries that shape the footer are
        // removed before each one. Otherwise a session type or mode set by one test would decide
        // what the next one sees.
        Options::Global().Remove(Names::CorvaneSessionType);
        Options::Global().Remove(Names::OperatingMode);
    }

    std::unique_ptr<Footer> Make()
    {
        auto footer = std::make_unique<Footer>(Options::Global());
        footer->resize(1000, 42);
        return footer;
    }

    // Clicks the clock and lets the user's part act on the time dialog it opens.
    void WithTimeDialog(Footer& footer, const std::function<void(TimeDialog&)>& user)
    {
        // The timer can fire again before the dialog has closed. The flag makes the user's part
        // run once, and it also proves at the end that a dialog was found.
        bool acted = false;
        QTimer poll;
        poll.setInterval(20);
        // The click on the clock returns only when the modal dialog is closed, so nothing after it
        // could operate the dialog. The timer keeps firing in the dialog's event loop and does the
        // work from there.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<TimeDialog*>(QApplication::activeModalWidget());
            if (dialog && dialog->isVisible() && !acted) {
                acted = true;
                user(*dialog);
            }
        });
        poll.start();
        footer.Clock()->click();
        poll.stop();
        EXPECT_TRUE(acted);
    }

    // Members are constructed before SetUp runs, so the fixture machine and its time zone are in
    // place before a test creates a footer.
    TestMachine machine { QJsonObject { { "hardwareSource", "fixtures" }, { "timeZone", "W. Europe Standard Time" } } };
};

// Compares the whole button text, including the ampersand that marks the shortcut key, so callers
// pass "&OK" and not "OK".
QPushButton* DialogButton(QWidget& dialog, const QString& text)
{
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// The part shared by the console texts once a session value has arrived. It leaves its div open,
// so each expected text has to add the closing tag.
const QString kHead = "<div style='white-space:pre;'><h3 style='margin-bottom:0px;'>Management Console</h3><br>";

} // namespace

TEST_F(FooterTest, SessionTypeAndOperatingModeDecideTheOptionalParts)
{
    struct SessionCase {
        const char* type; // nullptr: not set
        bool console;
    };
    // Only "local", in either case, leaves the console icon out. An empty type and an unset one
    // both keep it.
    const SessionCase sessions[] = { { "Local", false },   { "local", false }, { "monitor", true }, { "remote", true },
                                     { "combined", true }, { "", true },       { nullptr, true } };
    for (const SessionCase& c : sessions) {
        if (c.type) {
            Options::Global().SetString(Names::CorvaneSessionType, c.type);
        } else {
            Options::Global().Remove(Names::CorvaneSessionType);
        }
        auto footer = Make();
        // ASSERT, because the icon is used below whenever one is expected.
        ASSERT_EQ(footer->ConsoleIcon() != nullptr, c.console) << (c.type ? c.type : "(unset)");
        if (c.console) {
            EXPECT_EQ(footer->ConsoleText(), "Awaiting communication with CMC...");
            EXPECT_EQ(footer->ConsoleIcon()->State(), FooterIconWidget::NoBadge);
        }
    }

    struct ModeCase {
        const char* mode; // nullptr: not set
        const char* text; // nullptr: no label
    };
    // Mode names are matched without regard to case, and an unknown name counts as manual. An
    // empty mode behaves like an unset one and gives no label, which makes it different from
    // "other".
    const ModeCase modes[] = { { "ZKP", "Process: Workflow" },
                               { "auto", "Process: Automatic" },
                               { "Volume", "Process: Volume" },
                               { "manual", "Process: Manual" },
                               { "other", "Process: Manual" },
                               { "", nullptr },
                               { nullptr, nullptr } };
    for (const ModeCase& c : modes) {
        if (c.mode) {
            Options::Global().SetString(Names::OperatingMode, c.mode);
        } else {
            Options::Global().Remove(Names::OperatingMode);
        }
        auto footer = Make();
        if (!c.text) {
            EXPECT_EQ(footer->ProcessLabel(), nullptr) << (c.mode ? c.mode : "(unset)");
            // There is no label to read in this case, and the code below would use a null pointer.
            continue;
        }
        ASSERT_NE(footer->ProcessLabel(), nullptr) << c.mode;
        EXPECT_EQ(footer->ProcessLabel()->text(), c.text);
    }
}

TEST_F(FooterTest, ConsolePopupFollowsTheSessionState)
{
    Options::Global().SetString(Names::CorvaneSessionType, "remote");
    struct Case {
        int status;
        const char* host;
        int identifier;
        int state;
        QString text;
    };
    // Status 0 means success. Host and ID are optional lines: an empty host drops the first, and
    // an identifier of 0 or -1 drops the second. With status -1 neither line appears, although
    // both values are known.
    const Case cases[] = {
        { 0, "10.1.2.3", 42, FooterIconWidget::Green,
          kHead + "Successful communication with CMC<br>10.1.2.3<br>Remote monitoring ID: 42</div>" },
        { 0, "10.1.2.3", 0, FooterIconWidget::Green, kHead + "Successful communication with CMC<br>10.1.2.3</div>" },
        { 0, "", -1, FooterIconWidget::Green, kHead + "Successful communication with CMC</div>" },
        { -1, "10.1.2.3", 42, FooterIconWidget::Red, kHead + "Unsuccessful communication with CMC</div>" },
    };
    for (const Case& c : cases) {
        // A new footer per case keeps host, identifier and status of one case from leaking into
        // the next.
        auto footer = Make();
        footer->OnSessionHostAddressChanged(c.host);
        footer->OnSessionIdentifierChanged(c.identifier);
        footer->OnSessionConnectionStatusChanged(c.status);
        EXPECT_EQ(footer->ConsoleText(), c.text);
        EXPECT_EQ(footer->ConsoleIcon()->State(), c.state) << c.text.toStdString();
    }
    // The first value alone already counts the unknown status as unsuccessful.
    auto footer = Make();
    // Shows that the waiting text ends with the first session value of any kind, even though no
    // connection status has been reported. The identifier 42 is not shown, as the text is that of
    // a failed connection.
    footer->OnSessionIdentifierChanged(42);
    EXPECT_EQ(footer->ConsoleText(), kHead + "Unsuccessful communication with CMC</div>");
    EXPECT_EQ(footer->ConsoleIcon()->State(), FooterIconWidget::Red);
}

TEST_F(FooterTest, ProcessToolTipListsWorkflowThenEntitiesLatestFirst)
{
    Options::Global().SetString(Names::OperatingMode, "zkp");
    auto footer = Make();
    QLabel* label = footer->ProcessLabel();
    ASSERT_NE(label, nullptr);
    // Nothing to say yet leaves the label's tool tip alone.
    footer->OnUpdateWorkflowInfo("", "Running", "");
    EXPECT_EQ(label->toolTip(), "");

    // Traced through: A gives "A: 1", B goes in front of it, and the second A replaces its old
    // value and moves to the front again, leaving "A: 3" and then "B: 2". An entity never appears
    // twice.
    footer->OnUpdateEntityInfo("A", "1");
    footer->OnUpdateEntityInfo("B", "2");
    footer->OnUpdateEntityInfo("A", "3");
    EXPECT_EQ(label->toolTip(), "A: 3<br>B: 2");

    // The entities collected earlier stay below the workflow, separated by an empty line. When an
    // error text is given it gets a line of its own directly under the workflow's state.
    footer->OnUpdateWorkflowInfo("Wipe", "Running", "");
    EXPECT_EQ(label->toolTip(), "<b>Wipe: Running</b><br><br>A: 3<br>B: 2");
    footer->OnUpdateWorkflowInfo("Wipe", "Failed", "Disk 0");
    EXPECT_EQ(label->toolTip(), "<b>Wipe: Failed</b><br>Encountered Error: Disk 0<br><br>A: 3<br>B: 2");
}

TEST_F(FooterTest, TimeDialogAsksForTheZoneBeforeTheTime)
{
    auto footer = Make();
    footer->OnUpdateTime("May 01, 2024 10:20 AM");
    EXPECT_EQ(footer->Clock()->text(), "May 01, 2024 10:20 AM");

    // Both signals write into one list, so the list shows their order as well as their content.
    // Two separate records could not prove that the zone is requested before the time.
    QStringList requests;
    QObject::connect(footer.get(), &Footer::ChangeTimeRequest, [&](QString time) {
        requests.append("time " + time);
    });
    QObject::connect(footer.get(), &Footer::ChangeTimeZoneRequest, [&](QString zone) {
        requests.append("zone " + zone);
    });
    // Another zone of the same offset now, so that the shown time stays as it is.
    QString expectedZone;
    // Picks a different zone whose item text starts with the same two words, the UTC offset. It
    // records the zone's data as the expected request, since the signal carries that and not the
    // displayed text.
    auto pickSameOffset = [&](TimeDialog& dialog) {
        QComboBox* zones = dialog.Zones();
        const QString offset = zones->currentText().section(' ', 0, 1);
        for (int i = 0; i < zones->count(); ++i) {
            if (i != zones->currentIndex() && zones->itemText(i).section(' ', 0, 1) == offset) {
                zones->setCurrentIndex(i);
                expectedZone = "zone " + zones->currentData().toString();
                return;
            }
        }
        ADD_FAILURE() << "no second zone at " << offset.toStdString();
    };
    QString expectedTime;
    // Moves the time by 3600 seconds and reads the expected text back from the dialog, so the
    // comparison uses the dialog's own format.
    auto laterByAnHour = [&](TimeDialog& dialog) {
        dialog.Editor()->setDateTime(dialog.Editor()->dateTime().addSecs(3600));
        expectedTime = "time " + dialog.DateTimeText();
    };

    struct Case {
        const char* name;
        std::function<void(TimeDialog&)> user;
        // A function and not a plain list, because expectedZone and expectedTime are filled in
        // while the user's part runs. A list built together with the table would hold empty
        // strings.
        std::function<QStringList()> expected;
    };
    const Case cases[] = {
        { "zone only",
          [&](TimeDialog& dialog) {
              pickSameOffset(dialog);
              DialogButton(dialog, "&OK")->click();
          },
          [&] {
              return QStringList { expectedZone };
          } },
        { "zone and time",
          [&](TimeDialog& dialog) {
              // The zone is changed first so that the time text is read from the dialog in its
              // final state.
              pickSameOffset(dialog);
              laterByAnHour(dialog);
              DialogButton(dialog, "&OK")->click();
          },
          [&] {
              return QStringList { expectedZone, expectedTime };
          } },
        { "time only",
          [&](TimeDialog& dialog) {
              laterByAnHour(dialog);
              DialogButton(dialog, "&OK")->click();
          },
          [&] {
              return QStringList { expectedTime };
          } },
        { "changed, then cancelled",
          [&](TimeDialog& dialog) {
              // Makes both changes before cancelling, so an empty request list shows that they
              // were dropped and not that nothing had changed.
              pickSameOffset(dialog);
              laterByAnHour(dialog);
              DialogButton(dialog, "&Cancel")->click();
          },
          [] {
              return QStringList {};
          } },
        { "accepted unchanged",
          [&](TimeDialog& dialog) {
              DialogButton(dialog, "&OK")->click();
          },
          [] {
              return QStringList {};
          } },
    };
    for (const Case& c : cases) {
        requests.clear();
        WithTimeDialog(*footer, c.user);
        // expected() is called after the dialog has closed, when the recorded values belong to
        // this case.
        EXPECT_EQ(requests.join(" | ").toStdString(), c.expected().join(" | ").toStdString()) << c.name;
    }
}

TEST_F(FooterTest, TimeErrorsAreShownUntilAcknowledged)
{
    auto footer = Make();
    // Runs the same steps for both error slots; the pair holds the slot to call and the header its
    // dialog must show.
    for (const auto& [slot, header] :
         { std::pair<void (Footer::*)(), QString> { &Footer::OnChangeTimeError, "Failed to set the system time" },
           std::pair<void (Footer::*)(), QString> { &Footer::OnChangeTimeZoneError,
                                                    "Failed to set the system time zone" } }) {
        QStringList seen;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
            if (dialog && dialog->isVisible() && seen.isEmpty()) {
                // The labels are copied before OK is clicked, as the dialog's widgets may be gone
                // afterwards. The filled list also keeps a later timer tick from acting a second
                // time.
                for (QLabel* label : dialog->findChildren<QLabel*>()) {
                    seen.append(label->text());
                }
                QPushButton* ok = DialogButton(*dialog, "&OK");
                ASSERT_NE(ok, nullptr);
                ok->click();
            }
        });
        // The timer must run before the slot is called, because the slot returns only once the
        // dialog has been acknowledged.
        poll.start();
        (footer.get()->*slot)();
        poll.stop();
        EXPECT_TRUE(seen.contains(header)) << seen.join(" | ").toStdString();
    }
}

TEST_F(FooterTest, HardwareSummaryAndBatteryFromTheInventory)
{
    auto& inventory = Common::Hardware::HardwareInfo::Instance();
    // A record without processors or batteries: the computer and memory lines only, no worker.
    {
        // With no data the separators remain: manufacturer and model are empty and leave the
        // single space between them, and the empty memory size leaves " RAM".
        auto footer = Make();
        footer->OnHardwareInfoAvailable();
        EXPECT_EQ(footer->HardwareText(),
                  "<div style='white-space:pre;'><h3 style='margin-bottom:0px;'>Small asset "
                  "report</h3><br> <br> RAM</div>");
        EXPECT_TRUE(footer->Battery()->isHidden());
        EXPECT_EQ(footer->BatteryWorker(), nullptr);
    }

    machine.WriteFile(
        "wmi/Win32_ComputerSystem.json",
        QJsonDocument(QJsonArray { QJsonObject { { "Manufacturer", "Contoso" }, { "Model", "Slate 5" } } }).toJson());
    machine.WriteFile(
        "wmi/Win32_Processor.json",
        QJsonDocument(QJsonArray { QJsonObject {
                          { "Manufacturer", "GenuineIntel" }, { "Name", "Core i5" }, { "CurrentClockSpeed", 2400 } } })
            .toJson());
    machine.WriteFile("batteries.json",
                      QJsonDocument(QJsonArray { QJsonObject { { "name", "BAT0" },
                                                               { "type", "Battery" },
                                                               { "model_name", "Cell BAT0" },
                                                               { "serial_number", "S1" },
                                                               { "capacity", 80 } } })
                          .toJson());
    // The files only take effect when the inventory reads them again, so all of them are written
    // before this call.
    inventory.Refresh();
    const auto hardware = inventory.GetHardware();
    // These have to hold before front() is called below, which is undefined on an empty list.
    ASSERT_FALSE(hardware.Processors.empty());
    ASSERT_FALSE(hardware.Batteries.empty());
    // Built from the inventory's own record and not from the fixture's strings, so the test checks
    // how the footer arranges the values and not how the inventory formats a speed of 2400.
    const QString processor
        = QString::fromStdString(hardware.Processors.front().Manufacturer + " " + hardware.Processors.front().Model
                                 + "<br>" + hardware.Processors.front().Speed + "<br>");

    auto footer = Make();
    footer->OnHardwareInfoAvailable();
    EXPECT_EQ(footer->HardwareText(),
              "<div style='white-space:pre;'><h3 style='margin-bottom:0px;'>Small asset "
              "report</h3><br>Contoso Slate 5<br>"
                  + processor + QString::fromStdString(hardware.GetMemorySizeText()) + " RAM</div>");
    // Uses isHidden and not isVisible because the footer itself is never shown, and a child of a
    // hidden window is not visible whatever its own state is.
    EXPECT_FALSE(footer->Battery()->isHidden());
    EXPECT_FALSE(footer->Battery()->PopupText().isEmpty());
    ASSERT_NE(footer->BatteryWorker(), nullptr);
    EXPECT_TRUE(footer->BatteryWorker()->isRunning());
    // The footer ends its worker when it goes.
    footer.reset();
}
