/*
 * Shows one drive as a card and moves it through the states Idle, Queued, Running and Finished;
 * without a drive it shows an empty bay. UpdateProgress() and OperationFinished() store the packet
 * they get, so that SetLayoutStyle() can replay it into the texts of another layout. Selection has
 * two copies, selected_ and the check box, which SetSelected() keeps equal. The tool tip and the
 * notifications are rebuilt in full from the stored data after a change. Settings made for this
 * drive live in deviceOptions_, which stands in for the global ones while it is set.
 */
#include "Gui/Widgets/DeviceWidget.h"

#include "Gui/Dialogs/DeviceInfoDialog.h"
#include "Gui/Dialogs/SpecificOptionsDialog.h"
#include "Gui/Utils/Html.h"
#include "Gui/Utils/Initialization.h"
#include "Gui/Utils/Text.h"
#include "Gui/Widgets/IconButton.h"
#include "Gui/Widgets/StatusContainer.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/String.h"
#include "common/Utils/TextJoin.h"
#include "common/Utils/Time.h"
#include "datastructs/DeviceNotification.h"
#include "datastructs/DeviceNotificationCodes.h"
#include "datastructs/Enumerations.h"
#include "datastructs/InterfaceType.h"
#include "datastructs/ProgressStates.h"
#include "datastructs/VerifyOperation.h"
#include "datastructs/WipeOperation.h"
#include "eraser/Controller/FrontEndRules.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace Name = Common::OptionNames;

using Common::DataStructs::DeviceNotification;
using Common::DataStructs::Operation;
using Common::DataStructs::StorageDevice;
using Common::DataStructs::WipeProgress;
namespace Codes = Common::DataStructs::DeviceNotificationCode;
namespace Severity = Common::DataStructs::DeviceNotificationType;

namespace {

// The two identity texts are not translated: they hold only the drive's own words.
const char* const kCardIdentity = "%1\n%2\n%3";
const char* const kListIdentity = "%1\n%2  •  %3  •  %4";
// Between the maker and the model in each layout.
const char* const kCardMakerModel = "\n";
const char* const kListMakerModel = "  •  ";

// The one value of an operation's Result that is shown as success; any other counts as an error.
constexpr std::int32_t kResultSuccess = 2;

// Tool-tip values come from drives, workflows and the console: shown as written, never
// read as markup.
QString LevelHtml(std::int32_t level)
{
    return Html(Common::DataStructs::ClassificationLevelToString(level));
}

// Puts the count in place of %1 in both texts that come with the code, so 7 errors read as 7 in
// each, and sets the type to Error whatever the code came with.
DeviceNotification CountNotification(std::int32_t code, std::uint64_t count)
{
    DeviceNotification notification(code);
    const std::string number = std::to_string(count);
    notification.PrimaryText = Common::Utils::String::ReplacePlaceholders(notification.PrimaryText, "%1", number);
    notification.SecondaryText = Common::Utils::String::ReplacePlaceholders(notification.SecondaryText, "%1", number);
    notification.Type = Severity::Error;
    return notification;
}

// A reason row: the heading filled with the raw reason and wrapped at 50, markup
// included; then each line escaped, all but the heading's own markup, so that a reason
// is shown as written. NIST rows end every line with a break, IEEE rows only separate.
QString ReasonLines(const QString& heading, const std::string& reason, bool breakAfterLast)
{
    const QString filled = heading.arg(QString::fromStdString(reason));
    // Wrapped before escaping, since an escaped character grows to several and could be cut in
    // two.
    const auto lines = Common::Utils::String::WordWrap(filled.toStdString(), 50);
    const QString prefix = heading.left(heading.indexOf(QStringLiteral("%1"))).trimmed();
    const QString escapedPrefix = prefix.toHtmlEscaped();
    QString out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        QString line = QString::fromStdString(lines[i]).toHtmlEscaped();
        // The line is escaped by now, so it is compared with the escaped heading, and only that
        // part gets its tags back. The English NIST heading takes 44 of the 50 characters, tags
        // included. A translated heading has to stay within 50, or the wrap splits it, the match
        // fails and its tags show as text.
        if (i == 0 && !prefix.isEmpty() && line.startsWith(escapedPrefix)) {
            line.replace(0, escapedPrefix.size(), prefix);
        }
        out += line;
        if (breakAfterLast || i + 1 < lines.size()) {
            out += QStringLiteral("<br>");
        }
    }
    return out;
}

} // namespace

