#pragma once

#include "HardwareTests/src/core/EthernetTestFrontend.h"

namespace zkq::vormish {

class TestScene;
class VormishGuiTestDecorator;

// The Ethernet test on screen: its picture and Skip while the ping runs.
class EthernetTestGuiFrontend : public EthernetTestFrontend {
    Q_OBJECT

public:
    explicit EthernetTestGuiFrontend(VormishGuiTestDecorator* host);
    ~EthernetTestGuiFrontend() override;

    TestScene* scene() const { return m_scene; }
    OperatorView view() const { return m_view; }

public slots:
    void show(zkq::vormish::EthernetTestFrontend::OperatorView view) override;
    void onAbort() override;

protected slots:
    void onSkipClicked();

private:
    VormishGuiTestDecorator* m_host;
    TestScene* m_scene;
    OperatorView m_view = Hidden;
};

} // namespace zkq::vormish
