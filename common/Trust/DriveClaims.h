#pragma once

#include <string>

// A program of the suite claims every drive it lists or works on, so that two programs
// never write one drive at once. A claim crosses processes: it is a lock file in the
// Windows folder's Temp (kept by the machine, so one computer's programs see one
// another's), held while the process lives, and a process that ended holds nothing.
namespace Common::Trust::DriveClaims {

// True when this process holds the claim on the drive (\\.\PhysicalDriveN), taking it
// when no one does. False when another program holds it; holder then names that
// program and its process ("quillmere, process 1234").
bool Claim(const std::string& devicePath, std::string* holder = nullptr);

// Gives a claim of this process up (the drive went away); nothing when none is held.
void Release(const std::string& devicePath);

// The text a refusal shows: the drive's path, and who holds it.
std::string InUseText(const std::string& devicePath, const std::string& holder);

} // namespace Common::Trust::DriveClaims
