#include "Gui/Widgets/ReimagingWidget.h"

#include "Gui/Utils/Initialization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kMaximumWidth = 1440;
constexpr int kColumnWidth = 400;
constexpr int kIndicatorHeight = 4;

} // namespace

ReimagingWidget::ReimagingWidget(const QString& title, const QString& startText, QWidget* parent)
    : QWidget(parent)
{
    // The style sheet draws the panel's border.
    setAttribute(Qt::WA_StyledBackground);
    setMaximumWidth(kMaximumWidth);
    auto* layout = Gui::Utils::CreateVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(16);
    QLabel* header = Gui::Utils::CreateParagraphHeader(title);
    Gui::Utils::SetStyleProperty(header, "bold", QStringLiteral("true"));
    layout->addWidget(header);
    layout->addSpacing(5);

    content_ = new QWidget;
    content_->setMaximumWidth(kColumnWidth);
    layout->addWidget(content_);

    auto* statusBlock = new QWidget;
    statusBlock->setMaximumWidth(kColumnWidth);
    auto* statusColumn = Gui::Utils::CreateVBoxLayout(statusBlock);
    auto* statusRow = Gui::Utils::CreateHBoxLayout();
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("Validation"));
    percentage_ = new QLabel;
    percentage_->setObjectName(QStringLiteral("Validation"));
    statusRow->addWidget(status_);
    statusRow->addStretch();
    statusRow->addWidget(percentage_);
    statusColumn->addLayout(statusRow);
    indicator_ = new QProgressBar;
    indicator_->setTextVisible(false);
    indicator_->setRange(0, 100);
    indicator_->setFixedSize(kColumnWidth, kIndicatorHeight);
    statusColumn->addWidget(indicator_);
    layout->addWidget(statusBlock);

    auto* buttons = Gui::Utils::CreateHBoxLayout();
    cancel_ = Gui::Utils::CreateSecondaryButton(tr("Ca&ncel"), tr("Cancel operation"));
    start_ = Gui::Utils::CreatePushButton(startText, tr("Start operation"));
    buttons->addWidget(cancel_);
    buttons->addWidget(start_);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(start_, &QPushButton::clicked, this, &ReimagingWidget::StartPressed);
    connect(cancel_, &QPushButton::clicked, this, &ReimagingWidget::CancelPressed);
    SetState(Idle);
}

void ReimagingWidget::SetContentLayout(QLayout* layout)
{
    content_->setLayout(layout);
}

void ReimagingWidget::ResetRange()
{
    indeterminate_ = false;
    indicator_->setRange(0, 100);
}

void ReimagingWidget::SetState(int state)
{
    state_ = state;
    switch (state) {
    case Running:
        // The range stays until the first report; the percentage shows with a determinate one.
        indeterminate_ = false;
        content_->setEnabled(false);
        Gui::Utils::SetStyleProperty(status_, "error", QStringLiteral("false"));
        status_->show();
        Gui::Utils::SetStyleProperty(indicator_, "state", QString());
        indicator_->show();
        start_->hide();
        cancel_->show();
        break;
    case Failed:
    case Succeeded:
        ResetRange();
        content_->setEnabled(true);
        Gui::Utils::SetStyleProperty(status_, "error", QString::fromLatin1(state == Failed ? "true" : "false"));
        status_->show();
        indicator_->setValue(100);
        Gui::Utils::SetStyleProperty(indicator_, "state", QString::fromLatin1(state == Failed ? "error" : "success"));
        indicator_->show();
        percentage_->hide();
        cancel_->hide();
        start_->show();
        break;
    default:
        ResetRange();
        content_->setEnabled(true);
        Gui::Utils::SetStyleProperty(status_, "error", QStringLiteral("false"));
        status_->hide();
        Gui::Utils::SetStyleProperty(indicator_, "state", QString());
        indicator_->hide();
        percentage_->hide();
        start_->show();
        cancel_->hide();
        break;
    }
}

void ReimagingWidget::SetProgress(int percent)
{
    indicator_->setValue(percent);
    percentage_->setText(QStringLiteral("%1%").arg(percent));
}

void ReimagingWidget::SetIndeterminate(bool indeterminate)
{
    indeterminate_ = indeterminate;
    if (indeterminate) {
        indicator_->setRange(0, 0);
        percentage_->hide();
    } else {
        indicator_->setRange(0, 100);
        percentage_->show();
    }
}

void ReimagingWidget::SetStatusText(const QString& text)
{
    status_->setText(text);
}

void ReimagingWidget::SetStartBlocked(bool blocked)
{
    start_->setEnabled(!blocked);
}

void ReimagingWidget::SetCancelEnabled(bool enabled)
{
    cancel_->setEnabled(enabled);
}
