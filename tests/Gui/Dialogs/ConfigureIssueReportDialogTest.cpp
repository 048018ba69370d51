/*
 * Checks the issue report dialog and the removable destination dialog, from text limits and name
 * rules to the list of plugged drives. The simpler tests pass a source that returns no devices.
 * The drive test starts a controller on simulated storage and gives both dialogs a callback that
 * asks the device manager anew on each call. It then goes through refused and accepted saves in
 * order, each step relying on the choices left by the one before, and ends by unplugging the
 * stick.
 */
#include "Gui/Dialogs/ConfigureIssueReportDialog.h"
#include "GuiDialogsTestSupport.h"

#include "Gui/Dialogs/SelectRemovableDialog.h"
#include "common/Utils/String.h"
#include "support/controller/ControllerRig.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using GuiDialogsTestSupport::Button;
using GuiDialogsTestSupport::RunDialog;

// Device source for tests that need no medium. It is passed as a function, in the place where the
// drive test passes a lambda.
std::vector<device_ptr_t> None()
{
    return {};
}

class ConfigureIssueReportDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(1024, 768);
        window.show();
        // Stops the test before its body if the window is not exposed, since the tests depend on
        // focus and key events.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
};

} // namespace

TEST_F(ConfigureIssueReportDialogTest, CounterPasteAndEnterSends)
{
    ConfigureIssueReportDialog dialog(&window, None);
    QTextEdit* box = dialog.DescriptionBox();
    EXPECT_EQ(dialog.Counter()->text(), "255/255 characters left");
    EXPECT_TRUE(dialog.NameEdit()->text().endsWith("_issue_report"));
    // The default name starts with a time stamp that differs on each run, so only its suffix and
    // length are compared: 8 + 1 + 6 + 13 = 28 characters.
    EXPECT_EQ(dialog.NameEdit()->text().size(), QString("20250303_140509_issue_report").size());
    box->setPlainText(QString(254, 'a'));
    EXPECT_EQ(dialog.Counter()->text(), "1/255 characters left");
    EXPECT_FALSE(dialog.Counter()->property("error").toBool());
    // The 255th character is still accepted, yet it already sets the error mark: 254 characters
    // leave 1 and no mark, 255 leave 0 and the mark.
    box->setPlainText(QString(255, 'a'));
    EXPECT_EQ(dialog.Counter()->text(), "0/255 characters left");
    EXPECT_TRUE(dialog.Counter()->property("error").toBool());
    box->clear();
    // A paste of 300 characters into the emptied box is cut to the first 255 rather than refused
    // as a whole.
    QApplication::clipboard()->setText(QString(300, 'p'));
    box->paste();
    EXPECT_EQ(dialog.GetDescription(), QString(255, 'p'));
    EXPECT_EQ(dialog.Counter()->text(), "0/255 characters left");

    // Enter in the name field sends, which needs no medium.
    EXPECT_EQ(RunDialog(dialog,
                        [&] {
                            dialog.NameEdit()->setFocus();
                            QTest::keyClick(dialog.NameEdit(), Qt::Key_Return);
                        }),
              2);
    EXPECT_EQ(dialog.GetTargetUuid(), QString());
}

TEST_F(ConfigureIssueReportDialogTest, UnsafeReportNamesAreRefusedInPlace)
{
    // Each name is paired with the expected verdict, and most bad names carry a single fault. Two
    // dots are refused even inside a name. The entry with \x7f is split into two literals because
    // a hex escape takes in all hex digits that follow, so a "b" directly after it would become
    // part of the escape.
    const std::pair<const char*, bool> names[] = {
        { "20250303_140509_issue_report", true },
        { "drive fault 2", true },
        { "", false },
        { "sub/name", false },
        { "sub\\name", false },
        { "..", false },
        { "a..b", false },
        { "a<b", false },
        { "a>b", false },
        { "C:x", false },
        { "a\"b", false },
        { "a|b", false },
        { "a?b", false },
        { "a*b", false },
        { "a\tb", false },
        { "a\x7f"
          "b",
          false },
    };
    for (const auto& [name, safe] : names) {
        EXPECT_EQ(ConfigureIssueReportDialog::IsSafeReportName(QString::fromLatin1(name)), safe) << name;
    }
}

