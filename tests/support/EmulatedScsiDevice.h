#pragma once

#include <memory>

class ScsiDevice;

// SCSI device objects on the drives of a test machine.
namespace EmulatedScsiDevice {

// The device of \\.\PhysicalDrive<number>, its record filled as discovery fills it, opened;
// a step that fails is a test failure.
std::shared_ptr<ScsiDevice> OpenDevice(int number);

} // namespace EmulatedScsiDevice
