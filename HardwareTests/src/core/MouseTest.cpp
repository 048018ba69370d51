#include "HardwareTests/src/core/MouseTest.h"

#include "HardwareTests/src/core/TestDetailKeys.h"
#include "HardwareTests/src/core/TestLogging.h"

namespace zkq::vormish {

using Frontend = MouseTestFrontend;
using Event = MouseTestFrontend::TestEvent;
using View = MouseTestFrontend::OperatorView;

MouseTest::MouseTest(MouseTestFrontend* frontend, QMap<QString, QVariant>& settings, QObject* parent)
    : ITest(parent)
    , m_frontend(frontend)
{
    connect(m_frontend, &Frontend::operatorAction, this, &MouseTest::onTestEvent);
    connect(this, &MouseTest::sceneRequested, m_frontend, &Frontend::show);
    connect(this, &ITest::aborted, m_frontend, &Frontend::onAbort);
    readDefaultAction(settings);
}

MouseTest::~MouseTest()
{
    m_frontend->deleteLater();
}

void MouseTest::start(bool)
{
    resetResults();
    emit started();
    onTestEvent(Event::Start);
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
    emit sceneRequested(View::Hidden);
}

void MouseTest::onTestEvent(Event action)
{
    qCDebug(lcMouse) << "Test event" << action << "in state" << m_state;
    switch (m_state) {
    case State::NotRunning:
        if (action == Event::Start) {
            emit sceneRequested(View::TestPrompt);
            m_state = State::Running;
            return;
        }
        break;
    case State::Running:
        if (action == Event::Skip) {
            finish(Skipped);
            return;
        }
        if (action == Event::Fail) {
            finish(Fail);
            return;
        }
        if (action == Event::Pass) {
            finish(Pass);
            return;
        }
        break;
    default:
        qCWarning(lcMouse) << "Invalid state " << m_state;
        return;
    }
    qCWarning(lcMouse) << "Invalid action in state " << m_state << "action" << action;
}

} // namespace zkq::vormish
