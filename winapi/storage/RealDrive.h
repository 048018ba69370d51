#pragma once

#include "winapi/storage/DriveBackend.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace winapi::storage {

// A Linux block device or image file behind a `real` drives.json entry. Sector I/O is
// pread/pwrite, with O_DIRECT where the device takes it; SCSI and ATA go through SG_IO
// (ATA as SAT ATA PASS-THROUGH (16)), NVMe through the NVMe admin and I/O ioctls.
class RealDrive : public DriveBackend {
public:
    // Null and `error` set (an errno) when the path does not open. An image file has no
    // sector size of its own, so `imageSectorSize` is used for it.
    static std::shared_ptr<RealDrive> Open(const QString& path, std::uint32_t imageSectorSize, int& error);
    ~RealDrive() override;

    struct Identity {
        std::optional<QString> vendor;
        std::optional<QString> model;
        std::optional<QString> revision;
        std::optional<QString> serial;
        bool removable = false;
        bool nvme = false;
    };
    // What sysfs tells of a block device; empty for image files.
    Identity SysfsIdentity() const;

    bool IsBlockDevice() const { return m_blockDevice; }
    bool UsesDirectIo() const { return m_direct; }

    bool Present() const override;
    std::uint64_t CapacityBytes() const override { return m_capacity; }
    std::uint32_t LogicalSectorSize() const override { return m_logical; }
    std::uint32_t PhysicalSectorSize() const override { return m_physical; }

    // pread and pwrite carry their own offset, and a bounce buffer is the call's own.
    bool TakesConcurrentTransfers() const override { return true; }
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
    RealDrive() = default;
    emu::IoResult Transfer(std::uint64_t offset, std::uint8_t* buffer, std::size_t length, bool write);

    QString m_path;
    int m_fd = -1;
    bool m_blockDevice = false;
    bool m_direct = false;
    bool m_scsiGeneric = false; // the block device answers SG_IO
    std::uint64_t m_capacity = 0;
    std::uint32_t m_logical = 512;
    std::uint32_t m_physical = 512;
};

} // namespace winapi::storage
