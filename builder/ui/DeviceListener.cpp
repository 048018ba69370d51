#include "builder/ui/DeviceListener.h"

#include "winapi/user/DeviceBroadcast.h"

DeviceListener::DeviceListener(QObject* parent)
    : QObject(parent)
{
#ifndef _WIN32
    // Here the stand-in broadcasts the machine's volume changes to the GUI thread.
    winapi::user::SubscribeDeviceBroadcasts(this);
#endif
}

DeviceListener::~DeviceListener()
{
#ifndef _WIN32
    winapi::user::UnsubscribeDeviceBroadcasts(this);
#endif
}

bool DeviceListener::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "windows_generic_MSG" && eventType != "windows_dispatcher_MSG")
        return false;
    const auto* msg = static_cast<const MSG*>(message);
    if (msg->message != WM_DEVICECHANGE
        || (msg->wParam != DBT_DEVICEARRIVAL && msg->wParam != DBT_DEVICEREMOVECOMPLETE))
        return false;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(msg->lParam);
    if (header && header->dbch_devicetype == DBT_DEVTYP_VOLUME)
        emit deviceUpdate();
    return false;
}
