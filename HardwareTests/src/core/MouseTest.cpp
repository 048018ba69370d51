/*
 * Runs the mouse test, where the verdict is entirely the operator's. start() requests the prompt
 * through onTestEvent(), and the front end's later Skip, Fail or Pass comes back to the same
 * method and is turned into a result. No worker or timer is involved, so the test stays Running
 * until an answer, abort() or stopAndHide().
 */
#include "HardwareTests/src/core/MouseTest.h"

#include "HardwareTests/src/core/TestDetailKeys.h"
#include "HardwareTests/src/core/TestLogging.h"

namespace zkq::vormish {

using MouseEvent = MouseTestFrontend::TestEvent;
using MouseView = MouseTestFrontend::OperatorView;

MouseTest::MouseTest(MouseTestFrontend* frontend, QMap<QString, QVariant>& settings, QObject* parent)
    : ITest(parent)
    , m_frontend(frontend)
{
    connect(m_frontend, &MouseTestFrontend::operatorAction, this, &MouseTest::onTestEvent);
    connect(this, &MouseTest::sceneRequested, m_frontend, &MouseTestFrontend::show);
    connect(this, &ITest::aborted, m_frontend, &MouseTestFrontend::onAbort);
    readDefaultAction(settings);
}

MouseTest::~MouseTest()
{
    // The front end belongs to the test and goes with it.
    m_frontend->deleteLater();
}

void MouseTest::start(bool)
{
    resetResults();
    emit started();
    // started() has gone out by now, so its listeners still saw the test as not running.
    onTestEvent(MouseEvent::Start);
    setDetail(TestDetailKeys::StartTime, currentIsoTime());
}

void MouseTest::abort()
{
    m_state = State::NotRunning;
    emit aborted();
}

void MouseTest::stopAndHide()
{
    m_state = State::NotRunning;
    emit sceneRequested(MouseView::Hidden);
}

void MouseTest::onTestEvent(MouseEvent action)
{
    qCDebug(lcMouse) << "Test event" << action << "in state" << m_state;
    switch (m_state) {
    case State::NotRunning:
        if (action == MouseEvent::Start) {
            emit sceneRequested(MouseView::TestPrompt);
            m_state = State::Running;
            return;
        }
        break;
    case State::Running:
        if (action == MouseEvent::Skip) {
            finish(Skipped);
            return;
        }
        if (action == MouseEvent::Fail) {
            finish(Fail);
            return;
        }
        if (action == MouseEvent::Pass) {
            finish(Pass);
            return;
        }
        break;
    default:
        qCWarning(lcMouse) << "Invalid state " << m_state;
        return;
    }
    // A verdict that comes while idle, or a second Start while running, is logged here and leaves
    // the state alone.
    qCWarning(lcMouse) << "Invalid action in state " << m_state << "action" << action;
}

} // namespace zkq::vormish
