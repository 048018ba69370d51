#pragma once

#include "HardwareTests/src/core/WifiTestFrontend.h"

namespace zkq::vormish {

class TestScene;
class VormishGuiTestDecorator;

// The Wi-Fi connection test on screen: what the test is doing, and Skip.
class WifiTestGuiFrontend : public WifiTestFrontend {
    Q_OBJECT

public:
    explicit WifiTestGuiFrontend(VormishGuiTestDecorator* host);
    ~WifiTestGuiFrontend() override;

    TestScene* scene() const { return m_scene; }
    OperatorView view() const { return m_view; }

public slots:
    void show(zkq::vormish::WifiTestFrontend::OperatorView view) override;
    void onAbort() override;

private slots:
    void onSkipClicked();

private:
    VormishGuiTestDecorator* m_host;
    TestScene* m_scene;
    OperatorView m_view = Hidden;
};

} // namespace zkq::vormish
