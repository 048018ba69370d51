#pragma once

#include <QString>
#include <QStringList>

// How long bcdedit may run before it is killed and counted as failed.
inline constexpr int BcdeditTimeoutMs = 30000;

// Runs bcdedit with the arguments. True when it exited with code 0, output then set to
// its standard output as UTF-8 (empty when it printed nothing); false, output untouched
// and the failure logged, when it exited otherwise, could not start or ran past timeoutMs
// (then it is killed).
bool runBcdedit(const QStringList& arguments, QString& output, int timeoutMs = BcdeditTimeoutMs);
