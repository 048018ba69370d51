/*
 * Answers hub queries from a hub description handed over at construction and not modified
 * afterwards, so one open handle keeps giving the same picture. Control switches on the code and
 * checks the caller's buffers; for a query about one port, PortOf turns the request's index into a
 * port or a failure. Each answer is built in a zeroed local structure and copied out with memcpy,
 * so the caller's buffers need no alignment. A failure sets the last error and returns FALSE,
 * leaving the output buffer and the byte count as they were.
 */
#include "winapi/usb/UsbHubHandle.h"

#ifndef _WIN32

#include "winapi/base/LastError.h"
#include "winapi/usb/UsbIoctl.h"

#include <cstddef>
#include <cstring>

namespace winapi::usb {

namespace {

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// The byte count is optional: with a null pointer it is skipped and the call still succeeds.
BOOL Done(DWORD* returned, DWORD bytes)
{
    if (returned)
        *returned = bytes;
    return TRUE;
}

} // namespace

UsbHubHandle::UsbHubHandle(UsbTopology::Hub hub)
    : m_hub(std::move(hub))
{
}

// Reads the port number from the start of the request, where the per-port structures keep their
// ConnectionIndex. The minimum passed in must be at least sizeof(ULONG), since that much is copied
// after the length check. The result points into m_hub, so it lasts only as long as the handle.
const UsbTopology::Port* UsbHubHandle::PortOf(const void* in, DWORD inLength, DWORD minimum, const char* ioctl)
{
    if (!in || inLength < minimum) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ULONG index = 0;
    std::memcpy(&index, in, sizeof(index));
    // Port numbers start at 1 and sit at index - 1. With four ports, 0 and 5 are refused and 4
    // reads m_hub.ports[3].
    if (index < 1 || index > m_hub.ports.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const UsbTopology::Port& port = m_hub.ports[index - 1];
    // A port set up to fail does so only for the query of that name, with its own error. The names
    // are the strings Control passes in, so they must match those used in usb.json.
    if (port.failingIoctl == ioctl) {
        SetLastError(port.failure);
        return nullptr;
    }
    return &port;
}

BOOL UsbHubHandle::Control(DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength, DWORD* returned)
{
    // One byte is enough because both topology readers cap a hub at 255 ports.
    const auto portCount = static_cast<UCHAR>(m_hub.ports.size());
    switch (code) {
    case IOCTL_USB_GET_HUB_INFORMATION_EX: {
        if (!out || outLength < sizeof(USB_HUB_INFORMATION_EX))
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        USB_HUB_INFORMATION_EX info {};
        // Usb30Hub is not used as an answer, so the USB 2 form of the descriptor is the union
        // member to fill.
        info.HubType = m_hub.root ? UsbRootHub : Usb20Hub;
        info.HighestPortNumber = portCount;
        info.u.UsbHubDescriptor.bDescriptorLength = 9;
        info.u.UsbHubDescriptor.bDescriptorType = 0x29;
        info.u.UsbHubDescriptor.bNumberOfPorts = portCount;
        std::memcpy(out, &info, sizeof(info));
        return Done(returned, sizeof(info));
    }
    case IOCTL_USB_GET_NODE_INFORMATION: {
        if (!out || outLength < sizeof(USB_NODE_INFORMATION))
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        USB_NODE_INFORMATION info {};
        info.NodeType = UsbHub;
        info.u.HubInformation.HubDescriptor.bDescriptorLength = 9;
        info.u.HubInformation.HubDescriptor.bDescriptorType = 0x29;
        info.u.HubInformation.HubDescriptor.bNumberOfPorts = portCount;
        std::memcpy(out, &info, sizeof(info));
        return Done(returned, sizeof(info));
    }
    case IOCTL_USB_GET_PORT_CONNECTOR_PROPERTIES: {
        if (!out || outLength < sizeof(USB_PORT_CONNECTOR_PROPERTIES))
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        // This query wants a whole structure as input, not just the index in front of it.
        const UsbTopology::Port* port
            = PortOf(in, inLength, sizeof(USB_PORT_CONNECTOR_PROPERTIES), "connectorProperties");
        if (!port)
            return FALSE;
        USB_PORT_CONNECTOR_PROPERTIES properties {};
        std::memcpy(&properties.ConnectionIndex, in, sizeof(ULONG));
        // The companion hub's name is empty: companions live on the same hub.
        properties.ActualLength = sizeof(USB_PORT_CONNECTOR_PROPERTIES);
        properties.UsbPortProperties.PortIsUserConnectable = port->userConnectable;
        properties.CompanionPortNumber = port->companion;
        std::memcpy(out, &properties, sizeof(properties));
        return Done(returned, sizeof(properties));
    }
    case IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX: {
        // Only the part before PipeList is checked and returned, 35 bytes in the packed layout. No
        // pipes are reported, so NumberOfOpenPipes stays 0.
        const DWORD size = offsetof(USB_NODE_CONNECTION_INFORMATION_EX, PipeList);
        if (!out || outLength < size)
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        const UsbTopology::Port* port = PortOf(in, inLength, sizeof(ULONG), "connection");
        if (!port)
            return FALSE;
        USB_NODE_CONNECTION_INFORMATION_EX info {};
        std::memcpy(&info.ConnectionIndex, in, sizeof(ULONG));
        info.ConnectionStatus = port->connected ? DeviceConnected : NoDeviceConnected;
        // For an empty port the descriptor, speed and address stay zero.
        if (port->connected) {
            info.DeviceIsHub = port->deviceIsHub;
            info.Speed = port->speed;
            info.DeviceDescriptor.bLength = sizeof(USB_DEVICE_DESCRIPTOR);
            info.DeviceDescriptor.bDescriptorType = 1;
            info.DeviceDescriptor.bDeviceClass = port->deviceIsHub ? 0x09 : 0x00;
            // Speed 3 gives 0x0320, 2 gives 0x0200, and both 1 and 0 give 0x0110.
            info.DeviceDescriptor.bcdUSB = port->speed >= 3 ? 0x0320 : port->speed == 2 ? 0x0200 : 0x0110;
            // The port number doubles as the address, which keeps addresses distinct within one
            // hub.
            info.DeviceAddress = static_cast<USHORT>(info.ConnectionIndex);
        }
        std::memcpy(out, &info, size);
        return Done(returned, size);
    }
    case IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX_V2: {
        // Unlike in the other queries, an output buffer that is too short gives
        // ERROR_INVALID_PARAMETER here.
        if (!out || outLength < sizeof(USB_NODE_CONNECTION_INFORMATION_EX_V2) || !in
            || inLength < sizeof(USB_NODE_CONNECTION_INFORMATION_EX_V2))
            return Fail(ERROR_INVALID_PARAMETER);
        USB_NODE_CONNECTION_INFORMATION_EX_V2 request {};
        std::memcpy(&request, in, sizeof(request));
        if (request.Length != sizeof(USB_NODE_CONNECTION_INFORMATION_EX_V2))
            return Fail(ERROR_INVALID_PARAMETER);
        const UsbTopology::Port* port = PortOf(in, inLength, sizeof(request), "connectionV2");
        if (!port)
            return FALSE;
        USB_NODE_CONNECTION_INFORMATION_EX_V2 answer {};
        answer.ConnectionIndex = request.ConnectionIndex;
        answer.Length = sizeof(answer);
        // The bits add up: a port with usb 2 sets both Usb110 and Usb200.
        answer.SupportedUsbProtocols.Usb110 = port->usb >= 1;
        answer.SupportedUsbProtocols.Usb200 = port->usb >= 2;
        // USB 3 is reported only to a caller that says it knows it.
        answer.SupportedUsbProtocols.Usb300 = port->usb >= 3 && request.SupportedUsbProtocols.Usb300;
        // These two flags describe the attached device, not the port: a USB 3 port holding a
        // high-speed device (speed 2) leaves them 0.
        answer.Flags.DeviceIsOperatingAtSuperSpeedOrHigher = port->connected && port->speed >= 3;
        answer.Flags.DeviceIsSuperSpeedCapableOrHigher = port->connected && port->speed >= 3;
        std::memcpy(out, &answer, sizeof(answer));
        return Done(returned, sizeof(answer));
    }
    default:
        return Fail(ERROR_INVALID_FUNCTION);
    }
}

} // namespace winapi::usb

#endif
