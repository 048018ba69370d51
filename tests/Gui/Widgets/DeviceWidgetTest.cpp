/*
 * Drives a DeviceWidget the way an erasure would and reads back what the user would see: labels,
 * badges, progress bar, tool tip and the dynamic properties that mark success or error. A typical
 * test gets a drive from the fixture, builds a card on it, feeds it progress packets, ends with a
 * finished operation and then resets or restyles the card. Buttons that open modal dialogs are
 * clicked through WithDialog, since such a click does not return until the dialog closes. The
 * cards are given the process-wide Options::Global(), so a test that checks an option's effect on
 * a new card sets it before building the card.
 */
#include "Gui/Widgets/DeviceWidget.h"

#include "DeviceCardFixture.h"
#include "Gui/Dialogs/DeviceInfoDialog.h"
#include "Gui/Dialogs/SpecificOptionsDialog.h"
#include "Gui/Widgets/ErasureSettings.h"
#include "Gui/Widgets/ErasureStandardSelector.h"
#include "Gui/Widgets/IconButton.h"
#include "Gui/Widgets/StatusContainer.h"
#include "Gui/Widgets/StatusLabel.h"
#include "common/Utils/String.h"
#include "datastructs/VerifyOperation.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>

#include <functional>

using Common::DataStructs::Operation;
using Common::DataStructs::WipeProgress;

namespace {

// Clicks a card button whose dialog runs modally and hands the open dialog to action,
// which must end it; a dialog still open afterwards is rejected so the test goes on.
template <class Dialog>
bool WithDialog(QAbstractButton* button, const std::function<void(Dialog&)>& action)
{
    bool seen = false;
    // The zero timer must be queued before the click: click() blocks in the dialog's own event
    // loop, and that loop is what fires the timer. The lambda captures by reference, which relies
    // on it running while this function is still on the stack.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
        }
        if (!dialog) {
            if (QApplication::activeModalWidget()) {
                // The active widget is known here only as a QWidget, which has no reject(), so the
                // slot is called by name. Without this a dialog of another type would stay open
                // and click() would never return. seen stays false, so the caller can tell that
                // its dialog did not come.
                QMetaObject::invokeMethod(QApplication::activeModalWidget(), "reject");
            }
            return;
        }
        // Set before the action runs, so the result says that the right dialog opened, not that
        // the action succeeded. A failed ASSERT inside the action only leaves the action; the
        // visibility check below then still closes the dialog.
        seen = true;
        action(*dialog);
        if (dialog->isVisible()) {
            dialog->reject();
        }
    });
    button->click();
    return seen;
}

// Keeps the order of Labels(), so two snapshots compare equal only if the same badges stand in the
// same order.
QStringList BadgeTexts(const DeviceWidget& card)
{
    QStringList texts;
    for (StatusLabel* label : card.Notifications()->Labels()) {
        texts << label->text();
    }
    return texts;
}

// Tests the widget's own hidden flag instead of isVisible(), which is false for every child of a
// window that has not been shown. Most cards here are never shown, so isVisible() could not tell a
// hidden button from a usable one.
bool NotHidden(const QWidget* widget)
{
    return !widget->isHidden();
}

} // namespace

class DeviceWidgetTest : public DeviceCardFixture {};

