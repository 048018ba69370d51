#pragma once

#include "HardwareTests/src/core/UsbTestFrontend.h"

#include <QMap>

class QScrollArea;
class QVBoxLayout;

namespace zkq::vormish {

class TestActionButton;
class TestScene;
class UsbPortWidget;
class VormishGuiTestDecorator;

// The USB port test on screen: one row per port the listener reports, kept up to date
// while the operator plugs a device into each.
class UsbTestGuiFrontend : public UsbTestFrontend {
    Q_OBJECT

public:
    static constexpr int RowSpacing = 10;

    explicit UsbTestGuiFrontend(VormishGuiTestDecorator* host);
    ~UsbTestGuiFrontend() override;

    TestScene* scene() const { return m_scene; }
    TestActionButton* startButton() const { return m_start; }
    QScrollArea* scrollArea() const { return m_scrollArea; }
    QVBoxLayout* portList() const { return m_portLayout; }
    const QMap<QString, UsbPortWidget*>& ports() const { return m_ports; }
    OperatorView view() const { return m_view; }

public slots:
    void show(zkq::vormish::UsbTestFrontend::OperatorView view) override;
    void onAbort() override;
    void onPortInfoAdded(Common::Platform::UsbPort port) override;
    void onPortInfoUpdated(Common::Platform::UsbPort port) override;

private:
    VormishGuiTestDecorator* m_host;
    TestScene* m_scene;
    OperatorView m_view = OperatorView::Hidden;
    TestActionButton* m_start;
    QScrollArea* m_scrollArea;
    QWidget* m_portWidget;
    QVBoxLayout* m_portLayout;
    QMap<QString, UsbPortWidget*> m_ports;
};

} // namespace zkq::vormish
