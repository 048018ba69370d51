#pragma once

#include "HardwareTests/src/core/ITest.h"
#include "HardwareTests/src/gui/DisplayTestFrontend.h"

#include <QPointer>
#include <QScreen>

namespace zkq::vormish {

class DisplayTestOverlay;

// A monitor output judged by eye: the operator plugs a display in, the colour card
// appears on it, and unplugging it during the card fails the test.
class ExternalDisplayTest : public ITest {
    Q_OBJECT

public:
    enum State { NotRunning = 0, WaitingForScreen = 1, WaitingForAttention = 2, DisplayOverlay = 3, QueryResult = 4 };
    Q_ENUM(State)

    ExternalDisplayTest(DisplayTestFrontend* frontend, QMap<QString, QVariant>& settings, QObject* parent = nullptr);
    ~ExternalDisplayTest() override;

    bool isRunning() const override { return m_state != NotRunning; }
    void stopAndHide() override;

    State state() const { return m_state; }
    DisplayTestOverlay* overlay() const { return m_overlay; }
    QScreen* attachedScreen() const { return m_screen; }

public slots:
    void start(bool force = false) override;
    void abort() override;

signals:
    void sceneRequested(zkq::vormish::DisplayTestFrontend::OperatorView scene);

protected slots:
    void onTestEvent(zkq::vormish::DisplayTestFrontend::TestEvent action);
    void screenAdded(QScreen* screen);
    void screenRemoved(QScreen* screen);

private:
    void createOverlay();
    void dropOverlay();

    State m_state = NotRunning;
    DisplayTestFrontend* m_frontend;
    DisplayTestOverlay* m_overlay = nullptr;
    // Guarded: a screen the application drops while nobody watches is not used after.
    QPointer<QScreen> m_screen;
};

} // namespace zkq::vormish
