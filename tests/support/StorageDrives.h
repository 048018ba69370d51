#pragma once

#include <QJsonArray>

class TestMachine;

// Drives of a test machine, for tests above the stand-in.
namespace StorageDrives {

// Writes drives.json with these entries, all present, and reloads the machine.
void Set(TestMachine& machine, const QJsonArray& drives, double speedFactor = 1.0, bool paceWaits = false);

// Pulls \\.\PhysicalDrive<number> out of the machine, or puts it back, for every process
// running on the machine.
bool SetPresent(int number, bool present);

} // namespace StorageDrives
