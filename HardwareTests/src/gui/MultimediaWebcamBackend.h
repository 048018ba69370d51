#pragma once

#include "HardwareTests/src/gui/WebcamBackend.h"

#include <memory>

class QCamera;
class QImageCapture;
class QMediaCaptureSession;

namespace zkq::vormish {

// The webcam through Qt Multimedia: a capture session joining the current camera to the
// image capture.
class MultimediaWebcamBackend : public WebcamBackend {
    Q_OBJECT

public:
    explicit MultimediaWebcamBackend(QObject* parent = nullptr);
    ~MultimediaWebcamBackend() override;

    bool hasCameras() const override;
    void openCamera() override;
    bool hasImageCapture() const override { return m_imageCapture != nullptr; }
    void createImageCapture() override;
    void setCameraActive(bool active) override;
    void capture() override;

private:
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QImageCapture> m_imageCapture;
};

} // namespace zkq::vormish
