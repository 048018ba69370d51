#pragma once

#include "emulator/ata/AtaCapacity.h"
#include "emulator/ata/AtaLogs.h"
#include "emulator/ata/AtaSecurity.h"
#include "emulator/core/EmulatedDrive.h"
#include "emulator/core/SanitizeOperation.h"
#include "emulator/core/SelfTestEngine.h"
#include "emulator/core/StorageElements.h"

#include <array>
#include <optional>

namespace emu {

// An ATA device (ACS-4): a task file in, registers and data out. Implements identification,
// logs, sense data, SMART and self-tests, DMA reads and writes, trim, SCT write same, the
// trusted commands, the security feature set, sanitize, the capacity chain (HPA, DCO,
// AMAX) and storage element depopulation.
class AtaDrive : public EmulatedDrive {
public:
    AtaDrive(DriveSpec spec, std::shared_ptr<Medium> medium, std::shared_ptr<SimClock> clock);

    // Sense data as REQUEST SENSE DATA EXT reports it (ACS-4 7.29 / SPC-4 sense keys).
    struct Sense {
        uint8_t key = 0;
        uint8_t asc = 0;
        uint8_t ascq = 0;
    };

protected:
    // The IDENTIFY DEVICE data the drive would return now (callers hold the drive lock).
    std::array<uint8_t, 512> IdentifyData();

    AtaReply DoExecuteAta(const AtaTaskFile& in, std::span<uint8_t> data, DataDirection direction) override;
    void Tick(double now) override;
    uint64_t DoAccessibleSectors() const override;
    IoStatus MediaAccess(bool write) const override;
    bool DoIsBusy() const override;
    void OnPowerCycle() override;
    void OnHardReset() override;

    // The sense of the last failed command (what a SCSI front translates an ATA error to).
    Sense PendingSense() const { return sense_; }

private:
    using Page = AtaLogs::Page;

    struct Request {
        const AtaTaskFile& in;
        std::span<uint8_t> data;
        DataDirection direction;
        uint64_t lba; // 28-bit commands: LBA 27:24 taken from DEVICE
        uint16_t count;
        uint16_t feature;
        bool narrow; // a 28-bit command: 8-bit COUNT and FEATURE
    };

    AtaReply Dispatch(const Request& r);
    // The capacity chain's non-volatile part lies beside the medium, as a drive keeps it
    // over a power cycle: the next drive on that medium starts from it.
    void LoadKeptCapacity();
    void KeepCapacity();
    AtaReply Complete(const Request& r, size_t transferred = 0);
    AtaReply CompleteWith(const Request& r, uint16_t count, uint64_t lba, size_t transferred = 0);
    AtaReply Fail(const Request& r, uint8_t error, Sense sense, std::optional<uint64_t> lba = std::nullopt,
                  uint8_t extraStatus = 0);
    AtaReply Abort(const Request& r, Sense sense);
    AtaReply Unsupported(const Request& r);
    AtaReply InvalidField(const Request& r);
    AtaReply BadBuffer();
    AtaReply FromIo(const Request& r, const IoResult& io, bool write);
    static bool Has(const Request& r, size_t bytes, DataDirection direction);

    AtaReply Identify(const Request& r);
    AtaReply ExecuteDiagnostic(const Request& r);
    AtaReply ReadLog(const Request& r);
    AtaReply WriteLog(const Request& r);
    AtaReply RequestSense(const Request& r);
    AtaReply Smart(const Request& r);
    AtaReply SmartOffline(const Request& r);
    AtaReply TransferUserData(const Request& r, bool write, bool extended);
    AtaReply DataSetManagement(const Request& r);
    AtaReply Trusted(const Request& r, bool send);
    AtaReply SecurityCommand(const Request& r);
    AtaReply SecurityEraseUnit(const Request& r, const AtaSecurity::Block& block);
    AtaReply Sanitize(const Request& r);
    AtaReply SetFeatures(const Request& r);
    AtaReply NativeMax(const Request& r, bool extended);
    AtaReply SetMax(const Request& r, bool extended);
    AtaReply DeviceConfiguration(const Request& r);
    AtaReply AccessibleMax(const Request& r);
    AtaReply PhysicalElementStatus(const Request& r);
    AtaReply RemoveElement(const Request& r);
    AtaReply RestoreElements(const Request& r);

    Page BuildIdentify() const;
    // A count of sectors as the drive reports it: the fault plan's reported size caps it.
    uint64_t Reported(uint64_t sectors) const;
    AtaLogs::Context LogContext(const Page& identify) const;
    uint32_t PowerOnHours() const;
    bool SmartThresholdExceeded() const;
    uint8_t SelfTestStatusByte() const;
    std::optional<uint64_t> FirstReadFailure() const;
    bool ApplyWriteSame(uint64_t lba, uint64_t count, std::span<const uint8_t> pattern);

    AtaSecurity security_;
    AtaCapacity capacity_;
    SanitizeOperation sanitize_;
    SelfTestEngine selfTest_;
    StorageElements elements_;
    double bornAt_ = 0;
    bool smartEnabled_ = true;
    bool sspEnabled_ = true;
    bool senseEnabled_ = true;
    bool writeCacheEnabled_ = true;
    uint8_t offlineStatus_ = 0x00;
    uint16_t errorCount_ = 0;
    Sense sense_;
    AtaLogs::SctStatus sct_;
    struct PendingWriteSame {
        uint64_t lba = 0;
        uint64_t count = 0;
    };
    std::optional<PendingWriteSame> pendingWriteSame_;
    // The overlay and accessible maximum last kept beside the medium.
    std::pair<uint64_t, uint64_t> keptCapacity_ { 0, 0 };
};

} // namespace emu
