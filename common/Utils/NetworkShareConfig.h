#pragma once

#include <string>

namespace Common::Utils {

// One network share as the report destinations describe it.
struct NetworkShareConfig {
    // Drive to attach to; only its first character counts and it must be A to Z
    // (for example "Y:\"). Cleared by a successful unmount.
    std::string MountPoint;
    // Host name or address, without leading backslashes.
    std::string Server;
    // Empty: the current credentials.
    std::string User;
    // Empty: none passed. Never logged.
    std::string Password;
    // Empty: the user name is passed alone.
    std::string Domain;
    // Share and folder on the server, with forward or back slashes ("reports/erasures").
    std::string Directory;
};

} // namespace Common::Utils
