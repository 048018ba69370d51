#pragma once

#ifndef _WIN32

#include "winapi/base/Types.h"

#include <optional>
#include <string>
#include <vector>

namespace winapi::setupapi {

// The devices the configuration manager knows: the disks of the machine's drives.json,
// their parents (controllers, bridges, hub ports, as drives.json names them) and the
// root. Device instance handles stay the same for an instance identifier for the life
// of the process, as DEVINST values do on Windows between reboots.
class DeviceTree {
public:
    struct Node {
        DWORD devInst = 0;
        std::string instanceId;
        std::optional<DWORD> parent;
    };

    static constexpr const char* RootInstanceId = "HTREE\\ROOT\\0";

    // The present devices, disks first in drive order.
    static std::vector<Node> Nodes();
    static std::optional<Node> Find(DWORD devInst);
    static DWORD DevInstFor(const std::string& instanceId);
};

} // namespace winapi::setupapi

#endif
