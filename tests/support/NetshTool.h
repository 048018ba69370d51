#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class TestMachine;

// A netsh for a test machine: tools/netsh, which simulates "netsh interface ..." and
// "netsh wlan ..." on the machine's state. Interface settings go to
// state/netsh-interfaces.json (and into adapters.json when the machine has one);
// profiles and connections go to wlan.json. An unknown interface fails with
// "Element not found." Every run is one JSON line of state/netsh.log: its arguments, and
// for "wlan add profile" the permission bits of the profile file and its folder.
namespace NetshTool {

void Install(const TestMachine& machine);

// The argument lists of the runs so far, in order.
QList<QStringList> Runs(const TestMachine& machine);
// The log entries themselves (with "args", and "fileMode"/"folderMode" for profiles).
QJsonArray Log(const TestMachine& machine);
// The recorded settings of one interface ("address", "mask", "gateway", "dhcp",
// "dnsDhcp", "dns", "enabled").
QJsonObject Interface(const TestMachine& machine, const QString& name);

} // namespace NetshTool
