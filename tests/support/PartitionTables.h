#pragma once

#include <QByteArray>
#include <QString>

// Partition tables made by Debian's sfdisk on a scratch image and laid onto a drive of the
// test machine through its own write path, as a partitioning tool would leave them.
namespace PartitionTables {

// Runs sfdisk with script (its input format) on a sparse image of the drive's size and
// writes the table's sectors (the MBR and primary GPT, the extended boot records, and the
// backup GPT at the end) onto \\.\PhysicalDrive<number>. Empty on success, else what failed.
QString Write(int driveNumber, const QByteArray& script);

// Copies length bytes at offset of the drive, read through the raw calls, into a sparse
// file at path, for Debian's file-system readers. Empty on success, else what failed.
QString Extract(int driveNumber, qint64 offset, qint64 length, const QString& path);

// sfdisk -d of the table on the drive, read back through the raw calls.
QString Dump(int driveNumber);

} // namespace PartitionTables
