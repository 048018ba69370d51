/*
 * Draws and runs one drive's row, which moves between idle, busy and finished by two flags. A
 * progress packet makes it busy, an operation's result makes it finished, and ResetRow takes it
 * back to idle. The child views are created once and stay inserted; ShowChildren picks from the
 * flags which of them show, so code that changes a flag calls it afterwards. The row starts and
 * stops nothing itself: ticks go out as SelectionChanged and cancel requests as
 * CancelDeviceOperation.
 */
#include "Tui/DeviceWidget.h"

#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/String.h"
#include "common/Utils/TextJoin.h"
#include "common/Utils/Time.h"
#include "Tui/CheckBox.h"
#include "Tui/Commands.h"
#include "Tui/Label.h"
#include "Tui/ProgressBar.h"
#include "Tui/SlimButton.h"
#include "Tui/Text.h"
#include "Tui/ViewState.h"
#include "datastructs/Enumerations.h"
#include "eraser/Controller/FrontEndRules.h"

#include <QCoreApplication>

namespace Tui {

using Tk::Rect;
namespace Str = Common::Utils::String;
namespace Name = Common::OptionNames;

namespace {
// The caps match the label widths: "Errors: " takes 8 of 15 columns and leaves 7, the digits of
// 1000000; "Dirty: " takes 7 of 13 and leaves 6, the digits of 100000.
constexpr std::uint64_t kErrorCap = 1'000'000;
constexpr std::uint64_t kDirtyCap = 100'000;

} // namespace

DeviceWidget::DeviceWidget(const Common::DataStructs::StorageDevice& record, const Options& o)
    : Tk::Group(Rect(0, 0, kWidth, kHeight))
    , options(o)
    , device(record)
{
    // The second line is laid out twice, once for a running operation and once for a finished one.
    // The progress bar (columns 0 to 26) and the result (0 to 30) overlap, so the two sets must
    // not show together.
    checkBox = new CheckBox(QString());
    checkBox->locate(Rect(0, 0, 6, 1));
    deviceLine = new Label(Rect(12, 0, 74, 1));
    sizeLabel = new Label(Rect(76, 0, 88, 1));
    mediaLabel = new Label(Rect(90, 0, 100, 1));
    cancelButton = new SlimButton(Rect(102, 0, 115, 1), tr("Cancel"), cmCancelOperation, Tk::bfDefault);
    progressBar = new ProgressBar(Rect(0, 1, 26, 2));
    timeLeft = new Label(Rect(28, 1, 42, 2));
    stateLabel = new Label(Rect(44, 1, 56, 2));
    stepsLabel = new Label(Rect(58, 1, 63, 2));
    speedLabel = new Label(Rect(65, 1, 83, 2));
    errorsLabel = new Label(Rect(85, 1, 100, 2));
    dirtyLabel = new Label(Rect(102, 1, 115, 2));
    resultLabel = new Label(Rect(0, 1, 30, 2));
    elapsedLabel = new Label(Rect(35, 1, 80, 2));
    checkBox->SetChecked(InitiallySelected());
    for (Tk::View* child : std::initializer_list<Tk::View*> { checkBox, deviceLine, sizeLabel, mediaLabel, cancelButton,
                                                              progressBar, timeLeft, stateLabel, stepsLabel, speedLabel,
                                                              errorsLabel, dirtyLabel, resultLabel, elapsedLabel })
        insert(child);
    // Both flags are still false, so the second line starts empty and the first shows the check
    // box and the identity without Cancel.
    ShowChildren();
    ShowDevice(record);
}

QString DeviceWidget::MediaTypeText(int mediaType)
{
    return QString::fromStdString(Common::DataStructs::MediaTypeToString(mediaType));
}

QString DeviceWidget::ResultText(int result)
{
    return QString::fromStdString(Common::DataStructs::ActionStateToString(result));
}

bool DeviceWidget::IsSelected() const
{
    return checkBox->IsChecked();
}

// Stricter than MayCancel, which goes by the options, the command set and the last reported state:
// the row must also be enabled and busy.
bool DeviceWidget::IsCancellable() const
{
    return MayCancel() && enabled && busy;
}

bool DeviceWidget::InitiallySelected() const
{
    return FrontEndRules::IsPreselected(options, device.DevicePath);
}

bool DeviceWidget::MayCancel() const
{
    return FrontEndRules::MayCancel(options, static_cast<Common::DataStructs::CommandSet>(device.CommandSet),
                                    progress.State);
}

// Which children show follows the row's state; hidden views take no keys either.
void DeviceWidget::ShowChildren()
{
    const auto setVisible = [](Tk::View* view, bool visible) {
        if (visible != view->getState(Tk::sfVisible))
            visible ? view->show() : view->hide();
    };
    // A finished row has its check box back next to the result, so the drive can be ticked for
    // another run.
    setVisible(checkBox, !busy);
    for (Tk::View* view :
         std::initializer_list<Tk::View*> { progressBar, timeLeft, stateLabel, stepsLabel, speedLabel })
        setVisible(view, busy);
    setVisible(cancelButton, busy && cancelShown);
    setVisible(errorsLabel, busy || finished);
    setVisible(dirtyLabel, busy || finished);
    setVisible(resultLabel, finished && !busy);
    setVisible(elapsedLabel, finished && !busy);
}

// Touches the identity line alone; the flags, the tick and the progress stay, so a new record can
// arrive in the middle of an operation.
void DeviceWidget::ShowDevice(const Common::DataStructs::StorageDevice& record)
{
    device = record;
    // The negative width pads on the right: slot "7" becomes "7" and three spaces.
    checkBox->SetItemText(QStringLiteral("%1").arg(Text(device.Slot), -4), 0);
    const QString identity = Str::QJoinPresent({ Text(device.Manufacturer), Text(device.Model) }, QStringLiteral(" "));
    // Both texts go in with one arg call, so a "%2" inside a model name is not taken for a
    // placeholder. 62 is the width of deviceLine, columns 12 to 74.
    deviceLine->SetText(Str::QTruncate(QStringLiteral("%1: %2").arg(identity, Text(device.Serial)), 62, true));
    sizeLabel->SetText(Str::QTruncate(QString::fromStdString(Str::FormatByteSize(device.Size)), 12, false));
    mediaLabel->SetText(Str::QTruncate(MediaTypeText(device.MediaType), 10, false));
    drawView();
}

// Only the first packet of an operation switches the row to busy and sends SelectionChanged; the
// later ones refresh the texts.
void DeviceWidget::ShowProgress(const Common::DataStructs::WipeProgress& packet)
{
    // Stored first, because MayCancel below reads the state from it.
    progress = packet;
    if (!busy) {
        busy = true;
        finished = false;
        // The row comes back unticked when it finishes, so the next Erase leaves this drive out
        // unless it is ticked again.
        checkBox->SetChecked(false);
        cancelShown = MayCancel();
        ShowChildren();
        emit SelectionChanged();
    } else if (MayCancel() != cancelShown) {
        // A captive self-test holds the drive: no Cancel while it runs.
        cancelShown = !cancelShown;
        ShowChildren();
    }
    QString speed = QCoreApplication::translate("QObject", "N/A");
    // An indeterminate step sets no percentage and leaves the speed at "N/A".
    if (packet.IndeterminateStep) {
        if (!progressBar->IsIndeterminate())
            progressBar->SetIndeterminate(true);
    } else {
        if (progressBar->IsIndeterminate())
            progressBar->SetIndeterminate(false);
        progressBar->SetValue(packet.OverallPercent);
        speed = QStringLiteral("%1 Mbps").arg(packet.SpeedMbps, 0, 'f', 3);
    }
    timeLeft->SetText(QString::fromStdString(Common::Utils::Time::SecondsToHms(packet.SecondsRemaining)));
    stateLabel->SetText(
        Str::QTruncate(QString::fromStdString(Common::DataStructs::ProgressStateToString(packet.State)), 12, true));
    stepsLabel->SetText(
        Str::QTruncate(QStringLiteral("%1/%2").arg(packet.CurrentStep).arg(packet.TotalSteps), 5, true));
    speedLabel->SetText(Str::QTruncate(speed, 12, false));
    errorsLabel->SetText(
        tr("Errors: %1").arg(QString::fromStdString(Str::CappedCount(packet.DeviceErrorCount, kErrorCap))));
    dirtyLabel->SetText(tr("Dirty: %1").arg(QString::fromStdString(Str::CappedCount(packet.DirtySectors, kDirtyCap))));
    drawView();
}

// A repeated result finds finished already set and rewrites the texts without another
// SelectionChanged.
void DeviceWidget::ShowResult(const Common::DataStructs::Operation& op)
{
    operation = op;
    if (!finished) {
        busy = false;
        finished = true;
        cancelShown = false;
        ShowChildren();
        emit SelectionChanged();
    }
    resultLabel->SetText(Str::CenterText(ResultText(op.Result), 30, QLatin1Char(' ')));
    // Taken from the record's own times, not from a clock here: 10:00:00 to 11:01:05 gives 3665
    // seconds.
    const auto seconds
        = Common::Utils::Time::ParseIsoDateTime(op.EndTime) - Common::Utils::Time::ParseIsoDateTime(op.StartTime);
    elapsedLabel->SetText(Str::CenterText(
        QString::fromStdString(Common::Utils::Time::SecondsToHms(static_cast<int>(seconds))), 45, QLatin1Char(' ')));
    // A self-test carries neither an erasure nor a verification record: no counts to show.
    QString errors;
    QString dirty;
    // An erasure record goes before a verification record. Its read and write errors are added
    // before the cap, so 3 and 2 show as 5.
    if (op.WipeOperation) {
        errors = QString::fromStdString(
            Str::CappedCount(op.WipeOperation->ReadErrors + op.WipeOperation->WriteErrors, kErrorCap));
        dirty = QString::fromStdString(Str::CappedCount(op.WipeOperation->DirtySectors, kDirtyCap));
    } else if (op.VerifyOperation) {
        errors = QString::fromStdString(Str::CappedCount(op.VerifyOperation->ReadErrors, kErrorCap));
        dirty = QString::fromStdString(Str::CappedCount(op.VerifyOperation->DirtySectors, kDirtyCap));
    }
    errorsLabel->SetText(errors.isEmpty() ? QString() : tr("Errors: %1").arg(errors));
    dirtyLabel->SetText(dirty.isEmpty() ? QString() : tr("Dirty: %1").arg(dirty));
    drawView();
}

// Starts the row over in both directions: a shown result is cleared, and the tick follows the
// value, so enabling a drive also selects it.
void DeviceWidget::SetEnabled(bool value)
{
    ResetRow();
    enabled = value;
    checkBox->SetChecked(value);
    emit SelectionChanged();
    SetViewEnabled(this, value);
}

// Ticking a finished row drops its result and makes it idle; unticking leaves the result on view.
void DeviceWidget::SetSelected(bool value)
{
    checkBox->SetChecked(value);
    if (checkBox->IsChecked() && finished)
        ResetRow();
    emit SelectionChanged();
}

// Leaves the tick and the enabled flag alone and sends no signal; SetEnabled and SetSelected send
// it after calling this.
void DeviceWidget::ResetRow()
{
    busy = false;
    finished = false;
    cancelShown = false;
    progress = {};
    operation = {};
    progressBar->SetValue(0);
    for (Label* label :
         { timeLeft, stateLabel, stepsLabel, speedLabel, errorsLabel, resultLabel, dirtyLabel, elapsedLabel })
        label->SetText({});
    ShowChildren();
    drawView();
}

// Blanks both lines first, because hidden children leave columns that no other view here paints.
void DeviceWidget::draw(Tk::Canvas& canvas)
{
    Tk::DrawBuffer blank(size.x);
    blank.MoveChar(0, U' ', static_cast<Tk::Attr>(getColor(1)), size.x);
    canvas.WriteLine(0, 0, size.x, size.y, blank);
    drawChildren(canvas);
}

void DeviceWidget::handleEvent(Tk::Event& event)
{
    Tk::Group::handleEvent(event);
    if (event.what != Tk::evCommand)
        return;
    if (event.command == cmCancelOperation) {
        // The command is used up even when the row cannot cancel, so it travels no further.
        if (IsViewEnabled(cancelButton) && IsCancellable())
            emit CancelDeviceOperation(device.UUID);
        clearEvent(event);
    } else if (event.command == cmCheckBoxToggled && event.infoPtr == checkBox) {
        // The box has already flipped. Passing its state through SetSelected adds the reset of a
        // finished row and the signal.
        SetSelected(checkBox->IsChecked());
        clearEvent(event);
    }
}

} // namespace Tui
