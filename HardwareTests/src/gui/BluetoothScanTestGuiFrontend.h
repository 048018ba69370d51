#pragma once

#include "HardwareTests/src/core/BluetoothScanTestFrontend.h"

namespace zkq::vormish {

class TestActionButton;
class TestScene;
class VormishGuiTestDecorator;

// The Bluetooth scan on screen: Skip while it scans; Retry, Fail and Skip after a
// failed scan that may be repeated.
class BluetoothScanTestGuiFrontend : public BluetoothScanTestFrontend {
    Q_OBJECT

public:
    explicit BluetoothScanTestGuiFrontend(VormishGuiTestDecorator* host);
    ~BluetoothScanTestGuiFrontend() override;

    TestScene* scene() const { return m_scene; }
    TestActionButton* retryButton() const { return m_retry; }
    OperatorView view() const { return m_view; }

public slots:
    void show(zkq::vormish::BluetoothScanTestFrontend::OperatorView view) override;
    void onAbort() override;

private slots:
    void onSkipClicked();
    void onFailClicked();
    void onRetryClicked();

private:
    VormishGuiTestDecorator* m_host;
    TestScene* m_scene;
    TestActionButton* m_retry;
    OperatorView m_view = Hidden;
};

} // namespace zkq::vormish
