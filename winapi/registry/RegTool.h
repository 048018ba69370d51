#pragma once

#include <QString>
#include <QStringList>

namespace winapi::registry {

// The reg tool, for "reg delete <key> /f": the key goes with its subkeys and values, on a
// loaded hive or the live registry, through the registry calls themselves, so it works
// on the hives this process has loaded. Any other form gets reg's error text and exit
// code 1.
class RegTool {
public:
    // 0 with reg's success line in output, or 1 with its error text.
    static int Run(const QStringList& arguments, QString& output);
};

} // namespace winapi::registry
