#pragma once

#include "HardwareTests/src/core/MouseTestFrontend.h"

#include <QIcon>

namespace zkq::vormish {

class MouseEventFilter;
class MouseWidget;
class TargetButton;
class TestScene;
class VormishGuiTestDecorator;

// The mouse test on screen: the mouse picture, which lights the buttons and the wheel
// used over the scene, and two targets to click.
class MouseTestGuiFrontend : public MouseTestFrontend {
    Q_OBJECT

public:
    explicit MouseTestGuiFrontend(VormishGuiTestDecorator* host);
    ~MouseTestGuiFrontend() override;

    TestScene* scene() const { return m_scene; }
    MouseWidget* mouse() const { return m_mouse; }
    TargetButton* targetOne() const { return m_targetOne; }
    TargetButton* targetTwo() const { return m_targetTwo; }
    const QIcon& activeIcon() const { return m_activeIcon; }
    const QIcon& inactiveIcon() const { return m_inactiveIcon; }
    OperatorView view() const { return m_view; }

public slots:
    void show(zkq::vormish::MouseTestFrontend::OperatorView view) override;
    void onAbort() override;

private:
    VormishGuiTestDecorator* m_host;
    TestScene* m_scene;
    OperatorView m_view = OperatorView::Hidden;
    MouseWidget* m_mouse;
    MouseEventFilter* m_filter;
    TargetButton* m_targetOne;
    TargetButton* m_targetTwo;
    QIcon m_activeIcon;
    QIcon m_inactiveIcon;
};

} // namespace zkq::vormish
