#pragma once

#include "HardwareTests/src/core/ITest.h"
#include "HardwareTests/src/gui/DisplayTestFrontend.h"

class QScreen;

namespace zkq::vormish {

class DisplayTestOverlay;

// The computer's own panel judged by eye: the colour card on the built-in screen (or the
// first one), then the operator's verdict.
class BuiltInDisplayTest : public ITest {
    Q_OBJECT

public:
    enum State { NotRunning = 0, WaitingForAttention = 1, DisplayOverlay = 2, QueryResult = 3 };
    Q_ENUM(State)

    BuiltInDisplayTest(DisplayTestFrontend* frontend, QMap<QString, QVariant>& settings, QObject* parent = nullptr);
    ~BuiltInDisplayTest() override;

    bool isRunning() const override { return m_state != NotRunning; }
    void stopAndHide() override;

    State state() const { return m_state; }
    DisplayTestOverlay* overlay() const { return m_overlay; }

public slots:
    void start(bool force = false) override;
    void abort() override;

signals:
    void sceneRequested(zkq::vormish::DisplayTestFrontend::OperatorView scene);

protected slots:
    void onTestEvent(zkq::vormish::DisplayTestFrontend::TestEvent action);

private:
    QScreen* getDisplay();
    void createOverlay();
    void dropOverlay();

    State m_state = NotRunning;
    DisplayTestFrontend* m_frontend;
    DisplayTestOverlay* m_overlay = nullptr;
};

} // namespace zkq::vormish
