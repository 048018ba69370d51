#pragma once

#include "Device/Standards/FirmwareEraseType.h"

#include "datastructs/DeviceTemperature.h"
#include "datastructs/Enumerations.h"
#include "datastructs/ErrorCode.h"
#include "datastructs/Smart.h"
#include "datastructs/StorageDevice.h"

#include "winapi/base/Types.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

class AccessedSectors;
class AlignedBuffer;
class IBuffer;

namespace Ata {
class Command;
}

// One WRITE SAME: the pattern block repeated over count sectors from the first one.
struct WriteSameRequest {
    std::shared_ptr<IBuffer> Pattern;
    std::uint64_t FirstSector = 0;
    std::uint64_t Count = 0;
};

// Every drive the eraser handles, whatever its command set. Operations answer
// ErrorCode 6 (Not supported) where the drive's command set has no such thing; nothing
// throws. A device is used by one thread at a time and takes no locks.
class IDevice {
public:
    using ErrorCode = Common::DataStructs::ErrorCode;

    virtual ~IDevice() = default;

    virtual ErrorCode Open() = 0;
    virtual ErrorCode Close() = 0;
    // The buffer's size at its first sector.
    virtual ErrorCode Read(AlignedBuffer& buffer) = 0;
    virtual ErrorCode Write(AlignedBuffer& buffer) = 0;
    virtual ErrorCode WriteSame(const WriteSameRequest& request) = 0;
    virtual std::uint32_t GetMaxTransferSectors() = 0;
    virtual std::uint32_t GetMaxWriteSameSectors() = 0;
    // Opens and identifies the drive and predicts its NIST and IEEE levels once; false
    // when opening or identification fails.
    virtual bool PredictErasureLevels() = 0;
    virtual ErrorCode Identify() = 0;
    // Reads the capacity again: sector count, sector sizes and the hidden-area limits and
    // flags. Unlike Identify it writes no text of the record (front ends copy the record
    // from other threads while an operation runs), and a figure only when it changed.
    virtual ErrorCode ReadCapacity() = 0;
    virtual Common::DataStructs::StorageDevice& GetStorageDevice() = 0;
    virtual const Common::DataStructs::StorageDevice& GetStorageDevice() const = 0;
    virtual HANDLE GetHandle() const = 0;
    virtual std::string GetUuid() const = 0;
    virtual std::string GetName() const = 0;
    virtual std::string GetPath() const = 0;
    virtual std::string GetSerial() const = 0;
    virtual std::string GetManufacturer() const = 0;
    virtual std::string GetModel() const = 0;
    virtual std::uint64_t GetSectorCount() const = 0;
    // 512 when the drive gave no size.
    virtual std::uint32_t GetLogicalSectorSize() const = 0;
    virtual std::uint32_t GetPhysicalSectorSize() const = 0;
    virtual bool SupportsWriteSame() = 0;
    virtual bool SupportsFirmwareEraseType(FirmwareEraseType type) = 0;
    virtual std::set<FirmwareEraseType> GetSupportedFirmwareEraseTypes() = 0;
    virtual ErrorCode FirmwareErase(FirmwareEraseType type) = 0;
    virtual bool SupportsFirmwareProgress(FirmwareEraseType type) = 0;
    virtual ErrorCode GetFirmwareProgress(FirmwareEraseType type, double& percent) = 0;
    virtual ErrorCode EstimateFirmwareEraseTime(FirmwareEraseType type, std::uint64_t& seconds) = 0;
    virtual bool SupportsTrim() = 0;
    virtual Common::DataStructs::TrimType GetTrimType() = 0;
    virtual ErrorCode Trim() = 0;
    virtual ErrorCode TcgRevertTper(FirmwareEraseType type) = 0;
    virtual ErrorCode TcgRevertTperWithPsid() = 0;
    virtual ErrorCode SetPsid(const std::string& psid) = 0;
    virtual ErrorCode SecuritySend(std::uint8_t protocol, std::uint16_t specific, std::uint8_t* buffer,
                                   std::uint32_t length)
        = 0;
    virtual ErrorCode SecurityReceive(std::uint8_t protocol, std::uint16_t specific, std::uint8_t* buffer,
                                      std::uint32_t length)
        = 0;
    // The drive's details as lines for a terminal: each text of the drive's in it is written
    // out as one field (Common::Trust::ConsoleText::Escaped), so the text is printed as it is.
    virtual std::string GetInfoText() = 0;
    virtual bool SupportsSmart() = 0;
    virtual ErrorCode GatherSmartData(Common::DataStructs::Smart& smart) = 0;
    virtual bool SupportsSelfTest(Common::DataStructs::SelfTestType type) = 0;
    virtual std::uint32_t GetSelfTestDuration(Common::DataStructs::SelfTestType type) = 0;
    virtual ErrorCode StartSelfTest(Common::DataStructs::SelfTestType type, bool captive) = 0;
    virtual ErrorCode GetErrorLogCount(std::uint64_t& count) = 0;
    virtual ErrorCode GetSelfTestLog(Common::DataStructs::Smart& smart) = 0;
    // 22 (Pending) while a test runs.
    virtual ErrorCode CheckSelfTestStatus() = 0;
    virtual ErrorCode UpdateProtectionInfo() = 0;
    virtual bool SupportsDepopulation() = 0;
    virtual std::uint32_t GetDepopulationTimeout() = 0;
    virtual ErrorCode GetPhysicalElementStatus(std::uint32_t startingElement, std::uint32_t pageCount,
                                               std::uint8_t* buffer, std::uint32_t length)
        = 0;
    virtual ErrorCode RemoveElementAndTruncate(std::uint32_t element) = 0;
    virtual ErrorCode RestoreElementsAndRebuild() = 0;
    virtual ErrorCode GetElementDepopulationState(std::uint32_t element) = 0;
    virtual ErrorCode CheckDepopulationComplete() = 0;
    virtual Common::DataStructs::DeviceTemperature GetTemperature() = 0;
    virtual void SetWriteSpeedBenchmark(const std::uint64_t& bytesPerSecond) = 0;
    virtual bool IsTcgLockingEnabled() const = 0;
    virtual bool IsTcgShadowMbrSupported() const = 0;
    virtual Common::DataStructs::CommandSet GetCommandSet() const = 0;
    virtual void SetEntityId(int id) = 0;
    // The sectors read or written through this object since it was made; none where the
    // device keeps no such record.
    virtual const AccessedSectors* GetAccessedSectors() const { return nullptr; }
};

using device_ptr_t = std::shared_ptr<IDevice>;
// A drive's registry identifier: a UUID text without braces, made when it is first found.
using device_key_t = std::string;
