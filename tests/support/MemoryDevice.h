#pragma once

#include "Device/IDevice.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// A drive held in memory for the action tests: sectors, sector sizes and transfer
// limits as given, with scripted faults. Every transfer and open is recorded.
class MemoryDevice : public IDevice {
public:
    struct Transfer {
        bool write = false;
        bool writeSame = false;
        std::uint64_t start = 0;
        std::uint64_t count = 0;
        ErrorCode result = ErrorCode::Success;
    };

    MemoryDevice(std::uint64_t sectors, std::uint32_t logicalSize = 512, std::uint32_t physicalSize = 512);

    // --- Set-up ------------------------------------------------------------------------
    void SetMaxTransferSectors(std::uint32_t sectors) { m_maxTransfer = sectors; }
    void SetWriteSame(bool supported, std::uint32_t maxSectors);
    // Transfers (reads, writes or write-sames) that touch the sector fail with the code,
    // the next `times` times (negative: always).
    void FailSector(std::uint64_t sector, ErrorCode code, int times = -1);
    // The n-th transfer call (counting from 0) fails with the code.
    void FailCall(std::size_t call, ErrorCode code);
    // The n-th open (from 0) fails.
    void FailOpen(std::size_t open, ErrorCode code);
    // Reads of this sector report success but deliver nothing.
    void SilentReadSector(std::uint64_t sector);
    // The next `readings` temperature readings say overheated.
    void OverheatFor(int readings);

    // --- The medium --------------------------------------------------------------------
    std::vector<std::uint8_t> ReadSectors(std::uint64_t start, std::uint64_t count) const;
    void WriteSectors(std::uint64_t start, const std::vector<std::uint8_t>& data);
    void FillAll(std::uint8_t value);

    std::vector<Transfer> Transfers() const;
    std::size_t OpenCount() const;
    int TemperatureReadings() const;

