#pragma once

#include "reimaging/Progress.h"
#include "reimaging/Result.h"

#include <string>
#include <vector>

// Driver packages for this computer added to the offline Windows through the DISM API.
namespace tov::imaging {

inline constexpr const char* DismLibrary = "dismapi.dll";
inline constexpr const char* UnnamedFolder = "Unnamed";

// Every "*.inf" (that exact case) below folder, in the order of the walk; empty with a
// log line when there is no such folder.
std::vector<std::string> find_driver_files(const std::string& folder);
// Adds each package below driverFolder to the Windows at mountPoint, reporting stage 5.
// Packages that fail one by one are logged and do not fail it; 2007 without the DISM
// API, 1003 when progress stops it.
Result install_drivers(const std::string& mountPoint, const std::string& driverFolder, ProgressCallback progress);
// The restore's driver step: root\maker\model\architecture of this computer; failures
// are logged, never returned.
void inject_drivers(const std::string& driversRoot, const ProgressCallback& progress);

} // namespace tov::imaging
