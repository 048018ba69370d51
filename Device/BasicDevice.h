#pragma once

#include "Device/Commands/Opal/SecurityCarrier.h"

#include "Device/AccessedSectors.h"
#include "Device/IDevice.h"

#include "datastructs/DeviceNotification.h"
#include "datastructs/StorageDeviceQuirk.h"

#include <memory>
#include <string>
#include <type_traits>

// The notification of that code from the device-warning table, as information (Type 1),
// with "%1" in both texts replaced by the argument.
Common::DataStructs::DeviceNotification MakeDeviceNotification(std::int32_t id, const std::string& argument);

// The whole device interface: "not supported" where a command set is needed, sector
// I/O through the Windows storage layer, and what every command set shares
// (identification checks, per-drive overrides, manufacturer guess, level prediction).
class BasicDevice : public IDevice, public std::enable_shared_from_this<BasicDevice> {
public:
    explicit BasicDevice(const Common::DataStructs::StorageDevice& device);
    ~BasicDevice() override;

    BasicDevice(const BasicDevice&) = delete;
    BasicDevice& operator=(const BasicDevice&) = delete;

    ErrorCode Open() override;
    ErrorCode Close() override;
    ErrorCode Read(AlignedBuffer& buffer) override;
    ErrorCode Write(AlignedBuffer& buffer) override;
    ErrorCode WriteSame(const WriteSameRequest& request) override;
    std::uint32_t GetMaxTransferSectors() override;
    std::uint32_t GetMaxWriteSameSectors() override;
    bool PredictErasureLevels() override;
    ErrorCode Identify() override;
    // Without a command set the figures of discovery stand: only their check.
    ErrorCode ReadCapacity() override;
    Common::DataStructs::StorageDevice& GetStorageDevice() override;
    const Common::DataStructs::StorageDevice& GetStorageDevice() const override;
    HANDLE GetHandle() const override;
    std::string GetUuid() const override;
    std::string GetName() const override;
    std::string GetPath() const override;
    std::string GetSerial() const override;
    std::string GetManufacturer() const override;
    std::string GetModel() const override;
    std::uint64_t GetSectorCount() const override;
    std::uint32_t GetLogicalSectorSize() const override;
    std::uint32_t GetPhysicalSectorSize() const override;
    bool SupportsWriteSame() override;
    // Whether any firmware method is supported, whatever the type asked for.
    bool SupportsFirmwareEraseType(FirmwareEraseType type) override;
    std::set<FirmwareEraseType> GetSupportedFirmwareEraseTypes() override;
    ErrorCode FirmwareErase(FirmwareEraseType type) override;
    bool SupportsFirmwareProgress(FirmwareEraseType type) override;
    ErrorCode GetFirmwareProgress(FirmwareEraseType type, double& percent) override;
    ErrorCode EstimateFirmwareEraseTime(FirmwareEraseType type, std::uint64_t& seconds) override;
    bool SupportsTrim() override;
    Common::DataStructs::TrimType GetTrimType() override;
    ErrorCode Trim() override;
    ErrorCode TcgRevertTper(FirmwareEraseType type) override;
    ErrorCode TcgRevertTperWithPsid() override;
    ErrorCode SetPsid(const std::string& psid) override;
    ErrorCode SecuritySend(std::uint8_t protocol, std::uint16_t specific, std::uint8_t* buffer,
                           std::uint32_t length) override;
    ErrorCode SecurityReceive(std::uint8_t protocol, std::uint16_t specific, std::uint8_t* buffer,
                              std::uint32_t length) override;
    std::string GetInfoText() override;
    // A text of the drive's as one field of GetInfoText.
    static std::string ConsoleField(const std::string& value);
    bool SupportsSmart() override;
    ErrorCode GatherSmartData(Common::DataStructs::Smart& smart) override;
    bool SupportsSelfTest(Common::DataStructs::SelfTestType type) override;
    std::uint32_t GetSelfTestDuration(Common::DataStructs::SelfTestType type) override;
    ErrorCode StartSelfTest(Common::DataStructs::SelfTestType type, bool captive) override;
    ErrorCode GetErrorLogCount(std::uint64_t& count) override;
    ErrorCode GetSelfTestLog(Common::DataStructs::Smart& smart) override;
    ErrorCode CheckSelfTestStatus() override;
    ErrorCode UpdateProtectionInfo() override;
    bool SupportsDepopulation() override;
    std::uint32_t GetDepopulationTimeout() override;
    ErrorCode GetPhysicalElementStatus(std::uint32_t startingElement, std::uint32_t pageCount, std::uint8_t* buffer,
                                       std::uint32_t length) override;
    ErrorCode RemoveElementAndTruncate(std::uint32_t element) override;
    ErrorCode RestoreElementsAndRebuild() override;
    ErrorCode GetElementDepopulationState(std::uint32_t element) override;
    ErrorCode CheckDepopulationComplete() override;
    Common::DataStructs::DeviceTemperature GetTemperature() override;
    void SetWriteSpeedBenchmark(const std::uint64_t& bytesPerSecond) override;
    bool IsTcgLockingEnabled() const override;
    bool IsTcgShadowMbrSupported() const override;
    Common::DataStructs::CommandSet GetCommandSet() const override;
    void SetEntityId(int id) override;

    // The manufacturer from the model text: a maker's name in it (cut from the front of
    // the model when it starts there), else a known model prefix, else HP's model
    // pattern (which still answers false). Both texts lose non-printable bytes.
    static bool DetermineManufacturer(std::string& model, std::string& manufacturer);
    // "%1 m 0 s" up to an hour, "%1 h %2 m" beyond.
    static std::string FormatSelfTestDuration(std::uint32_t minutes);

    const AccessedSectors* GetAccessedSectors() const override { return &m_accessed; }

    const Common::DataStructs::StorageDeviceQuirk& GetQuirk() const { return m_quirk; }
    bool LevelsPredicted() const { return m_levelsPredicted; }

protected:
    // Every sector transfer notes its sectors, whichever path it takes to the drive.
    void NoteAccess(const AlignedBuffer& buffer);
    void NoteAccess(std::uint64_t first, std::uint64_t count) { m_accessed.Note(first, count); }
    // Finds the drive's override record and applies its manufacturer and media type.
    bool LookupExternalDeviceDetails();
    // Fills the record's TCG fields from a level 0 discovery over the security carrier.
    void DetermineTcgSupport();
    // The device as the TCG layer's security carrier; its SecuritySend/SecurityReceive
    // reach the subclass's overrides.
    std::shared_ptr<Opal::ISecurityCarrier> SecurityCarrier();
    // Sets a figure of the record only when it differs, so a re-read that finds nothing
    // new writes nothing another thread could be reading.
    template <typename T>
    static void Refresh(T& field, const std::type_identity_t<T>& value)
    {
        if (field != value)
            field = value;
    }

    bool m_levelsPredicted = false;
    bool m_512ByteSectors = false;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    Common::DataStructs::StorageDevice m_device;
    Common::DataStructs::StorageDeviceQuirk m_quirk;
    bool m_protectionInfoCaptured = false;
    std::uint64_t m_writeSpeedBenchmark = 0;
    AccessedSectors m_accessed;
};
