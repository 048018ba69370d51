#pragma once

#include "common/Platform/Windows/UniqueHandle.h"

#include <cstddef>
#include <vector>

namespace Platform {

// The volumes that DismountDevice dismounted, held open (and locked where Windows let
// it) so nothing mounts them again while the drive is erased. Releasing them, at the
// latest when the object is dropped, has Windows re-read the drive each lies on first,
// so it sees what the erasure left.
class LockedVolumes {
public:
    LockedVolumes() = default;
    ~LockedVolumes();

    LockedVolumes(const LockedVolumes&) = delete;
    LockedVolumes& operator=(const LockedVolumes&) = delete;
    LockedVolumes(LockedVolumes&&) noexcept = default;
    LockedVolumes& operator=(LockedVolumes&& other) noexcept;

    void Add(Common::Platform::UniqueHandle volume);
    std::size_t Count() const { return m_volumes.size(); }
    bool Empty() const { return m_volumes.empty(); }
    void Reserve(std::size_t count) { m_volumes.reserve(count); }

    // Lets every volume go; nothing is held afterwards.
    void Release();

private:
    std::vector<Common::Platform::UniqueHandle> m_volumes;
};

} // namespace Platform
