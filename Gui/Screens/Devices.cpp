/*
 * Joins the drive view to the rest of the program and decides when an erasure may start. Drive
 * news and progress come in as this class's own signals, which the constructor passes on to the
 * view; the view reports back what is selected, ready and cancelable, and that drives the buttons.
 * Erase first checks that the chosen drives are supported, then confirms if the options ask for
 * it, and finally emits the drives taken from the view. The work itself is left to whoever
 * receives the signals.
 */
#include "Gui/Screens/Devices.h"

#include "Gui/Dialogs/ErasureConfirmationDialog.h"
#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/DeviceView.h"
#include "Gui/Widgets/DeviceWidget.h"
#include "Gui/Widgets/IconButton.h"
#include "Gui/Widgets/ScrollArea.h"
#include "common/Options/OptionNames.h"
#include "eraser/CommunicationSessionWorker.h"
#include "eraser/StatisticMessage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using Common::DataStructs::StorageDevice;

Devices::Devices(Common::DataStructs::OperationType operationType, const Options& options,
                 CommunicationSessionWorker& sessionWorker, QWidget* parent)
    : AbstractScreen(tr("Data Erasure"), parent)
    , options_(options)
    , sessionWorker_(sessionWorker)
    , operationType_(operationType)
    , selectAllPattern_(tr("Select All (%1)"))
{
    setFocusPolicy(Qt::TabFocus);
    // This is the layout the base class built; its margins and spacing are tightened for this
    // page.
    if (auto* outer = qobject_cast<QVBoxLayout*>(layout())) {
        outer->setContentsMargins(20, 20, 20, 20);
        outer->setSpacing(10);
    }
    QVBoxLayout* content = ContentLayout();
    content->addSpacing(10);

    // The comparison ignores case, and any value other than "card" or "appliance" gives the list.
    // Appliance also hides both toggles, so the user cannot switch away from it.
    const QString layoutOption = QString::fromStdString(options_.GetString(Common::OptionNames::DeviceLayout));
    bool hideToggles = false;
    if (layoutOption.compare(QLatin1String("card"), Qt::CaseInsensitive) == 0) {
        layoutStyle_ = LayoutStyle::Card;
    } else if (layoutOption.compare(QLatin1String("appliance"), Qt::CaseInsensitive) == 0) {
        layoutStyle_ = LayoutStyle::Appliance;
        hideToggles = true;
    } else {
        layoutStyle_ = LayoutStyle::List;
    }

    auto* top = Gui::Utils::CreateHBoxLayout();
    top->setSpacing(10);
    selectAll_ = Gui::Utils::CreateCheckBox(selectAllPattern_.arg(deviceCount_), QString());
    // Ticked before the toggled signal is connected, so this does not reach the view.
    selectAll_->setChecked(true);
    top->addWidget(selectAll_);
    top->addStretch();
    listToggle_ = new IconButton(QStringLiteral("icon-view-list.svg"), false);
    listToggle_->setIconSize(QSize(16, 16));
    listToggle_->setToolTip(tr("List View"));
    cardToggle_ = new IconButton(QStringLiteral("icon-view-card.svg"), false);
    cardToggle_->setIconSize(QSize(16, 16));
    cardToggle_->setToolTip(tr("Card View"));
    top->addWidget(listToggle_);
    top->addWidget(cardToggle_);
    (layoutStyle_ == LayoutStyle::Card ? cardToggle_ : listToggle_)->setProperty("selected", true);
    (layoutStyle_ == LayoutStyle::Card ? listToggle_ : cardToggle_)->setProperty("selected", false);
    if (hideToggles) {
        listToggle_->hide();
        cardToggle_->hide();
    }
    content->addLayout(top);

    view_ = new DeviceView(static_cast<std::int32_t>(operationType_), layoutStyle_, options_, this);
    view_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    view_->setFocusPolicy(Qt::NoFocus);
    content->addWidget(Gui::Utils::CreateScrollArea(view_, true), 1);

    auto* buttons = Gui::Utils::CreateHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch();
    cancelAll_ = Gui::Utils::CreatePushButton(tr("Ca&ncel All"), QString());
    erase_ = Gui::Utils::CreatePushButton(tr("&Erase"), QString());
    // Both buttons stay disabled until the view reports something to cancel or to erase.
    cancelAll_->setEnabled(false);
    erase_->setEnabled(false);
    buttons->addWidget(cancelAll_);
    buttons->addWidget(erase_);
    content->addLayout(buttons);

    // Signal to signal: the cancel request of a single drive leaves the page unchanged.
    connect(view_, &DeviceView::DeviceOperationCancelled, this, &Devices::CancelDeviceOperation);
    connect(view_, &DeviceView::SetCancelable, this, &Devices::OnSetCancelable);
    connect(view_, &DeviceView::SetReadyForOperation, this, &Devices::OnSetReadyForOperation);
    connect(view_, &DeviceView::AllDevicesSelected, this, &Devices::OnAllDevicesSelected);
    connect(selectAll_, &QCheckBox::toggled, view_, &DeviceView::ToggleDeviceSelection);
    connect(listToggle_, &QPushButton::clicked, this, [this] {
        SelectLayout(LayoutStyle::List);
    });
    connect(cardToggle_, &QPushButton::clicked, this, [this] {
        SelectLayout(LayoutStyle::Card);
    });
    connect(cancelAll_, &QPushButton::clicked, this, &Devices::OnCancelAllClicked);
    connect(erase_, &QPushButton::clicked, this, &Devices::OnEraseClicked);
    // The view is connected before the counter, so with direct connections it has handled the
    // drive before the label changes.
    connect(this, &Devices::DeviceAdded, view_, &DeviceView::DeviceAdded);
    connect(this, &Devices::DeviceAdded, this, [this] {
        UpdateCount(1);
    });
    connect(this, &Devices::DeviceUpdated, view_, &DeviceView::DeviceUpdated);
    connect(this, &Devices::DeviceRemoved, view_, &DeviceView::DeviceRemoved);
    connect(this, &Devices::DeviceRemoved, this, [this] {
        UpdateCount(-1);
    });
    connect(this, &Devices::UpdateProgress, view_, &DeviceView::UpdateProgress);
    connect(this, &Devices::DeviceOperationFinished, view_, &DeviceView::DeviceOperationFinished);
    connect(this, &Devices::EnableDevices, view_, &DeviceView::OnEnableDevices);
    connect(this, &Devices::UpdateEntityInfoForDevice, view_, &DeviceView::UpdateEntityInfoForDevice);
    connect(this, &Devices::UpdateWorkflowInfoForDevice, view_, &DeviceView::UpdateWorkflowInfoForDevice);
    connect(this, &Devices::SelectDevicesForOperation, view_, &DeviceView::OnSelectDevicesForOperation);
    connect(this, &Devices::ErasureStandardChanged, view_, &DeviceView::ErasureStandardChanged);
}

