/*
 * Checks an external display with a state machine fed from two sides: operator clicks from the
 * frontend and screen changes from QGuiApplication. A run waits in WaitingForScreen until a screen
 * is attached, covers it with the colour card, then asks for a verdict. m_screen remembers the
 * attached screen and is updated whether or not a test is running.
 */
#include "HardwareTests/src/gui/ExternalDisplayTest.h"

#include "HardwareTests/src/core/HardwareFeatures.h"
#include "HardwareTests/src/core/TestDetailKeys.h"
#include "HardwareTests/src/gui/DisplayTestOverlay.h"
#include "HardwareTests/src/gui/FullScreen.h"
#include "HardwareTests/src/gui/GuiTestLogging.h"

#include <QGuiApplication>
#include <QScreen>

namespace zkq::vormish {

ExternalDisplayTest::ExternalDisplayTest(DisplayTestFrontend* frontend, QMap<QString, QVariant>& settings,
                                         QObject* parent)
    : ITest(parent)
    , m_frontend(frontend)
{
    connect(m_frontend, &DisplayTestFrontend::operatorAction, this, &ExternalDisplayTest::onTestEvent);
    connect(this, &ExternalDisplayTest::sceneRequested, m_frontend, &DisplayTestFrontend::show);
    connect(this, &ITest::aborted, m_frontend, &DisplayTestFrontend::onAbort);
    // These signals report changes only, so a screen attached before this object existed is not
    // noticed until it is reattached.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &ExternalDisplayTest::screenAdded);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &ExternalDisplayTest::screenRemoved);
    readDefaultAction(settings);
}

ExternalDisplayTest::~ExternalDisplayTest()
{
    if (m_overlay)
        m_overlay->deleteLater();
    m_frontend->deleteLater();
}

void ExternalDisplayTest::start(bool force)
{
    // Unlike the other tests, an unsupported run is reported without having started.
    if (!force && !HardwareFeatures::instance().supports(HardwareFeatures::ExternalDisplay)) {
        addNote(tr("Note"), tr("Test not supported on this device"));
        finish(defaultResult());
        return;
    }
    resetResults();
    // The attach request goes out before started(), so the state is already WaitingForScreen when
    // listeners hear of the start.
    onTestEvent(DisplayTestFrontend::TestStarted);
    emit started();
}

void ExternalDisplayTest::abort()
{
    m_state = NotRunning;
    dropOverlay();
    emit aborted();
}

void ExternalDisplayTest::stopAndHide()
{
    m_state = NotRunning;
    emit sceneRequested(DisplayTestFrontend::Hidden);
}

// Tracks one screen at a time: with a first monitor held in m_screen, a second is ignored. A
// screen plugged in while NotRunning is remembered but brings up no card, so in a later run it has
// to be unplugged, which clears m_screen, and attached again.
void ExternalDisplayTest::screenAdded(QScreen* screen)
{
    qCDebug(lcExternalDisplay) << "Screen added" << (screen ? screen->name() : QString());
    if (!screen || screen->name().isEmpty() || m_screen)
        return;
    m_screen = screen;
    onTestEvent(DisplayTestFrontend::OperatorAttachedDisplay);
}

void ExternalDisplayTest::screenRemoved(QScreen* screen)
{
    qCDebug(lcExternalDisplay) << "Screen removed" << (screen ? screen->name() : QString());
    if (!screen || screen != m_screen)
        return;
    // Cleared before the event so that the pointer does not outlive the QScreen and the next
    // attached screen is accepted.
    m_screen = nullptr;
    onTestEvent(DisplayTestFrontend::OperatorDetachedDisplay);
}

void ExternalDisplayTest::createOverlay()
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

// This can be reached from the overlay's mousePressEvent() through the direct completed()
// connection, hence deleteLater() and not delete.
void ExternalDisplayTest::dropOverlay()
{
    if (m_overlay) {
        m_overlay->deleteLater();
        m_overlay = nullptr;
    }
}

void ExternalDisplayTest::onTestEvent(DisplayTestFrontend::TestEvent action)
{
    qCDebug(lcExternalDisplay) << "Test event" << action << "in state" << m_state;
    // Skip is handled ahead of the state switch, so it ends the test the same way in each state;
    // dropOverlay() does nothing when no card is up.
    if (action == DisplayTestFrontend::OperatorSkipsTest) {
        dropOverlay();
        finish(Skipped);
        return;
    }
    switch (m_state) {
    case NotRunning:
        if (action == DisplayTestFrontend::TestStarted) {
            m_state = WaitingForScreen;
            emit sceneRequested(DisplayTestFrontend::RequestAttachDisplay);
            return;
        }
        break;
    case WaitingForScreen:
        if (action == DisplayTestFrontend::OperatorChoosesToFail) {
            finish(Fail);
            return;
        }
        if (action == DisplayTestFrontend::OperatorAttachedDisplay) {
            createOverlay();
            m_state = DisplayOverlay;
            // screenAdded() sets m_screen just before it sends this event, so it is not null here.
            showFullScreenOn(m_overlay, m_screen);
            setDetail(TestDetailKeys::StartTime, currentIsoTime());
            emit sceneRequested(DisplayTestFrontend::OverlayActive);
            return;
        }
        break;
    case WaitingForAttention:
        break;
    case DisplayOverlay:
        dropOverlay();
        if (action == DisplayTestFrontend::OperatorCompletedOverlay) {
            m_state = QueryResult;
            emit sceneRequested(DisplayTestFrontend::ConfirmResult);
            return;
        }
        // Unplugging the tested screen counts as a failure only while the card is up; in
        // WaitingForScreen or QueryResult it is logged as invalid and the state stays.
        if (action == DisplayTestFrontend::OperatorChoosesToFail
            || action == DisplayTestFrontend::OperatorDetachedDisplay) {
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
    qCWarning(lcExternalDisplay) << "Invalid action in state " << m_state << ", action " << action;
}

} // namespace zkq::vormish
