#pragma once

#include "Device/BasicDevice.h"
#include "Device/Commands/ScsiCommand.h"
#include "Device/Scsi/Cdb.h"
#include "Device/Scsi/ElementStatus.h"
#include "Device/Scsi/FirmwareErase.h"
#include "Device/Scsi/LogPages.h"
#include "Device/Scsi/OperationCodes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>

// A drive that speaks the SCSI block commands: a SAS or parallel SCSI disk, or a disk
// that a RAID adapter or a bridge presents as one. It learns which commands the drive
// has, reads its vital product data, and moves blocks with the widest command forms.
class ScsiDevice : public BasicDevice {
public:
    explicit ScsiDevice(const Common::DataStructs::StorageDevice& device);
    ~ScsiDevice() override;

    // Positioned file I/O for 512-byte blocks, else READ/WRITE in the best form: 4 for
    // more than FFFFh sectors, 14 outside the form's range, 6 without a form.
    ErrorCode Read(AlignedBuffer& buffer) override;
    ErrorCode Write(AlignedBuffer& buffer) override;
    // 6 unless the drive has WRITE SAME; 14 outside WRITE SAME (10)'s range.
    ErrorCode WriteSame(const WriteSameRequest& request) override;
    std::uint32_t GetMaxTransferSectors() override;
    std::uint32_t GetMaxWriteSameSectors() override;
    // 9 when the standard INQUIRY fails three times; 6 without a READ or WRITE command.
    ErrorCode Identify() override;
    // The hidden capacity's probe and READ CAPACITY only; the failing read's code.
    ErrorCode ReadCapacity() override;
    std::string GetInfoText() override;
    bool SupportsSmart() override;
    bool SupportsSelfTest(Common::DataStructs::SelfTestType type) override;
    std::uint32_t GetSelfTestDuration(Common::DataStructs::SelfTestType type) override;

    // Log pages, SMART data and self-tests. GatherSmartData: 6 under the SMART override,
    // else the self-test page's result; a page the drive lacks only leaves its attributes out.
    ErrorCode GatherSmartData(Common::DataStructs::Smart& smart) override;
    // 6 for a type the drive does not run and for a foreground abort.
    ErrorCode StartSelfTest(Common::DataStructs::SelfTestType type, bool captive) override;
    // The pending-defect count; the page's error, with the count left as it was.
    ErrorCode GetErrorLogCount(std::uint64_t& count) override;
    ErrorCode GetSelfTestLog(Common::DataStructs::Smart& smart) override;
    // 7 when the drive answers with another page; 11 when the page is longer than the
    // allocation. On return allocationLength holds PAGE LENGTH (0 after a failure).
    ErrorCode SendLogSense(std::uint8_t pageCode, std::uint8_t subpageCode, std::uint8_t* buffer,
                           std::uint16_t& allocationLength, std::uint8_t parameterPointer);
    // The page read whole (a second time when it outgrows the first buffer); no parameters on error.
    Scsi::Log::ParsedLogPage ParseLogPage(std::uint8_t pageCode, std::uint8_t subpageCode);
    std::string GetLogParameterName(std::uint8_t pageCode, std::uint16_t parameterCode) const;
    // Scsi::Log::NoValue for a parameter without a number.
    static std::uint64_t GetLogParameterValue(const Scsi::Log::LogParameter& parameter);
    // Nothing is added for an empty name, an empty text or NoValue.
    static void AddSmartAttribute(const std::string& name, const std::string& value,
                                  std::vector<Common::DataStructs::SmartAttribute>& attributes);
    static void AddSmartAttribute(const std::string& name, std::uint64_t value,
                                  std::vector<Common::DataStructs::SmartAttribute>& attributes);

