#include "Device/Platform/LockedVolumes.h"

#include "winapi/storage/FileApi.h"
#include "winapi/storage/WinIoCtl.h"

#include <utility>

namespace Platform {

LockedVolumes::~LockedVolumes()
{
    Release();
}

LockedVolumes& LockedVolumes::operator=(LockedVolumes&& other) noexcept
{
    if (this != &other) {
        Release();
        m_volumes = std::move(other.m_volumes);
        other.m_volumes.clear();
    }
    return *this;
}

void LockedVolumes::Add(Common::Platform::UniqueHandle volume)
{
    if (volume) {
        m_volumes.push_back(std::move(volume));
    }
}

void LockedVolumes::Release()
{
    for (const Common::Platform::UniqueHandle& volume : m_volumes) {
        DWORD returned = 0;
        DeviceIoControl(volume.Get(), IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0, &returned, nullptr);
    }
    m_volumes.clear();
}

} // namespace Platform
