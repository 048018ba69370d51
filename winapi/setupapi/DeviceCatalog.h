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
    };

    static constexpr const char* FileName = "devices.json";

    static std::vector<Device> Devices();
    // A class named in devices.json ("Camera", "Image", "Keyboard", "Mouse", "Monitor",
    // "Media") or written as a GUID.
    static std::optional<GUID> ClassFromText(const std::string& text);
};

} // namespace winapi::setupapi

#endif
