#include "Gui/Widgets/NavHeader.h"

#include <QPainter>

NavHeader::NavHeader(QWidget* parent)
    : QFrame(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(60);
    setFocusPolicy(Qt::NoFocus);
}

void NavHeader::SetCollapsed(bool collapsed)
{
    collapsed_ = collapsed;
    update();
}

void NavHeader::SetHeader(const QIcon& icon, const QString& text)
{
    icon_ = icon;
    const qsizetype blank = text.indexOf(' ');
    title_ = (blank < 0 ? text : text.left(blank)).toLower();
    subtitle_ = blank < 0 ? QString() : text.mid(blank + 1);
    update();
}

void NavHeader::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const int middle = height() / 2;
    const int x = collapsed_ ? (width() - 32) / 2 : 6;
    painter.drawPixmap(x, middle - 16 + 5, icon_.pixmap(32, 32));
    if (collapsed_) {
        return;
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(44, middle + 10, title_);
    QFont small = font();
    small.setPixelSize(std::max(1, font().pixelSize() - 12));
    small.setWeight(QFont::Bold);
    painter.setFont(small);
    painter.drawText(45, middle + 21, subtitle_);
}