DeviceWidget::DeviceWidget(device_ptr_t device, LayoutStyle style, std::int32_t operationType, const Options& options,
                           QWidget* parent)
    : QWidget(parent)
    , options_(options)
    , device_(std::move(device))
    , operationType_(operationType)
{
    // The border of the style sheet needs a styled background on a plain QWidget subclass.
    setAttribute(Qt::WA_StyledBackground);
    setContentsMargins(0, 0, 0, 0);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* top = Gui::Utils::CreateHBoxLayout();
    top->setContentsMargins(10, 10, 10, 0);
    top->setAlignment(Qt::AlignTop);
    top->setSpacing(5);
    selectionBox_ = Gui::Utils::CreateCheckBox(QString(), QString());
    // Clicks and unblocked setChecked() calls arrive in SetSelected() this way; code that only
    // copies selected_ into the box blocks the signal first.
    connect(selectionBox_, &QCheckBox::toggled, this, [this](bool checked) {
        SetSelected(checked);
    });
    nameLabel_ = new QLabel;
    notifications_ = new StatusContainer;
    top->addWidget(selectionBox_, 0, Qt::AlignTop);
    top->addWidget(nameLabel_, 0, Qt::AlignTop);
    top->addStretch();
    top->addWidget(notifications_, 1, Qt::AlignTop);
    outer->addLayout(top);
    outer->addStretch();

    auto* bottom = Gui::Utils::CreateHBoxLayout();
    bottom->setContentsMargins(10, 0, 10, 5);
    bottom->setSpacing(5);
    auto* texts = Gui::Utils::CreateVBoxLayout();
    texts->setSpacing(5);
    statusLabel_ = new QLabel;
    progressLabel_ = new QLabel;
    texts->addWidget(statusLabel_);
    texts->addWidget(progressLabel_);
    bottom->addLayout(texts);
    bottom->addStretch();
    for (QLabel* label : { nameLabel_, statusLabel_, progressLabel_ }) {
        Gui::Utils::SetStyleProperty(label, "bold", true);
    }

    // The buttons stand in the order of these calls; each runs its member slot on this card.
    const auto addButton = [&](const char* picture, const QString& tip, void (DeviceWidget::*slot)()) {
        auto* button = new IconButton(QString::fromLatin1(picture), false);
        button->setIconSize(QSize(22, 22));
        button->setToolTip(tip);
        connect(button, &QPushButton::clicked, this, slot);
        bottom->addWidget(button, 0, Qt::AlignBottom);
        return button;
    };
    cancelButton_ = addButton("icon-cancelled-circle.svg", tr("Cancel Operation"), &DeviceWidget::OnCancelClicked);
    cancelButton_->hide();
    infoButton_
        = addButton("icon-info-circle.svg", tr("View additional device information"), &DeviceWidget::OnInfoClicked);
    customFieldsButton_
        = addButton("icon-edit-circle.svg", tr("Set custom fields"), &DeviceWidget::OnCustomFieldsClicked);
    optionsButton_ = addButton("icon-configure-circle.svg", tr("Set specific settings for this device"),
                               &DeviceWidget::OnOptionsClicked);
    outer->addLayout(bottom);

    progressBar_ = new QProgressBar;
    progressBar_->setTextVisible(false);
    progressBar_->setRange(0, 100);
    progressBar_->setMaximumHeight(5);
    // A hidden bar keeps its height, so the texts above do not jump when it appears.
    QSizePolicy keep = progressBar_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    progressBar_->setSizePolicy(keep);
    progressBar_->hide();
    outer->addWidget(progressBar_);

    // Has to come after all child widgets exist, because it sets labels, notifications, box and
    // buttons.
    SetLayoutStyle(style);

    if (!device_) {
        // Emptied exactly as a removed device; the removal drops nothing here.
        MarkDeviceRemoved();
        return;
    }

    // Goes through the box, so SetSelected() runs as for a click.
    if (FrontEndRules::IsPreselected(options_, device_->GetPath())) {
        selectionBox_->setChecked(true);
    }
    UpdateToolTip();
    UpdateNotifications();
}

bool DeviceWidget::IsCardStyle() const
{
    return layoutStyle_ == LayoutStyle::Appliance || layoutStyle_ == LayoutStyle::Card;
}

// One arg() call fills the places in a single pass, so a %2 inside a model name is shown as it
// stands and not taken for a place.
void DeviceWidget::UpdateNameLabel(const StorageDevice& record)
{
    const QString size = Text(Common::Utils::String::FormatByteSize(record.Size));
    if (IsCardStyle()) {
        nameLabel_->setText(
            QString::fromUtf8(kCardIdentity)
                .arg(Common::Utils::String::QJoinPresent({ Text(record.Manufacturer), Text(record.Model) },
                                                         QString::fromUtf8(kCardMakerModel)),
                     Text(record.Serial), size));
    } else if (layoutStyle_ == LayoutStyle::List) {
        nameLabel_->setText(
            QString::fromUtf8(kListIdentity)
                .arg(Common::Utils::String::QJoinPresent({ Text(record.Manufacturer), Text(record.Model) },
                                                         QString::fromUtf8(kListMakerModel)),
                     Text(Common::DataStructs::InterfaceTypeToString(record.Transport)), size, Text(record.Serial)));
    }
}

