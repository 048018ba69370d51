#include "MemoryDevice.h"

#include "Device/Buffers/AlignedBuffer.h"
#include "Device/Buffers/IBuffer.h"

#include <algorithm>
#include <cstring>

using Common::DataStructs::ErrorCode;

MemoryDevice::MemoryDevice(std::uint64_t sectors, std::uint32_t logicalSize, std::uint32_t physicalSize)
    : m_sectors(sectors)
    , m_logical(logicalSize)
    , m_physical(physicalSize)
    , m_data(sectors * logicalSize, 0)
{
    m_record.Sectors = sectors;
    m_record.LogicalSectorSize = logicalSize;
    m_record.PhysicalSectorSize = physicalSize;
    m_record.Size = sectors * logicalSize;
}

void MemoryDevice::SetWriteSame(bool supported, std::uint32_t maxSectors)
{
    m_writeSame = supported;
    m_maxWriteSame = maxSectors;
}

void MemoryDevice::FailSector(std::uint64_t sector, ErrorCode code, int times)
{
    std::lock_guard lock(m_mutex);
    m_badSectors[sector] = { code, times };
}

void MemoryDevice::FailCall(std::size_t call, ErrorCode code)
{
    std::lock_guard lock(m_mutex);
    m_failedCalls[call] = code;
}

void MemoryDevice::FailOpen(std::size_t open, ErrorCode code)
{
    std::lock_guard lock(m_mutex);
    m_failedOpens[open] = code;
}

void MemoryDevice::SilentReadSector(std::uint64_t sector)
{
    std::lock_guard lock(m_mutex);
    m_silentSectors.insert(sector);
}

void MemoryDevice::OverheatFor(int readings)
{
    std::lock_guard lock(m_mutex);
    m_overheated = readings;
}

std::vector<std::uint8_t> MemoryDevice::ReadSectors(std::uint64_t start, std::uint64_t count) const
{
    std::lock_guard lock(m_mutex);
    const auto begin = m_data.begin() + static_cast<std::ptrdiff_t>(start * m_logical);
    return { begin, begin + static_cast<std::ptrdiff_t>(count * m_logical) };
}

void MemoryDevice::WriteSectors(std::uint64_t start, const std::vector<std::uint8_t>& data)
{
    std::lock_guard lock(m_mutex);
    std::copy(data.begin(), data.end(), m_data.begin() + static_cast<std::ptrdiff_t>(start * m_logical));
}

void MemoryDevice::FillAll(std::uint8_t value)
{
    std::lock_guard lock(m_mutex);
    std::fill(m_data.begin(), m_data.end(), value);
}

std::vector<MemoryDevice::Transfer> MemoryDevice::Transfers() const
{
    std::lock_guard lock(m_mutex);
    return m_transfers;
}

std::size_t MemoryDevice::OpenCount() const
{
    std::lock_guard lock(m_mutex);
    return m_opens;
}

int MemoryDevice::TemperatureReadings() const
{
    std::lock_guard lock(m_mutex);
    return m_temperatureReadings;
}

ErrorCode MemoryDevice::Open()
{
    std::lock_guard lock(m_mutex);
    const auto failed = m_failedOpens.find(m_opens++);
    return failed != m_failedOpens.end() ? failed->second : ErrorCode::Success;
}

ErrorCode MemoryDevice::Fault(std::uint64_t start, std::uint64_t count)
{
    const std::size_t call = m_transfers.size();
    if (const auto failed = m_failedCalls.find(call); failed != m_failedCalls.end()) {
        return failed->second;
    }
    for (auto it = m_badSectors.lower_bound(start); it != m_badSectors.end() && it->first < start + count; ++it) {
        auto& [code, times] = it->second;
        if (times == 0) {
            continue;
        }
        if (times > 0) {
            --times;
        }
        return code;
    }
    return ErrorCode::Success;
}

ErrorCode MemoryDevice::Check(std::uint64_t start, std::uint64_t count, std::uint32_t bytes) const
{
    if (start + count > m_sectors) {
        return ErrorCode::InvalidRange;
    }
    return bytes == count * m_logical ? ErrorCode::Success : ErrorCode::InvalidParameter;
}

ErrorCode MemoryDevice::Read(AlignedBuffer& buffer)
{
    std::lock_guard lock(m_mutex);
    const std::uint64_t start = buffer.FirstSector();
    const std::uint64_t count = buffer.Size() / m_logical;
    ErrorCode result = Check(start, count, buffer.Size());
    if (result == ErrorCode::Success) {
        result = Fault(start, count);
    }
    if (result == ErrorCode::Success) {
        for (std::uint64_t i = 0; i < count; ++i) {
            if (!m_silentSectors.contains(start + i)) {
                std::memcpy(buffer.Data() + i * m_logical, m_data.data() + (start + i) * m_logical, m_logical);
            }
        }
    }
    m_transfers.push_back({ false, false, start, count, result });
    return result;
}

ErrorCode MemoryDevice::Write(AlignedBuffer& buffer)
{
    std::lock_guard lock(m_mutex);
    const std::uint64_t start = buffer.FirstSector();
    const std::uint64_t count = buffer.Size() / m_logical;
    ErrorCode result = Check(start, count, buffer.Size());
    if (result == ErrorCode::Success) {
        result = Fault(start, count);
    }
    if (result == ErrorCode::Success) {
        std::memcpy(m_data.data() + start * m_logical, buffer.Data(), buffer.Size());
    }
    m_transfers.push_back({ true, false, start, count, result });
    return result;
}

ErrorCode MemoryDevice::WriteSame(const WriteSameRequest& request)
{
    std::lock_guard lock(m_mutex);
    if (!m_writeSame || !request.Pattern) {
        return ErrorCode::NotSupported;
    }
    ErrorCode result = Check(request.FirstSector, request.Count, static_cast<std::uint32_t>(request.Count * m_logical));
    if (result == ErrorCode::Success && m_maxWriteSame != 0 && request.Count > m_maxWriteSame) {
        result = ErrorCode::InvalidParameter;
    }
    if (result == ErrorCode::Success) {
        result = Fault(request.FirstSector, request.Count);
    }
    if (result == ErrorCode::Success) {
        // One block of pattern, repeated by the "drive".
        std::vector<std::uint8_t> block(m_logical);
        if (!request.Pattern->Fill(block.data(), m_logical)) {
            result = ErrorCode::InvalidBuffer;
        } else {
            for (std::uint64_t i = 0; i < request.Count; ++i) {
                std::memcpy(m_data.data() + (request.FirstSector + i) * m_logical, block.data(), m_logical);
            }
        }
    }
    m_transfers.push_back({ true, true, request.FirstSector, request.Count, result });
    return result;
}

Common::DataStructs::DeviceTemperature MemoryDevice::GetTemperature()
{
    std::lock_guard lock(m_mutex);
    ++m_temperatureReadings;
    Common::DataStructs::DeviceTemperature reading;
    reading.CurrentKelvin = 310.0;
    reading.WarningKelvin = 333.0;
    reading.CriticalKelvin = 338.0;
    if (m_overheated > 0) {
        --m_overheated;
        reading.IsOverheated = true;
        reading.CurrentKelvin = 340.0;
    }
    return reading;
}
