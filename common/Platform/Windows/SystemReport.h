#pragma once

#include <string>

namespace Common::Platform {

// Fills an existing folder with the machine's system, network, driver, service, boot
// and RAID controller descriptions, each written by its Windows or vendor tool, and
// the Windows PE start-up log when there is one. A tool that is missing or fails
// leaves its file absent or short. Errors while listing the RaidHelpers folder leave
// as std::filesystem::filesystem_error.
void CollectSystemReport(const std::string& folder);

} // namespace Common::Platform
