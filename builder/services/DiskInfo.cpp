/*
 * Formats a disk and its partitions as one line of debug text for the log.
 */
#include "builder/services/DiskInfo.h"

QDebug operator<<(QDebug debug, const DiskInfo& disk)
{
    // Puts the caller's spacing and quoting settings back on return, since the next statement
    // changes them on the shared stream.
    const QDebugStateSaver saver(debug);
    // The partition type prints as its number, so Gpt shows as 1.
    debug.nospace().noquote() << "{Index: " << disk.index << ", Path: " << disk.path << ", Vendor: " << disk.vendor
                              << ", Model: " << disk.model << ", Serial: " << disk.serial
                              << ", Identifier: " << disk.identifier << ", Size: " << disk.size
                              << ", Removable: " << (disk.removable ? "true" : "false")
                              << ", Partition Type: " << int(disk.partitionType) << ", Partitions: " << disk.partitions
                              << "}";
    return debug;
}
