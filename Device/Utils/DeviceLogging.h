#pragma once

#include <QDebug>
#include <QLoggingCategory>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcDevice)

class IDevice;

// Writes a device into a log line as "[name]", the tag that starts every line about one drive.
QDebug operator<<(QDebug debug, const IDevice& device);
QDebug operator<<(QDebug debug, const std::shared_ptr<IDevice>& device);
