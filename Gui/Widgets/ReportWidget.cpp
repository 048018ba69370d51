/*
 * Shows one report as a title, a status label, three buttons and a column of destination cards,
 * and turns clicks and keys into signals that carry the report's uuid. The widget saves nothing
 * itself: a request goes out as a signal, and the answer comes back through
 * OnReportingOperationGenerated or OnReportingOperationFinished. Both replace the whole local copy
 * of the operation first, then bring the status, the pending flag and the cards into line with it.
 * Cards are matched to destinations by uuid, so the list of cards and the layout that shows them
 * must change together.
 */
#include "Gui/Widgets/ReportWidget.h"

#include "Gui/Dialogs/CustomFieldEditorDialog.h"
#include "Gui/Dialogs/SpecificOptionsDialog.h"
#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/DestinationWidget.h"
#include "Gui/Widgets/IconButton.h"
#include "Gui/Widgets/StatusLabel.h"
#include "common/Options/OptionNames.h"
#include "datastructs/ErrorCode.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

namespace Name = Common::OptionNames;

using Common::DataStructs::ErrorCode;

namespace {

// Report numbers run from 1 for the whole process and are never given out twice.
int NextReportNumber()
{
    // fetch_add returns the value before the addition, so the first widget gets 1 and the second
    // 2.
    static std::atomic<int> next { 1 };
    return next.fetch_add(1);
}

} // namespace

// The options are held by reference, so they must outlive the widget. The operation is copied, and
// later changes reach it only through the two OnReportingOperation methods.
ReportWidget::ReportWidget(const Reporting::ReportingOperation& reportInfo, const Options& options, QWidget* parent)
    : QWidget(parent)
    , options_(options)
    , number_(NextReportNumber())
    , operation_(reportInfo)
{
    // Keyboard focus comes by Tab, which is what lets keyPressEvent open the preview; a click does
    // not take the focus.
    setFocusPolicy(Qt::TabFocus);
    // A plain QWidget subclass does not paint a style sheet background unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 10, 20, 5);
    layout->setSpacing(0);

    auto* top = new QGridLayout;
    top->setContentsMargins(0, 0, 0, 0);
    titleLabel_ = Gui::Utils::CreateSubHeader(tr("Report %1").arg(number_), false);
    Gui::Utils::SetStyleProperty(titleLabel_, "bold", true);
    statusLabel_ = new StatusLabel(StatusLabel::Warning, tr("Save pending"), QString());
    auto* buttons = new QWidget;
    buttons->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(50);
    // The lambda captures locals by reference and is used only while the constructor runs. The
    // connections it makes last longer, but they hold just the button, this widget and the slot.
    const auto addButton = [&](const char* picture, const QString& tip, void (ReportWidget::*slot)()) {
        auto* button = new IconButton(QString::fromLatin1(picture), false);
        button->setToolTip(tip);
        button->setIconSize(QSize(24, 24));
        connect(button, &QPushButton::clicked, this, slot);
        row->addWidget(button);
        return button;
    };
    editButton_ = addButton("icon-edit-circle.svg", tr("Edit custom fields"), &ReportWidget::OnCustomFieldsClicked);
    optionsButton_
        = addButton("icon-configure-circle.svg", tr("Edit reporting options"), &ReportWidget::OnOptionsClicked);
    saveButton_ = addButton("icon-save-circle.svg", tr("Save report"), &ReportWidget::Save);
    top->addWidget(titleLabel_, 0, 0, Qt::AlignLeft);
    top->addWidget(statusLabel_, 0, 1, Qt::AlignCenter);
    top->addWidget(buttons, 0, 2, Qt::AlignRight);
    layout->addLayout(top);

    destinationsBox_ = new QVBoxLayout;
    destinationsBox_->setContentsMargins(0, 10, 0, 10);
    destinationsBox_->setSpacing(10);
    layout->addLayout(destinationsBox_);
    for (const Reporting::DestinationInfo& destination : operation_.destinations) {
        AddDestination(destination);
    }

    // The widget listens to its own signal: emitting PaintResult is how
    // OnReportingOperationFinished changes the state of the status label.
    connect(this, &ReportWidget::PaintResult, this, &ReportWidget::OnPaintResult);
}

DestinationWidget* ReportWidget::AddDestination(const Reporting::DestinationInfo& destination)
{
    // The card is built from operation_.files as it stands now, so operation_ must be up to date
    // before this call. The layout gives the card its parent, which owns it; destinations_ only
    // points to it.
    auto* card = new DestinationWidget(destination, operation_.files);
    connect(card, &DestinationWidget::RetrySaveReport, this, &ReportWidget::OnRetrySaveReport);
    destinations_.append(card);
    destinationsBox_->addWidget(card);
    return card;
}

void ReportWidget::Save()
{
    // Neither the status nor pending_ changes here; both wait for OnReportingOperationFinished.
    emit SaveReport(operation_.uuid);
}

