/*
 * Paints a fixed-size card by itself, in the order background, radio indicator, icon, title and
 * description. The description is held as the button's text and the picture as its icon, while the
 * title is kept apart. A hidden radio button is handed to the style as the widget the indicator
 * belongs to.
 */
#include "builder/ui/CardButton.h"

#include <QPainter>
#include <QRadioButton>
#include <QStaticText>
#include <QStyleOption>

namespace {

constexpr QSize CardSize(520, 107);

} // namespace

CardButton::CardButton(const QString& title, const QString& description, const QString& iconPath, QWidget* parent)
    : QAbstractButton(parent)
    , m_indicatorTarget(new QRadioButton(this))
    , m_title(title)
{
    m_indicatorTarget->hide();
    setCheckable(true);
    setText(description);
    setFixedSize(CardSize);
    // Makes Qt repaint the card when the mouse enters or leaves it.
    setAttribute(Qt::WA_Hover);
    if (!iconPath.isEmpty())
        setIcon(QIcon(QPixmap(iconPath)));
}

QSize CardButton::sizeHint() const
{
    return CardSize;
}

void CardButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int w = width();
    QStyleOption option;
    option.initFrom(this);
    option.state |= isChecked() ? QStyle::State_On : QStyle::State_Off;
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);

    QStyleOption indicator = option;
    // Both corner points lie inside a QRect, so this is 16 by 16 pixels: at width 520 it spans x
    // 483 to 498.
    indicator.rect = QRect(QPoint(w - 37, 20), QPoint(w - 22, 35));
    style()->drawPrimitive(QStyle::PE_IndicatorRadioButton, &indicator, &painter, m_indicatorTarget);

    int x = 20;
    if (!icon().isNull()) {
        const QRect iconArea(QPoint(20, 20), iconSize());
        style()->drawItemPixmap(&painter, iconArea, Qt::AlignLeft | Qt::AlignVCenter,
                                icon().pixmap(iconSize(), QIcon::Normal, QIcon::Off));
        // The icon starts at 20, so this leaves a gap of 12 pixels: a 48 pixel icon gives x = 80.
        x = iconSize().width() + 32;
    }

    QFont titleFont = painter.font();
    titleFont.setWeight(QFont::Bold);
    // The style sheet gives the font in pixels: two points more in pixels then.
    if (titleFont.pointSizeF() > 0)
        titleFont.setPointSizeF(titleFont.pointSizeF() + 2);
    else
        titleFont.setPixelSize(titleFont.pixelSize() + qRound(2 * logicalDpiY() / 72.0));
    const QFont normalFont = painter.font();
    painter.setFont(titleFont);
    // Without an icon this is 520 - 1 - 20 - 47 = 452, so the title ends near 472, short of the
    // indicator at 483.
    const int titleWidth = w - 1 - x - 47;
    const QString shownTitle = painter.fontMetrics().elidedText(m_title, Qt::ElideRight, titleWidth);
    QStaticText title(shownTitle);
    title.setTextWidth(titleWidth);
    title.prepare(QTransform(), titleFont);
    painter.drawStaticText(x, 20, title);
    // The full title is offered as a tooltip only when it was shortened; the empty string removes
    // an earlier one.
    setToolTip(shownTitle != m_title ? m_title : QString());

    painter.setFont(normalFont);
    QStaticText description(text());
    description.setTextWidth(w - 1 - x - 19);
    description.prepare(QTransform(), normalFont);
    painter.drawStaticText(x, qRound(title.size().height()) + 32, description);
}