TEST_F(DeviceWidgetTest, StatesFromIdleThroughQueuedAndRunningToFinished)
{
    const device_ptr_t device = Device(Kind::AtaSsd);
    DeviceWidget card(device, LayoutStyle::Card, DeviceWidget::ErasureOperation, Options::Global());

    EXPECT_EQ(card.GetCardState(), DeviceWidget::Idle);
    EXPECT_TRUE(NotHidden(card.SelectionBox()));
    EXPECT_TRUE(NotHidden(card.InfoButton()));
    EXPECT_TRUE(NotHidden(card.CustomFieldsButton()));
    EXPECT_TRUE(NotHidden(card.OptionsButton()));
    EXPECT_FALSE(NotHidden(card.CancelButton()));
    EXPECT_FALSE(NotHidden(card.ProgressIndicator()));
    EXPECT_FALSE(NotHidden(card.StatusText()));
    EXPECT_FALSE(NotHidden(card.ProgressText()));
    EXPECT_EQ(card.size(), QSize(360, 150));

    // Reset comes before queuing, as at the start of a run. Queuing takes away selection and
    // settings, and the first progress packet is enough to move the card from queued to running.
    card.Reset();
    card.MarkQueued();
    EXPECT_TRUE(card.IsQueued());
    EXPECT_FALSE(NotHidden(card.SelectionBox()));
    EXPECT_FALSE(NotHidden(card.InfoButton()));
    EXPECT_FALSE(NotHidden(card.CustomFieldsButton()));
    EXPECT_FALSE(NotHidden(card.OptionsButton()));

    card.UpdateProgress(Packet(device, 10, 100));
    EXPECT_TRUE(card.IsRunning());
    EXPECT_TRUE(NotHidden(card.CancelButton()));
    EXPECT_TRUE(NotHidden(card.ProgressIndicator()));
    EXPECT_TRUE(NotHidden(card.StatusText()));
    EXPECT_TRUE(card.CanCancel());

    // The spy must exist before the click, since it records only signals emitted after its
    // creation. The click has to announce the drive by its UUID; the card reaches Finished through
    // OperationFinished below.
    QSignalSpy cancelled(&card, &DeviceWidget::DeviceOperationCancelled);
    card.CancelButton()->click();
    // ASSERT rather than EXPECT, because the next line reads the first recorded signal and would
    // index an empty list.
    ASSERT_EQ(cancelled.count(), 1);
    EXPECT_EQ(cancelled.at(0).at(0).value<device_key_t>(), device->GetUuid());

    card.OperationFinished(Finished(device, 2));
    EXPECT_EQ(card.GetCardState(), DeviceWidget::Finished);
    EXPECT_FALSE(NotHidden(card.CancelButton()));
    EXPECT_TRUE(NotHidden(card.InfoButton()));
    EXPECT_TRUE(NotHidden(card.SelectionBox()));
    EXPECT_FALSE(card.CanCancel());
}

TEST_F(DeviceWidgetTest, CardAndListLinesIdleRunningAndFinished)
{
    const device_ptr_t device = Device(Kind::NvmeSsd);
    const auto record = device->GetStorageDevice();
    const QString size = QString::fromStdString(Common::Utils::String::FormatByteSize(record.Size));
    // The emulated NVMe drive reports no maker: its lines start with the model, with no
    // empty line or bullet before it.
    ASSERT_TRUE(record.Manufacturer.empty());
    DeviceWidget card(device, LayoutStyle::Card, DeviceWidget::ErasureOperation, Options::Global());
    EXPECT_EQ(card.NameLabel()->text(), QStringLiteral("Model nvme-ssd\nSN-4\n%1").arg(size));
    EXPECT_EQ(card.StatusText()->text(), "Operation: N/A  Speed: 0 Mbps");
    EXPECT_EQ(card.ProgressText()->text(), "ETA: N/A  Step: 0/0");

    card.UpdateProgress(Packet(device, 99.9, 12.5));
    // The percentage is cut, not rounded: 99.9 gives 99, so the bar does not look full while the
    // erasure still runs. The speed is printed with three decimals, 12.5 becoming 12.500.
    EXPECT_EQ(card.ProgressIndicator()->value(), 99);
    EXPECT_EQ(card.StatusText()->text(), "Operation: Erase  Speed: 12.500 Mbps");
    EXPECT_EQ(card.ProgressText()->text(), "ETA: 01:02:05  Step: 2/3");

    // A style switch keeps the running presentation with the list's one line.
    card.SetLayoutStyle(LayoutStyle::List);
    EXPECT_TRUE(card.IsRunning());
    EXPECT_EQ(card.height(), 90);
    EXPECT_EQ(card.minimumWidth(), 740);
    // The list form keeps the model on its first line and joins type, size and serial number with
    // bullets on the second. The status label is hidden because its operation and speed move into
    // the single progress line.
    EXPECT_EQ(card.NameLabel()->text(), QStringLiteral("Model nvme-ssd\nNVMe  •  %1  •  SN-4").arg(size));
    EXPECT_FALSE(NotHidden(card.StatusText()));
    EXPECT_EQ(card.ProgressText()->text(), "Operation: Erase  ETA: 01:02:05  Speed: 12.500 Mbps  Step: 2/3");
    EXPECT_EQ(card.ProgressIndicator()->value(), 99);

    // Finished while in list style and then switched to card style: the card has to keep the
    // outcome and lay it out anew, splitting the one line into a result line and a line with
    // duration and step.
    card.OperationFinished(Finished(device, 2));
    EXPECT_EQ(card.ProgressText()->text(), "Result: Success  Duration: 00:01:05  Step: 2/3");
    card.SetLayoutStyle(LayoutStyle::Card);
    EXPECT_EQ(card.StatusText()->text(), "Result: Success");
    EXPECT_EQ(card.ProgressText()->text(), "Duration: 00:01:05  Step: 2/3");
    EXPECT_EQ(card.GetCardState(), DeviceWidget::Finished);
    EXPECT_FALSE(card.IsSelected());
    EXPECT_EQ(card.ProgressIndicator()->property("state").toString(), "success");

    // A reset drops the kept result, so the style switch after it must show the idle placeholders
    // and not the last run.
    card.Reset();
    card.SetLayoutStyle(LayoutStyle::List);
    EXPECT_EQ(card.ProgressText()->text(), "Operation: N/A  ETA: N/A  Speed: 0 Mbps  Step: 0/0");
}