void ReportWidget::OnRetrySaveReport(QString destinationUuid)
{
    emit RetrySaveReport(operation_.uuid, destinationUuid);
}

void ReportWidget::OnPaintResult(bool success)
{
    statusLabel_->SetState(success ? StatusLabel::Success : StatusLabel::Error);
}

void ReportWidget::OnCustomFieldsClicked()
{
    // The editor changes the shared job records in place; the Controller regenerates the
    // report from them.
    CustomFieldEditorDialog dialog(operation_.report.Jobs, 1, true, nullptr);
    if (dialog.exec() == QDialog::Accepted) {
        emit UpdateReport(operation_.uuid);
    }
}

void ReportWidget::OnOptionsClicked()
{
    // The dialog has this widget as parent, yet the unique_ptr deletes it when the method ends. A
    // deleted child leaves its parent's list, so it is not deleted twice.
    std::unique_ptr<SpecificOptionsDialog> dialog(
        SpecificOptionsDialog::CreateReportDialog(QString::number(number_), operation_.options, this));
    // Test requests pass from the dialog out through this widget's signals, and the results come
    // back the same way while exec() runs its own event loop.
    const QList<QMetaObject::Connection> joins {
        connect(dialog.get(), &SpecificOptionsDialog::TestReportingDestination, this,
                &ReportWidget::TestReportingDestination),
        connect(this, &ReportWidget::ReportingDestinationTestFinished, dialog.get(),
                &SpecificOptionsDialog::ReportingDestinationTestFinished),
        connect(dialog.get(), &SpecificOptionsDialog::TestCmcCommunication, this, &ReportWidget::TestCmcCommunication),
        connect(this, &ReportWidget::CmcCommunicationTestFinished, dialog.get(),
                &SpecificOptionsDialog::CmcCommunicationTestFinished),
    };
    if (dialog->exec() == QDialog::Accepted) {
        // The choices are written into operation_ first, so the signal carries the new options.
        dialog->Save(operation_.options);
        emit UpdateReportingOptions(operation_.uuid, operation_.options);
    }
    for (const auto& join : joins) {
        disconnect(join);
    }
}

void ReportWidget::OnReportingOperationGenerated(const Reporting::ReportingOperation& reportInfo)
{
    operation_ = reportInfo;
    for (DestinationWidget* card : destinations_) {
        // From here on an old card can no longer request a retry for the regenerated report.
        disconnect(card, &DestinationWidget::RetrySaveReport, this, &ReportWidget::OnRetrySaveReport);
    }
    // The list is emptied before the layout, so it never points to cards that have been taken
    // away.
    destinations_.clear();
    Gui::Utils::ClearLayout(destinationsBox_);
    for (const Reporting::DestinationInfo& destination : operation_.destinations) {
        AddDestination(destination);
    }
    // New content makes the report unsaved again, even if an earlier version of it was saved.
    pending_ = true;
    statusLabel_->setText(tr("Save pending"));
    statusLabel_->SetState(StatusLabel::Warning);
    // The option is read at each generation, so a change applies from the next one. The signal
    // goes out last because a directly connected slot may answer before emit returns, and the
    // cards and status must be ready by then.
    if (options_.GetBool(Name::AutoSaveReports)) {
        emit SaveReport(operation_.uuid);
    }
}

void ReportWidget::OnReportingOperationFinished(const Reporting::ReportingOperation& reportInfo)
{
    operation_ = reportInfo;
    // A pending answer refreshes the stored copy but leaves the status, the flag and the cards
    // alone.
    if (operation_.state == ErrorCode::Pending) {
        return;
    }
    pending_ = false;
    const bool success = operation_.state == ErrorCode::Success;
    if (success) {
        statusLabel_->setText(tr("Save success"));
        saveButton_->setToolTip(tr("Save report again"));
    } else {
        statusLabel_->setText(tr("Save failed"));
    }
    emit PaintResult(success);

    // A destination without a card gets one here. Cards that the answer does not mention stay as
    // they are.
    for (const Reporting::DestinationInfo& destination : operation_.destinations) {
        DestinationWidget* card = nullptr;
        for (DestinationWidget* candidate : destinations_) {
            if (candidate->GetUuid() == destination.uuid) {
                card = candidate;
                break;
            }
        }
        if (!card) {
            card = AddDestination(destination);
        }
        card->Update(destination);
    }
    // This must follow the updates above, since HasFailed() is to reflect the new results. With
    // three destinations and one failed card, pending_ goes back to true.
    for (const DestinationWidget* card : destinations_) {
        if (card->HasFailed()) {
            // Still to be saved: Save All includes it.
            pending_ = true;
        }
    }
}

void ReportWidget::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Qt reports the main Enter key as Key_Return and the one on the keypad as Key_Enter. Other
    // keys go to the base class, so that a parent can still handle them.
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        emit PreviewReport(number_, operation_.uuid, operation_.report);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReportWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        emit PreviewReport(number_, operation_.uuid, operation_.report);
    }
}
