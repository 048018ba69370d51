#pragma once

#include <QString>
#include <QStringList>

namespace winapi {

// Runs a command of this computer for a real action the machine description allows
// (systemctl, rtcwake, timedatectl); true when it ran and ended with code 0.
bool RunHostCommand(const QString& program, const QStringList& arguments);

} // namespace winapi
