#pragma once

#include "winapi/base/Types.h"

#include <QString>

#include <functional>

namespace winapi::dism {

// The WIM images mounted in folders of this computer, kept in the machine's dism/
// folder: which WIM and image each folder holds, whether it may be committed, and what
// the mount wrote, so that a commit changes only what changed since. A folder holds
// image files only: a WIM whose links lead out of it is not mounted.
class ImageMounts {
public:
    using Progress = std::function<void(UINT current, UINT total)>;

    // Both paths native; the folder must exist and be empty. A Windows error number.
    static DWORD Mount(const QString& wimPath, const QString& folder, UINT index, bool readWrite,
                       const Progress& progress);
    // commit: the folder's changes go into the WIM first; a failure then keeps the mount.
    // Then the folder is emptied and the mount forgotten.
    static DWORD Unmount(const QString& folder, bool commit, const Progress& progress);
    static bool IsMounted(const QString& folder);
};

} // namespace winapi::dism
