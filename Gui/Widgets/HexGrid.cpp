#include "Gui/Widgets/HexGrid.h"

#include "Gui/Widgets/HexData.h"
#include "Gui/Widgets/HexRow.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

const QColor TextColour(76, 76, 76);
const QColor RuleColour(240, 240, 240);

} // namespace

HexGrid::HexGrid(std::shared_ptr<HexData> data, QWidget* parent)
    : QWidget(parent)
    , data_(std::move(data))
{
}

void HexGrid::SetGridSize(const QSize& size)
{
    size_ = size;
    setFixedSize(size);
    updateGeometry();
}

void HexGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    painter.setPen(TextColour);
    if (!data_->HasDevice() || data_->sectorData.isEmpty()) {
        painter.fillRect(area, RuleColour);
        painter.drawText(area, Qt::AlignCenter, tr("Select a device in the left panel to see sectors"));
        return;
    }
    painter.setFont(data_->font);
    const int lineHeight = std::max(1, data_->lineHeight);
    const auto rows = static_cast<int>(data_->bytesPerSector / 16);
    const int width = data_->characterWidth;
    for (int r = area.top() / lineHeight; r <= area.bottom() / lineHeight && r < rows; ++r) {
        const HexRowText row
            = FormatHexRow(data_->sectorData, data_->bytesPerSector, data_->shownSector, r, data_->offsetDigits);
        const int baseline = (r + 1) * lineHeight;
        painter.drawText(width, baseline, row.offset);
        for (int i = 0; i < row.hex.size(); ++i) {
            painter.drawText(data_->hexColumnX + 3 * i * width, baseline, row.hex[i]);
            painter.drawText(data_->characterColumnX + 2 * i * width, baseline, row.characters[i]);
        }
    }
    painter.setPen(RuleColour);
    for (int x : { data_->hexColumnX - width / 2, data_->characterColumnX - width / 2 }) {
        painter.drawLine(x, area.top(), x, area.bottom());
    }
    painter.drawRect(area.adjusted(0, 0, -1, -1));
}
