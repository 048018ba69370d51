#pragma once

#include "builder/ErrorStatus.h"

#include <QString>

// The boot entry on this computer's own boot configuration, and the backup of that
// configuration that a build keeps.
class SystemDestination {
public:
    // 0 when the backup exists, else 11 "No BCD backup found".
    static ErrorStatus hasBackup();
    // 11 without a backup; otherwise 41, since restoring the boot configuration is not
    // part of this build yet. Nothing is touched either way.
    static ErrorStatus restoreBackup();
    // <SystemDrive>\Corvane\WinPE\bcd_backup, the drive "C:" when SystemDrive is not set.
    static QString backupPath();
};
