/*
 * Shows one USB port as a picture beside three captioned values. The constructor builds the labels
 * once and ends in updatePort(), which fills them. A later change of the port goes through
 * updatePort() too, so the widgets stay and only their contents change.
 */
#include "HardwareTests/src/gui/UsbPortWidget.h"

#include "HardwareTests/src/core/UsbStandard.h"
#include "HardwareTests/src/gui/TestIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zkq::vormish {

namespace {

// A value of the port: plain text, since vendor and product come from the device.
QLabel* valueLabel()
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The labels start without a parent and become children of this widget when its layouts take them
// in.
UsbPortWidget::UsbPortWidget(const Common::Platform::UsbPort& port, QWidget* parent)
    : QWidget(parent)
    , m_picture(new QLabel)
    , m_portId(valueLabel())
    , m_standard(valueLabel())
    , m_device(valueLabel())
{
    setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* pictureColumn = new QVBoxLayout;
    pictureColumn->setContentsMargins(0, 0, 0, 0);
    pictureColumn->addWidget(m_picture);
    row->addLayout(pictureColumn);
    row->addSpacing(10);
    auto* lines = new QVBoxLayout;
    lines->setContentsMargins(0, 0, 0, 0);
    const std::pair<QString, QLabel*> captions[] = {
        { tr("Port Id:"), m_portId },
        { tr("Standard:"), m_standard },
        { tr("Device:"), m_device },
    };
    for (const auto& [caption, value] : captions) {
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(caption));
        line->addWidget(value);
        line->addStretch();
        lines->addLayout(line);
    }
    row->addLayout(lines);
    row->addStretch();
    updatePort(port);
}

void UsbPortWidget::updatePort(const Common::Platform::UsbPort& port)
{
    m_port = port;
    m_portId->setText(port.portId);
    m_standard->setText(usbStandardName(port.standard));
    QString device = port.vendor + port.product;
    // A port may carry neither name; the attached flag then decides between "Attached" and "No
    // Device Detected".
    if (device.isEmpty())
        device = port.attached ? tr("Attached") : tr("No Device Detected");
    m_device->setText(device);
    // The picture follows the attached flag alone, whatever names the port carries.
    m_picture->setPixmap(
        loadIcon(port.attached ? TestIcons::UsbAttached : TestIcons::UsbMissing, QSize(IconSize, IconSize)));
    // Fixed at 64 by 64, so the text beside it does not shift when the picture changes.
    m_picture->setFixedSize(IconSize, IconSize);
}

} // namespace zkq::vormish
