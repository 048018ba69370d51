#pragma once

#include "Device/Ata/AtaIdentify.h"
#include "Device/BasicDevice.h"
#include "Device/Commands/AtaCommand.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
    ErrorCode FirmwareErase(FirmwareEraseType type) override;
    bool SupportsFirmwareProgress(FirmwareEraseType type) override;
    ErrorCode GetFirmwareProgress(FirmwareEraseType type, double& percent) override;
    ErrorCode EstimateFirmwareEraseTime(FirmwareEraseType type, std::uint64_t& seconds) override;
    // The result of the last command sent, or 6 when none could be sent.
    ErrorCode UpdateProtectionInfo() override;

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

protected:
    // A zeroed record for this drive's handle with the default time-out.
    Ata::Command NewCommand(std::uint8_t code) const;

private:
    enum class SanitizeMethod { Overwrite, BlockErase, CryptoScramble };

    ErrorCode SendPasswordCommand(std::uint8_t code, const char* name, std::string_view password, bool maximum, bool master);
    ErrorCode Sanitize(SanitizeMethod method, std::uint16_t count, std::uint64_t lba);
    void LogSecurityState(const char* step);
    bool SupportsHpa() const;
    bool SupportsDco() const;
    bool SupportsAmax() const;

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
};
