#pragma once

#include "HardwareTests/src/gui/VormishGuiTestDecorator.h"

namespace Gui {

// The eraser's base for hosts of the hardware tests: the tests' buttons, combo boxes and
// scroll areas are the eraser's own widgets, so that they share its look. The rest of
// the host is the concrete screen's.
class GuiTestDecorator : public zkq::vormish::VormishGuiTestDecorator {
public:
    QPushButton* createPushButton(const QString& text, const QString& toolTip, QWidget* parent) override;
    QComboBox* createComboBox(const QString& placeholderText, QWidget* parent) override;
    QScrollArea* createScrollArea(QWidget* parent) override;
};

} // namespace Gui
