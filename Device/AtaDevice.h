#pragma once

#include "Device/Ata/AtaIdentify.h"
#include "Device/Ata/AtaSmart.h"
#include "Device/BasicDevice.h"
#include "Device/Commands/AtaCommand.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ActionClock;

// A drive that speaks the ATA command set. Every command goes through Passthrough,
// the one slot a translating bus class replaces; the rest is written once against it.
// Each operation returns an ErrorCode: 6 when the drive lacks the feature, else the
// first failing command's result.
class AtaDevice : public BasicDevice {
public:
    AtaDevice(const Common::DataStructs::StorageDevice& device, bool ignoreDcoSize, bool ignoreAmaxSize);

    std::uint32_t GetMaxTransferSectors() override;
    std::uint32_t GetMaxWriteSameSectors() override;
    // 7 after three failed IDENTIFY DEVICE reads; 6 for sector sizes above 4096 or a
    // drive with neither model nor manufacturer.
    ErrorCode Identify() override;
    // IDENTIFY DEVICE and the hidden-area limits only; 7 and 6 as Identify's.
    ErrorCode ReadCapacity() override;
    ErrorCode FirmwareErase(FirmwareEraseType type) override;
    bool SupportsFirmwareProgress(FirmwareEraseType type) override;
    ErrorCode GetFirmwareProgress(FirmwareEraseType type, double& percent) override;
    ErrorCode EstimateFirmwareEraseTime(FirmwareEraseType type, std::uint64_t& seconds) override;
    // The result of the last command sent, or 6 when none could be sent.
    ErrorCode UpdateProtectionInfo() override;

    // Sector transfer, trim, write same and trusted commands. Drives with 512-byte
    // sectors read and write through the file interface, others through DMA commands.
    // 4 for a transfer the command's COUNT cannot carry.
    ErrorCode Read(AlignedBuffer& buffer) override;
    ErrorCode Write(AlignedBuffer& buffer) override;
    // 4 for a count of 0, which the drive would take as "to the last sector"; 9 when the
    // SCT status reports the command rejected.
    ErrorCode WriteSame(const WriteSameRequest& request) override;
    bool SupportsWriteSame() override;
    bool SupportsTrim() override;
    Common::DataStructs::TrimType GetTrimType() override;
    // The first failing block's result (every block is still sent); 1 for a drive of no sectors.
    ErrorCode Trim() override;
    ErrorCode SecuritySend(std::uint8_t protocol, std::uint16_t specific, std::uint8_t* buffer,
                           std::uint32_t length) override;
    ErrorCode SecurityReceive(std::uint8_t protocol, std::uint16_t specific, std::uint8_t* buffer,
                              std::uint32_t length) override;

    std::string GetInfoText() override;

    // SMART. A read that returns the threshold-exceeded signature gives 9.

    bool SupportsSmart() override;
    // The self-test log read's result once attributes, health, warnings and times are filled.
    ErrorCode GatherSmartData(Common::DataStructs::Smart& smart) override;
    void ParseSmartAttributes(const Ata::SmartData& data, const Ata::SmartDataThresholds& thresholds,
                              std::vector<Common::DataStructs::SmartAttribute>& attributes);
    ErrorCode GetErrorLogCount(std::uint64_t& count) override;
    // All zeros when the SMART data cannot be gathered.
    Common::DataStructs::DeviceTemperature GetTemperature() override;

    // Self-tests. Kinds and durations come from the last gathered SMART data.

    bool SupportsSelfTest(Common::DataStructs::SelfTestType type) override;
    std::uint32_t GetSelfTestDuration(Common::DataStructs::SelfTestType type) override;
    // 6 for an unsupported kind or a captive abort. A captive test's command is given
    // the test's duration and a minute as its time-out.
    ErrorCode StartSelfTest(Common::DataStructs::SelfTestType type, bool captive) override;
    ErrorCode GetSelfTestLog(Common::DataStructs::Smart& smart) override;
    // 22 while running, 0 passed, 9 only for a test that failed; 1 when no status could be read.
    ErrorCode CheckSelfTestStatus() override;

    // Storage element depopulation.

    bool SupportsDepopulation() override;
    std::uint32_t GetDepopulationTimeout() override;
    // 7 when the buffer is not pageCount 512-byte pages.
    ErrorCode GetPhysicalElementStatus(std::uint32_t startingElement, std::uint32_t pageCount, std::uint8_t* buffer,
                                       std::uint32_t length) override;
    ErrorCode RemoveElementAndTruncate(std::uint32_t element) override;
    ErrorCode RestoreElementsAndRebuild() override;
    // 4 for an element the drive does not list, 22 while it is being removed, 9 when its
    // removal failed; 6 when the drive's element list was never sized.
    ErrorCode GetElementDepopulationState(std::uint32_t element) override;
    // 22 while an element is being restored; 6 as above.
    ErrorCode CheckDepopulationComplete() override;
    // 0 when the element list cannot be read.
    std::uint64_t CountDepopulatedElements();

    // Command road.

    // The pass-through's own failure unchanged, else the completion check.
    virtual ErrorCode Passthrough(Ata::Command& command);
    // Judges the returned registers; may fetch sense data.
    ErrorCode CheckCompletion(const Ata::Command& command);
    // 0 when the drive reports no sense, else the sense key's code.
    ErrorCode RequestSenseData();
    // 7 when the buffer is not pageCount 512-byte pages.
    ErrorCode ReadLogPage(std::uint8_t log, std::uint16_t page, std::uint8_t pageCount, std::uint8_t* buffer,
                          std::uint32_t length);

