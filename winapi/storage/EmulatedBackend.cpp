#include "winapi/storage/EmulatedBackend.h"

namespace winapi::storage {

EmulatedBackend::EmulatedBackend(std::shared_ptr<emu::EmulatedDrive> drive)
    : m_drive(std::move(drive))
{
}

bool EmulatedBackend::Present() const
{
    return m_drive->IsPresent();
}

std::uint64_t EmulatedBackend::CapacityBytes() const
{
    return m_drive->CapacityBytes();
}

std::uint32_t EmulatedBackend::LogicalSectorSize() const
{
    return m_drive->LogicalSectorSize();
}

std::uint32_t EmulatedBackend::PhysicalSectorSize() const
{
    return m_drive->PhysicalSectorSize();
}

emu::IoResult EmulatedBackend::Read(std::uint64_t offset, std::span<std::uint8_t> out)
{
    return m_drive->Read(offset, out);
}

emu::IoResult EmulatedBackend::Write(std::uint64_t offset, std::span<const std::uint8_t> data)
{
    return m_drive->Write(offset, data);
}

// The models judge 48-bit and DMA forms by the command code, as a drive does; time-outs are
// the host's business and the models answer within simulated time.
emu::AtaReply EmulatedBackend::ExecuteAta(const emu::AtaTaskFile& taskFile, bool, bool, emu::DataDirection direction,
                                          std::span<std::uint8_t> data, std::uint32_t)
{
    return m_drive->ExecuteAta(taskFile, data, direction);
}

emu::ScsiReply EmulatedBackend::ExecuteScsi(std::span<const std::uint8_t> cdb, emu::DataDirection direction,
                                            std::span<std::uint8_t> data, std::uint32_t)
{
    return m_drive->ExecuteScsi(cdb, data, direction);
}

emu::NvmeReply EmulatedBackend::ExecuteNvme(const emu::NvmeCommand& command, bool admin, emu::DataDirection direction,
                                            std::span<std::uint8_t> data, std::uint32_t)
{
    return admin ? m_drive->ExecuteNvmeAdmin(command, data, direction)
                 : m_drive->ExecuteNvmeIo(command, data, direction);
}

bool EmulatedBackend::Reset()
{
    if (!m_drive->IsPresent())
        return false;
    m_drive->HardReset();
    return true;
}

} // namespace winapi::storage