// Placeholder values for a card with no operation: the number 0.0 in format g prints as 0. The
// list layout puts everything into progressLabel_, as its statusLabel_ stays hidden.
void DeviceWidget::ShowIdleTexts()
{
    const QString notAvailable = tr("N/A");
    if (IsCardStyle()) {
        statusLabel_->setText(tr("Operation: %1  Speed: %2 Mbps").arg(notAvailable).arg(0.0, 0, 'g'));
        progressLabel_->setText(tr("ETA: %1  Step: %2/%3").arg(notAvailable).arg(0).arg(0));
    } else if (layoutStyle_ == LayoutStyle::List) {
        progressLabel_->setText(tr("Operation: %1  ETA: %2  Speed: %3 Mbps  Step: %4/%5")
                                    .arg(notAvailable, notAvailable)
                                    .arg(0.0, 0, 'g')
                                    .arg(0)
                                    .arg(0));
    }
}

// Runs the layout part only for a new style, but brings the state, the box and the buttons up to
// date on each call, even when the style stays the same.
void DeviceWidget::SetLayoutStyle(LayoutStyle style)
{
    if (style != layoutStyle_) {
        layoutStyle_ = style;
        // Makes the replay below run the show and hide part again although the state has not
        // changed.
        layoutRefresh_ = true;
        const StorageDevice record = GetStorageDevice();
        if (IsCardStyle()) {
            setMinimumSize(0, 0);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            setFixedSize(CardWidth(), 150);
            statusLabel_->show();
            notifications_->SetOrientation(2);
        } else if (layoutStyle_ == LayoutStyle::List) {
            // setFixedHeight() leaves the width alone, so the fixed width of a card has to be
            // lifted first, or the row could not stretch.
            setMinimumSize(0, 0);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            setFixedHeight(90);
            setMinimumWidth(740);
            setMaximumWidth(QWIDGETSIZE_MAX);
            statusLabel_->hide();
            notifications_->SetOrientation(1);
        }
        if (device_) {
            UpdateNameLabel(record);
        }
        ShowIdleTexts();
    }

    // The stored packet goes through its handler again, which rewrites the texts for the new
    // style; the handler then assigns the member to itself.
    if (cardState_ == Running) {
        UpdateProgress(progress_);
    } else if (cardState_ == Finished) {
        OperationFinished(operation_);
    } else {
        // Idle and queued cards show neither label, which undoes the show() above for the card
        // styles.
        progressLabel_->hide();
        statusLabel_->hide();
    }

    if (selectionBox_->isChecked() != selected_) {
        // Blocked, because the box only follows selected_ here and SelectionChanged would
        // otherwise be sent without a change.
        const QSignalBlocker blocker(selectionBox_);
        selectionBox_->setChecked(selected_);
    }
    // Cleared only after the replay, which depends on it.
    layoutRefresh_ = false;

    SetIndividualConfigDisabled(options_.GetBool(Name::DisableIndividualConfig));
}

void DeviceWidget::DeviceUpdated()
{
    if (!device_) {
        return;
    }
    UpdateNameLabel(device_->GetStorageDevice());
    UpdateToolTip();
    UpdateNotifications();
}

// Shared entry into the active look. OperationFinished() uses it too and then overrides the state
// and some of the buttons.
void DeviceWidget::ShowRunning()
{
    if (!device_) {
        return;
    }
    cardState_ = Running;
    selectionBox_->hide();
    customFieldsButton_->hide();
    infoButton_->hide();
    optionsButton_->hide();
    progressBar_->show();
    progressLabel_->show();
    statusLabel_->setVisible(IsCardStyle());
    // On entry from UpdateProgress() progress_ still holds the packet before the new one; that
    // method asks MayCancel() again with the new state further down.
    const bool mayCancel = FrontEndRules::MayCancel(options_, device_->GetCommandSet(), progress_.State);
    cancelButton_->setEnabled(mayCancel);
    cancelButton_->setVisible(mayCancel);
}

