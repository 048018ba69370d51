#pragma once

#ifndef _WIN32

#include "winapi/base/Types.h"

#include <optional>
#include <string>
#include <vector>

namespace winapi::setupapi {

// The present devices of setup classes other than disks: devices.json in the machine
// folder, or on a machine without it this computer's sysfs (cameras from
// video4linux). An entry that is not well formed is left out.
//
// devices.json: [{"class": "Camera" | "{GUID}", "instanceId": "...", "hardwareIds": [...],
//                 "friendlyName": "...", "description": "...", "busReportedDescription": "...",
//                 "parent": "...", "address": 3}]; a missing text is a property the device lacks.
// Audio endpoints ("class": "AudioEndpoint", instance "SWD\\MMDEVAPI\\<endpoint id>") add
// "flow": "render" | "capture", "state": "active" | "disabled" | "unplugged",
// "interfaceFriendlyName", "storeNames": false (the endpoint's property store lacks the
// friendly name the device node has) and "deviceNode": false (no node to open). On a
// machine without devices.json they come from ALSA, one per card and direction.
class DeviceCatalog {
public:
    struct Device {
        GUID classGuid {};
        std::string instanceId;
        std::vector<std::string> hardwareIds;
        std::optional<std::string> friendlyName;
        std::optional<std::string> description;
        std::optional<std::string> busReportedDescription;
        std::string parent;
        std::optional<DWORD> address;
        // Audio endpoints only.
        int audioFlow = -1; // 0 render, 1 capture
        DWORD audioState = 1;
        std::optional<std::string> interfaceFriendlyName;
        bool storeNames = true;
        bool deviceNode = true;
    };

    static constexpr const char* AudioEndpointPrefix = "SWD\\MMDEVAPI\\";

    static constexpr const char* FileName = "devices.json";

    static std::vector<Device> Devices();
    // A class named in devices.json ("Camera", "Image", "Keyboard", "Mouse", "Monitor",
    // "Media", "AudioEndpoint") or written as a GUID.
    static std::optional<GUID> ClassFromText(const std::string& text);
};

} // namespace winapi::setupapi

#endif
