#pragma once

#include "winapi/storage/DriveBackend.h"

#include "emulator/core/EmulatedDrive.h"

#include <memory>

namespace winapi::storage {

// An emulated drive model behind a \\.\PhysicalDriveN.
class EmulatedBackend : public DriveBackend {
public:
    explicit EmulatedBackend(std::shared_ptr<emu::EmulatedDrive> drive);

    bool Present() const override;
    std::uint64_t CapacityBytes() const override;
    std::uint32_t LogicalSectorSize() const override;
    std::uint32_t PhysicalSectorSize() const override;

    emu::IoResult Read(std::uint64_t offset, std::span<std::uint8_t> out) override;
    emu::IoResult Write(std::uint64_t offset, std::span<const std::uint8_t> data) override;

    emu::AtaReply ExecuteAta(const emu::AtaTaskFile& taskFile, bool is48Bit, bool dma, emu::DataDirection direction,
                             std::span<std::uint8_t> data, std::uint32_t timeoutSeconds) override;
    emu::ScsiReply ExecuteScsi(std::span<const std::uint8_t> cdb, emu::DataDirection direction,
                               std::span<std::uint8_t> data, std::uint32_t timeoutSeconds) override;
    emu::NvmeReply ExecuteNvme(const emu::NvmeCommand& command, bool admin, emu::DataDirection direction,
                               std::span<std::uint8_t> data, std::uint32_t timeoutSeconds) override;
    bool Reset() override;

private:
    std::shared_ptr<emu::EmulatedDrive> m_drive;
};

} // namespace winapi::storage