// Puts the new count into the kept pattern, for example "Select All (3)". The count follows the
// added and removed signals alone, so each drive must be announced once and removed once.
void Devices::UpdateCount(int change)
{
    deviceCount_ += change;
    selectAll_->setText(selectAllPattern_.arg(deviceCount_));
}

// Switches the view only if the style differs, but marks the toggles either way.
void Devices::SelectLayout(LayoutStyle style)
{
    if (layoutStyle_ != style) {
        layoutStyle_ = style;
        view_->SetLayoutStyle(style);
    }
    cardToggle_->setProperty("selected", style == LayoutStyle::Card);
    listToggle_->setProperty("selected", style == LayoutStyle::List);
    // A style sheet rule on the "selected" property is not evaluated again by setProperty alone,
    // so both toggles are repolished.
    Gui::Utils::Repolish(cardToggle_);
    Gui::Utils::Repolish(listToggle_);
}

void Devices::ToggleDeviceViewLayoutStyle(LayoutStyle style)
{
    if (style != layoutStyle_) {
        layoutStyle_ = style;
        view_->SetLayoutStyle(style);
    }
}

void Devices::OnAllDevicesSelected(bool selected)
{
    // The box follows the view here and must not command it. If the user deselects one of three
    // drives, unticking the box with signals on would call ToggleDeviceSelection and deselect the
    // other two as well.
    const QSignalBlocker blocker(selectAll_);
    selectAll_->setChecked(selected);
}

void Devices::OnSetReadyForOperation(bool ready)
{
    // A ready report during a running workflow does not enable the button; OnWorkflowFinished
    // makes up for it by asking the view.
    erase_->setEnabled(ready && !workflowRunning_);
}

