#pragma once

#include "HardwareTests/src/core/KeyboardTestFrontend.h"
#include "HardwareTests/src/gui/TestScene.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QVariant>

namespace zkq::vormish {

class GreedyScrollArea;
class KeyWidget;
class KeyboardWidget;
class TestActionButton;
class VormishGuiTestDecorator;

// The keyboard test on screen. While it listens it takes every key event of the
// application, so that no shortcut of the host fires, and shows it on the on-screen
// keyboard; the scene's own shortcuts (Ctrl+Shift and a button's key) still act.
class KeyboardTestGuiFrontend : public KeyboardTestFrontend {
    Q_OBJECT

public:
    KeyboardTestGuiFrontend(VormishGuiTestDecorator* host, const QMap<QString, QVariant>& settings);
    ~KeyboardTestGuiFrontend() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    TestScene* scene() const { return m_scene; }
    TestActionButton* startButton() const { return m_start; }
    KeyboardWidget* keyboard() const { return m_keyboard; }
    GreedyScrollArea* scrollArea() const { return m_scrollArea; }
    OperatorView view() const { return m_view; }
    bool isCapturing() const { return m_capturing; }

public slots:
    void show(zkq::vormish::KeyboardTestFrontend::OperatorView view) override;
    void onAbort() override;
    void onKeyEventCaptured(zkq::vormish::KeyWidget* keyWidget);
    void onStartClicked();
    void onSkipClicked();
    void onPassClicked();
    void onFailClicked();

private:
    VormishGuiTestDecorator* m_host;
    // The host may delete its place of the scenes, and the scene with it, first.
    QPointer<TestScene> m_scene;
    TestActionButton* m_start;
    QList<TestActionButton*> m_shortcutButtons;
    OperatorView m_view = OperatorView::Hidden;
    bool m_capturing = false;
    GreedyScrollArea* m_scrollArea;
    KeyboardWidget* m_keyboard;
};

} // namespace zkq::vormish
