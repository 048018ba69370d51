/*
 * Runs the built-in display check as a state machine driven by onTestEvent(). Requests to the
 * operator go out through sceneRequested to the frontend, and clicks come back as operatorAction.
 * The normal path is NotRunning, WaitingForAttention, DisplayOverlay, QueryResult: Start puts the
 * colour card on the chosen screen, stepping past its last colour removes it, and the operator
 * then gives the verdict.
 */
#include "HardwareTests/src/gui/BuiltInDisplayTest.h"

#include "HardwareTests/src/core/HardwareFeatures.h"
#include "HardwareTests/src/core/TestDetailKeys.h"
#include "HardwareTests/src/gui/DisplayTestOverlay.h"
#include "HardwareTests/src/gui/FullScreen.h"
#include "HardwareTests/src/gui/GuiTestLogging.h"

#include <QGuiApplication>
#include <QScreen>

namespace zkq::vormish {

BuiltInDisplayTest::BuiltInDisplayTest(DisplayTestFrontend* frontend, QMap<QString, QVariant>& settings,
                                       QObject* parent)
    : ITest(parent)
    , m_frontend(frontend)
{
    connect(m_frontend, &DisplayTestFrontend::operatorAction, this, &BuiltInDisplayTest::onTestEvent);
    connect(this, &BuiltInDisplayTest::sceneRequested, m_frontend, &DisplayTestFrontend::show);
    connect(this, &ITest::aborted, m_frontend, &DisplayTestFrontend::onAbort);
    readDefaultAction(settings);
}

// The test owns the frontend handed to its constructor, so the caller must not delete it;
// deleteLater() leaves both deletions to the event loop.
BuiltInDisplayTest::~BuiltInDisplayTest()
{
    if (m_overlay)
        m_overlay->deleteLater();
    m_frontend->deleteLater();
}

void BuiltInDisplayTest::start(bool force)
{
    resetResults();
    emit started();
    // With force the feature check is skipped. Without it, an unsupported device gets a note and
    // the default result, and the state machine is not entered.
    if (!force && !HardwareFeatures::instance().supports(HardwareFeatures::BuiltInDisplay)) {
        qCDebug(lcBuiltInDisplay) << "Skip built-in display test as not present";
        addNote(tr("Note"), tr("Test not supported on this device"));
        finish(defaultResult());
        return;
    }
    onTestEvent(DisplayTestFrontend::TestStarted);
}

void BuiltInDisplayTest::abort()
{
    // The state is reset before aborted() goes out, so slots that run directly already see
    // isRunning() as false.
    m_state = NotRunning;
    dropOverlay();
    emit aborted();
}

void BuiltInDisplayTest::stopAndHide()
{
    m_state = NotRunning;
    emit sceneRequested(DisplayTestFrontend::Hidden);
}

// Picks the first screen whose name contains "Built-in" in any letter case, else the first in the
// list. With "HDMI-1" and "built-in panel" it returns the second; with "HDMI-1" alone it returns
// that one. Null, with a note added, means there is no screen at all.
QScreen* BuiltInDisplayTest::getDisplay()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) {
        qCDebug(lcBuiltInDisplay) << "Skip built-in display test as not present";
        addNote(tr("Error"), tr("No display detected"));
        return nullptr;
    }
    for (QScreen* screen : screens) {
        qCDebug(lcBuiltInDisplay) << "Found screen" << screen->name() << screen->manufacturer()
                                  << screen->availableGeometry();
        if (screen->name().contains(QLatin1String("Built-in"), Qt::CaseInsensitive)) {
            qCDebug(lcBuiltInDisplay) << "Found Built-in screen, using that";
            return screen;
        }
    }
    qCDebug(lcBuiltInDisplay) << "Using default screen, could not find built-in";
    return screens.first();
}

void BuiltInDisplayTest::createOverlay()
{
    if (m_overlay)
        return;
    m_overlay = new DisplayTestOverlay(nullptr, Qt::FramelessWindowHint);
    connect(
        m_overlay, &DisplayTestOverlay::completed, this,
        [this] {
            onTestEvent(DisplayTestFrontend::OperatorCompletedOverlay);
        },
        Qt::DirectConnection);
}

// completed() is delivered directly, so this can run inside the overlay's own mousePressEvent();
// deleting it at once would destroy an object still in use. Clearing the pointer lets
// createOverlay() build a new card, starting at the first colour.
void BuiltInDisplayTest::dropOverlay()
{
    if (m_overlay) {
        m_overlay->deleteLater();
        m_overlay = nullptr;
    }
}

void BuiltInDisplayTest::onTestEvent(DisplayTestFrontend::TestEvent action)
{
    qCDebug(lcBuiltInDisplay) << "Test event" << action << "in state" << m_state;
    switch (m_state) {
    case NotRunning:
        if (action == DisplayTestFrontend::TestStarted) {
            m_state = WaitingForAttention;
            emit sceneRequested(DisplayTestFrontend::RequestOperatorAttention);
            return;
        }
        break;
    case WaitingForAttention:
        if (action == DisplayTestFrontend::OperatorConfirmsAttention) {
            createOverlay();
            QScreen* screen = getDisplay();
            if (!screen) {
                finish(Fail);
                return;
            }
            // Set before sceneRequested so that a reply sent while the view changes is judged in
            // the new state.
            m_state = DisplayOverlay;
            showFullScreenOn(m_overlay, screen);
            setDetail(TestDetailKeys::StartTime, currentIsoTime());
            emit sceneRequested(DisplayTestFrontend::OverlayActive);
            return;
        }
        if (action == DisplayTestFrontend::OperatorSkipsTest) {
            finish(Skipped);
            return;
        }
        break;
    case DisplayOverlay:
        dropOverlay();
        if (action == DisplayTestFrontend::OperatorCompletedOverlay) {
            m_state = QueryResult;
            emit sceneRequested(DisplayTestFrontend::ConfirmResult);
            return;
        }
        if (action == DisplayTestFrontend::OperatorChoosesToFail) {
            finish(Fail);
            return;
        }
        break;
    case QueryResult:
        if (action == DisplayTestFrontend::OperatorChoosesToPass) {
            finish(Pass);
            return;
        }
        if (action == DisplayTestFrontend::OperatorChoosesToFail) {
            finish(Fail);
            return;
        }
        break;
    }
    qCWarning(lcBuiltInDisplay) << "Invalid action in state " << m_state << ", action " << action;
}

} // namespace zkq::vormish
