/*
 * Places the logo and the subtitle by hand, without a layout, and works out their position again
 * on each resize.
 */
#include "builder/ui/Banner.h"

#include <QLabel>
#include <QSvgRenderer>
#include <QSvgWidget>

Banner::Banner(const QString& logoPath, const QString& subtitle, QWidget* parent)
    : QFrame(parent)
    , m_logo(new QSvgWidget(logoPath, this))
{
    m_logo->renderer()->setAspectRatioMode(Qt::KeepAspectRatio);
    m_logo->setFixedSize(157, 35);
    if (!subtitle.isEmpty()) {
        m_subtitle = new QLabel(subtitle, this);
        m_subtitle->setObjectName(QStringLiteral("BannerSubtitle"));
    }
}

void Banner::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    const int labelHeight = m_subtitle ? m_subtitle->sizeHint().height() : 0;
    // Centres logo and subtitle as one block: at height 100 with a 17 pixel label, (99 - 17 - 34)
    // / 2 gives y = 24.
    const int y = ((height() - 1) - labelHeight - 34) / 2;
    m_logo->move(20, y);
    if (m_subtitle) {
        m_subtitle->resize(m_subtitle->sizeHint());
        m_subtitle->move(67, y + 35);
    }
}
