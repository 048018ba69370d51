#pragma once

#include "HardwareTests/src/core/ITest.h"
#include "HardwareTests/src/gui/WebcamTestFrontend.h"

#include <QImage>

class QTimer;

namespace zkq::vormish {

class WebcamBackend;

// The default camera judged by eye: one still picture a second after the camera is
// ready, then the operator's verdict on its quality.
class WebcamTest : public ITest {
    Q_OBJECT

public:
    enum State {
        NotRunning = 0,
        WaitingForAttention = 1,
        QueryPermissions = 2,
        TakingSnapshot = 3,
        DisplaySnapshot = 4,
        CaptureFailure = 5
    };
    Q_ENUM(State)

    // How long after the camera is ready the picture is taken: exposure and focus settle.
    static constexpr int CaptureDelayMs = 1000;

    // Without a camera the test uses the system's, through Qt Multimedia; it owns either.
    WebcamTest(WebcamTestFrontend* frontend, QMap<QString, QVariant>& settings, QObject* parent = nullptr,
               WebcamBackend* camera = nullptr);
    ~WebcamTest() override;

    bool isRunning() const override { return m_state != NotRunning; }
    void stopAndHide() override;

    State state() const { return m_state; }
    QTimer* captureTimer() const { return m_captureTimer; }

public slots:
    void start(bool force = false) override;
    void abort() override;
    void onTestEvent(zkq::vormish::WebcamTestFrontend::TestEvent action);

signals:
    void sceneRequested(zkq::vormish::WebcamTestFrontend::OperatorView scene);
    void imageCaptured(const QImage& image);

private:
    void takeSnapshot();

    State m_state = NotRunning;
    WebcamTestFrontend* m_frontend;
    WebcamBackend* m_camera;
    // A child, so that a test destroyed while it runs takes it along and no picture is
    // asked of a camera that is gone.
    QTimer* m_captureTimer;
};

} // namespace zkq::vormish
