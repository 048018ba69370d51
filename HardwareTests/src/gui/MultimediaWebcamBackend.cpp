/*
 * Drives the webcam by way of a Qt Multimedia capture session. A camera and an image capture are
 * created on request and attached to the session, and their signals are passed on as those of the
 * WebcamBackend interface. Opening a camera does not activate it; that is a separate call.
 */
#include "HardwareTests/src/gui/MultimediaWebcamBackend.h"

#include "HardwareTests/src/core/MediaDevices.h"

#include <QCamera>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>

namespace zkq::vormish {

MultimediaWebcamBackend::MultimediaWebcamBackend(QObject* parent)
    : WebcamBackend(parent)
    , m_session(std::make_unique<QMediaCaptureSession>())
{
}

MultimediaWebcamBackend::~MultimediaWebcamBackend()
{
    // The capture first, the camera next, while the session still knows both.
    m_imageCapture.reset();
    // The session is a member and is destroyed only after this body has run.
    m_camera.reset();
}

bool MultimediaWebcamBackend::hasCameras() const
{
    return MediaDevices::hasCameras();
}

void MultimediaWebcamBackend::openCamera()
{
    auto camera = std::make_unique<QCamera>(QMediaDevices::defaultVideoInput());
    m_session->setCamera(camera.get());
    connect(camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString& text) {
        // The error goes out as a plain int, so receivers need no Qt Multimedia type.
        emit cameraError(int(error), text);
    });
    // Only now is a previous camera destroyed, when the session already uses the new one.
    m_camera = std::move(camera);
}

void MultimediaWebcamBackend::createImageCapture()
{
    m_imageCapture = std::make_unique<QImageCapture>();
    m_session->setImageCapture(m_imageCapture.get());
    connect(m_imageCapture.get(), &QImageCapture::readyForCaptureChanged, this, &WebcamBackend::readyForCaptureChanged);
    connect(m_imageCapture.get(), &QImageCapture::imageCaptured, this, &WebcamBackend::imageCaptured);
    connect(m_imageCapture.get(), &QImageCapture::errorOccurred, this,
            [this](int id, QImageCapture::Error error, const QString& text) {
                emit captureError(id, int(error), text);
            });
}

void MultimediaWebcamBackend::setCameraActive(bool active)
{
    // Before openCamera() there is no camera, and the request is dropped without an error.
    if (m_camera)
        m_camera->setActive(active);
}

void MultimediaWebcamBackend::capture()
{
    // Without an image capture nothing is taken and no signal is sent from here.
    if (m_imageCapture)
        m_imageCapture->capture();
}

} // namespace zkq::vormish
