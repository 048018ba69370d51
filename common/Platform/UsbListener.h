#pragma once

#include "common/Platform/UsbPort.h"

#include <QLoggingCategory>
#include <QThread>

#include <chrono>

Q_DECLARE_LOGGING_CATEGORY(lcPlatformUsb)

namespace Common::Platform {

// Watches the user-connectable ports of the USB root hubs, one scan per pause. A port
// is announced by portInfoAdded the first time a device is seen on it, and from then
// on reported by portInfoUpdated at every scan with its attachment state. The USB 2
// and USB 3 halves of one connector (companion ports) are one port.
class UsbListener : public QThread {
    Q_OBJECT
public:
    explicit UsbListener(QObject* parent = nullptr);

    // The pause between scans, 1 s unless a test sets another before start.
    void SetPause(std::chrono::milliseconds pause) { m_pause = pause; }

signals:
    void portInfoUpdated(Common::Platform::UsbPort port);
    void portInfoAdded(Common::Platform::UsbPort port);

protected:
    void run() override;

private:
    void Pause();

    std::chrono::milliseconds m_pause { 1000 };
};

} // namespace Common::Platform