void DeviceWidget::UpdateProgress(const WipeProgress& progress)
{
    if (!device_) {
        return;
    }
    // The widgets are switched once, on the first packet of a run or on a replay; later packets
    // only change values.
    if (cardState_ != Running || layoutRefresh_) {
        ShowRunning();
    }
    // Stored before UpdateNotifications(), which takes its counts from progress_.
    // OperationFinished() later takes the step numbers from here.
    progress_ = progress;

    const QString notAvailable = tr("N/A");
    QString speed = notAvailable;
    // A range of 0 to 0 turns QProgressBar into a busy indicator, so maximum() tells the two modes
    // apart. In a step without a known percentage the speed stays N/A; otherwise it has three
    // decimals, 12.5 as 12.500.
    if (progress.IndeterminateStep) {
        if (progressBar_->maximum() != 0) {
            progressBar_->setRange(0, 0);
        }
    } else {
        if (progressBar_->maximum() != 100) {
            progressBar_->setRange(0, 100);
        }
        progressBar_->setValue(static_cast<int>(progress.OverallPercent));
        speed = QString::number(progress.SpeedMbps, 'f', 3);
    }

    const QString state = Text(Common::DataStructs::ProgressStateToString(progress.State));
    const QString remaining = Text(Common::Utils::Time::SecondsToHms(progress.SecondsRemaining));
    if (IsCardStyle()) {
        statusLabel_->setText(tr("Operation: %1  Speed: %2 Mbps").arg(state, speed));
        progressLabel_->setText(
            tr("ETA: %1  Step: %2/%3").arg(remaining).arg(progress.CurrentStep).arg(progress.TotalSteps));
    } else if (layoutStyle_ == LayoutStyle::List) {
        progressLabel_->setText(tr("Operation: %1  ETA: %2  Speed: %3 Mbps  Step: %4/%5")
                                    .arg(state, remaining, speed)
                                    .arg(progress.CurrentStep)
                                    .arg(progress.TotalSteps));
    }

    // A latch: the error look is set once and stays for the run, even if a later packet reports 0
    // dirty sectors. ResetProgress() releases it.
    if (progress.DirtySectors > 0 && !errorShown_) {
        errorShown_ = true;
        Gui::Utils::SetStyleProperty(progressBar_, "state", QStringLiteral("error"));
        Gui::Utils::SetStyleProperty(this, "error", true);
    }

    const bool mayCancel = FrontEndRules::MayCancel(options_, device_->GetCommandSet(), progress.State);
    if (mayCancel != cancelButton_->isEnabled()) {
        cancelButton_->setEnabled(mayCancel);
        cancelButton_->setVisible(mayCancel);
    }

    UpdateToolTip();
    UpdateNotifications();
}

void DeviceWidget::OperationFinished(const Operation& operation)
{
    if (!device_) {
        return;
    }
    // A finish may arrive without any progress before it, so ShowRunning() first brings up the bar
    // and the labels. The state is set after it, since it sets Running, and before the box is
    // cleared, so that receivers of SelectionChanged see a finished card.
    if (cardState_ != Finished || layoutRefresh_) {
        ShowRunning();
        cardState_ = Finished;
        cancelButton_->hide();
        infoButton_->show();
        selectionBox_->show();
        selectionBox_->setChecked(false);
        // The box may already show no mark (a style switch of a finished card).
        if (selected_) {
            SetSelected(false);
        }
    }
    operation_ = operation;
    // The next operation of this drive starts from the global settings again.
    deviceOptions_.reset();

    // The duration is the difference in seconds: 10:00:00 to 11:01:05 gives 3665.
    const auto duration = static_cast<int>(Common::Utils::Time::ParseIsoDateTime(operation.EndTime)
                                           - Common::Utils::Time::ParseIsoDateTime(operation.StartTime));
    const QString result = Text(Common::DataStructs::ActionStateToString(operation.Result));
    const QString elapsed = Text(Common::Utils::Time::SecondsToHms(duration));
    if (IsCardStyle()) {
        statusLabel_->setText(tr("Result: %1").arg(result));
        progressLabel_->setText(
            tr("Duration: %1  Step: %2/%3").arg(elapsed).arg(progress_.CurrentStep).arg(progress_.TotalSteps));
    } else if (layoutStyle_ == LayoutStyle::List) {
        progressLabel_->setText(tr("Result: %1  Duration: %2  Step: %3/%4")
                                    .arg(result, elapsed)
                                    .arg(progress_.CurrentStep)
                                    .arg(progress_.TotalSteps));
    }

    // Ends a busy indicator and fills the bar in both outcomes; only the state property tells
    // success from error.
    progressBar_->setRange(0, 100);
    progressBar_->setValue(100);
    const bool success = operation.Result == kResultSuccess;
    Gui::Utils::SetStyleProperty(progressBar_, "state", success ? QStringLiteral("success") : QStringLiteral("error"));
    Gui::Utils::SetStyleProperty(this, success ? "success" : "error", true);

    UpdateToolTip();
    UpdateNotifications();
}

// Clears the bar and brings back the setting buttons, but leaves a finished card Finished, so its
// result stays in the tool tip after it is selected again. A running or queued card becomes Idle.
void DeviceWidget::ResetProgress()
{
    if (cardState_ != Finished) {
        cardState_ = Idle;
    }
    errorShown_ = false;
    customFieldsButton_->show();
    optionsButton_->show();
    cancelButton_->hide();
    progressBar_->setValue(0);
    if (progressBar_->maximum() != 100) {
        progressBar_->setRange(0, 100);
    }
    Gui::Utils::SetStyleProperty(progressBar_, "state", QVariant());
    progressBar_->hide();
}

