#include "Gui/Dialogs/ErasureConfirmationDialog.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/ScrollArea.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using Common::DataStructs::StorageDevice;

namespace {

int DeviceTextLength(const StorageDevice& device)
{
    return static_cast<int>(device.Manufacturer.size() + device.Model.size() + device.Serial.size());
}

// Whole gigabytes in decimal units, as the row shows them.
std::uint64_t WholeGigabytes(const StorageDevice& device)
{
    return device.Size / 1000000000ULL;
}

// Both column widths are measured on the same "%1 GB" text the row shows, so that the
// fillers line the size column up.
int SizeTextLength(const StorageDevice& device)
{
    return static_cast<int>(QStringLiteral("%1 GB").arg(WholeGigabytes(device)).size());
}

} // namespace

ErasureConfirmationDialog::ErasureConfirmationDialog(QWidget* parent, const std::vector<StorageDevice>& devices,
                                                     bool mediaTypeWarning)
    : ModalDialog(parent, Qt::FramelessWindowHint)
{
    for (const StorageDevice& device : devices) {
        widestDevice_ = std::max(widestDevice_, DeviceTextLength(device));
        widestSize_ = std::max(widestSize_, SizeTextLength(device));
    }

    AddHeader(tr("WARNING!"));
    if (QWidget* frame = headerLabel_->parentWidget()) {
        frame->setProperty("error", true);
    }

    auto* intro = new QLabel(
        mediaTypeWarning
            ? tr("One or more of the selected drives has been flagged as a media type that you have prohibited. "
                 "Confirmation is required to continue with sanitization. Please review the flagged drive(s) "
                 "listed below.")
            : tr("If you proceed, ALL data on the drive(s) listed below will be destroyed. This includes all files, "
                 "programs, and the operating system. NO data will be recoverable from the drive(s) listed below."));
    intro->setWordWrap(true);
    intro->setMinimumWidth(580);
    PanelLayout()->addWidget(intro);
    PanelLayout()->addSpacing(10);

    auto* content = new QFrame;
    auto* rowsLayout = Gui::Utils::CreateVBoxLayout(content);
    rowsLayout->setSpacing(0);
    rowsLayout->setAlignment(Qt::AlignTop);
    bool alternate = true;
    for (const StorageDevice& device : devices) {
        QWidget* row = CreateDeviceRow(device, alternate);
        rowsLayout->addWidget(row);
        rows_.push_back(row);
        alternate = !alternate;
    }
    content->setMinimumWidth(widestRow_);
    auto* area = new ScrollArea;
    area->setContentsMargins(0, 0, 0, 0);
    area->setObjectName(QStringLiteral("borderedScrollArea"));
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    PanelLayout()->addWidget(area);
    PanelLayout()->addSpacing(10);

    auto* powerWarning = new QLabel(tr("Do NOT power off your machine while sanitization is in progress."));
    powerWarning->setWordWrap(true);
    PanelLayout()->addWidget(powerWarning);
    PanelLayout()->addSpacing(10);

    abort_ = Gui::Utils::CreateSecondaryButton(tr("&Abort"), QString());
    connect(abort_, &QPushButton::clicked, this, &QDialog::reject);
    continue_ = Gui::Utils::CreatePushButton(tr("&Continue"), QString());
    connect(continue_, &QPushButton::clicked, this, &QDialog::accept);
    // Never default to the destructive answer: Enter presses "&Abort", and it holds the
    // focus at open so that a stray Space does too.
    continue_->setAutoDefault(false);
    abort_->setAutoDefault(true);
    abort_->setDefault(true);
    setFocusProxy(abort_);
    auto* buttons = Gui::Utils::CreateHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(continue_);
    buttons->addWidget(abort_);
    PanelLayout()->addLayout(buttons);
    abort_->setFocus(Qt::OtherFocusReason);
}

QString ErasureConfirmationDialog::ColumnFiller(int ownLength, int widestLength)
{
    const int difference = widestLength - ownLength;
    QString filler;
    if (difference % 4 == 3) {
        filler += QLatin1Char(' ');
    }
    const int blocks = difference / 4 + 1;
    for (int i = 0; i < blocks; ++i) {
        filler += QStringLiteral("    ");
    }
    return filler;
}

QString ErasureConfirmationDialog::MediaText(int mediaType)
{
    switch (mediaType) {
    case 0:
        return tr("Platter");
    case 1:
        return tr("SSD");
    case 2:
        return tr("SSHD");
    case 3:
        return tr("NVMe");
    case -1:
        return tr("Unknown");
    default:
        return {};
    }
}

QWidget* ErasureConfirmationDialog::CreateDeviceRow(const StorageDevice& device, bool alternate)
{
    auto* row = new QWidget;
    row->setMaximumHeight(30);
    row->setContentsMargins(5, 5, 5, 5);
    auto* layout = Gui::Utils::CreateHBoxLayout(row);
    layout->setAlignment(Qt::AlignLeft);

    const QString deviceText
        = QStringLiteral("%1 %2 %3%4")
              .arg(QString::fromStdString(device.Manufacturer), QString::fromStdString(device.Model),
                   QString::fromStdString(device.Serial), ColumnFiller(DeviceTextLength(device), widestDevice_));
    const QString sizeText
        = QStringLiteral("%1 GB%2").arg(WholeGigabytes(device)).arg(ColumnFiller(SizeTextLength(device), widestSize_));
    const QString texts[]
        = { tr("Device: "), deviceText, tr("Size: "), sizeText, tr("Media: "), MediaText(device.MediaType) };
    QString joined;
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel(texts[i]);
        label->setTextFormat(Qt::PlainText);
        if (i % 2 == 0) {
            label->setProperty("bold", true);
        }
        if (alternate) {
            label->setObjectName(QStringLiteral("scrollAltRow"));
        }
        layout->addWidget(label);
        joined += texts[i];
    }
    layout->addStretch();
    if (alternate) {
        row->setObjectName(QStringLiteral("scrollAltRow"));
    }

    const QMargins margins = row->contentsMargins();
    const int width
        = margins.left() + margins.right() + QFontMetrics(QApplication::font()).horizontalAdvance(joined) + 80;
    widestRow_ = std::max(widestRow_, width);
    return row;
}
