#include "Gui/Widgets/HexHeader.h"

#include "Gui/Widgets/HexData.h"

#include <QPaintEvent>
#include <QPainter>

HexHeader::HexHeader(std::shared_ptr<HexData> data, QWidget* parent)
    : QWidget(parent)
    , data_(std::move(data))
{
}

void HexHeader::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setPen(QColor(76, 76, 76));
    if (!data_->HasDevice() || data_->sectorData.isEmpty()) {
        painter.setFont(data_->font);
        painter.fillRect(event->rect(), QColor(240, 240, 240));
        return;
    }
    QFont bold = data_->font;
    bold.setBold(true);
    painter.setFont(bold);
    const int baseline = data_->lineHeight - 2;
    painter.drawText(6, baseline, "Offset");
    for (int i = 0; i < 16; ++i) {
        const QString digit = QString::number(i, 16);
        painter.drawText(data_->hexColumnX + 3 * i * data_->characterWidth, baseline, digit);
        painter.drawText(data_->characterColumnX + 2 * i * data_->characterWidth, baseline, digit);
    }
}
