#pragma once

#include "HardwareTests/src/core/BatteryHealthTestFrontend.h"

namespace zkq::vormish {

class TestScene;
class VormishGuiTestDecorator;

// The battery health test on screen: its picture and Skip while the data are gathered.
class BatteryHealthTestGuiFrontend : public BatteryHealthTestFrontend {
    Q_OBJECT

public:
    explicit BatteryHealthTestGuiFrontend(VormishGuiTestDecorator* host);
    ~BatteryHealthTestGuiFrontend() override;

    TestScene* scene() const { return m_scene; }
    OperatorView view() const { return m_view; }

public slots:
    void show(zkq::vormish::BatteryHealthTestFrontend::OperatorView view) override;
    void onAbort() override;

private slots:
    void onSkipClicked();

private:
    VormishGuiTestDecorator* m_host;
    TestScene* m_scene;
    OperatorView m_view = Hidden;
};

} // namespace zkq::vormish
