#pragma once

#include "emulator/core/EmulatedDrive.h"
#include "emulator/core/SanitizeOperation.h"
#include "emulator/core/SelfTestEngine.h"
#include "emulator/nvme/NvmeOptions.h"

#include <optional>
#include <vector>

namespace emu {

// Completion status values (NVMe base 2.0, 3.3.3.2): SCT << 8 | SC, DNR in bit 14.
namespace NvmeStatus {
constexpr uint16_t Success = 0x0000;
constexpr uint16_t DoNotRetry = 0x4000;
constexpr uint16_t InvalidOpcode = 0x0001 | DoNotRetry;
constexpr uint16_t InvalidField = 0x0002 | DoNotRetry;
constexpr uint16_t InternalError = 0x0006;
constexpr uint16_t AbortRequested = 0x0007;
constexpr uint16_t InvalidNamespace = 0x000B | DoNotRetry;
constexpr uint16_t CommandSequenceError = 0x000C | DoNotRetry;
constexpr uint16_t SanitizeFailed = 0x001C | DoNotRetry;
constexpr uint16_t SanitizeInProgress = 0x001D | DoNotRetry;
constexpr uint16_t NamespaceWriteProtected = 0x0020 | DoNotRetry;
constexpr uint16_t LbaOutOfRange = 0x0080 | DoNotRetry;
constexpr uint16_t FormatInProgress = 0x0084;
constexpr uint16_t InvalidFormat = 0x010A | DoNotRetry;
constexpr uint16_t InvalidLogPage = 0x0109 | DoNotRetry;
constexpr uint16_t SelfTestInProgress = 0x011D;
constexpr uint16_t AccessDenied = 0x0286 | DoNotRetry;
} // namespace NvmeStatus

// An NVMe controller (NVMe base and NVM command set) with one or more namespaces.
// Namespace 1 is the drive's medium; further namespaces carry only their identity and
// capacity. Identify, logs, features, self-tests, Format NVM and Sanitize in the
// background, Dataset Management and Write Zeroes, and the security protocols, both as
// admin commands and as SCSI SECURITY PROTOCOL IN/OUT on the disk handle.
class NvmeDrive : public EmulatedDrive {
public:
    NvmeDrive(DriveSpec spec, std::shared_ptr<Medium> medium, std::shared_ptr<SimClock> clock);

    const NvmeOptions& Options() const { return options_; }

protected:
    NvmeReply DoExecuteNvmeAdmin(const NvmeCommand& command, std::span<uint8_t> data, DataDirection direction) override;
    NvmeReply DoExecuteNvmeIo(const NvmeCommand& command, std::span<uint8_t> data, DataDirection direction) override;
    ScsiReply DoExecuteScsi(std::span<const uint8_t> cdb, std::span<uint8_t> data, DataDirection direction) override;
    void Tick(double now) override;
    IoStatus MediaAccess(bool write) const override;
    bool DoIsBusy() const override;
    void OnPowerCycle() override;

private:
    struct Format {
        TimedOperation timer;
        std::vector<uint32_t> namespaces;
        uint8_t ses = 0;
        uint8_t formatIndex = 0;
    };

    NvmeNamespaceSpec* FindNamespace(uint32_t id);
    const NvmeNamespaceSpec* FindNamespace(uint32_t id) const;
    uint64_t NamespaceBlocks(const NvmeNamespaceSpec& ns) const;
    bool Formatting(uint32_t nsid) const;
    uint32_t PowerOnHours() const;

    NvmeReply Identify(const NvmeCommand& c, std::span<uint8_t> data);
    std::vector<uint8_t> IdentifyController() const;
    std::vector<uint8_t> IdentifyNamespace(const NvmeNamespaceSpec& ns) const;
    NvmeReply GetLogPage(const NvmeCommand& c, std::span<uint8_t> data);
    std::optional<std::vector<uint8_t>> LogPage(uint8_t id) const;
    NvmeReply GetFeatures(const NvmeCommand& c, std::span<uint8_t> data);
    NvmeReply SelfTest(const NvmeCommand& c);
    NvmeReply FormatNvm(const NvmeCommand& c);
    NvmeReply Sanitize(const NvmeCommand& c);
    NvmeReply Security(const NvmeCommand& c, std::span<uint8_t> data, bool send);
    NvmeReply DatasetManagement(const NvmeCommand& c, std::span<uint8_t> data);
    NvmeReply WriteZeroes(const NvmeCommand& c);
    std::optional<uint16_t> IoBlocked(uint32_t nsid, uint64_t lba, uint64_t count);

    NvmeOptions options_;
    SanitizeOperation sanitize_;
    uint32_t sanitizeCdw10_ = 0;
    bool sanitizeEverRan_ = false;
    std::optional<Format> format_;
    SelfTestEngine selfTest_;
    uint64_t errorCount_ = 0;
    uint64_t powerCycles_ = 0;
    double bornAt_ = 0;
};

} // namespace emu