    // One command each; the pass-through's ErrorCode.
    ErrorCode Inquiry(std::uint8_t pageCode, bool evpd, std::uint8_t* buffer, std::uint16_t allocationLength);
    ErrorCode ReadCapacity10(std::uint32_t& lastLba, std::uint32_t& blockLength);
    ErrorCode ReadCapacity16(std::uint64_t& lastLba, std::uint32_t& logicalBlockLength,
                             std::uint32_t& physicalBlockLength);
    // Without a buffer or length no data is attached.
    ErrorCode ModeSense6(std::uint8_t pageCode, std::uint8_t subpageCode, bool dbd, std::uint8_t* buffer,
                         std::uint8_t allocationLength);
    ErrorCode ModeSense10(std::uint8_t pageCode, std::uint8_t subpageCode, bool dbd, bool llbaa, std::uint8_t* buffer,
                          std::uint16_t allocationLength);
    ErrorCode Read6(std::uint64_t lba, std::uint32_t blocks, void* buffer, std::uint32_t bytes);
    ErrorCode Read10(std::uint64_t lba, std::uint32_t blocks, void* buffer, std::uint32_t bytes);
    ErrorCode Read12(std::uint64_t lba, std::uint32_t blocks, void* buffer, std::uint32_t bytes);
    ErrorCode Read16(std::uint64_t lba, std::uint32_t blocks, void* buffer, std::uint32_t bytes);

    // Builds the operation-code set and picks the best READ, WRITE and WRITE SAME.
    void DetermineSupportedOpCodes();
    // False when the drive says no or the question fails.
    bool IsOperationSupported(std::uint8_t opCode, std::uint16_t serviceAction);
    // Whether the drive has that sanitize action (2 overwrite, 3 block, 4 crypto): by the
    // single-command report when the drive lists SANITIZE, else by an exit-failure-mode probe.
    bool SupportsSanitize(FirmwareEraseType type);

    // Firmware erasure: started in the background; progress from REQUEST SENSE.
    ErrorCode FirmwareErase(FirmwareEraseType type) override;
    bool SupportsFirmwareProgress(FirmwareEraseType type) override;
    ErrorCode GetFirmwareProgress(FirmwareEraseType type, double& percent) override;
    // 4 for an overwrite count above 31; 6 under the method's override.
    ErrorCode Sanitize(Scsi::SanitizeServiceAction action, std::uint32_t pattern, std::uint8_t count, bool invert);
    ErrorCode FormatUnit(bool securityInitialize, bool immediate);
    // 9 when the sense data tells of a failed erasure or is not understood.
    ErrorCode SanitizeProgress(double& percent);
    ErrorCode FormatUnitProgress(double& percent);
    ErrorCode RequestSense(std::uint8_t* buffer, std::uint8_t allocationLength);

    // The mode block descriptor's count, the counterpart of an ATA host protected area.
    ErrorCode GetSectorCount(std::uint64_t& count, bool& valid);
    // All ones: the largest capacity. The drive saves the new count.
    ErrorCode SetSectorCount(std::uint64_t count);
    ErrorCode UpdateProtectionInfo() override;

    bool SupportsTrim() override;
    Common::DataStructs::TrimType GetTrimType() override;
    // UNMAP over the whole capacity; every range is tried, the first failure is the answer.
    ErrorCode Trim() override;

    // 6 when the drive does not list SECURITY PROTOCOL IN or OUT.
    ErrorCode SecuritySend(std::uint8_t protocol, std::uint16_t specific, std::uint8_t* buffer,
                           std::uint32_t length) override;
    ErrorCode SecurityReceive(std::uint8_t protocol, std::uint16_t specific, std::uint8_t* buffer,
                              std::uint32_t length) override;

    bool SupportsDepopulation() override;
    std::uint32_t GetDepopulationTimeout() override;
    ErrorCode GetPhysicalElementStatus(std::uint32_t startingElement, std::uint32_t pageCount, std::uint8_t* buffer,
                                       std::uint32_t length) override;
    // Element 0 stands for the default element.
    ErrorCode RemoveElementAndTruncate(std::uint32_t element) override;
    ErrorCode RestoreElementsAndRebuild() override;
    // 22 while the element is being retired, 9 when that failed, 4 for an unknown element.
    ErrorCode GetElementDepopulationState(std::uint32_t element) override;
    // 22 while an element is being restored.
    ErrorCode CheckDepopulationComplete() override;
    // Also makes the last storage element in service the default element; 0 when the status cannot be read.
    std::uint32_t CountDepopulatedElements();
    std::uint32_t GetDefaultElement() const { return m_defaultElement; }

