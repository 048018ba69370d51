/*
 * Turns a kind and a text into a badge whose colours are left to the style sheet, by way of a
 * "state" property. Both constructors end in Build, and SetState can change the kind later without
 * touching the text. The layout sizes are measured from the font on each call.
 */
#include "Gui/Widgets/StatusLabel.h"

#include "Gui/Utils/Initialization.h"

#include <QFontMetrics>

namespace {

const char* StateName(int kind)
{
    switch (kind) {
    case StatusLabel::Info:
        return "info";
    case StatusLabel::Success:
        return "success";
    case StatusLabel::Warning:
        return "warning";
    case StatusLabel::Error:
        return "error";
    // None and unlisted kinds match no rule written for the four named states.
    default:
        return "";
    }
}

} // namespace

StatusLabel::StatusLabel(const Common::DataStructs::DeviceNotification& notification, QWidget* parent)
    : QLabel(parent)
    , code_(notification.Id)
{
    Build(QString::fromStdString(notification.PrimaryText), QString::fromStdString(notification.SecondaryText),
          notification.Type);
}

// A badge made this way has no notification behind it, so its code stays -1.
StatusLabel::StatusLabel(int kind, const QString& text, const QString& toolTip, QWidget* parent)
    : QLabel(parent)
{
    Build(text, toolTip, kind);
}

void StatusLabel::Build(const QString& text, const QString& toolTip, int kind)
{
    setText(text);
    if (!toolTip.isEmpty()) {
        setToolTip(toolTip);
    }
    setContentsMargins(6, 4, 6, 4);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    SetState(kind);
}

void StatusLabel::SetState(int kind)
{
    state_ = kind;
    Gui::Utils::SetStyleProperty(this, "state", QString(StateName(kind)));
}

int StatusLabel::LayoutWidth() const
{
    // A text 50 wide takes 62 with the side margins of 6. The result can change once a style sheet
    // sets another font.
    const QMargins margins = contentsMargins();
    return fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right();
}

int StatusLabel::LayoutHeight() const
{
    const QMargins margins = contentsMargins();
    return fontMetrics().height() + margins.top() + margins.bottom();
}
