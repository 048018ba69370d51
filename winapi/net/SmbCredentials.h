#pragma once

#include <string>

namespace winapi::net {

// Who connects. An empty user means the current credentials, which on this host is an
// anonymous session. Never logged.
struct SmbCredentials {
    std::string domain;
    std::string user;
    std::string password;
};

} // namespace winapi::net