// Back to a card without history. Neither selected_ nor deviceOptions_ is touched, so a card reset
// on the way into the queue stays selected.
void DeviceWidget::Reset()
{
    ResetProgress();
    // Needed on top of ResetProgress(), which spares Finished.
    cardState_ = Idle;
    byteStats_.fill(0);
    entityInfo_.clear();
    workflowName_.clear();
    workflowStatus_.clear();
    workflowError_.clear();
    // Emptied before the two updates at the end, or the old result and counts would appear again.
    operation_ = Operation();
    progress_ = WipeProgress();
    Gui::Utils::SetStyleProperty(this, "success", QVariant());
    Gui::Utils::SetStyleProperty(this, "error", QVariant());
    ShowIdleTexts();
    progressLabel_->hide();
    statusLabel_->hide();
    UpdateToolTip();
    UpdateNotifications();
}

// Expects a card that has just gone through Reset(): the cancel button and the bar are hidden
// there, not here. ShowRunning() takes over with the first packet.
void DeviceWidget::MarkQueued()
{
    cardState_ = Queued;
    selectionBox_->hide();
    customFieldsButton_->hide();
    infoButton_->hide();
    optionsButton_->hide();
}

// Does nothing for an empty bay. SelectionChanged is sent last and on each call, even when the
// mark stays the same, so receivers read the final state.
void DeviceWidget::SetSelected(bool selected)
{
    if (!device_) {
        return;
    }
    selected_ = selected;
    if (selectionBox_->isChecked() != selected) {
        // Without the blocker the box's toggled signal would call this method again and send
        // SelectionChanged twice.
        const QSignalBlocker blocker(selectionBox_);
        selectionBox_->setChecked(selected);
    }
    // Selecting a finished card prepares it for another run: the bar goes and the setting buttons
    // come back.
    if (selected && cardState_ == Finished) {
        ResetProgress();
    }
    emit SelectionChanged();
}

// Selection follows availability: an enabled drive is also selected, a disabled one unselected.
void DeviceWidget::EnableForOperation(bool enable)
{
    if (!device_) {
        return;
    }
    ResetProgress();
    SetSelected(enable);
    setEnabled(enable);
}

// Settings already made for the drive stay in force; only the way to change them closes.
void DeviceWidget::SetIndividualConfigDisabled(bool disabled)
{
    customFieldsButton_->setEnabled(!disabled);
    optionsButton_->setEnabled(!disabled);
}

// The drive goes first, so that the UpdateToolTip() inside Reset() clears the tip and
// UpdateNotifications() leaves the emptied list alone. selected_ is set by hand because
// SetSelected() returns early without a drive, so no SelectionChanged is sent;
// DeviceView::DeviceRemoved() updates the state itself.
void DeviceWidget::MarkDeviceRemoved()
{
    device_.reset();
    selected_ = false;
    {
        const QSignalBlocker blocker(selectionBox_);
        selectionBox_->setChecked(false);
    }
    selectionBox_->hide();
    nameLabel_->setText(tr("\t\t\tNo Device Found"));
    notifications_->Clear();
    notifications_->hide();
    Reset();
    // After Reset(), which shows two of these buttons again.
    optionsButton_->hide();
    infoButton_->hide();
    customFieldsButton_->hide();
}

void DeviceWidget::SetByteDistributionStats(const std::array<std::uint64_t, 256>& stats)
{
    byteStats_ = stats;
}

// An empty key marks an empty bay; DeviceView::PlaceInBay() gives such a bay to the next drive.
device_key_t DeviceWidget::GetUuid() const
{
    return device_ ? device_->GetUuid() : device_key_t();
}

StorageDevice DeviceWidget::GetStorageDevice() const
{
    return device_ ? device_->GetStorageDevice() : StorageDevice();
}

std::optional<Options> DeviceWidget::GetDeviceOptions() const
{
    return deviceOptions_;
}

// The button's enabled flag holds the last answer of MayCancel(), so the rule is not asked again
// here.
bool DeviceWidget::CanCancel() const
{
    return isEnabled() && cardState_ == Running && cancelButton_->isEnabled();
}

// Judges by the drive's own settings if it has any, else by the global ones. The general standard
// applies unless one is set for the drive's media type: with only an SSD standard set, an NVMe
// drive is still judged by the general one.
bool DeviceWidget::IsErasureSupported() const
{
    const Options& options = deviceOptions_ ? *deviceOptions_ : options_;
    const StorageDevice record = GetStorageDevice();
    Common::ErasureStandard standard = options.GetErasureStandard(Name::ErasureStandard);
    const auto replaceBy = [&](const char* name) {
        const Common::ErasureStandard typed = options.GetErasureStandard(name);
        if (typed.GetId() != standard.GetId()) {
            standard = typed;
        }
    };
    if (options.IsSet(Name::ErasureStandardNvme)
        && record.MediaType == static_cast<std::int32_t>(Common::DataStructs::MediaType::Nvme)) {
        replaceBy(Name::ErasureStandardNvme);
    } else if (options.IsSet(Name::ErasureStandardSsd)
               && record.MediaType == static_cast<std::int32_t>(Common::DataStructs::MediaType::Ssd)) {
        replaceBy(Name::ErasureStandardSsd);
    } else if (options.IsSet(Name::ErasureStandardSshd)
               && record.MediaType == static_cast<std::int32_t>(Common::DataStructs::MediaType::Sshd)) {
        replaceBy(Name::ErasureStandardSshd);
    }
    return standard.IsSupportedBy(record, options);
}

