#pragma once

#include "winapi/base/Types.h"

#include <functional>
#include <string>
#include <vector>

namespace winapi::wim {

// Brings one image of a WIM file up to date with a folder it was applied to, in place:
// the listed files (paths relative to the folder, '/' separated) are added from it,
// replacing what the image held there, and the removed paths are deleted from the
// image; then the file is rewritten. Files not listed keep their entries and metadata,
// and the other images and the boot index stay. progress gets (bytes done, bytes in
// all) while the file is written. ERROR_SUCCESS or the Windows error of the failure.
DWORD UpdateImage(const std::string& wimPath, int index, const std::string& folder,
                  const std::vector<std::string>& changed, const std::vector<std::string>& removed,
                  const std::function<void(std::uint64_t, std::uint64_t)>& progress);

} // namespace winapi::wim
