#include "Gui/Widgets/IconButton.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

Q_LOGGING_CATEGORY(lcIconButton, "gui.iconbutton")

namespace {

constexpr const char* ImagePrefix = ":/Images/";

} // namespace

IconButton::IconButton(const QString& svgName, bool fixedIcon, QWidget* parent)
    : QPushButton(QString(), parent)
    , fixedIcon_(fixedIcon)
{
    QFile file(ImagePrefix + svgName);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        svgText_ = QString::fromUtf8(file.readAll());
        file.close();
        UpdateIcons();
    } else {
        qCDebug(lcIconButton).noquote() << "IconButton: Failed to open SVG file:" << svgName;
    }
    setFocusPolicy(Qt::TabFocus);
}

IconButton::IconButton(const QIcon& icon, bool fixedIcon, QWidget* parent)
    : QPushButton(QString(), parent)
    , icon_(icon)
    , fixedIcon_(fixedIcon)
{
    setIcon(icon_);
    setFocusPolicy(Qt::TabFocus);
}

QIcon IconButton::CreateColoredIcon(const QColor& colour) const
{
    if (svgText_.isEmpty()) {
        return {};
    }
    QString svg = svgText_;
    if (colour.isValid()) {
        svg.replace(BaseColour, colour.name(QColor::HexRgb), Qt::CaseInsensitive);
    }
    QSvgRenderer renderer(svg.toUtf8());
    QPixmap pixmap(RenderExtent, RenderExtent);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    return QIcon(pixmap);
}

void IconButton::UpdateIcons()
{
    if (svgText_.isEmpty()) {
        return;
    }
    const QSize extent(RenderExtent, RenderExtent);
    icon_ = CreateColoredIcon(QColor());
    icon_.addPixmap(CreateColoredIcon(hover_).pixmap(extent), QIcon::Active, QIcon::Off);
    icon_.addPixmap(CreateColoredIcon(press_).pixmap(extent), QIcon::Selected, QIcon::Off);
    icon_.addPixmap(CreateColoredIcon(disabled_).pixmap(extent), QIcon::Disabled, QIcon::Off);
    setIcon(icon_);
}

void IconButton::SetHover(const QColor& colour)
{
    hover_ = colour;
    UpdateIcons();
}

void IconButton::SetPress(const QColor& colour)
{
    press_ = colour;
    UpdateIcons();
}

void IconButton::SetDisabled(const QColor& colour)
{
    disabled_ = colour;
    UpdateIcons();
}

void IconButton::ShowStoredImage(QIcon::Mode mode)
{
    setIcon(QIcon(icon_.pixmap(QSize(RenderExtent, RenderExtent), mode, QIcon::Off)));
}

void IconButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    if (MaySwap()) {
        ShowStoredImage(QIcon::Active);
    }
}

void IconButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    if (MaySwap()) {
        setIcon(icon_);
    }
}

void IconButton::mousePressEvent(QMouseEvent* event)
{
    QPushButton::mousePressEvent(event);
    if (MaySwap()) {
        ShowStoredImage(QIcon::Selected);
    }
}

void IconButton::mouseReleaseEvent(QMouseEvent* event)
{
    QPushButton::mouseReleaseEvent(event);
    if (MaySwap()) {
        setIcon(icon_);
    }
}
