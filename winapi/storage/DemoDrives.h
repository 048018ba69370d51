#pragma once

#include <QJsonDocument>
#include <QString>

namespace winapi::storage {

// The drives of the built-in demo machine: a SATA SSD with security and sanitize, a SATA
// HDD with HPA and DCO, a SATA drive behind a SAS HBA, and a USB stick, each a few hundred
// MiB of sparse image; drives 4 to 6 are SCSI and NVMe drives, and drive 7 a SATA SSD of
// 1.5 GiB that a restore fits on.
QJsonDocument DemoDrivesDocument();

// Writes drives.json into the machine folder unless one is there; the images are made
// sparse on first use, the stick's (when not there yet) with its partition table and FAT
// volume. False when the file cannot be written.
bool WriteDemoDrives(const QString& machineRoot);

// The demo stick's disk number (\\.\PhysicalDrive3).
int DemoStickNumber();

// Lays the stick anew, as a shop sells it, when its image was removed from a demo machine
// that has its drives.json: the way back to a stick with a volume after it was erased.
// True when it laid one.
bool LayMissingDemoStick(const QString& machineRoot);

} // namespace winapi::storage
