#pragma once

#include "HardwareTests/src/core/ITest.h"
#include "HardwareTests/src/core/UsbTestFrontend.h"

#include <atomic>
#include <chrono>

namespace Common::Platform {
class UsbListener;
}

namespace zkq::vormish {

// The operator plugs a device into each port in turn while the port listener reports
// them; every port it announces becomes one detail of the result, and the operator gives
// the verdict.
class UsbTest : public ITest {
    Q_OBJECT

public:
    enum class State { NotRunning = 0, Waiting = 1, Testing = 2 };
    Q_ENUM(State)

    UsbTest(UsbTestFrontend* frontend, QMap<QString, QVariant>& settings, QObject* parent = nullptr);
    ~UsbTest() override;

    bool isRunning() const override { return m_state != State::NotRunning; }
    void stopAndHide() override;

    State state() const { return m_state; }
    bool isListening() const { return m_listener.load() != nullptr; }
    // The listener's pause between scans, 1 s unless a test sets a shorter one.
    void setListenerPause(std::chrono::milliseconds pause) { m_listenerPause = pause; }

public slots:
    void start(bool force = false) override;
    void abort() override;

signals:
    void sceneRequested(zkq::vormish::UsbTestFrontend::OperatorView scene);
    void portInfoAdded(Common::Platform::UsbPort port);

protected slots:
    void onTestEvent(zkq::vormish::UsbTestFrontend::TestEvent action);
    void onListenerPortAdded(Common::Platform::UsbPort port);

private:
    void startListening();
    void stopListening();

    State m_state = State::NotRunning;
    UsbTestFrontend* m_frontend;
    // Cleared on the listener's thread as it ends; every stop works on one copy.
    std::atomic<Common::Platform::UsbListener*> m_listener { nullptr };
    std::chrono::milliseconds m_listenerPause { 1000 };
};

} // namespace zkq::vormish
