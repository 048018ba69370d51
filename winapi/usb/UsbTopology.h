#pragma once

#ifndef _WIN32

#include "winapi/base/Types.h"

#include <optional>
#include <string>
#include <vector>

namespace winapi::usb {

// The USB hubs the hub interface class lists, read anew at every enumeration so that a
// change between two scans is a device plugged in or out. The source is usb.json in the
// machine folder; without it, when the machine allows "usb", this computer's tree
// through libudev; else there are no hubs.
//
// usb.json: {"hubs": [{"devInst": 12, "root": true, "usb": 3, "ports": [
//     {"port": 4, "userConnectable": true, "companion": 5, "usb": 2,
//      "device": {"speed": "super" | "high" | "full" | "low", "hub": false},
//      "fail": {"ioctl": "connectorProperties" | "connection" | "connectionV2", "error": 31}}]}]}
// "usb" is the highest USB generation a port supports (a port's own or its hub's,
// default 2). A hub that is not well formed (no devInst, more than 255 ports, a port
// number out of range or twice) is left out; so is a port whose companion names no port.
class UsbTopology {
public:
    struct Port {
        bool userConnectable = false;
        USHORT companion = 0;
        int usb = 2;
        bool connected = false;
        UCHAR speed = 0;
        bool deviceIsHub = false;
        // An IOCTL this port's queries fail with, and the error.
        std::string failingIoctl;
        DWORD failure = 0;
    };
    struct Hub {
        DWORD devInst = 0;
        bool root = true;
        std::string interfacePath;
        std::vector<Port> ports; // port j at index j - 1
    };

    static constexpr const char* FileName = "usb.json";

    static std::vector<Hub> Hubs();
    // The hub behind an interface path, as it is now.
    static std::optional<Hub> Find(const std::string& interfacePath);
    // Makes CreateFileW open hub interface paths; called before hubs are listed.
    static void RegisterOpener();
};

} // namespace winapi::usb

#endif
