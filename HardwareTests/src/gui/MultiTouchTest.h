/*
 * Declares the touch test's state, its limits and the signals that drive the frontend. Input
 * arrives through the public slots, and requests for scenes and grid updates leave as signals,
 * which the constructor connects to the frontend.
 */
#pragma once

#include "HardwareTests/src/core/ITest.h"
#include "HardwareTests/src/gui/MultiTouchTestFrontend.h"

#include <QSize>

namespace zkq::vormish {

// A touch surface checked in steps: several fingers at once, a press where the surface
// offers one, and a touch on every cell of a grid laid over it.
class MultiTouchTest : public ITest {
    Q_OBJECT

public:
    // The steps run in this order, with CheckPress left out when the frontend does not support it.
    enum State { NotRunning, CheckMultiTouch, CheckPress, CheckTouchCoverage };
    Q_ENUM(State)

    static constexpr int DefaultRequiredTouches = 2;
    static constexpr int DefaultColumns = 4;
    static constexpr int DefaultRows = 3;

    MultiTouchTest(MultiTouchTestFrontend* frontend, QMap<QString, QVariant>& settings, QObject* parent = nullptr);
    ~MultiTouchTest() override;

    bool isRunning() const override { return m_state != NotRunning; }
    void stopAndHide() override;

    State state() const { return m_state; }
    int requiredTouches() const { return m_requiredTouches; }
    QSize gridSize() const { return m_gridSize; }
    int touchedCount() const { return m_touchedCount; }
    const QList<bool>& touchedSlots() const { return m_touchedSlots; }

public slots:
    void start(bool force = false) override;
    void abort() override;
    void onTestEvent(const zkq::vormish::MultiTouchTestFrontend::TestEvent& action);
    void onTouches(const QList<QPointF>& touches);
    void onPress();

signals:
    void sceneRequested(zkq::vormish::MultiTouchTestFrontend::OperatorView scene);
    void touchedSlotsChanged(const QList<bool>& touchedSlots);

private:
    void resetGrid();

    State m_state = NotRunning;
    // Must not be null, as the constructor connects to it; the destructor schedules its deletion.
    MultiTouchTestFrontend* m_frontend;
    int m_requiredTouches;
    // Equals the number of true entries in m_touchedSlots, so both must change together.
    int m_touchedCount = 0;
    QSize m_gridSize;
    // Row by row, with width times height entries.
    QList<bool> m_touchedSlots;
};

} // namespace zkq::vormish