TEST_F(DeviceWidgetTest, IndeterminateStepShowsBusyBarUntilTheNextDeterminatePacket)
{
    const device_ptr_t device = Device(Kind::SasHdd);
    DeviceWidget card(device, LayoutStyle::Card, DeviceWidget::ErasureOperation, Options::Global());
    WipeProgress busy = Packet(device, 40, 80, 35);
    busy.IndeterminateStep = true;
    card.UpdateProgress(busy);
    // A QProgressBar whose minimum and maximum are both 0 shows a moving busy bar. The packet
    // carries 40 percent and speed 80, yet neither is shown, the speed reading N/A.
    EXPECT_EQ(card.ProgressIndicator()->maximum(), 0);
    EXPECT_EQ(card.StatusText()->text(), "Operation: Format Unit  Speed: N/A Mbps");
    card.UpdateProgress(Packet(device, 50, 80));
    // The range must be put back to 100 before the value counts; with the maximum left at 0 the
    // bar would stay busy and 50 would not show.
    EXPECT_EQ(card.ProgressIndicator()->maximum(), 100);
    EXPECT_EQ(card.ProgressIndicator()->value(), 50);
}

TEST_F(DeviceWidgetTest, FirstDirtyPacketTurnsBarAndBorderRedOnceUntilTheReset)
{
    const device_ptr_t device = Device(Kind::AtaHdd);
    DeviceWidget card(device, LayoutStyle::Card, DeviceWidget::ErasureOperation, Options::Global());
    WipeProgress dirty = Packet(device, 30, 50);
    dirty.DirtySectors = 7;
    card.UpdateProgress(dirty);
    EXPECT_EQ(card.ProgressIndicator()->property("state").toString(), "error");
    EXPECT_TRUE(card.property("error").toBool());

    // Later dirty packets leave the look alone (here taken off by hand to see it).
    card.setProperty("error", QVariant());
    dirty.DirtySectors = 9;
    card.UpdateProgress(dirty);
    EXPECT_FALSE(card.property("error").isValid());
    EXPECT_EQ(card.ProgressIndicator()->property("state").toString(), "error");

    card.Reset();
    // The state property has to be gone, not merely empty or false. The reset also arms the
    // marking again, so the same packet with 9 dirty sectors turns the card red once more.
    EXPECT_FALSE(card.ProgressIndicator()->property("state").isValid());
    card.UpdateProgress(dirty);
    EXPECT_TRUE(card.property("error").toBool());
}

