#pragma once

#include <QString>

#include <string>

// One connectivity test of the network settings page: the target's key ("dns(1)",
// "gateway(1)", "destination(samba)", "activation(mc)", "proxy"), its address, whether
// the ping answered, and the ping's own output.
struct PingJob {
    QString name;
    QString address;
    bool success = false;
    std::string message;
};
