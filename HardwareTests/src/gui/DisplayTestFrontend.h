#pragma once

#include <QObject>

namespace zkq::vormish {

class TestActionButton;
class TestScene;
class VormishGuiTestDecorator;

// The operator side of both display tests: the instructions and buttons around the
// colour card, which the engines show on the screen under test themselves.
class DisplayTestFrontend : public QObject {
    Q_OBJECT

public:
    enum TestEvent {
        TestStarted = 0,
        OperatorConfirmsAttention = 1,
        OperatorCompletedOverlay = 2,
        OperatorSkipsTest = 3,
        OperatorChoosesToPass = 4,
        OperatorChoosesToFail = 5,
        OperatorAttachedDisplay = 6,
        // Nothing tells a display's kind apart yet, so nothing sends it.
        OperatorAttachedDisplayOfWrongType = 7,
        OperatorDetachedDisplay = 8
    };
    Q_ENUM(TestEvent)
    enum OperatorView {
        Hidden = 0,
        RequestOperatorAttention = 1,
        RequestAttachDisplay = 2,
        OverlayActive = 3,
        ConfirmResult = 4
    };
    Q_ENUM(OperatorView)

    DisplayTestFrontend(VormishGuiTestDecorator* host, const QString& iconPath);
    ~DisplayTestFrontend() override;

    TestScene* scene() const { return m_scene; }
    TestActionButton* startButton() const { return m_start; }
    OperatorView view() const { return m_view; }

signals:
    void operatorAction(zkq::vormish::DisplayTestFrontend::TestEvent action);

public slots:
    void show(zkq::vormish::DisplayTestFrontend::OperatorView view);
    void onAbort();

protected slots:
    void onStartClicked();
    void onSkipClicked();
    void onPassClicked();
    void onFailClicked();

private:
    VormishGuiTestDecorator* m_host;
    TestScene* m_scene;
    TestActionButton* m_start;
    OperatorView m_view = Hidden;
};

} // namespace zkq::vormish