TEST_F(DeviceWidgetTest, CaptiveSelfTestHidesCancelOnAtaOnly)
{
    // shownDuringTest holds for the packet that reports the self-test and shownAfter for the next
    // packet of another operation. CanCancel() must agree with the button both times.
    struct Case {
        const char* name;
        Kind kind;
        bool disableCancel;
        bool shownDuringTest;
        bool shownAfter;
    };
    const Case cases[] = {
        { "ATA", Kind::AtaSsd, false, false, true },
        { "ATA with disable-cancel", Kind::AtaSsd, true, false, false },
        { "NVMe", Kind::NvmeSsd, false, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The options outlive a pass of the loop, so they start fresh here; otherwise
        // disable-cancel from the second case would still hide the button in the NVMe case. They
        // are set before the card is built.
        Options::Global() = Options();
        Options::Global().SetBool("enable-smart-test-captive-mode", true);
        if (c.disableCancel) {
            Options::Global().SetBool("disable-cancel", true);
        }
        const device_ptr_t device = Device(c.kind);
        DeviceWidget card(device, LayoutStyle::Card, DeviceWidget::ErasureOperation, Options::Global());
        // The fourth argument selects the operation: 29 is the self-test step here, and 2 further
        // down is an ordinary step. For plain ATA the button goes from hidden to shown between the
        // two packets, while with disable-cancel it stays hidden for both.
        card.UpdateProgress(Packet(device, 5, 0, 29));
        EXPECT_EQ(NotHidden(card.CancelButton()), c.shownDuringTest);
        EXPECT_EQ(card.CanCancel(), c.shownDuringTest);
        card.UpdateProgress(Packet(device, 6, 0, 2));
        EXPECT_EQ(NotHidden(card.CancelButton()), c.shownAfter);
        EXPECT_EQ(card.CanCancel(), c.shownAfter);
    }
}

TEST_F(DeviceWidgetTest, ResultColoursDeselectAndDropTheDeviceOptions)
{
    struct Case {
        std::int32_t result;
        const char* property;
        const char* state;
        const char* text;
    };
    // A cancelled run is presented like a failure, with the error property and bar state, and only
    // the text tells that it was cancelled.
    for (const Case& c :
         { Case { 2, "success", "success", "Result: Success" }, Case { 3, "error", "error", "Result: Canceled" } }) {
        SCOPED_TRACE(c.result);
        const device_ptr_t device = Device(Kind::AtaSsd);
        DeviceWidget card(device, LayoutStyle::Card, DeviceWidget::ErasureOperation, Options::Global());
        ASSERT_TRUE(card.IsSelected());
        // Emitting SettingsModified stands in for a user's edit on the first page. Saving then
        // gives the card options of its own, which the end of the operation has to drop again.
        const bool seen = WithDialog<SpecificOptionsDialog>(card.OptionsButton(), [](SpecificOptionsDialog& dialog) {
            emit dialog.Pages().front()->SettingsModified();
            dialog.SaveButton()->click();
        });
        ASSERT_TRUE(seen);
        ASSERT_TRUE(card.GetDeviceOptions().has_value());

        card.Reset();
        card.MarkQueued();
        card.UpdateProgress(Packet(device, 50, 10));
        card.OperationFinished(Finished(device, c.result));
        EXPECT_TRUE(card.property(c.property).toBool());
        EXPECT_EQ(card.ProgressIndicator()->property("state").toString(), c.state);
        // The bar is filled at the end whatever the result: the last packet said 50, and the
        // cancelled run also ends at 100.
        EXPECT_EQ(card.ProgressIndicator()->value(), 100);
        EXPECT_EQ(card.StatusText()->text(), c.text);
        EXPECT_FALSE(card.IsSelected());
        EXPECT_FALSE(card.SelectionBox()->isChecked());
        EXPECT_FALSE(card.GetDeviceOptions().has_value());

        // Selecting a finished card again brings its settings buttons back.
        card.SetSelected(true);
        EXPECT_TRUE(NotHidden(card.OptionsButton()));
        EXPECT_EQ(card.GetCardState(), DeviceWidget::Finished);
        card.Reset();
        EXPECT_FALSE(card.property(c.property).isValid());
    }
}

TEST_F(DeviceWidgetTest, RemovedDeviceShowsNoDeviceFoundAndIsDeselected)
{
    const device_ptr_t device = Device(Kind::OpalSed);
    DeviceWidget card(device, LayoutStyle::Appliance, DeviceWidget::ErasureOperation, Options::Global());
    ASSERT_TRUE(card.IsSelected());
    // The card was built selected, so removal has to undo the selection itself as well as clear
    // the name, tool tip and UUID.
    card.MarkDeviceRemoved();
    EXPECT_EQ(card.NameLabel()->text(), "\t\t\tNo Device Found");
    EXPECT_FALSE(card.IsSelected());
    EXPECT_FALSE(NotHidden(card.SelectionBox()));
    EXPECT_FALSE(NotHidden(card.Notifications()));
    EXPECT_FALSE(NotHidden(card.InfoButton()));
    EXPECT_EQ(card.toolTip(), "");
    EXPECT_EQ(card.GetUuid(), "");

    // Without a device the card ignores what comes.
    QSignalSpy selection(&card, &DeviceWidget::SelectionChanged);
    card.SetSelected(true);
    card.UpdateProgress(Packet(device, 10, 1));
    EXPECT_EQ(selection.count(), 0);
    EXPECT_EQ(card.GetCardState(), DeviceWidget::Idle);

    // A card built on a null device must end in the same state as one whose drive was taken away.
    DeviceWidget empty(nullptr, LayoutStyle::List, DeviceWidget::ErasureOperation, Options::Global());
    EXPECT_EQ(empty.NameLabel()->text(), "\t\t\tNo Device Found");
    EXPECT_FALSE(empty.IsSelected());
}

TEST_F(DeviceWidgetTest, DiskOptionPreselectsByExactPath)
{
    const QString hdd = QString::fromStdString(Path(Kind::AtaHdd));
    const QString nvme = QString::fromStdString(Path(Kind::NvmeSsd));
    struct Case {
        const char* name;
        // The optional tells an option that was never set from one that was set to some text;
        // without a value SetString is not called at all.
        std::optional<QString> disk;
        std::vector<Kind> selected;
    };
    // The expected selection for the cases that mean every drive, and also the list of drives
    // tried in each case, so a case proves both which drives are picked and which are left out.
    const std::vector<Kind> all = EraseTestDrives::AllKinds();
    const Case cases[] = {
        { "absent", std::nullopt, all },
        { "all", QStringLiteral("all"), all },
        { "-1", QStringLiteral("-1"), all },
        { "empty", QString(), all },
        { "two paths", hdd + "," + nvme, { Kind::AtaHdd, Kind::NvmeSsd } },
        { "case differs", hdd.toLower(), {} },
        { "blank kept", " " + hdd, {} },
    };
    // For the two-path case the HDD and the NVMe drive must come up selected and the others not.
    // The lower-cased path and the path with a leading blank select nothing, so entries are
    // neither case-folded nor trimmed. The first of these relies on the HDD's path holding an
    // upper-case letter.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options::Global() = Options();
        if (c.disk) {
            Options::Global().SetString("disk", c.disk->toStdString());
        }
        for (Kind kind : all) {
            DeviceWidget card(Device(kind), LayoutStyle::Card, DeviceWidget::ErasureOperation, Options::Global());
            const bool expected = std::find(c.selected.begin(), c.selected.end(), kind) != c.selected.end();
            EXPECT_EQ(card.IsSelected(), expected) << EraseTestDrives::Name(kind).toStdString();
            EXPECT_EQ(card.SelectionBox()->isChecked(), expected);
        }
    }
}