void DeviceWidget::OnUpdateEntityInfoForDevice(device_key_t uuid, QString name, QString value)
{
    if (!device_ || uuid != device_->GetUuid()) {
        return;
    }
    // Removed and appended anew, so the latest value is last. A, B and then A again leave B, A,
    // and the tool tip, reading backwards, lists A first.
    entityInfo_.erase(std::remove_if(entityInfo_.begin(), entityInfo_.end(),
                                     [&](const auto& pair) {
                                         return pair.first == name;
                                     }),
                      entityInfo_.end());
    entityInfo_.emplace_back(name, value);
    UpdateToolTip();
}

void DeviceWidget::OnUpdateWorkflowInfoForDevice(device_key_t uuid, QString workflowName, QString status,
                                                 QString errorItem, QString errorMessage)
{
    if (!device_ || uuid != device_->GetUuid()) {
        return;
    }
    workflowName_ = workflowName;
    workflowStatus_ = status;
    // Item Disk and message timeout give Disk: timeout; without an item the message stands alone.
    workflowError_ = errorItem.isEmpty() ? errorMessage : errorItem + QStringLiteral(": ") + errorMessage;
    UpdateToolTip();
}

void DeviceWidget::OnErasureStandardChanged()
{
    UpdateNotifications();
}

void DeviceWidget::OnCancelClicked()
{
    // Only a request: the state changes when OperationFinished() arrives.
    emit DeviceOperationCancelled(GetUuid());
}

void DeviceWidget::OnInfoClicked()
{
    if (!device_) {
        return;
    }
    DeviceInfoDialog dialog(device_, this);
    dialog.exec();
}

// Runs one dialog over the drive's own settings. The first dialog creates them from the global
// options, and once accepted they stay in use until an operation ends. Rejecting that first dialog
// drops them again, so the drive keeps to the global options; rejecting a later one keeps what was
// saved before.
template <class Factory>
bool DeviceWidget::RunSpecificOptions(Factory factory)
{
    if (!device_) {
        return false;
    }
    const QString title = QStringLiteral("%1 [%2]").arg(
        Common::Utils::String::QJoinPresent({ Text(device_->GetManufacturer()), Text(device_->GetModel()) },
                                            QStringLiteral(" ")),
        Text(device_->GetSerial()));
    const bool createdNow = !deviceOptions_;
    if (createdNow) {
        deviceOptions_.emplace(options_);
    }
    // Owned here and deleted on return, so closed dialogs do not pile up under the card.
    std::unique_ptr<SpecificOptionsDialog> dialog(factory(title, *deviceOptions_, this));
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (accepted) {
        dialog->Save(*deviceOptions_);
    } else if (createdNow) {
        deviceOptions_.reset();
    }
    return accepted;
}

void DeviceWidget::OnOptionsClicked()
{
    const bool accepted = operationType_ == VerificationOperation
        ? RunSpecificOptions(&SpecificOptionsDialog::CreateVerificationDialog)
        : RunSpecificOptions(&SpecificOptionsDialog::CreateErasureDialog);
    if (accepted) {
        // The drive may now have another standard, which decides on the unsupported notice.
        UpdateNotifications();
    }
}

void DeviceWidget::OnCustomFieldsClicked()
{
    RunSpecificOptions(&SpecificOptionsDialog::CreateCustomFieldsDialog);
}

void DeviceWidget::UpdateNotifications()
{
    if (!device_) {
        return;
    }
    // The live packet and the final record count the same run, so the larger number is taken, not
    // the sum: 3 errors in progress_ against 2 read and 2 write errors in the record give 4.
    std::uint64_t errors = progress_.DeviceErrorCount;
    std::uint64_t dirty = progress_.DirtySectors;
    if (operationType_ == ErasureOperation && operation_.WipeOperation) {
        const auto& details = *operation_.WipeOperation;
        errors = std::max(errors, details.ReadErrors + details.WriteErrors);
        dirty = std::max(dirty, details.DirtySectors);
    } else if (operationType_ == VerificationOperation && operation_.VerifyOperation) {
        const auto& details = *operation_.VerifyOperation;
        errors = std::max(errors, details.ReadErrors);
        dirty = std::max(dirty, details.DirtySectors);
    }

    // Starts from the drive's own notes on each call, so the counts added below replace those of
    // the last call.
    std::vector<DeviceNotification> list = device_->GetStorageDevice().Notifications;
    if (errors > 0) {
        list.push_back(CountNotification(Codes::ReadWriteErrors, errors));
    }
    if (dirty > 0) {
        list.push_back(CountNotification(Codes::DirtySectors, dirty));
    }
    // While the erasure runs this notice is held back; it returns with the finish.
    if (operationType_ == ErasureOperation && cardState_ != Running && !IsErasureSupported()) {
        DeviceNotification unsupported(Codes::StandardNotSupported);
        unsupported.Type = Severity::Error;
        list.push_back(unsupported);
    }
    notifications_->SetNotifications(list);
}

