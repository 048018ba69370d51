/*
 * Runs the webcam test as a state machine: onTestEvent() takes both the operator's actions and the
 * camera's results, and m_state decides which of them count. start() checks for support and raises
 * TestStarted; the operator's confirmation leads to takeSnapshot(), whose camera handlers come
 * back as SnapshotTaken or SnapshotFailed. m_state is set before a scene is requested or a further
 * event raised, since events are handled synchronously and may nest. A verdict or a skip goes to
 * finish().
 */
#include "HardwareTests/src/gui/WebcamTest.h"

#include "HardwareTests/src/core/HardwareFeatures.h"
#include "HardwareTests/src/core/TestDetailKeys.h"
#include "HardwareTests/src/gui/GuiTestLogging.h"
#include "HardwareTests/src/gui/MultimediaWebcamBackend.h"

#include <QTimer>

namespace zkq::vormish {

WebcamTest::WebcamTest(WebcamTestFrontend* frontend, QMap<QString, QVariant>& settings, QObject* parent,
                       WebcamBackend* camera)
    : ITest(parent)
    , m_frontend(frontend)
    , m_camera(camera ? camera : new MultimediaWebcamBackend)
    , m_captureTimer(new QTimer(this))
{
    m_camera->setParent(this);
    // One shot per start: a repeated ready signal within the delay restarts the wait and does not
    // lead to a second picture.
    m_captureTimer->setSingleShot(true);
    m_captureTimer->setInterval(CaptureDelayMs);
    connect(m_captureTimer, &QTimer::timeout, m_camera, &WebcamBackend::capture);
    connect(m_frontend, &WebcamTestFrontend::operatorAction, this, &WebcamTest::onTestEvent);
    connect(this, &WebcamTest::sceneRequested, m_frontend, &WebcamTestFrontend::show);
    connect(this, &WebcamTest::imageCaptured, m_frontend, &WebcamTestFrontend::showSnapshot);
    connect(this, &ITest::aborted, m_frontend, &WebcamTestFrontend::onAbort);
    readDefaultAction(settings);
}

WebcamTest::~WebcamTest()
{
    // deleteLater() lets a frontend whose signal led to this destruction finish its handler first.
    m_frontend->deleteLater();
    m_captureTimer->stop();
    delete m_camera;
}

void WebcamTest::start(bool force)
{
    resetResults();
    emit started();
    // A forced run looks for an actual camera and fails without one; a normal run asks the feature
    // list and ends with whatever defaultResult() gives.
    if (force) {
        if (!m_camera->hasCameras()) {
            addNote(tr("Note"), tr("No webcamera devices detected"));
            finish(Fail);
            return;
        }
    } else if (!HardwareFeatures::instance().supports(HardwareFeatures::Camera)) {
        qCDebug(lcWebcam) << "Skipping webcam test - Not supported on this device";
        addNote(tr("Note"), tr("Test not supported on this device"));
        finish(defaultResult());
        return;
    }
    onTestEvent(WebcamTestFrontend::TestStarted);
}

void WebcamTest::abort()
{
    m_state = NotRunning;
    emit aborted();
}

void WebcamTest::stopAndHide()
{
    m_state = NotRunning;
    emit sceneRequested(WebcamTestFrontend::Hidden);
}

void WebcamTest::onTestEvent(WebcamTestFrontend::TestEvent action)
{
    qCDebug(lcWebcam) << "Test event" << action << "in state" << m_state;
    // Skipping is accepted whatever the state, so it is handled before the switch.
    if (action == WebcamTestFrontend::OperatorSkipsTest) {
        finish(Skipped);
        return;
    }
    switch (m_state) {
    case NotRunning:
        if (action == WebcamTestFrontend::TestStarted) {
            m_state = WaitingForAttention;
            emit sceneRequested(WebcamTestFrontend::RequestOperatorAttention);
            return;
        }
        break;
    case WaitingForAttention:
        if (action == WebcamTestFrontend::OperatorConfirmsAttention) {
            setDetail(TestDetailKeys::StartTime, currentIsoTime());
            m_state = QueryPermissions;
            // The scene is requested before the event below: takeSnapshot() fails at once when
            // there is no camera, and its FailedSnapshot scene would otherwise be overwritten by
            // this one.
            emit sceneRequested(WebcamTestFrontend::TakingSnapshot);
            // Permission is granted here without asking, so QueryPermissions lasts only for this
            // nested call.
            onTestEvent(WebcamTestFrontend::PermissionGranted);
            return;
        }
        break;
    case QueryPermissions:
        if (action == WebcamTestFrontend::PermissionGranted) {
            // Set before takeSnapshot(), because SnapshotFailed is accepted only in this state and
            // can arrive during the call.
            m_state = TakingSnapshot;
            takeSnapshot();
            return;
        }
        if (action == WebcamTestFrontend::PermissionDenied) {
            finish(Skipped);
            return;
        }
        break;
    case TakingSnapshot:
        if (action == WebcamTestFrontend::SnapshotTaken) {
            m_state = DisplaySnapshot;
            emit sceneRequested(WebcamTestFrontend::ViewSnapshot);
            return;
        }
        if (action == WebcamTestFrontend::SnapshotFailed) {
            m_state = CaptureFailure;
            emit sceneRequested(WebcamTestFrontend::FailedSnapshot);
            return;
        }
        break;
    case DisplaySnapshot:
        // Another picture takes the route of the first from QueryPermissions on, so the start time
        // recorded earlier is kept.
        if (action == WebcamTestFrontend::OperatorRequestsSnapshot) {
            m_state = QueryPermissions;
            emit sceneRequested(WebcamTestFrontend::TakingSnapshot);
            onTestEvent(WebcamTestFrontend::PermissionGranted);
            return;
        }
        if (action == WebcamTestFrontend::OperatorChoosesToPass) {
            finish(Pass);
            return;
        }
        if (action == WebcamTestFrontend::OperatorChoosesToFail) {
            finish(Fail);
            return;
        }
        break;
    case CaptureFailure:
        if (action == WebcamTestFrontend::OperatorChoosesToFail) {
            finish(Fail);
            return;
        }
        break;
    }
    // Reached by events that do not fit the state, such as a camera error once the snapshot is
    // shown; the state stays as it was.
    qCWarning(lcWebcam) << "Invalid action in state " << m_state << ", action " << action;
}

void WebcamTest::takeSnapshot()
{
    if (!m_camera->hasCameras()) {
        qCDebug(lcWebcam) << "No cameras available";
        onTestEvent(WebcamTestFrontend::SnapshotFailed);
        return;
    }
    m_camera->openCamera();
    // Once: the camera's errors come from whichever camera is current.
    if (!m_camera->hasImageCapture()) {
        connect(m_camera, &WebcamBackend::cameraError, this, [this](int error, const QString& text) {
            qCDebug(lcWebcam) << "Camera error" << error << text;
            m_camera->setCameraActive(false);
            onTestEvent(WebcamTestFrontend::SnapshotFailed);
        });
        m_camera->createImageCapture();
        connect(m_camera, &WebcamBackend::readyForCaptureChanged, this, [this](bool ready) {
            if (ready)
                m_captureTimer->start();
        });
        connect(m_camera, &WebcamBackend::imageCaptured, this, [this](int, const QImage& preview) {
            m_camera->setCameraActive(false);
            // The picture goes out before the event: the ViewSnapshot scene adds the label that
            // showSnapshot() creates, so the reverse order would leave the first view without a
            // picture.
            emit imageCaptured(preview);
            onTestEvent(WebcamTestFrontend::SnapshotTaken);
        });
        connect(m_camera, &WebcamBackend::captureError, this, [this](int, int error, const QString& text) {
            qCDebug(lcWebcam) << "Capture error" << error << text;
            m_camera->setCameraActive(false);
            onTestEvent(WebcamTestFrontend::SnapshotFailed);
        });
    }
    // Activation comes last, with the handlers already connected, so a ready or error signal
    // raised during it is not lost.
    m_camera->setCameraActive(true);
}

} // namespace zkq::vormish