TEST_F(DeviceWidgetTest, BadgesCountErrorsAndDirtySectorsAndFollowTheStandard)
{
    const device_ptr_t device = Device(Kind::AtaHdd);
    DeviceWidget card(device, LayoutStyle::Card, DeviceWidget::ErasureOperation, Options::Global());
    // Taken before any packet, as the baseline the card must return to after the reset.
    const QStringList before = BadgeTexts(card);
    EXPECT_FALSE(before.contains("Not supported"));

    WipeProgress packet = Packet(device, 20, 10);
    packet.DeviceErrorCount = 3;
    packet.DirtySectors = 2;
    card.UpdateProgress(packet);
    EXPECT_TRUE(BadgeTexts(card).contains("Errors: 3"));
    EXPECT_TRUE(BadgeTexts(card).contains("Dirty: 2"));

    // The details' larger counts win once the erasure has ended.
    Operation done = Finished(device, 2);
    // Read and write errors are added, 4 + 1 = 5, which beats the 3 from the last packet. The
    // single dirty sector here is below the packet's 2, so that badge stays at 2: the larger count
    // is kept, not the latest.
    done.WipeOperation->ReadErrors = 4;
    done.WipeOperation->WriteErrors = 1;
    done.WipeOperation->DirtySectors = 1;
    card.OperationFinished(done);
    EXPECT_TRUE(BadgeTexts(card).contains("Errors: 5"));
    EXPECT_TRUE(BadgeTexts(card).contains("Dirty: 2"));
    card.Reset();
    EXPECT_EQ(BadgeTexts(card), before);

    // A per-device standard this drive cannot run; back to one it can.
    const auto choose = [&](const char* key) {
        return WithDialog<SpecificOptionsDialog>(card.OptionsButton(), [key](SpecificOptionsDialog& dialog) {
            auto* page = qobject_cast<ErasureSettings*>(dialog.Pages().front());
            ASSERT_TRUE(page);
            page->MainSelector()->SelectByKey(key);
            emit page->SettingsModified();
            dialog.SaveButton()->click();
        });
    };
    ASSERT_TRUE(choose("tcg_crypto_erase"));
    EXPECT_EQ(card.GetDeviceOptions()->GetErasureStandard("erasure-standard").GetKey(), "tcg_crypto_erase");
    // The choice must stay with this card; if it leaked into the global options it would change
    // the standard for the other drives too.
    EXPECT_FALSE(Options::Global().IsSet("erasure-standard"));
    EXPECT_FALSE(card.IsErasureSupported());
    EXPECT_TRUE(BadgeTexts(card).contains("Not supported"));
    ASSERT_TRUE(choose("dod"));
    // The notification makes the card judge its standard again, and the supported choice must
    // still hold, with the badge gone.
    card.OnErasureStandardChanged();
    EXPECT_TRUE(card.IsErasureSupported());
    EXPECT_FALSE(BadgeTexts(card).contains("Not supported"));
}

