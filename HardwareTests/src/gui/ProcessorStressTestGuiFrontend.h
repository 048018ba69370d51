#pragma once

#include "HardwareTests/src/core/ProcessorStressTestFrontend.h"
#include "HardwareTests/src/gui/CountdownScene.h"

class QLabel;

namespace zkq::vormish {

class TestScene;
class VormishGuiTestDecorator;

// The processor stress test on screen: its picture, a countdown and Skip.
class ProcessorStressTestGuiFrontend : public ProcessorStressTestFrontend {
    Q_OBJECT

public:
    explicit ProcessorStressTestGuiFrontend(VormishGuiTestDecorator* host);
    ~ProcessorStressTestGuiFrontend() override;

    TestScene* scene() const { return m_screen.scene(); }
    OperatorView view() const { return m_view; }
    QLabel* timeLabel() const { return m_screen.timeLabel(); }

    // The text of the time label for that many seconds left.
    static QString timeText(int seconds) { return CountdownScene::timeText(seconds); }

public slots:
    void show(zkq::vormish::ProcessorStressTestFrontend::OperatorView view) override;
    void onAbort() override;
    void onProgressUpdate(int timeRemaining) override;

protected slots:
    void onSkipClicked();

private:
    CountdownScene m_screen;
    OperatorView m_view = Hidden;
};

} // namespace zkq::vormish
