#pragma once

#include "HardwareTests/src/core/ITest.h"
#include "HardwareTests/src/core/KeyboardTestFrontend.h"

namespace zkq::vormish {

// The operator presses every key while the front end lights it, then gives the verdict.
class KeyboardTest : public ITest {
    Q_OBJECT

public:
    enum class State { NotRunning = 0, WaitingForAttention = 1, ListeningForKeyStrokes = 2 };
    Q_ENUM(State)

    KeyboardTest(KeyboardTestFrontend* frontend, QMap<QString, QVariant>& settings, QObject* parent = nullptr);
    ~KeyboardTest() override;

    bool isRunning() const override { return m_state != State::NotRunning; }
    void stopAndHide() override;

    State state() const { return m_state; }

public slots:
    void start(bool force = false) override;
    void abort() override;

signals:
    void sceneRequested(zkq::vormish::KeyboardTestFrontend::OperatorView scene);

protected slots:
    void onTestEvent(zkq::vormish::KeyboardTestFrontend::TestEvent action);

private:
    State m_state = State::NotRunning;
    KeyboardTestFrontend* m_frontend;
};

} // namespace zkq::vormish
