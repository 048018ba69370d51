#pragma once

#include <QPushButton>

namespace zkq::vormish {

// A click target of the mouse test: pressed by the left or the right button.
class TargetButton : public QPushButton {
    Q_OBJECT

public:
    using QPushButton::QPushButton;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace zkq::vormish
