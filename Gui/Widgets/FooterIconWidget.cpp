#include "Gui/Widgets/FooterIconWidget.h"

#include "Gui/Widgets/FooterPopup.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QStyleOption>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

namespace {

constexpr int FooterIconExtent = 30;
constexpr int BadgeExtent = 10;

// Loaded on first need and shared by every icon for the life of the application.
QSvgRenderer* BadgeRenderer(int state)
{
    static std::array<QSvgRenderer*, 3> renderers {};
    static const std::array<const char*, 3> paths { ":/Images/icon-badge-green.svg", ":/Images/icon-badge-red.svg",
                                                    ":/Images/icon-badge-yellow.svg" };
    if (state < 0 || state > 2) {
        return nullptr;
    }
    if (!renderers[state]) {
        renderers[state] = new QSvgRenderer(QString(paths[state]), QCoreApplication::instance());
    }
    return renderers[state];
}

} // namespace

FooterIconWidget::FooterIconWidget(QWidget* parent)
    : QPushButton(parent)
{
    Init();
}

FooterIconWidget::FooterIconWidget(const QString& svgPath, bool badgeEnabled, QWidget* parent)
    : QPushButton(parent)
    , badgeEnabled_(badgeEnabled)
{
    Init();
    renderer_ = new QSvgRenderer(svgPath, this);
    hoverRenderer_ = LoadRecolouredSvgRenderer(this, svgPath, "#4c4c4c", "#3b5dab");
    if (badgeEnabled_) {
        for (int state = Green; state <= Yellow; ++state) {
            BadgeRenderer(state);
        }
    }
}

void FooterIconWidget::Init()
{
    setContentsMargins(10, 0, 10, 0);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(32, 32);
    connect(this, &QPushButton::clicked, this, [this] {
        QTimer::singleShot(0, this, [this] {
            ShowPopup(true);
        });
    });
}

QSvgRenderer* FooterIconWidget::LoadRecolouredSvgRenderer(QObject* parent, const QString& svgPath, const QString& find,
                                                          const QString& replacement)
{
    QFile file(svgPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return nullptr;
    }
    QString svg = QString::fromUtf8(file.readAll());
    svg.replace(find, replacement, Qt::CaseInsensitive);
    return new QSvgRenderer(svg.toUtf8(), parent);
}

void FooterIconWidget::SetText(const QString& text)
{
    text_ = text;
}

void FooterIconWidget::SetState(int state)
{
    state_ = state;
}

void FooterIconWidget::ShowPopup(bool show)
{
    if (!show) {
        if (popup_) {
            popup_->deleteLater();
            popup_ = nullptr;
        }
        update();
        return;
    }
    if (popup_ || text_.isEmpty()) {
        return;
    }
    popup_ = new FooterPopup(QRect(mapToGlobal(QPoint(0, 0)), size()), this);
    connect(popup_, &FooterPopup::close, this, &FooterIconWidget::onClosePopup);
    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(10, 8, 10, 8);
    auto* label = new QLabel(text_);
    label->setTextFormat(Qt::RichText);
    layout->addWidget(label);
    // Measured in the style sheet's font, so the pop-up is placed with the size it is
    // shown with.
    popup_->ensurePolished();
    layout->activate();
    popup_->resize((label->sizeHint() + QSize(20, 16)).expandedTo(popup_->minimumSize()));

    const QPoint corner = mapToGlobal(QPoint(0, 0));
    const int x = corner.x() + 20 - popup_->width();
    const int y = corner.y() > popup_->height() + 10 ? corner.y() - popup_->height() - 10 : 10;
    popup_->move(x, y);
    popup_->show();
    popup_->setFocus();
    update();
}

void FooterIconWidget::onClosePopup()
{
    ShowPopup(false);
    hovered_ = false;
}

bool FooterIconWidget::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // The pop-up replaces the ordinary tool tip.
        ShowPopup(true);
        event->ignore();
        return true;
    }
    return QPushButton::event(event);
}

void FooterIconWidget::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    QPushButton::enterEvent(event);
}

void FooterIconWidget::leaveEvent(QEvent* event)
{
    if (!popup_) {
        hovered_ = false;
    }
    QPushButton::leaveEvent(event);
}

void FooterIconWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    if (!renderer_) {
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect iconRect(QPoint((width() - FooterIconExtent) / 2, (height() - FooterIconExtent) / 2),
                         QSize(FooterIconExtent, FooterIconExtent));
    QSvgRenderer* shown = (hovered_ || hasFocus()) && hoverRenderer_ ? hoverRenderer_ : renderer_;
    shown->render(&painter, iconRect);
    if (badgeEnabled_ && state_ != NoBadge) {
        if (QSvgRenderer* badge = BadgeRenderer(state_)) {
            badge->render(&painter, QRect(iconRect.right() - BadgeExtent, iconRect.top(), BadgeExtent, BadgeExtent));
        }
    }
}
