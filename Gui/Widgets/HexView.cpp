#include "Gui/Widgets/HexView.h"

#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/HexData.h"
#include "Gui/Widgets/HexGrid.h"
#include "Gui/Widgets/HexHeader.h"
#include "Gui/Widgets/ScrollArea.h"

#include <QFontMetrics>
#include <QVBoxLayout>

#include <algorithm>

HexView::HexView(QWidget* parent)
    : QWidget(parent)
    , data_(std::make_shared<HexData>())
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Expanding);

    data_->font = QFont(Gui::Utils::FixedPitchFamily);
    data_->font.setPixelSize(11);
    const QFontMetrics metrics(data_->font);
    data_->characterWidth = metrics.horizontalAdvance('0');
    data_->lineHeight = metrics.height();

    header_ = new HexHeader(data_);
    header_->setFixedHeight(data_->lineHeight + 5);
    grid_ = new HexGrid(data_);

    auto* area = new ScrollArea;
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(grid_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);
    layout->addWidget(area);

    ComputeGeometry();
}

void HexView::ComputeGeometry()
{
    HexData& d = *data_;
    d.hexColumnX = d.characterWidth * d.offsetDigits + 10;
    d.characterColumnX = d.characterWidth * 48 + d.hexColumnX + 5;
    const int width = d.characterWidth * 32 + d.characterColumnX + 79;
    const int height = static_cast<int>(d.bytesPerSector / 16) * d.lineHeight + 5;
    grid_->SetGridSize(QSize(width, height));
    // The hint follows the grid: the enclosing layouts must not keep the old width.
    updateGeometry();
}

std::uint64_t HexView::CurrentSector() const
{
    return data_->currentSector;
}

std::uint64_t HexView::ShownSector() const
{
    return data_->shownSector;
}

std::uint64_t HexView::LastSector() const
{
    return data_->HasDevice() && data_->device.Sectors > 0 ? data_->device.Sectors - 1 : 0;
}

void HexView::SetSector(std::uint64_t sector)
{
    data_->currentSector = std::min(sector, LastSector());
    if (data_->HasDevice() && data_->device.Sectors > 0 && data_->currentSector <= data_->device.Sectors - 1) {
        emit ReadDataRequest(QString::fromStdString(data_->device.UUID), data_->currentSector);
    }
    emit SectorChanged(data_->currentSector, LastSector());
}

void HexView::NextSector()
{
    if (!data_->HasDevice()) {
        SetSector(0);
        return;
    }
    SetSector(std::min(data_->currentSector + 1, LastSector()));
}

void HexView::PreviousSector()
{
    if (data_->currentSector > 0) {
        SetSector(data_->currentSector - 1);
    }
}

void HexView::SetDevice(const Common::DataStructs::StorageDevice& device)
{
    data_->sectorData.clear();
    data_->device = device;
    // The sector size first, so an answer to the first request is read with it.
    data_->bytesPerSector = device.LogicalSectorSize > 0 ? device.LogicalSectorSize : 512;
    data_->offsetDigits = static_cast<int>(QString::number(device.Size).size());
    SetSector(0);
    ComputeGeometry();
    emit SectorChanged(data_->currentSector, LastSector());
}

void HexView::Clear()
{
    data_->sectorData.clear();
    data_->device = {};
    SetSector(0);
    data_->bytesPerSector = 512;
    ComputeGeometry();
    emit SectorChanged(0, 0);
    OnDataRead({});
}

void HexView::OnDataRead(QByteArray sectorData)
{
    if (sectorData.isEmpty()) {
        const QByteArray text = tr("ERROR READING!!!").toUtf8();
        const auto size = static_cast<qsizetype>(data_->bytesPerSector);
        while (sectorData.size() + text.size() <= size) {
            sectorData += text;
        }
        sectorData += text.left(size - sectorData.size());
    }
    data_->sectorData = sectorData;
    data_->shownSector = data_->currentSector;
    update();
    header_->update();
    grid_->update();
}

QSize HexView::sizeHint() const
{
    return { grid_->sizeHint().width(), QWidget::sizeHint().height() };
}
