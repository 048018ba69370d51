#pragma once

#ifndef _WIN32

#include "winapi/storage/IoObject.h"
#include "winapi/usb/UsbTopology.h"

namespace winapi::usb {

// An open USB hub: answers the five hub IOCTLs from the hub as it was when it was
// opened, with the buffer-size checks of the Windows hub driver.
class UsbHubHandle : public IoObject {
public:
    explicit UsbHubHandle(UsbTopology::Hub hub);

    BOOL Control(DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength, DWORD* returned) override;

private:
    // The port a connection-indexed request names; null, with the error set, for none.
    const UsbTopology::Port* PortOf(const void* in, DWORD inLength, DWORD minimum, const char* ioctl);

    UsbTopology::Hub m_hub;
};

} // namespace winapi::usb

#endif
