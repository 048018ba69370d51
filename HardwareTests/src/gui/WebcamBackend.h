#pragma once

#include <QImage>
#include <QObject>
#include <QString>

namespace zkq::vormish {

// The camera as the webcam test uses it: the default camera, opened anew for every
// picture, and one still-image capture kept across pictures. The program's form is Qt
// Multimedia's; a machine without a camera can run the test against a stand-in.
class WebcamBackend : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether the system lists any camera.
    virtual bool hasCameras() const = 0;
    // A new camera for the default input in place of the previous one, which goes.
    virtual void openCamera() = 0;
    virtual bool hasImageCapture() const = 0;
    virtual void createImageCapture() = 0;
    virtual void setCameraActive(bool active) = 0;
    // Asks the image capture for one picture: imageCaptured or captureError follows.
    virtual void capture() = 0;

signals:
    // An error of the current camera.
    void cameraError(int error, const QString& text);
    void readyForCaptureChanged(bool ready);
    void imageCaptured(int requestId, const QImage& preview);
    void captureError(int requestId, int error, const QString& text);
};

} // namespace zkq::vormish
