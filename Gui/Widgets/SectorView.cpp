/*
 * Lets the user walk through a drive's sectors, with the hex view holding the current position.
 * The slider, buttons, sector field and random jump all act by asking the hex view to move. Its
 * SectorChanged signal then comes back to UpdateControls, which rewrites the fields and the
 * slider. Read requests pass out through this widget's ReadDataRequest signal, and the bytes come
 * back in through OnDataRead, so the owner needs to connect only to this widget.
 */
#include "Gui/Widgets/SectorView.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/HexView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

// The highest slider position. It is held as 64 bits so that comparisons with sector numbers stay
// unsigned and wide.
constexpr std::uint64_t SliderRange = INT_MAX;

bool IsDecimal(const QString& text)
{
    // The empty check is needed because all_of is true for an empty range. Signs and digits of
    // other scripts are refused too.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c >= '0' && c <= '9';
    });
}

} // namespace

SectorView::SectorView(QWidget* parent)
    : QFrame(parent)
    , random_(std::random_device {}())
{
    // Created first, as the connections below need it. Like the other widgets made here without a
    // parent, it gets one when the column joins the panel's layout.
    hexView_ = new HexView;
    connect(hexView_, &HexView::ReadDataRequest, this, &SectorView::ReadDataRequest);
    connect(this, &SectorView::OnDataRead, hexView_, &HexView::OnDataRead);
    connect(hexView_, &HexView::SectorChanged, this, &SectorView::UpdateControls);

    slider_ = new QSlider(Qt::Horizontal);
    slider_->setFocusPolicy(Qt::TabFocus);
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        hexView_->SetSector(SliderSector(position, hexView_->LastSector()));
    });

    QPushButton* first = Gui::Utils::CreateSecondaryButton("<<", tr("Jump to first sector"));
    QPushButton* back = Gui::Utils::CreateSecondaryButton("<", tr("Back 1 sector"));
    QPushButton* forward = Gui::Utils::CreateSecondaryButton(">", tr("Forward 1 sector"));
    QPushButton* last = Gui::Utils::CreateSecondaryButton(">>", tr("Jump to last sector"));
    QPushButton* random = Gui::Utils::CreatePushButton(tr("V&iew Random Sector"));
    random->setToolTip(tr("Jump to random sector"));
    connect(first, &QPushButton::clicked, this, [this] {
        hexView_->SetSector(0);
    });
    connect(back, &QPushButton::clicked, hexView_, &HexView::PreviousSector);
    connect(forward, &QPushButton::clicked, hexView_, &HexView::NextSector);
    connect(last, &QPushButton::clicked, this, [this] {
        hexView_->SetSector(hexView_->LastSector());
    });
    connect(random, &QPushButton::clicked, this, &SectorView::JumpToRandomSector);

    sectorField_ = new QLineEdit;
    connect(sectorField_, &QLineEdit::returnPressed, this, &SectorView::OnSectorEntered);
    lastSectorField_ = new QLineEdit;
    lastSectorField_->setReadOnly(true);

    auto* navigation = new QHBoxLayout;
    navigation->setSpacing(10);
    navigation->addStretch();
    navigation->addWidget(first);
    navigation->addWidget(back);
    navigation->addWidget(sectorField_);
    navigation->addWidget(new QLabel(" / "));
    navigation->addWidget(lastSectorField_);
    navigation->addWidget(forward);
    navigation->addWidget(last);
    navigation->addStretch();

    auto* randomRow = new QHBoxLayout;
    randomRow->addStretch();
    randomRow->addWidget(random);
    randomRow->addStretch();

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(30);
    column->addWidget(hexView_);
    column->addWidget(slider_);
    column->addLayout(navigation);
    column->addLayout(randomRow);
    column->addStretch();

    // No margins of the style's own: the screen that hosts the panel spaces it already.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addLayout(column);
    layout->addStretch();

    // Shows 0 of 0 until the hex view reports a sector.
    UpdateControls(0, 0);
}

void SectorView::SetDevice(const Common::DataStructs::StorageDevice& device)
{
    hexView_->SetDevice(device);
}

void SectorView::Clear()
{
    hexView_->Clear();
}

int SectorView::SliderPosition(std::uint64_t sector, std::uint64_t last)
{
    // Here each sector has its own position, so no scaling is needed.
    if (last <= SliderRange) {
        return static_cast<int>(sector);
    }
    // The product can exceed 64 bits, hence the 128-bit step. With last 8589934588, four times
    // SliderRange, sector 4294967294 gives position 1073741823, and the last sector gives exactly
    // SliderRange.
    return static_cast<int>(static_cast<unsigned __int128>(sector) * SliderRange / last);
}

std::uint64_t SectorView::SliderSector(int position, std::uint64_t last)
{
    // Without scaling the position is the sector itself, and the slider's range keeps it within
    // last. Negative positions become 0.
    if (last <= SliderRange || position <= 0) {
        return static_cast<std::uint64_t>(std::max(position, 0));
    }
    // Scaling down drops the remainder, so the way back is not exact: position 1073741823 with
    // last 8589934588 gives sector 4294967292, two before the one that produced it.
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(position) * last / SliderRange);
}

void SectorView::UpdateControls(std::uint64_t current, std::uint64_t max)
{
    const int digits = static_cast<int>(QString::number(max).size());
    // The length limit goes first, because setText cuts text to the limit in force: a limit of 3
    // left by a smaller drive would turn 1234 into 123.
    sectorField_->setMaxLength(digits);
    sectorField_->setText(QString::number(current));
    lastSectorField_->setMaxLength(digits);
    lastSectorField_->setText(QString::number(max));
    // Set without signals, so the slider never asks for a sector other than the one
    // just reported.
    const QSignalBlocker blocker(slider_);
    // The range goes before the value, as setValue clamps to the range in force.
    slider_->setRange(0, SliderPosition(max, max));
    slider_->setValue(SliderPosition(current, max));
}

void SectorView::OnSectorEntered()
{
    const QString text = sectorField_->text().trimmed();
    // Rejected input stays in the field and the view does not move.
    if (!IsDecimal(text)) {
        return;
    }
    bool ok = false;
    const std::uint64_t sector = text.toULongLong(&ok, 10);
    // Numbers beyond 64 bits pass the digit check but fail the conversion, and are ignored.
    if (ok) {
        hexView_->SetSector(sector);
    }
}

void SectorView::JumpToRandomSector()
{
    const std::uint64_t last = hexView_->LastSector();
    // With last at 0 the only possible pick is sector 0, so there is nowhere to jump.
    if (last == 0) {
        return;
    }
    // Both ends are included, so the first and last sectors can be drawn too.
    std::uniform_int_distribution<std::uint64_t> pick(0, last);
    hexView_->SetSector(pick(random_));
}
