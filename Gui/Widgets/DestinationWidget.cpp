#include "Gui/Widgets/DestinationWidget.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/IconButton.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

using Reporting::DestinationType;

namespace {

constexpr int kLocationWidth = 200;

bool ListsFiles(DestinationType type)
{
    return type == DestinationType::Directory || type == DestinationType::NetworkShare
        || type == DestinationType::RemovableDevice;
}

QLabel* BoldLabel(const QString& text = {})
{
    auto* label = new QLabel(text);
    label->setContentsMargins(0, 0, 0, 0);
    Gui::Utils::SetStyleProperty(label, "bold", true);
    return label;
}

} // namespace

DestinationWidget::DestinationWidget(const Reporting::DestinationInfo& info, const QList<Reporting::FileInfo>& files,
                                     QWidget* parent)
    : QWidget(parent)
    , uuid_(info.uuid)
    , location_(info.target)
    , selector_(info.removableTarget)
    , type_(info.type)
    , results_(info.results)
{
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    titleLabel_ = BoldLabel();
    separatorLabel_ = BoldLabel(QStringLiteral("-"));
    separatorLabel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    locationLabel_ = BoldLabel();
    locationLabel_->setMaximumWidth(kLocationWidth);
    locationLabel_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    retryButton_ = new IconButton(QStringLiteral("icon-retry.svg"), false);
    retryButton_->setToolTip(tr("Retry saving to this destination"));
    retryButton_->setIconSize(QSize(22, 22));
    retryButton_->hide();
    connect(retryButton_, &QPushButton::clicked, this, &DestinationWidget::OnRetryClicked);
    header->addWidget(titleLabel_);
    header->addSpacing(2);
    header->addWidget(separatorLabel_);
    header->addSpacing(2);
    header->addWidget(locationLabel_);
    header->addStretch();
    header->addWidget(retryButton_);
    layout->addLayout(header);

    errorLabel_ = new QLabel;
    Gui::Utils::SetStyleProperty(errorLabel_, "error", true);
    errorLabel_->setWordWrap(true);
    errorLabel_->hide();
    layout->addWidget(errorLabel_);

    fileList_ = new QWidget;
    fileList_->setContentsMargins(0, 0, 0, 0);
    fileLayout_ = new QVBoxLayout(fileList_);
    fileLayout_->setContentsMargins(10, 10, 0, 0);
    fileLayout_->setSpacing(5);
    fileList_->hide();
    layout->addWidget(fileList_);

    switch (type_) {
    case DestinationType::Directory:
        titleLabel_->setText(tr("Directory"));
        break;
    case DestinationType::NetworkShare:
        titleLabel_->setText(tr("Network Share"));
        break;
    case DestinationType::BootablePartition:
        titleLabel_->setText(tr("Bootable Report"));
        break;
    case DestinationType::RemovableDevice:
        titleLabel_->setText(tr("Removable Device"));
        break;
    case DestinationType::ManagementConsole:
        titleLabel_->setText(tr("Management Portal"));
        break;
    case DestinationType::FingerprintSector:
        titleLabel_->setText(tr("Device Fingerprint"));
        break;
    default:
        qDebug() << "Unhandled reporting destination type";
        break;
    }

    SetLocationText(LocationDisplay(location_), location_);
    if (locationLabel_->text().isEmpty()) {
        separatorLabel_->hide();
    }

    if (!files.isEmpty() && ListsFiles(type_)) {
        for (const Reporting::FileInfo& file : files) {
            const QString name = file.extension.startsWith(QLatin1Char('.'))
                ? file.fileName + file.extension
                : file.fileName + QLatin1Char('.') + file.extension;
            QLabel* label = new QLabel(name);
            label->setToolTip(name);
            fileLabels_.append(label);
            fileLayout_->addWidget(label);
        }
    } else if (type_ != DestinationType::FingerprintSector) {
        // Stands in for the result text of a destination without files of its own.
        QLabel* placeholder = new QLabel;
        fileLabels_.append(placeholder);
        fileLayout_->addWidget(placeholder);
    }
    UpdateFocusPolicy();
}

QString DestinationWidget::LocationDisplay(const QString& location) const
{
    if (type_ == DestinationType::NetworkShare) {
        return tr("Host: %1").arg(location);
    }
    return location;
}

void DestinationWidget::SetLocationText(const QString& display, const QString& toolTip)
{
    const QString elided = locationLabel_->fontMetrics().elidedText(display, Qt::ElideRight, kLocationWidth);
    locationLabel_->setText(elided);
    locationLabel_->setToolTip(toolTip.isEmpty() ? display : toolTip);
}

bool DestinationWidget::CanExpand() const
{
    return !fileLabels_.isEmpty() && !(fileLabels_.size() == 1 && fileLabels_.front()->text().isEmpty());
}

void DestinationWidget::UpdateFocusPolicy()
{
    setFocusPolicy(CanExpand() ? Qt::TabFocus : Qt::NoFocus);
}

bool DestinationWidget::MatchesSavedFile(const QString& labelText, const QString& message)
{
    const int dot = labelText.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? labelText : labelText.left(dot);
    const QString extension = dot < 0 ? QString() : labelText.mid(dot);
    return message.startsWith(base) && message.endsWith(extension);
}

void DestinationWidget::Update(const Reporting::DestinationInfo& info)
{
    failed_ = false;
    errorLabel_->clear();
    errorLabel_->hide();
    results_ = info.results;

    QStringList errors;
    for (const auto& message : info.results) {
        if (!message.Success) {
            failed_ = true;
            errors << QString::fromStdString(message.Message);
        }
    }
    const QString errorText = errors.join(QStringLiteral("\n\n"));
    if (!errorText.isEmpty()) {
        errorLabel_->setText(errorText);
        errorLabel_->show();
    }

    retryButton_->setEnabled(true);
    retryButton_->setVisible(failed_);

    if (!info.target.isEmpty() && (locationLabel_->text().isEmpty() || locationLabel_->text() != info.target)) {
        location_ = info.target;
        SetLocationText(location_, location_);
        separatorLabel_->show();
    }

    for (const auto& message : info.results) {
        if (!message.Success) {
            continue;
        }
        const QString text = QString::fromStdString(message.Message);
        if (ListsFiles(type_)) {
            for (QLabel* label : fileLabels_) {
                if (MatchesSavedFile(label->text(), text)) {
                    label->setText(text);
                    break;
                }
            }
            continue;
        }
        if (type_ == DestinationType::FingerprintSector) {
            const bool known = std::any_of(fileLabels_.begin(), fileLabels_.end(), [&](const QLabel* label) {
                return label->text() == text;
            });
            if (!known) {
                auto* label = new QLabel(text, this);
                fileLabels_.append(label);
                fileLayout_->addWidget(label);
            }
        } else if (!fileLabels_.isEmpty()) {
            fileLabels_.front()->setText(text);
        }
        UpdateFocusPolicy();
    }
    Gui::Utils::Repolish(this);
}

void DestinationWidget::OnRetryClicked()
{
    retryButton_->setEnabled(false);
    emit RetrySaveReport(uuid_);
}

void DestinationWidget::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && CanExpand()) {
        fileList_->setVisible(fileList_->isHidden());
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DestinationWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && CanExpand()) {
        fileList_->setVisible(fileList_->isHidden());
    }
}