    // Identification.

    std::string GetAtaString(std::size_t firstByte, std::size_t length) const;
    ErrorCode DetectZoneType();
    ErrorCode ReadSsdEndurance();
    int GetMajorVersion() const { return m_majorVersion; }
    const Ata::Block& GetIdentifyData() const { return m_identify; }

    // Security erase and sanitize. The password arguments are never logged.

    ErrorCode SecureErase(bool enhanced);
    ErrorCode SecuritySetPassword(std::string_view password, bool maximum, bool master);
    ErrorCode SecurityUnlock(std::string_view password, bool master);
    ErrorCode SecurityDisablePassword(std::string_view password, bool master);
    ErrorCode SecurityEraseUnit(std::string_view password, bool master, bool enhanced);
    ErrorCode UnlockWithBuiltInPassword(bool master);
    ErrorCode DisableBuiltInPassword(bool master);
    // 4 for more than 16 passes.
    ErrorCode SanitizeDeviceOverwrite(std::uint32_t pattern, std::uint8_t passes, bool invert);
    ErrorCode SanitizeDeviceBlockErase();
    ErrorCode SanitizeDeviceCryptoScramble();
    ErrorCode SoftwareSettingsPreservation(bool enable);

    // Hidden areas.

    ErrorCode GetNativeMaxSectors(std::uint64_t& sectors);
    // 4 for 0 sectors, or beyond 28 bits without 48-bit addressing.
    ErrorCode SetMaxAddress(std::uint64_t sectors, bool volatileValue);
    ErrorCode DcoIdentify(Ata::Block& block);
    // 7 when the block's checksum is wrong.
    ErrorCode GetDcoMaxSectors(std::uint64_t& sectors);
    ErrorCode DcoRestore();
    ErrorCode DcoSetMaxSectors(std::uint64_t sectors);
    // 4 for 0 sectors.
    ErrorCode AccessibleMaxSetSectors(std::uint64_t sectors);

    // The clock of the waits between attempts and of the erase's read-back.
    void SetClock(std::shared_ptr<ActionClock> clock);

    // The sectors the host protected area and the overlay hid when the drive was first
    // found (none when it hid nothing there): what their removal opened.
    SectorRange GetHpaAreaOnCreate() const { return m_hpaAreaOnCreate; }
    SectorRange GetDcoAreaOnCreate() const { return m_dcoAreaOnCreate; }

protected:
    // A zeroed record for this drive's handle with the default time-out.
    Ata::Command NewCommand(std::uint8_t code) const;

private:
    enum class SanitizeMethod { Overwrite, BlockErase, CryptoScramble };

    // The hidden-area limits as the drive reports them now, above `sectors` visible ones.
    struct HiddenAreas {
        std::uint64_t sectorsHpa = 0;
        std::uint64_t sectorsDco = 0;
        std::uint64_t sectorsAmax = 0;
        bool supportsHpa = false;
        bool hpaEnabled = false;
        bool hpaCurrently = false;
        bool supportsDco = false;
        bool dcoEnabled = false;
        bool dcoLocked = false;
        bool dcoCurrently = false;
        bool supportsAmax = false;
        bool amaxFound = false;
        bool amaxCurrently = false;
        // The last command's, or 6 when none could be sent.
        ErrorCode result = ErrorCode::NotSupported;
    };

    // 7 after three failed reads.
    ErrorCode ReadIdentifyBlock(Ata::Block& data);
    HiddenAreas ReadHiddenAreas(std::uint64_t sectors);
    // The figures and flags only, never a notification.
    void ApplyHiddenAreaFigures(const HiddenAreas& areas);

    ErrorCode SendPasswordCommand(std::uint8_t code, const char* name, std::string_view password, bool maximum,
                                  bool master);
    ErrorCode Sanitize(SanitizeMethod method, std::uint16_t count, std::uint64_t lba);
    void LogSecurityState(const char* step);
    bool SupportsHpa() const;
    bool SupportsDco() const;
    bool SupportsAmax() const;
    Ata::Command SmartCommand(std::uint16_t feature, std::uint8_t lbaLow) const;
    ErrorCode SmartRead(std::uint16_t feature, std::uint8_t lbaLow, Ata::Block& block);
    ErrorCode TransferSectors(AlignedBuffer& buffer, bool write);
    ErrorCode TrustedCommand(bool send, std::uint8_t protocol, std::uint16_t specific, std::uint8_t* buffer,
                             std::uint32_t length);
    void UpdateSmartNotifications();
    void SizeElementList();
    ErrorCode ReadElementList(std::vector<std::uint8_t>& list);
    std::uint64_t CountDepopulated(const std::vector<std::uint8_t>& list);

    Ata::Block m_identify {};
    Ata::Block m_smart {};
    int m_majorVersion = 0;
    Ata::Block m_page00 {};
    Ata::Block m_page03 {};
    Ata::Block m_page04 {};
    bool m_ignoreDcoSize = false;
    bool m_ignoreAmaxSize = false;
    bool m_unknownAttributesLogged = false;
    std::uint32_t m_elementPageCount = 0;
    std::uint32_t m_defaultElementId = 0;
    std::shared_ptr<ActionClock> m_clock;
    SectorRange m_hpaAreaOnCreate;
    SectorRange m_dcoAreaOnCreate;
};
