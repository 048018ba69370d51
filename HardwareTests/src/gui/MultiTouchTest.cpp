/*
 * Runs the touch test as a state machine. Touch and press reports from the frontend are judged by
 * the current state and become test events, and onTestEvent() moves to the next step or finishes
 * with a result. Each step asks the frontend for its scene through a signal. The coverage step
 * marks grid cells as touched and passes once all of them are marked.
 */
#include "HardwareTests/src/gui/MultiTouchTest.h"

#include "HardwareTests/src/core/TestDetailKeys.h"
#include "HardwareTests/src/core/TestSettingKeys.h"
#include "HardwareTests/src/gui/GuiTestLogging.h"

#include <algorithm>
#include <cmath>

namespace zkq::vormish {

namespace {

// A positive setting, or the default for an absent or unusable one.
int positiveSetting(const QMap<QString, QVariant>& settings, const char* key, int fallback)
{
    bool ok = false;
    const int value = settings.value(QLatin1String(key)).toInt(&ok);
    // Zero, negative numbers and text that is no number all give the fallback. A grid of at least
    // 1 by 1 is what keeps the clamp ranges in onTouches() valid, since columns - 1 must not fall
    // below 0.
    return ok && value > 0 ? value : fallback;
}

} // namespace

MultiTouchTest::MultiTouchTest(MultiTouchTestFrontend* frontend, QMap<QString, QVariant>& settings, QObject* parent)
    : ITest(parent)
    , m_frontend(frontend)
    , m_requiredTouches(positiveSetting(settings, TestSettingKeys::MultiTouchTouches, DefaultRequiredTouches))
    , m_gridSize(positiveSetting(settings, TestSettingKeys::MultiTouchColumns, DefaultColumns),
                 positiveSetting(settings, TestSettingKeys::MultiTouchRows, DefaultRows))
{
    connect(m_frontend, &MultiTouchTestFrontend::operatorAction, this, &MultiTouchTest::onTestEvent);
    connect(m_frontend, &MultiTouchTestFrontend::areaTouched, this, &MultiTouchTest::onTouches);
    connect(m_frontend, &MultiTouchTestFrontend::areaPressed, this, &MultiTouchTest::onPress);
    connect(this, &MultiTouchTest::sceneRequested, m_frontend, &MultiTouchTestFrontend::show);
    connect(this, &MultiTouchTest::touchedSlotsChanged, m_frontend, &MultiTouchTestFrontend::updateTouchedSlots);
    connect(this, &ITest::aborted, m_frontend, &MultiTouchTestFrontend::onAbort);
    readDefaultAction(settings);
    resetGrid();
}

MultiTouchTest::~MultiTouchTest()
{
    // The test disposes of its frontend. Deferring the deletion to the event loop lets a frontend
    // signal that is still being delivered return first.
    m_frontend->deleteLater();
}

void MultiTouchTest::start(bool)
{
    resetResults();
    resetGrid();
    // TestStarted is accepted only in NotRunning, so the state goes back there first; this also
    // lets a start during a run begin again from the first step.
    m_state = NotRunning;
    emit started();
    onTestEvent(MultiTouchTestFrontend::TestStarted);
}

void MultiTouchTest::abort()
{
    // The state changes before the signal, so receivers already see isRunning() as false. No
    // result is set here.
    m_state = NotRunning;
    emit aborted();
}

void MultiTouchTest::stopAndHide()
{
    m_state = NotRunning;
    emit sceneRequested(MultiTouchTestFrontend::Hidden);
}

void MultiTouchTest::resetGrid()
{
    m_touchedCount = 0;
    // One flag per cell, 4 x 3 = 12 with the defaults. The width is widened first so that the
    // product is not computed in int.
    m_touchedSlots = QList<bool>(qsizetype(m_gridSize.width()) * m_gridSize.height(), false);
}

void MultiTouchTest::onTestEvent(const MultiTouchTestFrontend::TestEvent& action)
{
    qCDebug(lcMultiTouch) << "Test event" << action << "in state" << m_state;
    // Skip is handled ahead of the switch because it does not depend on the step reached.
    if (action == MultiTouchTestFrontend::OperatorSkipsTest) {
        finish(Skipped);
        return;
    }
    switch (m_state) {
    case NotRunning:
        if (action == MultiTouchTestFrontend::TestStarted) {
            setDetail(TestDetailKeys::StartTime, currentIsoTime());
            m_state = CheckMultiTouch;
            emit sceneRequested(MultiTouchTestFrontend::MultiTouchCheck);
            return;
        }
        break;
    case CheckMultiTouch:
        if (action == MultiTouchTestFrontend::OperatorCompletedMultiTouch) {
            const bool press = m_frontend->supportsPressCheck();
            // The state is set before the scene is requested, so an answer the frontend gives
            // during that signal is judged by the new step. A surface that cannot be pressed goes
            // straight to coverage.
            m_state = press ? CheckPress : CheckTouchCoverage;
            emit sceneRequested(press ? MultiTouchTestFrontend::PressCheck : MultiTouchTestFrontend::TouchCoverage);
            return;
        }
        if (action == MultiTouchTestFrontend::OperatorChoosesToFail) {
            finish(Fail);
            return;
        }
        break;
    case CheckPress:
        if (action == MultiTouchTestFrontend::OperatorCompletedPress) {
            m_state = CheckTouchCoverage;
            emit sceneRequested(MultiTouchTestFrontend::TouchCoverage);
            return;
        }
        if (action == MultiTouchTestFrontend::OperatorChoosesToFail) {
            finish(Fail);
            return;
        }
        break;
    case CheckTouchCoverage:
        if (action == MultiTouchTestFrontend::OperatorCompletedTouchCoverage) {
            finish(Pass);
            return;
        }
        if (action == MultiTouchTestFrontend::OperatorChoosesToFail) {
            finish(Fail);
            return;
        }
        break;
    }
    qCWarning(lcMultiTouch) << "Invalid event in state " << m_state << "action" << action;
}

void MultiTouchTest::onTouches(const QList<QPointF>& touches)
{
    if (m_state == CheckMultiTouch) {
        // The fingers must be down together in one report; touches are not added up over several.
        // The return below also keeps these points from counting towards coverage.
        if (touches.size() >= m_requiredTouches)
            onTestEvent(MultiTouchTestFrontend::OperatorCompletedMultiTouch);
        return;
    }
    if (m_state != CheckTouchCoverage)
        return;
    const int columns = m_gridSize.width();
    const int rows = m_gridSize.height();
    bool changed = false;
    for (const QPointF& point : touches) {
        // Outside input: a point off the surface counts for the nearest cell, and one
        // that is no number at all for none.
        if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
            continue;
        // With 4 columns, x = 0.6 gives floor(2.4) = 2, and x = 1.0 gives 4, clamped to 3.
        // Clamping comes before the cast because converting an out-of-range double to int is
        // undefined.
        const int column = int(std::clamp(std::floor(columns * point.x()), 0.0, double(columns - 1)));
        const int row = int(std::clamp(std::floor(rows * point.y()), 0.0, double(rows - 1)));
        // Cells are numbered row by row: row 1, column 2 in a grid 4 wide is 1 * 4 + 2 = 6.
        const qsizetype index = qsizetype(row) * columns + column;
        // A cell counts once however often it is touched; otherwise the count could reach the
        // total with cells still missing.
        if (!m_touchedSlots.at(index)) {
            m_touchedSlots[index] = true;
            ++m_touchedCount;
            changed = true;
        }
    }
    if (changed)
        emit touchedSlotsChanged(m_touchedSlots);
    // Checked after the signal, so the frontend receives the fully marked grid before the test
    // finishes.
    if (m_touchedCount == m_touchedSlots.size())
        onTestEvent(MultiTouchTestFrontend::OperatorCompletedTouchCoverage);
}

void MultiTouchTest::onPress()
{
    // Presses in other steps are dropped quietly here; passed on, they would be logged as invalid
    // events.
    if (m_state == CheckPress)
        onTestEvent(MultiTouchTestFrontend::OperatorCompletedPress);
}

} // namespace zkq::vormish
