#pragma once

#include "HardwareTests/src/core/WifiPassiveTestFrontend.h"

namespace zkq::vormish {

class TestScene;
class VormishGuiTestDecorator;

// The passive Wi-Fi scan on screen: its picture and Skip while it scans.
class WifiPassiveTestGuiFrontend : public WifiPassiveTestFrontend {
    Q_OBJECT

public:
    explicit WifiPassiveTestGuiFrontend(VormishGuiTestDecorator* host);
    ~WifiPassiveTestGuiFrontend() override;

    TestScene* scene() const { return m_scene; }
    OperatorView view() const { return m_view; }

public slots:
    void show(zkq::vormish::WifiPassiveTestFrontend::OperatorView view) override;
    void onAbort() override;

private slots:
    void onSkipClicked();

private:
    VormishGuiTestDecorator* m_host;
    TestScene* m_scene;
    OperatorView m_view = Hidden;
};

} // namespace zkq::vormish