TEST_F(ConfigureIssueReportDialogTest, RemovablesFollowThePluggedDrives)
{
    TestMachine machine;
    // The stick is drive number 1, which is the number used later to unplug it. Its partition has
    // the letter E, which the list entry must show.
    const auto stick
        = QJsonObject { { "number", 1 },
                        { "personality", "usb-generic" },
                        { "bus", "usb" },
                        { "vendor", "Kestrel" },
                        { "model", "Pocket 8" },
                        { "serial", "KP8" },
                        { "sizeBytes", 8 * 1024 * 1024 },
                        { "removable", true },
                        { "partitions",
                          QJsonArray { QJsonObject {
                              { "offset", 1048576 }, { "length", 4194304 }, { "letters", QJsonArray { "E" } } } } } };
    // This disk is not marked removable, so it must stay off the list, and the single entry
    // expected below is the stick.
    const auto disk = QJsonObject { { "number", 0 },       { "personality", "ata" }, { "bus", "sata" },
                                    { "model", "Disk 0" }, { "serial", "SN0" },      { "sizeBytes", 8 * 1024 * 1024 } };
    // The drives are set up before the controller initializes, so that its first scan already
    // finds them.
    StorageDrives::Set(machine, { disk, stick });
    ControllerRig rig({ "--raid-skip" });
    Controller& controller = rig.Make();
    controller.Initialize();
    ASSERT_TRUE(WaitUntil([&] {
        return controller.IsReady() && rig.events.Count("RemovablesUpdated") >= 1;
    }));
    // Holds the controller by reference and keeps no list of its own, so a later call sees a drive
    // that has gone. The dialogs are declared after the controller and are therefore destroyed
    // before it.
    auto source = [&controller] {
        return controller.GetDeviceManager().GetRemovableDevices({});
    };
    // Being listed is not enough: the entry text contains the drive letter, so the test also waits
    // until the partitions are known.
    ASSERT_TRUE(WaitUntil([&] {
        return source().size() == 1 && !source()[0]->GetStorageDevice().Partitions.empty();
    }));

    ConfigureIssueReportDialog dialog(&window, source);
    const Common::DataStructs::StorageDevice record = source()[0]->GetStorageDevice();
    ASSERT_EQ(dialog.Media()->count(), 1);
    // The arg call with several strings replaces all places in one pass, so a percent sign in a
    // drive's name could not be taken for another place marker.
    EXPECT_EQ(dialog.Media()->itemText(0),
              QString("1: (E:\\) %1 %2 (%3)")
                  .arg(QString::fromStdString(record.Manufacturer), QString::fromStdString(record.Model),
                       QString::fromStdString(Common::Utils::String::FormatByteSize(record.Size))));
    // Even a single medium is not preselected; the user has to choose it.
    EXPECT_EQ(dialog.Media()->currentIndex(), -1);
    EXPECT_EQ(dialog.Media()->placeholderText(), "-- No Selection --");

    // Save without a medium is refused; with one it answers 1 and the uuid.
    EXPECT_EQ(RunDialog(dialog,
                        [&] {
                            Button(dialog, "Sa&ve")->click();
                        }),
              -1);
    EXPECT_TRUE(dialog.Media()->property("error").toBool());
    // Choosing a medium clears the error mark at once, without another save.
    dialog.Media()->setCurrentIndex(0);
    EXPECT_FALSE(dialog.Media()->property("error").toBool());
    EXPECT_EQ(dialog.GetTargetUuid(), QString::fromStdString(source()[0]->GetUuid()));
    // The medium is chosen by now, so the name alone causes this refusal.
    dialog.NameEdit()->setText("../escape");
    EXPECT_EQ(RunDialog(dialog,
                        [&] {
                            Button(dialog, "Sa&ve")->click();
                        }),
              -1);
    EXPECT_TRUE(dialog.NameEdit()->property("error").toBool());
    dialog.NameEdit()->setText("fault");
    EXPECT_EQ(RunDialog(dialog,
                        [&] {
                            Button(dialog, "Sa&ve")->click();
                        }),
              1);

    // The removable destination dialog lists the same and answers only on a valid save.
    QString target = "before";
    // The dialog reports through target and remember, so both must outlive it. Their starting
    // values show whether a refused or cancelled run has touched them.
    bool remember = false;
    SelectRemovableDialog select(target, remember, &window, source);
    EXPECT_EQ(select.Devices()->itemText(0), dialog.Media()->itemText(0));
    EXPECT_EQ(RunDialog(select,
                        [&] {
                            Button(select, "&Save")->click();
                        }),
              -1);
    EXPECT_EQ(target, "before");
    EXPECT_TRUE(select.Devices()->property("error").toBool());
    // Cancel comes after a full choice here, which shows that the two variables are written on
    // save and not while the user is choosing.
    EXPECT_EQ(RunDialog(select,
                        [&] {
                            select.Devices()->setCurrentIndex(0);
                            select.Remember()->setChecked(true);
                            Button(select, "&Cancel")->click();
                        }),
              QDialog::Rejected);
    EXPECT_EQ(target, "before");
    EXPECT_FALSE(remember);
    EXPECT_EQ(RunDialog(select,
                        [&] {
                            select.Devices()->setCurrentIndex(0);
                            select.Remember()->setChecked(true);
                            Button(select, "&Save")->click();
                        }),
              QDialog::Accepted);
    EXPECT_EQ(target, QString::fromStdString(source()[0]->GetUuid()));
    EXPECT_TRUE(remember);

    // Pulling the stick takes it off the list and clears the choice.
    ASSERT_TRUE(StorageDrives::SetPresent(1, false));
    // The removal reaches the device manager with a delay. Refreshing the dialog before the source
    // is empty could list the stick again.
    ASSERT_TRUE(WaitUntil([&] {
        return source().empty();
    }));
    // Entry 0 was still chosen from the earlier save, so the empty uuid shows that the refresh
    // drops the old choice as well.
    dialog.UpdateRemovables();
    EXPECT_EQ(dialog.Media()->count(), 0);
    EXPECT_EQ(dialog.GetTargetUuid(), QString());
    controller.Shutdown();
}
