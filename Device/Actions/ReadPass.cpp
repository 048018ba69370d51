#include "Device/Actions/ReadPass.h"

#include <algorithm>
#include <cstring>
#include <random>

using Common::DataStructs::ErrorCode;

ReadPass::ReadPass(device_ptr_t device, std::shared_ptr<SectorMap> sectorMap, std::shared_ptr<IBuffer> buffer)
    : IoAction(std::move(device), std::move(sectorMap), std::move(buffer))
{
    std::random_device random;
    for (std::size_t i = 0; i < m_marker.size(); i += sizeof(std::uint32_t)) {
        const std::uint32_t word = random();
        std::memcpy(m_marker.data() + i, &word, std::min(sizeof word, m_marker.size() - i));
    }
}

std::uint64_t ReadPass::Undelivered(const std::uint8_t* block, std::uint64_t sectors, std::uint32_t sectorSize,
                                    const Marker& marker)
{
    const std::size_t length = std::min<std::size_t>(marker.size(), sectorSize);
    std::uint64_t undelivered = 0;
    for (std::uint64_t sector = 0; length != 0 && sector < sectors; ++sector) {
        undelivered += std::memcmp(block + sector * sectorSize, marker.data(), length) == 0 ? 1 : 0;
    }
    return undelivered;
}

ErrorCode ReadPass::Read(AlignedBuffer& io)
{
    const std::uint32_t sectorSize = m_device->GetLogicalSectorSize();
    const std::uint64_t sectors
        = sectorSize == 0 ? 0 : std::min<std::uint64_t>(io.SectorCount(), io.Size() / sectorSize);
    const std::size_t length = std::min<std::size_t>(m_marker.size(), sectorSize);
    std::uint8_t* const data = io.Data();
    for (std::uint64_t sector = 0; sector < sectors; ++sector) {
        std::memcpy(data + sector * sectorSize, m_marker.data(), length);
    }
    const ErrorCode result = m_device->Read(io);
    if (result != ErrorCode::Success) {
        return result;
    }
    const std::uint64_t undelivered = Undelivered(data, sectors, sectorSize, m_marker);
    if (undelivered == 0) {
        return ErrorCode::Success;
    }
    qCWarning(lcDeviceActions).noquote() << LogTag() << "Read reported success without delivering" << undelivered
                                         << "of" << sectors << "sectors. StartSector" << io.FirstSector();
    return ErrorCode::DeviceError;
}

ErrorCode ReadPass::Transfer(AlignedBuffer& io, std::uint64_t start, std::uint64_t count)
{
    return Delivered(io, start, count, Read(io));
}

ErrorCode ReadPass::Delivered(AlignedBuffer& /*io*/, std::uint64_t /*start*/, std::uint64_t /*count*/, ErrorCode read)
{
    return read;
}
