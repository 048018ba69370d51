#include "Device/Utils/DeviceLogging.h"

#include "Device/IDevice.h"

#include <QString>

Q_LOGGING_CATEGORY(lcDevice, "device")

QDebug operator<<(QDebug debug, const IDevice& device)
{
    const QDebugStateSaver saver(debug);
    debug.noquote().nospace() << '[' << QString::fromStdString(device.GetName()) << ']';
    return debug;
}

QDebug operator<<(QDebug debug, const std::shared_ptr<IDevice>& device)
{
    if (!device)
        return debug << "[]";
    return debug << *device;
}
