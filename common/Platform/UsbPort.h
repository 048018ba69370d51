#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>

namespace Common::Platform {

// One physical USB port the port listener has seen a device on.
struct UsbPort {
    QString portId;            // hub and port number, two digits each at least: "0503"
    std::int32_t standard = 0; // 3, 2, 1 (USB 1.1) or 0 when unknown
    QString product;
    QString vendor;
    QString extraText;
    std::int32_t extraValue = 0;
    bool attached = false;
};

} // namespace Common::Platform

Q_DECLARE_METATYPE(Common::Platform::UsbPort)
