#pragma once

#include "HardwareTests/src/core/BatteryDischargeTestFrontend.h"

class QLabel;

namespace zkq::vormish {

class TestActionButton;
class TestScene;
class VormishGuiTestDecorator;

// The battery discharge test on screen: the operator's requests to plug in or unplug
// with Continue, and the countdowns with the time and charge left.
class BatteryDischargeTestGuiFrontend : public BatteryDischargeTestFrontend {
    Q_OBJECT

public:
    explicit BatteryDischargeTestGuiFrontend(VormishGuiTestDecorator* host);
    ~BatteryDischargeTestGuiFrontend() override;

    TestScene* scene() const { return m_scene; }
    TestActionButton* continueButton() const { return m_continue; }
    QLabel* progressLabel() const { return m_progress; }
    OperatorView view() const { return m_view; }

public slots:
    void show(zkq::vormish::BatteryDischargeTestFrontend::OperatorView view) override;
    void onAbort() override;
    void onProgressUpdate(int timeRemaining, int chargeRemaining) override;

private slots:
    void onSkipClicked();
    void onFailClicked();
    void onContinueClicked();

private:
    VormishGuiTestDecorator* m_host;
    TestScene* m_scene;
    TestActionButton* m_continue;
    QLabel* m_progress;
    OperatorView m_view = OperatorView::Hidden;
};

} // namespace zkq::vormish