void Devices::OnSetCancelable(bool cancelable)
{
    // The DisableCancel option keeps the button disabled whatever the view reports.
    cancelAll_->setEnabled(cancelable && !options_.GetBool(Common::OptionNames::DisableCancel));
}

void Devices::OnWorkflowStarted()
{
    workflowRunning_ = true;
    erase_->setEnabled(false);
}

void Devices::OnWorkflowFinished()
{
    workflowRunning_ = false;
    // Judged by the current choice, since the selection may have changed while the workflow ran.
    erase_->setEnabled(!view_->GetChosenStorageDevices().empty());
}

void Devices::OnCancelAllClicked()
{
    emit CancelAllDeviceOperations(view_->GetCancelableDeviceKeys());
}

void Devices::OnEraseClicked()
{
    // One unsupported drive stops the whole start: nothing is taken from the view and the
    // selection stays as it is.
    for (const DeviceWidget* card : view_->GetChosenCards()) {
        if (!card->IsErasureSupported()) {
            emit UnsupportedErasuresSelected();
            return;
        }
    }
    // Disabled before the dialog opens. After a confirmed start it stays so until a ready report
    // or the end of a workflow enables it; a refusal enables it below.
    erase_->setEnabled(false);
    // When the option is not set, ConfirmErasure is not called and the erasure starts without a
    // question.
    const bool confirmed = !options_.IsSet(Common::OptionNames::ErasureConfirmation) || ConfirmErasure();
    if (confirmed) {
        emit StartErasure(view_->TakeChosenDevicesForOperation());
    } else {
        erase_->setEnabled(true);
    }
}

// Turns the option's value into a plan without touching any state. "none" gives an empty plan and
// "all" lists every chosen drive without the media type warning. Other values are read as a
// comma-separated list: "ssd,nvme" with drives of types 0, 1 and 3 lists the last two.
Devices::Confirmation Devices::PlanConfirmation(const QString& value, const std::vector<StorageDevice>& chosen)
{
    Confirmation plan;
    if (value.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) {
        return plan;
    }
    plan.sendUsage = true;
    if (value.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
        plan.ask = true;
        plan.devices = chosen;
        return plan;
    }
    // Pieces are trimmed and compared without case: a blank or a capital letter only
    // ever adds a confirmation, never drops one.
    static const std::pair<const char*, int> mediaTypes[]
        = { { "platter", 0 }, { "ssd", 1 }, { "sshd", 2 }, { "nvme", 3 } };
    // The names lead the loop, so drives are listed in the order of the option's pieces, not in
    // the order chosen. A piece that names no known type adds nothing.
    for (const QString& piece : value.split(QLatin1Char(','))) {
        for (const auto& [name, type] : mediaTypes) {
            if (piece.trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) != 0) {
                continue;
            }
            for (const StorageDevice& device : chosen) {
                if (device.MediaType == type) {
                    plan.devices.push_back(device);
                }
            }
        }
    }
    // With "platter" and only type 1 chosen, no drive matches and no dialog is due, yet sendUsage
    // stays set.
    plan.ask = !plan.devices.empty();
    plan.mediaTypeWarning = true;
    return plan;
}

// Returns true when the erasure may go on, either because no question is due or because the dialog
// was accepted.
bool Devices::ConfirmErasure()
{
    const Confirmation plan
        = PlanConfirmation(QString::fromStdString(options_.GetString(Common::OptionNames::ErasureConfirmation)),
                           view_->GetChosenStorageDevices());
    // Recorded before the question, so it also counts when no drive matches or the user declines.
    if (plan.sendUsage) {
        sessionWorker_.AddStatisticMessage(StatisticMessage(
            StatisticMessage::FeatureUsage, QStringLiteral("erasure_confirmation"), QStringLiteral("true"), true));
    }
    if (!plan.ask) {
        return true;
    }
    ErasureConfirmationDialog dialog(this, plan.devices, plan.mediaTypeWarning);
    return dialog.exec() == QDialog::Accepted;
}

void Devices::showEvent(QShowEvent* event)
{
    // Read again at every showing, so the view has the option's current value before the page
    // appears.
    view_->SetIndividualConfigDisabled(options_.GetBool(Common::OptionNames::DisableIndividualConfig));
    AbstractScreen::showEvent(event);
}
