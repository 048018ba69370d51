#include "builder/ui/IconButton.h"

#include "builder/ui/SvgImages.h"

namespace {

// The colour the builder's images draw their recolourable parts in.
const QString RecolouredColour = QStringLiteral("#0d1bb5");

} // namespace

IconButton::IconButton(const QIcon& icon)
    : m_fullIcon(icon)
{
    setIcon(m_fullIcon);
}

IconButton::IconButton(const QString& svgPath, const QString& text, QWidget* parent)
    : QPushButton(text, parent)
    , m_svg(readSvgResource(svgPath))
{
    m_fullIcon.addPixmap(renderSvg(m_svg), QIcon::Normal, QIcon::Off);
    setIcon(m_fullIcon);
}

IconButton::IconButton(const QString& svgPath, QWidget* parent)
    : IconButton(svgPath, QString(), parent)
{
}

void IconButton::setHover(const QColor& color)
{
    m_hover = color;
    updateIcon(color, QIcon::Active, QIcon::Off);
}

void IconButton::setPress(const QColor& color)
{
    m_press = color;
    updateIcon(color, QIcon::Selected, QIcon::Off);
}

void IconButton::setDisabledColor(const QColor& color)
{
    m_disabled = color;
    updateIcon(color, QIcon::Disabled, QIcon::Off);
}

void IconButton::updateIcon(const QColor& color, QIcon::Mode mode, QIcon::State state)
{
    if (m_svg.isEmpty())
        return;
    QList<QPair<QString, QString>> replacements;
    if (color.isValid())
        replacements.append({ RecolouredColour, color.name() });
    m_fullIcon.addPixmap(renderSvg(m_svg, replacements), mode, state);
}

void IconButton::showModeAsNormal(QIcon::Mode mode)
{
    // The largest image the full icon holds for that mode.
    const QSize largest(10000, 10000);
    QIcon shown;
    shown.addPixmap(m_fullIcon.pixmap(largest, mode, QIcon::Off), QIcon::Normal, QIcon::Off);
    shown.addPixmap(m_fullIcon.pixmap(largest, mode, QIcon::On), QIcon::Normal, QIcon::On);
    setIcon(shown);
}

void IconButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    if (isEnabled())
        showModeAsNormal(QIcon::Active);
}

void IconButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    if (isEnabled())
        setIcon(m_fullIcon);
}

void IconButton::mousePressEvent(QMouseEvent* event)
{
    QPushButton::mousePressEvent(event);
    if (isEnabled())
        showModeAsNormal(QIcon::Selected);
}

void IconButton::mouseReleaseEvent(QMouseEvent* event)
{
    QPushButton::mouseReleaseEvent(event);
    if (isEnabled())
        setIcon(m_fullIcon);
}