TEST_F(DeviceWidgetTest, BadgeColumnInCardsAndRowInLists)
{
    DeviceWidget card(Device(Kind::AtaHdd), LayoutStyle::Card, DeviceWidget::ErasureOperation, Options::Global());
    WipeProgress packet = Packet(Device(Kind::AtaHdd), 20, 10);
    packet.DeviceErrorCount = 3;
    packet.DirtySectors = 2;
    card.UpdateProgress(packet);
    // Positions exist only once the layout has run, which needs a shown widget and processed
    // events. Without them the labels could share their initial position and the comparisons would
    // mean nothing.
    card.show();
    QApplication::processEvents();
    const auto& labels = card.Notifications()->Labels();
    // Guards the two indexed reads below; the error and dirty counts in the packet are what
    // provide at least two badges.
    ASSERT_GE(labels.size(), 2);
    EXPECT_GT(labels[1]->y(), labels[0]->y());
    card.SetLayoutStyle(LayoutStyle::List);
    // Wider than the list's minimum of 740, leaving room for the badges to stand side by side.
    // Equal y with different x shows a row and not labels lying on top of each other.
    card.resize(900, 90);
    QApplication::processEvents();
    EXPECT_EQ(labels[0]->y(), labels[1]->y());
    EXPECT_NE(labels[0]->x(), labels[1]->x());
}

TEST_F(DeviceWidgetTest, CancelledOptionsDialogKeepsWhatTheCardHad)
{
    const device_ptr_t device = Device(Kind::AtaSsd);
    DeviceWidget card(device, LayoutStyle::Card, DeviceWidget::ErasureOperation, Options::Global());
    // Makes a change first and then cancels, so the test shows that an edit is discarded, not just
    // that an untouched dialog changes nothing.
    const auto cancel = [](SpecificOptionsDialog& dialog) {
        emit dialog.Pages().front()->SettingsModified();
        dialog.CancelButton()->click();
    };
    ASSERT_TRUE(WithDialog<SpecificOptionsDialog>(card.OptionsButton(), cancel));
    EXPECT_FALSE(card.GetDeviceOptions().has_value());

    // Saving from the custom fields dialog also gives the card its own options. The second cancel
    // must leave them in place: cancelling neither creates options nor removes them.
    ASSERT_TRUE(WithDialog<SpecificOptionsDialog>(card.CustomFieldsButton(), [](SpecificOptionsDialog& dialog) {
        emit dialog.Pages().front()->SettingsModified();
        dialog.SaveButton()->click();
    }));
    ASSERT_TRUE(card.GetDeviceOptions().has_value());
    ASSERT_TRUE(WithDialog<SpecificOptionsDialog>(card.OptionsButton(), cancel));
    EXPECT_TRUE(card.GetDeviceOptions().has_value());

    // Set after the card was built, so the card has to look at the option again when its style
    // changes; the buttons stay but are disabled.
    Options::Global().SetBool("disable-individual-config", true);
    card.SetLayoutStyle(LayoutStyle::List);
    EXPECT_FALSE(card.OptionsButton()->isEnabled());
    EXPECT_FALSE(card.CustomFieldsButton()->isEnabled());
}

