#pragma once

#include "HardwareTests/src/gui/WebcamBackend.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <memory>

// A camera for a machine without one. It writes down what the test asks of it; a test
// reports readiness, pictures and errors itself, or lets the camera answer by itself: ready
// once switched on, then a drawn picture of the chosen size (or an error) for each capture.
class FakeWebcam : public zkq::vormish::WebcamBackend {
public:
    // What the test asked, kept by the test so that it outlives the camera.
    struct Record {
        int opened = 0;
        int imageCaptures = 0;
        int captures = 0;
        int activations = 0;
        int deactivations = 0;
        bool destroyed = false;
    };

    explicit FakeWebcam(std::shared_ptr<Record> record = std::make_shared<Record>(), bool cameras = true)
        : m_record(std::move(record))
        , m_cameras(cameras)
    {
    }
    ~FakeWebcam() override { m_record->destroyed = true; }

    // Answers by itself with a picture of this size, or with a capture error when empty.
    void answerWith(const QSize& size)
    {
        m_answer = size;
        m_automatic = true;
    }

    bool hasCameras() const override { return m_cameras; }
    void openCamera() override { ++m_record->opened; }
    bool hasImageCapture() const override { return m_imageCapture; }
    void createImageCapture() override
    {
        m_imageCapture = true;
        ++m_record->imageCaptures;
    }
    void setCameraActive(bool active) override
    {
        ++(active ? m_record->activations : m_record->deactivations);
        if (active && m_automatic)
            QTimer::singleShot(0, this, [this] {
                emit readyForCaptureChanged(true);
            });
    }
    void capture() override
    {
        const int id = ++m_record->captures;
        if (!m_automatic)
            return;
        QTimer::singleShot(0, this, [this, id] {
            if (m_answer.isEmpty())
                emit captureError(id, 1, QStringLiteral("The device is gone"));
            else
                emit imageCaptured(id, picture(m_answer));
        });
    }

    // A picture that shows whether it was scaled whole: quarters in four colours.
    static QImage picture(const QSize& size)
    {
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        const int w = size.width() / 2;
        const int h = size.height() / 2;
        painter.fillRect(0, 0, w, h, QColor(200, 40, 160));
        painter.fillRect(w, 0, size.width() - w, h, QColor(40, 200, 200));
        painter.fillRect(0, h, w, size.height() - h, QColor(120, 60, 20));
        painter.fillRect(w, h, size.width() - w, size.height() - h, QColor(255, 200, 0));
        return image;
    }

    // The test's own reports.
    void becomeReady() { emit readyForCaptureChanged(true); }
    void deliver(const QSize& size) { emit imageCaptured(m_record->captures, picture(size)); }
    void failCapture() { emit captureError(m_record->captures, 1, QStringLiteral("Capture failed")); }
    void failCamera() { emit cameraError(2, QStringLiteral("Camera failed")); }

    const Record& record() const { return *m_record; }

private:
    std::shared_ptr<Record> m_record;
    bool m_cameras;
    bool m_imageCapture = false;
    bool m_automatic = false;
    QSize m_answer;
};
