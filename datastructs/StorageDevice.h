#pragma once

#include "datastructs/DeviceNotification.h"
#include "datastructs/Json.h"
#include "datastructs/KeyValueEntry.h"
#include "datastructs/Smart.h"
#include "datastructs/VolumeExtent.h"
#include "datastructs/Workflow.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Common::DataStructs {

// The description of one drive that every part of the eraser sees. Passed between threads
// by value; copies share only the workflow run.
class StorageDevice {
public:
    // Notification queries and updates act on the first notification with the code.
    bool HasNotification(std::int32_t code) const;
    void RemoveNotification(std::int32_t code);
    void SetNotificationText(std::int32_t code, const QString& text);
    void SetNotificationType(std::int32_t code, std::int32_t type);

    bool IsSsd() const;
    // A RAID or other virtual volume rather than a physical drive.
    bool IsVirtualDevice() const;
    // Neither the boot medium nor a tagged reporting drive: such drives join the inventory.
    bool IsInventoryDevice() const;
    // Stores the member drives of a RAID volume and takes its identity (and, when its own
    // is unknown, its slot) from the first one; "..." marks a volume over several drives.
    void SetRaidDrives(const std::vector<StorageDevice>& drives);
    // "[ EnclosureNumber:Slot ]".
    std::string GetLocationText() const;

    // The report form carries only the keys from UUID to Workflow.
    void WriteJson(ReportWriter& writer) const;
    void WriteJson(MessageWriter& writer) const;
    // The message form as text, for the log.
    std::string ToJson() const;

    std::int32_t EntityId = -1;
    std::int32_t State = 0;
    std::int32_t CommandSet = 0;
    std::int32_t PredictedNistLevel = 1;
    std::int32_t PredictedIeeeLevel = 1;
    std::string DeviceName;
    std::string DevicePath;
    std::int32_t ScsiHost = -1;
    std::int32_t ScsiChannel = -1;
    std::int32_t ScsiId = -1;
    std::int32_t ScsiLun = -1;
    std::string MediaSerial;
    std::string MediaVendor;
    bool SecurityFrozenOnCreate = false;
    bool SecurityFrozenCurrently = false;
    bool DcoLockOnCreate = false;
    bool DcoLockCurrently = false;
    bool HpaOnCreate = false;
    bool HpaCurrently = false;
    bool DcoOnCreate = false;
    bool DcoCurrently = false;
    bool AmaxOnCreate = false;
    bool AmaxCurrently = false;
    bool SupportsDco = false;
    bool DcoEnabled = false;
    bool SupportsHpa = false;
    bool HpaEnabled = false;
    bool SupportsAmax = false;
    bool AmaxEnabled = false;
    bool SupportsNamespaceWriteProtection = false;
    bool SupportsNamespaceWriteProtectionUntilPowerCycle = false;
    bool SupportsNamespacePermanentWriteProtection = false;
    bool SupportsSecureErase = false;
    bool SupportsEnhancedSecureErase = false;
    bool SupportsTcgCryptoErase = false;
    bool SupportsTcgBlockErase = false;
    bool SupportsTcgOverwrite = false;
    bool SupportsTcgUnmap = false;
    bool SupportsTcgResetWritePointers = false;
    bool SupportsSanitizeDeviceBlockErase = false;
    bool SupportsSanitizeDeviceCryptoScramble = false;
    bool SupportsSanitizeDeviceOverwrite = false;
    bool SupportsScsiFormatUnit = false;
    bool SupportsNvmeFormatUserDataErase = false;
    bool SupportsNvmeFormatCryptoErase = false;
    bool SupportsWriteSame = false;
    std::string EnclosureDevice;
    std::string EnclosureNumber;
    std::string Slot;
    std::int32_t SlotSource = 0;
    std::vector<DeviceNotification> Notifications;
    bool SecurityCapable = false;
    bool SecurityLocked = false;
    bool SelfEncryptingDrive = false;
    bool SupportsTcgFeatures = false;
    std::int32_t TcgVersion = 0;
    bool TcgLockingEnabled = false;
    bool TcgLocked = false;
    bool TcgHasUserPassword = false;
    bool TcgShadowMbrSupported = false;
    bool TcgShadowMbrEnabled = false;
    bool TcgMbrShadowingActive = false;
    bool TcgSidAuthenticationBlockSupported = false;
    bool TcgSidAuthenticationBlockActive = false;
    std::uint64_t Sectors = 0;
    std::uint64_t SectorsHPA = 0;
    std::uint64_t SectorsDCO = 0;
    std::uint64_t SectorsAMAX = 0;
    std::uint32_t LogicalSectorOffset = 0;
    bool Removable = false;
    bool ReadOnly = false;
    bool ContainsWindows = false;
    bool ContainsProduct = false;
    bool ContainsLiveBoot = false;
    bool ContainsReportingTag = false;
    bool IsMounted = false;
    bool IsMountable = false;
    bool AllowWiping = false;
    std::vector<std::uint64_t> DriveErrors;
    std::vector<std::uint64_t> VerifyErrors;
    std::vector<StorageDevice> RaidDrives;
    std::uint32_t NamespaceId = 0;
    std::uint64_t NamespaceCapacityBlocks = 0;
    std::uint32_t NamespacesSize = 0;
    std::string NamespaceNguid;
    std::string NamespaceUuid;
    std::uint32_t MaximumValidNsid = 0;
    bool FormatAppliesToAllNamespaces = false;
    bool FormatCryptoAppliesToAllNamespaces = false;
    std::vector<KeyValueEntry> SupportedSelfTestsAndTimes;
    std::string UUID;
    std::string Manufacturer;
    std::string Model;
    std::string Serial;
    std::int32_t MediaType = -1;
    std::int32_t ZoneType = 0;
    std::int32_t WriteProtectionType = 0;
    std::string Firmware;
    std::uint64_t Size = 0;
    std::uint32_t LogicalSectorSize = 0;
    std::uint32_t PhysicalSectorSize = 0;
    std::string PSID;
    std::string WWID;
    Smart PreWipeSmartData;
    Smart PostWipeSmartData;
    std::int32_t SSDPercentageLifeUsed = -1;
    std::int32_t TrimType = 2;
    std::int32_t Transport = 0;
    std::string EUI64;
    std::string OUI24;
    std::int32_t EstimatedLifeRemaining = -1;
    std::string EstimatedLifeRemainingReason;
    std::uint64_t DepopulatedElementCount = 0;
    std::vector<KeyValueEntry> EntityInformation;
    std::shared_ptr<DataStructs::Workflow> Workflow;

    // Kept by the device layer and never written to JSON.
    std::vector<VolumeExtent> Partitions;
    bool UsesExtendedSrb = false;
    std::uint32_t DeviceNumber = 0;

private:
    template <class W>
    void Write(W& writer) const;
};

} // namespace Common::DataStructs
