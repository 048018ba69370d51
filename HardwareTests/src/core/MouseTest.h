#pragma once

#include "HardwareTests/src/core/ITest.h"
#include "HardwareTests/src/core/MouseTestFrontend.h"

namespace zkq::vormish {

// The operator uses every button, the wheel and the two targets while the front end
// lights them, then gives the verdict.
class MouseTest : public ITest {
    Q_OBJECT

public:
    enum class State { NotRunning = 0, Running = 1 };
    Q_ENUM(State)

    MouseTest(MouseTestFrontend* frontend, QMap<QString, QVariant>& settings, QObject* parent = nullptr);
    ~MouseTest() override;

    bool isRunning() const override { return m_state != State::NotRunning; }
    void stopAndHide() override;

    State state() const { return m_state; }

public slots:
    void start(bool force = false) override;
    void abort() override;

signals:
    void sceneRequested(zkq::vormish::MouseTestFrontend::OperatorView scene);

protected slots:
    void onTestEvent(zkq::vormish::MouseTestFrontend::TestEvent action);

private:
    State m_state = State::NotRunning;
    MouseTestFrontend* m_frontend;
};

} // namespace zkq::vormish