void DeviceWidget::UpdateToolTip()
{
    if (!device_) {
        setToolTip(QString());
        return;
    }
    const StorageDevice record = device_->GetStorageDevice();
    const QString yes = tr("Yes");
    const QString no = tr("No");
    const auto yesNo = [&](bool value) {
        return value ? yes : no;
    };

    QString tip = tr("<b>Device:</b> %1 %2<br>").arg(Html(record.Manufacturer), Html(record.Model));
    tip += tr("<b>Serial Number:</b> %1<br>").arg(Html(record.Serial));
    tip += tr("<b>Capacity:</b> %1 (%2 Sectors)<br>")
               .arg(Html(Common::Utils::String::FormatByteSize(record.Size)))
               .arg(record.Sectors);
    if (!workflowName_.isEmpty() && !workflowStatus_.isEmpty()) {
        tip += tr("<b>Workflow:</b> %1: %2<br>").arg(Html(workflowName_), Html(workflowStatus_));
        if (!workflowError_.isEmpty()) {
            tip += tr(" - Encountered Error: %1<br>").arg(Html(workflowError_));
        }
    }
    if (!entityInfo_.empty()) {
        tip += tr("<b>Entity Information:</b><br>");
        for (auto pair = entityInfo_.rbegin(); pair != entityInfo_.rend(); ++pair) {
            tip += tr(" - %1: %2<br>").arg(Html(pair->first), Html(pair->second));
        }
    }

    if (cardState_ == Finished) {
        tip += QStringLiteral("<br>");
        tip += tr("<b>Operation Result:</b> %1<br>")
                   .arg(Html(Common::DataStructs::ActionStateToString(operation_.Result)));
        // Steps tell how far a failed run came; a successful one shows only the result and the
        // duration here.
        if (operation_.Result != kResultSuccess) {
            tip += tr("<b>Failure Reason:</b> %1<br>").arg(Html(operation_.FailureReason));
            tip += tr("<b>Steps:</b> %1/%2<br>").arg(progress_.CurrentStep).arg(progress_.TotalSteps);
        }
        const auto duration = static_cast<int>(Common::Utils::Time::ParseIsoDateTime(operation_.EndTime)
                                               - Common::Utils::Time::ParseIsoDateTime(operation_.StartTime));
        tip += tr("<b>Duration:</b> %1<br>").arg(Html(Common::Utils::Time::SecondsToHms(duration)));

        // The details are used only when they match the card's operation type and are present;
        // otherwise the tip ends with the duration.
        if (operationType_ == VerificationOperation && operation_.VerifyOperation) {
            const auto& details = *operation_.VerifyOperation;
            tip += tr("<b>Verification Pattern:</b> %1<br>").arg(Html(details.Method));
            tip += tr("<b>Sectors Verified:</b> %1<br>").arg(details.SectorsVerified);
            tip += tr("<b>Dirty Sectors:</b> %1<br>").arg(details.DirtySectors);
            tip += tr("<b>Read Errors:</b> %1<br>").arg(details.ReadErrors);
            // These flags come from the drive's record, not from the operation's details.
            tip += tr("<b>DCO Lock Found:</b> %1<br>").arg(yesNo(record.DcoLockOnCreate));
            tip += tr("<b>DCO Found:</b> %1<br>").arg(yesNo(record.DcoOnCreate));
            tip += tr("<b>HPA Found:</b> %1<br>").arg(yesNo(record.HpaOnCreate));
            tip += tr("<b>AMAX Found:</b> %1<br>").arg(yesNo(record.AmaxOnCreate));
            if (details.SectorsSkippedAtBeginning > 0) {
                tip += tr("<b>Sectors Skipped At Beginning:</b> %1<br>").arg(details.SectorsSkippedAtBeginning);
            }
            if (details.SectorsSkippedAtEnd > 0) {
                tip += tr("<b>Sectors Skipped At End:</b> %1<br>").arg(details.SectorsSkippedAtEnd);
            }
        } else if (operationType_ == ErasureOperation && operation_.WipeOperation) {
            const auto& details = *operation_.WipeOperation;
            tip += tr("<b>Erasure Pattern:</b> %1<br>").arg(Html(details.PatternName));
            tip += tr("<b>Sectors Overwritten:</b> %1<br>").arg(details.SectorsOverwritten);
            tip += tr("<b>Sectors Not Overwritten:</b> %1<br>").arg(details.SectorsNotOverwritten);
            tip += tr("<b>Sectors Verified:</b> %1<br>").arg(details.SectorsVerified);
            tip += tr("<b>Read Errors:</b> %1<br>").arg(details.ReadErrors);
            tip += tr("<b>Write Errors:</b> %1<br>").arg(details.WriteErrors);
            tip += tr("<b>Dirty Sectors:</b> %1<br>").arg(details.DirtySectors);
            tip += tr("<b>DCO Lock Found:</b> %1<br>").arg(yesNo(record.DcoLockOnCreate));
            // The removed row appears only for something that was found, and is the negated
            // current flag: found on creation and now off gives Yes. The DCO, HPA and AMAX rows
            // below follow the same rule.
            if (record.DcoLockOnCreate) {
                tip += tr("<b>DCO Lock Removed:</b> %1<br>").arg(yesNo(!record.DcoLockCurrently));
            }
            tip += tr("<b>DCO Found:</b> %1<br>").arg(yesNo(record.DcoOnCreate));
            if (record.DcoOnCreate) {
                tip += tr("<b>DCO Removed:</b> %1<br>").arg(yesNo(!record.DcoCurrently));
            }
            tip += tr("<b>HPA Found:</b> %1<br>").arg(yesNo(record.HpaOnCreate));
            if (record.HpaOnCreate) {
                tip += tr("<b>HPA Removed:</b> %1<br>").arg(yesNo(!record.HpaCurrently));
            }
            tip += tr("<b>AMAX Found:</b> %1<br>").arg(yesNo(record.AmaxOnCreate));
            if (record.AmaxOnCreate) {
                tip += tr("<b>AMAX Removed:</b> %1<br>").arg(yesNo(!record.AmaxCurrently));
            }
            // QT_TR_NOOP marks the texts for translation in a constant table; tr() translates them
            // in the loop, where a count of 0 leaves the row out.
            const std::pair<const char*, std::int32_t> passes[] = {
                { QT_TR_NOOP("<b>Enhanced Secure Erase Passes:</b> %1<br>"), details.EnhancedSecureErasePasses },
                { QT_TR_NOOP("<b>Sanitize Device Crypto Erase Passes:</b> %1<br>"),
                  details.SanitizeDeviceCryptoErasePasses },
                { QT_TR_NOOP("<b>Sanitize Device Block Erase Passes:</b> %1<br>"),
                  details.SanitizeDeviceBlockErasePasses },
                { QT_TR_NOOP("<b>Sanitize Device Overwrite Passes:</b> %1<br>"),
                  details.SanitizeDeviceOverwritePasses },
                { QT_TR_NOOP("<b>TCG Firmware-Based Erasure Passes:</b> %1<br>"), details.TcgFirmwarePasses },
                { QT_TR_NOOP("<b>Format Unit Passes:</b> %1<br>"), details.FormatUnitPasses },
            };
            for (const auto& [text, count] : passes) {
                if (count > 0) {
                    tip += tr(text).arg(count);
                }
            }
            tip += tr("<b>TRIM Type:</b> %1<br>").arg(DeviceInfoDialog::TrimTypeText(record.TrimType));
            if (details.TrimPasses > 0) {
                tip += tr("<b>TRIM Passes:</b> %1<br>").arg(details.TrimPasses);
            }

            tip += tr("<b>Predicted NIST Classification Level:</b> %1<br>").arg(LevelHtml(record.PredictedNistLevel));
            // The required level is shown only when it differs from 1; the IEEE row below does the
            // same.
            if (details.RequiredNistWipeLevel != 1) {
                tip += tr("<b>Required NIST Classification Level:</b> %1<br>")
                           .arg(LevelHtml(details.RequiredNistWipeLevel));
            }
            tip += tr("<b>Actual NIST Classification Level:</b> %1<br>").arg(LevelHtml(details.NistWipeLevel));
            tip += ReasonLines(tr("<b>Reason for NIST Classification Level:</b> %1"), details.NistWipeLevelReason,
                               true);
            tip += tr("<b>Predicted IEEE Classification Level:</b> %1<br>").arg(LevelHtml(record.PredictedIeeeLevel));
            if (details.RequiredIeeeErasureLevel != 1) {
                tip += tr("<b>Required IEEE Classification Level:</b> %1<br>")
                           .arg(LevelHtml(details.RequiredIeeeErasureLevel));
            }
            tip += tr("<b>Actual IEEE Classification Level:</b> %1<br>").arg(LevelHtml(details.IeeeErasureLevel));
            // Last row of the tip, so no break follows it, unlike the NIST reason above.
            tip += ReasonLines(tr("<b>Reason for IEEE Classification Level:</b> %1"), details.IeeeErasureLevelReason,
                               false);
        }
    }
    setToolTip(tip);
}
