/*
 * Shows the batteries' charge as a footer icon. UpdateBatteries reduces the list to a mean level,
 * a charging flag and the pop-up's rich text; paintEvent later draws from that stored state alone,
 * with FillColour choosing the colour by level.
 */
#include "Gui/Widgets/BatteryIndicator.h"

#include <QPainter>
#include <QStyleOption>
#include <QSvgRenderer>

#include <algorithm>

namespace {

constexpr const char* OutlinePath = ":/Images/icon-battery-indicator.svg";
constexpr const char* ChargingOutlinePath = ":/Images/icon-battery-indicator-charging.svg";

} // namespace

BatteryIndicator::BatteryIndicator(QWidget* parent)
    : FooterIconWidget(parent)
{
    outline_ = new QSvgRenderer(QString(OutlinePath), this);
    chargingOutline_ = new QSvgRenderer(QString(ChargingOutlinePath), this);
    // The highlighted outlines are the same SVGs with one colour replaced; paintEvent checks both
    // for null before using them.
    outlineHighlighted_ = LoadRecolouredSvgRenderer(this, OutlinePath, "#4c4c4c", "#3b5dab");
    chargingOutlineHighlighted_ = LoadRecolouredSvgRenderer(this, ChargingOutlinePath, "#4c4c4c", "#3b5dab");
}

void BatteryIndicator::UpdateBatteries(const std::vector<Common::DataStructs::Battery>& batteries)
{
    charging_ = false;
    int sum = 0;
    QString text = QStringLiteral("<div style='white-space: pre;'>")
        + tr("<h3 style='margin-bottom:0px;'>Battery status</h3><br>");
    int number = 0;
    for (const Common::DataStructs::Battery& battery : batteries) {
        ++number;
        if (number > 1) {
            text += QStringLiteral("<br>");
        }
        if (battery.State == 1) {
            charging_ = true;
        }
        // A gauge may report more than its full capacity; the level stays within 0..100.
        const std::uint64_t level = battery.FullCapacity == 0
            ? 0
            : std::min<std::uint64_t>(battery.CurrentCapacity * 100 / battery.FullCapacity, 100);
        // Adds up percentages, not capacities, so a small battery weighs as much as a large one:
        // 100% and 45% give 145 / 2 = 72.
        sum += static_cast<int>(level);
        QString state;
        switch (battery.State) {
        case 1:
            state = tr("Charging");
            break;
        case 2:
            state = tr("Discharging");
            break;
        case 3:
            state = tr("Full");
            break;
        default:
            state = tr("Unknown");
            break;
        }
        text += tr("<b>Battery %1</b><br>").arg(number) + tr("Level: %1%  Status: %2").arg(level).arg(state);
    }
    // number equals the battery count here; the check for an empty list avoids a division by zero.
    level_ = batteries.empty() ? 0 : sum / number;
    text += QStringLiteral("</div>");
    popupText_ = text;
    SetText(text);
    if (!Popup()) {
        update();
    }
}

// 51 and above is high, 21 to 50 medium, 20 and below low. A colour property that was not set is
// invalid and falls back to green, orange or red.
QColor BatteryIndicator::FillColour() const
{
    if (level_ > 50) {
        return high_.isValid() ? high_ : QColor(Qt::green);
    }
    if (level_ > 20) {
        return medium_.isValid() ? medium_ : QColor(255, 165, 0);
    }
    return low_.isValid() ? low_ : QColor(Qt::red);
}

void BatteryIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRect battery((width() - 26) / 2, (height() - 16) / 2, 26, 16);
    // Leaves 22 by 14 pixels inside the 26 by 16 outline; at level 50 the fill is 11 wide.
    QRectF fill = QRectF(battery).adjusted(1, 1, -3, -1);
    fill.setWidth(fill.width() * level_ / 100.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(FillColour());
    painter.drawRoundedRect(fill, 1.4, 1.4, Qt::AbsoluteSize);

    // Without both recoloured renderers the normal outlines are used even under the mouse or with
    // focus.
    const bool highlighted = outlineHighlighted_ && chargingOutlineHighlighted_ && (IsHovered() || hasFocus());
    QSvgRenderer* shown = highlighted ? (charging_ ? chargingOutlineHighlighted_ : outlineHighlighted_)
                                      : (charging_ ? chargingOutline_ : outline_);
    // Drawn last so that the outline lies over the edges of the fill.
    shown->render(&painter, battery);
}
