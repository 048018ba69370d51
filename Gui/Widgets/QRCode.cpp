#include "Gui/Widgets/QRCode.h"

#include "Gui/Utils/Initialization.h"

#include <QPainter>

#include <qrcodegen.hpp>

#include <algorithm>

QRCode::QRCode(QWidget* parent)
    : QWidget(parent)
{
}

void QRCode::SetText(const std::string& text)
{
    text_ = text;
    update();
}

void QRCode::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRect(QRect(0, 0, width(), height()));
    try {
        const qrcodegen::QrCode code = qrcodegen::QrCode::encodeText(text_.c_str(), qrcodegen::QrCode::Ecc::LOW);
        const int n = code.getSize();
        const double module = static_cast<double>(std::min(width(), height())) / n;
        painter.setBrush(Qt::black);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                if (code.getModule(x, y)) {
                    painter.drawRect(QRectF(x * module, y * module, module, module));
                }
            }
        }
    } catch (const qrcodegen::data_too_long&) {
        // Too much for the largest code: the widget stays white.
        qCDebug(lcGui) << "QR code text of" << text_.size() << "bytes does not fit";
    }
}