    // --- IDevice -----------------------------------------------------------------------
    ErrorCode Open() override;
    ErrorCode Close() override { return ErrorCode::Success; }
    ErrorCode Read(AlignedBuffer& buffer) override;
    ErrorCode Write(AlignedBuffer& buffer) override;
    ErrorCode WriteSame(const WriteSameRequest& request) override;
    std::uint32_t GetMaxTransferSectors() override { return m_maxTransfer; }
    std::uint32_t GetMaxWriteSameSectors() override { return m_maxWriteSame; }
    bool PredictErasureLevels() override { return true; }
    ErrorCode Identify() override { return ErrorCode::Success; }
    ErrorCode ReadCapacity() override { return ErrorCode::Success; }
    Common::DataStructs::StorageDevice& GetStorageDevice() override { return m_record; }
    const Common::DataStructs::StorageDevice& GetStorageDevice() const override { return m_record; }
    HANDLE GetHandle() const override { return nullptr; }
    std::string GetUuid() const override { return "00000000-0000-0000-0000-000000000001"; }
    std::string GetName() const override { return "MemoryDrive"; }
    std::string GetPath() const override { return {}; }
    std::string GetSerial() const override { return {}; }
    std::string GetManufacturer() const override { return {}; }
    std::string GetModel() const override { return {}; }
    std::uint64_t GetSectorCount() const override { return m_sectors; }
    std::uint32_t GetLogicalSectorSize() const override { return m_logical; }
    std::uint32_t GetPhysicalSectorSize() const override { return m_physical; }
    bool SupportsWriteSame() override { return m_writeSame; }
    bool SupportsFirmwareEraseType(FirmwareEraseType) override { return false; }
    std::set<FirmwareEraseType> GetSupportedFirmwareEraseTypes() override { return {}; }
    ErrorCode FirmwareErase(FirmwareEraseType) override { return ErrorCode::NotSupported; }
    bool SupportsFirmwareProgress(FirmwareEraseType) override { return false; }
    ErrorCode GetFirmwareProgress(FirmwareEraseType, double&) override { return ErrorCode::NotSupported; }
    ErrorCode EstimateFirmwareEraseTime(FirmwareEraseType, std::uint64_t&) override { return ErrorCode::NotSupported; }
    bool SupportsTrim() override { return false; }
    Common::DataStructs::TrimType GetTrimType() override { return Common::DataStructs::TrimType::None; }
    ErrorCode Trim() override { return ErrorCode::NotSupported; }
    ErrorCode TcgRevertTper(FirmwareEraseType) override { return ErrorCode::NotSupported; }
    ErrorCode TcgRevertTperWithPsid() override { return ErrorCode::NotSupported; }
    ErrorCode SetPsid(const std::string&) override { return ErrorCode::NotSupported; }
    ErrorCode SecuritySend(std::uint8_t, std::uint16_t, std::uint8_t*, std::uint32_t) override
    {
        return ErrorCode::NotSupported;
    }
    ErrorCode SecurityReceive(std::uint8_t, std::uint16_t, std::uint8_t*, std::uint32_t) override
    {
        return ErrorCode::NotSupported;
    }
    std::string GetInfoText() override { return {}; }
    bool SupportsSmart() override { return false; }
    ErrorCode GatherSmartData(Common::DataStructs::Smart&) override { return ErrorCode::NotSupported; }
    bool SupportsSelfTest(Common::DataStructs::SelfTestType) override { return false; }
    std::uint32_t GetSelfTestDuration(Common::DataStructs::SelfTestType) override { return 0; }
    ErrorCode StartSelfTest(Common::DataStructs::SelfTestType, bool) override { return ErrorCode::NotSupported; }
    ErrorCode GetErrorLogCount(std::uint64_t&) override { return ErrorCode::NotSupported; }
    ErrorCode GetSelfTestLog(Common::DataStructs::Smart&) override { return ErrorCode::NotSupported; }
    ErrorCode CheckSelfTestStatus() override { return ErrorCode::NotSupported; }
    ErrorCode UpdateProtectionInfo() override { return ErrorCode::NotSupported; }
    bool SupportsDepopulation() override { return false; }
    std::uint32_t GetDepopulationTimeout() override { return 0; }
    ErrorCode GetPhysicalElementStatus(std::uint32_t, std::uint32_t, std::uint8_t*, std::uint32_t) override
    {
        return ErrorCode::NotSupported;
    }
    ErrorCode RemoveElementAndTruncate(std::uint32_t) override { return ErrorCode::NotSupported; }
    ErrorCode RestoreElementsAndRebuild() override { return ErrorCode::NotSupported; }
    ErrorCode GetElementDepopulationState(std::uint32_t) override { return ErrorCode::NotSupported; }
    ErrorCode CheckDepopulationComplete() override { return ErrorCode::NotSupported; }
    Common::DataStructs::DeviceTemperature GetTemperature() override;
    void SetWriteSpeedBenchmark(const std::uint64_t&) override {}
    bool IsTcgLockingEnabled() const override { return false; }
    bool IsTcgShadowMbrSupported() const override { return false; }
    Common::DataStructs::CommandSet GetCommandSet() const override { return Common::DataStructs::CommandSet::Ata; }
    void SetEntityId(int) override {}

private:
    // The scripted fault of a transfer over these sectors, or 0.
    ErrorCode Fault(std::uint64_t start, std::uint64_t count);
    ErrorCode Check(std::uint64_t start, std::uint64_t count, std::uint32_t bytes) const;

    mutable std::mutex m_mutex;
    std::uint64_t m_sectors;
    std::uint32_t m_logical;
    std::uint32_t m_physical;
    std::uint32_t m_maxTransfer = 4096;
    std::uint32_t m_maxWriteSame = 0;
    bool m_writeSame = false;
    std::vector<std::uint8_t> m_data;
    std::map<std::uint64_t, std::pair<ErrorCode, int>> m_badSectors;
    std::map<std::size_t, ErrorCode> m_failedCalls;
    std::map<std::size_t, ErrorCode> m_failedOpens;
    std::set<std::uint64_t> m_silentSectors;
    std::vector<Transfer> m_transfers;
    std::size_t m_opens = 0;
    int m_overheated = 0;
    int m_temperatureReadings = 0;
    Common::DataStructs::StorageDevice m_record;
};
