#include "HardwareTests/src/core/KeyboardTest.h"

#include "HardwareTests/src/core/HardwareFeatures.h"
#include "HardwareTests/src/core/TestDetailKeys.h"
#include "HardwareTests/src/core/TestLogging.h"

namespace zkq::vormish {

using KeyboardEvent = KeyboardTestFrontend::TestEvent;
using KeyboardView = KeyboardTestFrontend::OperatorView;

KeyboardTest::KeyboardTest(KeyboardTestFrontend* frontend, QMap<QString, QVariant>& settings, QObject* parent)
    : ITest(parent)
    , m_frontend(frontend)
{
    connect(m_frontend, &KeyboardTestFrontend::operatorAction, this, &KeyboardTest::onTestEvent);
    connect(this, &KeyboardTest::sceneRequested, m_frontend, &KeyboardTestFrontend::show);
    connect(this, &ITest::aborted, m_frontend, &KeyboardTestFrontend::onAbort);
    readDefaultAction(settings);
}

KeyboardTest::~KeyboardTest()
{
    m_frontend->deleteLater();
}

void KeyboardTest::start(bool force)
{
    resetResults();
    emit started();
    if (!force && !HardwareFeatures::instance().supports(HardwareFeatures::Keyboard)) {
        qCDebug(lcKeyboard) << "Skipping keyboard test  - Not supported on this device";
        addNote(tr("Note"), tr("Test not supported on this device"));
        finish(defaultResult());
        return;
    }
    onTestEvent(KeyboardEvent::TestStarted);
}

void KeyboardTest::abort()
{
    m_state = State::NotRunning;
    emit aborted();
}

void KeyboardTest::stopAndHide()
{
    m_state = State::NotRunning;
    emit sceneRequested(KeyboardView::Hidden);
}

void KeyboardTest::onTestEvent(KeyboardEvent action)
{
    qCDebug(lcKeyboard) << "Test event" << action << "in state" << m_state;
    // The operator may give up at any point, even before the first view.
    if (action == KeyboardEvent::OperatorSkipsTest) {
        finish(Skipped);
        return;
    }
    switch (m_state) {
    case State::NotRunning:
        if (action == KeyboardEvent::TestStarted) {
            emit sceneRequested(KeyboardView::RequestOperatorAttention);
            m_state = State::WaitingForAttention;
            return;
        }
        break;
    case State::WaitingForAttention:
        if (action == KeyboardEvent::OperatorConfirmsAttention) {
            setDetail(TestDetailKeys::StartTime, currentIsoTime());
            emit sceneRequested(KeyboardView::Listening);
            m_state = State::ListeningForKeyStrokes;
            return;
        }
        break;
    case State::ListeningForKeyStrokes:
        if (action == KeyboardEvent::OperatorChoosesToPass) {
            finish(Pass);
            return;
        }
        if (action == KeyboardEvent::OperatorChoosesToFail) {
            finish(Fail);
            return;
        }
        break;
    default:
        qCWarning(lcKeyboard) << "Invalid state " << m_state;
        return;
    }
    qCWarning(lcKeyboard) << "Invalid action in state " << m_state << "action" << action;
}

} // namespace zkq::vormish
