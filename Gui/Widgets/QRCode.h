#pragma once

#include <QWidget>

#include <string>

// Paints one text as a QR code, black on white, from the top-left corner without a quiet
// zone; the code is encoded again on every paint.
class QRCode : public QWidget {
    Q_OBJECT

public:
    explicit QRCode(QWidget* parent = nullptr);

    // The bytes to encode, taken as UTF-8; repaints.
    void SetText(const std::string& text);
    const std::string& Text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string text_;
};