TEST_F(DeviceWidgetTest, ToolTipRows)
{
    const device_ptr_t device = Device(Kind::AtaHdd);
    // Taken by reference, so the edits reach the drive's own record. The model is changed before
    // the card is built because the tool tip is checked right after construction, where the markup
    // must appear escaped.
    auto& record = device->GetStorageDevice();
    record.Model = "<b>x</b>";
    DeviceWidget card(device, LayoutStyle::Card, DeviceWidget::ErasureOperation, Options::Global());
    const QString uuid = QString::fromStdString(device->GetUuid());
    EXPECT_TRUE(card.toolTip().contains(" &lt;b&gt;x&lt;/b&gt;<br><b>Serial Number:</b> SN-1<br>"));
    EXPECT_TRUE(card.toolTip().contains("<b>Serial Number:</b> SN-1<br>"));

    // Workflow rows need a status; entity rows come newest first, one per name.
    card.OnUpdateWorkflowInfoForDevice(device->GetUuid(), "Intake", "", "Step 3", "broken");
    EXPECT_FALSE(card.toolTip().contains("Workflow"));
    card.OnUpdateWorkflowInfoForDevice(device->GetUuid(), "Intake", "Running", "Step 3", "<i>broken</i>");
    EXPECT_TRUE(card.toolTip().contains(
        "<b>Workflow:</b> Intake: Running<br> - Encountered Error: Step 3: &lt;i&gt;broken&lt;/i&gt;<br>"));
    // A is set to 1, then B to 2, then A to 3. The second A replaces the first and moves to the
    // front, giving A: 3 before B: 2. The update for another UUID must not show up.
    card.OnUpdateEntityInfoForDevice(device->GetUuid(), "A", "1");
    card.OnUpdateEntityInfoForDevice(device->GetUuid(), "B", "2");
    card.OnUpdateEntityInfoForDevice(device->GetUuid(), "A", "3");
    card.OnUpdateEntityInfoForDevice("someone-else", "C", "4");
    EXPECT_TRUE(card.toolTip().endsWith("<b>Entity Information:</b><br> - A: 3<br> - B: 2<br>"));
    EXPECT_FALSE(card.toolTip().contains("Operation Result"));

    // An erasure of the HDD that found HPA and DCO and took the DCO away.
    record.DcoOnCreate = true;
    record.DcoCurrently = false;
    record.HpaOnCreate = true;
    record.HpaCurrently = true;
    record.DcoLockOnCreate = false;
    record.AmaxOnCreate = false;
    record.TrimType = 2;
    record.PredictedNistLevel = 3;
    record.PredictedIeeeLevel = 2;
    card.UpdateProgress(Packet(device, 50, 10));
    Operation done = Finished(device, 2);
    done.WipeOperation->RequiredNistWipeLevel = 3;
    done.WipeOperation->EnhancedSecureErasePasses = 1;
    // Long reasons are wrapped between words, and the label takes up room on the first row, so
    // only "The" and "A" follow it. The full second rows are 44 and 46 characters long, and the
    // next word would bring either to 50. The ampersand and angle brackets check that the wrapped
    // text is escaped too.
    done.WipeOperation->NistWipeLevelReason
        = "The drive was overwritten once & verified, which meets <Clear> for this media type";
    done.WipeOperation->IeeeErasureLevelReason
        = "A purge needs a firmware erasure that this drive did not run during the erasure";
    card.OperationFinished(done);
    const QString tip = card.toolTip();
    // The leading break leaves an empty row between the entity rows and the result. The text is
    // compared as one block because the order of the rows matters as much as their content.
    const QString expectedTail = "<br><b>Operation Result:</b> Success<br>"
                                 "<b>Duration:</b> 00:01:05<br>"
                                 "<b>Erasure Pattern:</b> Zeros<br>"
                                 "<b>Sectors Overwritten:</b> 1000<br>"
                                 "<b>Sectors Not Overwritten:</b> 0<br>"
                                 "<b>Sectors Verified:</b> 1000<br>"
                                 "<b>Read Errors:</b> 0<br>"
                                 "<b>Write Errors:</b> 0<br>"
                                 "<b>Dirty Sectors:</b> 0<br>"
                                 "<b>DCO Lock Found:</b> No<br>"
                                 "<b>DCO Found:</b> Yes<br>"
                                 "<b>DCO Removed:</b> Yes<br>"
                                 "<b>HPA Found:</b> Yes<br>"
                                 "<b>HPA Removed:</b> No<br>"
                                 "<b>AMAX Found:</b> No<br>"
                                 "<b>Enhanced Secure Erase Passes:</b> 1<br>"
                                 "<b>TRIM Type:</b> None<br>"
                                 "<b>Predicted NIST Classification Level:</b> Purge<br>"
                                 "<b>Required NIST Classification Level:</b> Purge<br>"
                                 "<b>Actual NIST Classification Level:</b> Clear<br>"
                                 "<b>Reason for NIST Classification Level:</b> The<br>"
                                 "drive was overwritten once &amp; verified, which<br>"
                                 "meets &lt;Clear&gt; for this media type<br>"
                                 "<b>Predicted IEEE Classification Level:</b> Clear<br>"
                                 "<b>Actual IEEE Classification Level:</b> Purge<br>"
                                 "<b>Reason for IEEE Classification Level:</b> A<br>"
                                 "purge needs a firmware erasure that this drive<br>"
                                 "did not run during the erasure";
    EXPECT_TRUE(tip.endsWith(expectedTail)) << tip.toStdString();
    // Ties the block to the last entity row, so nothing may slip in between; endsWith alone would
    // not notice that.
    EXPECT_TRUE(tip.contains(" - B: 2<br>" + expectedTail)) << tip.toStdString();

    // A failure adds its reason and steps; a drive without a DCO shows only the found row.
    record.DcoOnCreate = false;
    // Finishing a card that is already finished replaces its outcome. With result 3 the failure
    // reason and steps come between the result and the duration; the successful run above showed
    // neither.
    Operation failed = Finished(device, 3);
    failed.FailureReason = "<script>";
    card.OperationFinished(failed);
    EXPECT_TRUE(card.toolTip().contains(
        "<b>Operation Result:</b> Canceled<br><b>Failure Reason:</b> &lt;script&gt;<br><b>Steps:</b> 2/3<br>"
        "<b>Duration:</b> 00:01:05<br>"));
    // The HPA row must follow the DCO row directly, which proves that the removed row is left out
    // when no DCO was found.
    EXPECT_TRUE(card.toolTip().contains("<b>DCO Found:</b> No<br><b>HPA Found:</b>"));
}

