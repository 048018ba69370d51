#pragma once

#include "common/Platform/UsbPort.h"

#include <QWidget>

class QLabel;

namespace zkq::vormish {

// One row of the USB port test: whether a device is plugged in, the port's id, its
// standard and the device.
class UsbPortWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr int IconSize = 64;

    UsbPortWidget(const Common::Platform::UsbPort& port, QWidget* parent = nullptr);

    void updatePort(const Common::Platform::UsbPort& port);

    const Common::Platform::UsbPort& port() const { return m_port; }
    QLabel* picture() const { return m_picture; }
    QLabel* portIdLabel() const { return m_portId; }
    QLabel* standardLabel() const { return m_standard; }
    QLabel* deviceLabel() const { return m_device; }

private:
    Common::Platform::UsbPort m_port;
    QLabel* m_picture;
    QLabel* m_portId;
    QLabel* m_standard;
    QLabel* m_device;
};

} // namespace zkq::vormish