    // Each: 0, 6 when the page is not listed, the INQUIRY's error, 7 for a malformed page.
    ErrorCode GetSupportedVpdPages();
    ErrorCode GetVpdSerialNumber(std::string& serial);
    ErrorCode GetVpdFirmware(std::string& firmware);
    ErrorCode GetVpdDeviceIdentification();
    ErrorCode GetVpdExtendedInquiryData();
    ErrorCode GetVpdBlockLimits();
    ErrorCode GetVpdBlockCharacteristics();
    ErrorCode GetVpdZonedBlockCharacteristics();

    const std::array<std::uint8_t, 36>& GetStandardInquiryData() const { return m_standardInquiry; }
    std::uint8_t GetBestReadOpCode() const { return m_bestReadOpCode; }
    std::uint8_t GetBestWriteOpCode() const { return m_bestWriteOpCode; }
    std::uint8_t GetBestWriteSameOpCode() const { return m_bestWriteSameOpCode; }
    const std::optional<Scsi::OpCodeSet>& GetSupportedOpCodes() const { return m_supportedOpCodes; }
    const std::optional<std::set<std::uint8_t>>& GetSupportedVpdPageSet() const { return m_supportedVpdPages; }
    bool IsDepopulationSupported() const { return m_depopulationSupported; }
    std::uint32_t GetElementStatusBlocks() const { return m_elementStatusBlocks; }
    std::uint32_t GetMaximumTransferLength() const { return m_maximumTransferLength; }
    std::uint32_t GetOptimalTransferLength() const { return m_optimalTransferLength; }
    std::uint32_t GetMaximumUnmapLbaCount() const { return m_maximumUnmapLbaCount; }
    std::uint32_t GetMaximumUnmapBlockDescriptorCount() const { return m_maximumUnmapBlockDescriptorCount; }
    std::uint64_t GetMaximumWriteSameLength() const { return m_maximumWriteSameLength; }
    std::uint32_t GetExtendedSelfTestMinutes() const { return m_extendedSelfTestMinutes; }
    bool Uses512ByteSectors() const { return m_512ByteSectors; }

protected:
    enum class Direction { None, In, Out };
    // One command on the device's handle, with the storage-request-block form when the
    // record asks for it.
    ErrorCode Send(const Scsi::Cdb& cdb, Direction direction, void* buffer, std::uint32_t bytes,
                   std::uint32_t timeout = Scsi::Command::DefaultTimeout);
    ErrorCode TransferBlocks(AlignedBuffer& buffer, bool write);

    std::array<std::uint8_t, 36> m_standardInquiry {};
    std::uint8_t m_bestReadOpCode = Scsi::NoOpCode;
    std::uint8_t m_bestWriteOpCode = Scsi::NoOpCode;
    std::uint8_t m_bestWriteSameOpCode = Scsi::NoOpCode;
    std::optional<Scsi::OpCodeSet> m_supportedOpCodes;
    std::optional<std::set<std::uint8_t>> m_supportedVpdPages;
    bool m_depopulationSupported = false;
    std::uint32_t m_elementStatusBlocks = 0;
    std::uint32_t m_defaultElement = 0;
    std::uint32_t m_maximumTransferLength = 0;
    std::uint32_t m_optimalTransferLength = 0;
    std::uint32_t m_maximumUnmapLbaCount = 0;
    std::uint32_t m_maximumUnmapBlockDescriptorCount = 0;
    std::uint64_t m_maximumWriteSameLength = 0;
    std::uint32_t m_extendedSelfTestMinutes = 0;

private:
    // READ CAPACITY (10), or (16) past its range, into the record's figures.
    ErrorCode ReadCapacityFigures();
    void InsertOpCode(std::uint8_t code);
    bool HasOpCode(std::uint8_t code) const;
    bool HasVpdPage(std::uint8_t page) const;
    void DetermineDepopulationSupport();
    ErrorCode ReadEraseProgress(double& percent, bool format);
    // Current count, largest count, and the drive put back as it was found.
    ErrorCode ProbeHiddenCapacity();
    ErrorCode ReadElementStatus(std::vector<Scsi::ElementDescriptor>& elements);
    void AddSelfTestTimes();
};