TEST_F(DeviceWidgetTest, VerificationToolTipEndsAtTheDurationWithoutDetails)
{
    const device_ptr_t device = Device(Kind::SasHdd);
    DeviceWidget card(device, LayoutStyle::Card, DeviceWidget::VerificationOperation, Options::Global());
    card.UpdateProgress(Packet(device, 50, 10, 10));
    Operation done = Finished(device, 2);
    // Without the erasure details there is nothing to list after the duration, so the tool tip
    // must end there instead of showing rows of zeros.
    done.WipeOperation.reset();
    card.OperationFinished(done);
    EXPECT_TRUE(card.toolTip().endsWith("<b>Operation Result:</b> Success<br><b>Duration:</b> 00:01:05<br>"));

    auto details = std::make_shared<Common::DataStructs::VerifyOperation>();
    details->Method = "Zeros";
    details->SectorsVerified = 10;
    details->SectorsSkippedAtEnd = 4;
    done.VerifyOperation = details;
    // The second finish brings verification details, and their rows are added after the duration.
    // Fields left at their defaults still get a row, as with 0 dirty sectors and 0 read errors.
    card.OperationFinished(done);
    EXPECT_TRUE(card.toolTip().endsWith("<b>Duration:</b> 00:01:05<br><b>Verification Pattern:</b> Zeros<br>"
                                        "<b>Sectors Verified:</b> 10<br><b>Dirty Sectors:</b> 0<br>"
                                        "<b>Read Errors:</b> 0<br><b>DCO Lock Found:</b> No<br>"
                                        "<b>DCO Found:</b> No<br><b>HPA Found:</b> No<br><b>AMAX Found:</b> No<br>"
                                        "<b>Sectors Skipped At End:</b> 4<br>"))
        << card.toolTip().toStdString();
}
