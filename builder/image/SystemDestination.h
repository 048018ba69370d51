#pragma once

#include "builder/ErrorStatus.h"
#include "builder/image/ImageDestination.h"

#include <QString>

// A RAM-disk boot entry for the build on this computer's own boot configuration: the boot
// WIM and boot.sdi in <SystemDrive>\Corvane\WinPE with a backup of the store beside them,
// the new entry made the default and first in the menu. A failure after the backup brings
// the store back from it.
class SystemDestination : public ImageDestination {
public:
    // Reads only the image's WIM; the location is not used.
    ErrorStatus save(const WorkingImage& image, const QString& destination) override;

    // 0 when the backup exists, else 11 "No BCD backup found".
    static ErrorStatus hasBackup();
    // Imports the backup (41 when that fails) and removes the product folder (16 when that
    // fails); 11 without a backup, nothing touched.
    static ErrorStatus restoreBackup();
    // The first whole braced GUID of bcdedit's output; empty when it has none.
    static QString extractBcdGuid(const QString& output);

    // <SystemDrive>\Corvane\WinPE\bcd_backup.
    static QString backupPath();
};
