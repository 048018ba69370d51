#include "datastructs/StorageDevice.h"

#include "datastructs/Enumerations.h"

#include "common/Utils/String.h"

#include <algorithm>

namespace Common::DataStructs {

namespace {

bool IsUnknownSlot(const std::string& slot)
{
    return slot.empty() || slot == "-1";
}

template <class List>
auto FindNotification(List& notifications, std::int32_t code)
{
    return std::find_if(notifications.begin(), notifications.end(), [code](const DeviceNotification& n) {
        return n.Id == code;
    });
}

} // namespace

bool StorageDevice::HasNotification(std::int32_t code) const
{
    return FindNotification(Notifications, code) != Notifications.end();
}

void StorageDevice::RemoveNotification(std::int32_t code)
{
    const auto it = FindNotification(Notifications, code);
    if (it != Notifications.end()) {
        Notifications.erase(it);
    }
}

void StorageDevice::SetNotificationText(std::int32_t code, const QString& text)
{
    const auto it = FindNotification(Notifications, code);
    if (it != Notifications.end()) {
        it->SecondaryText = text.toStdString();
    }
}

void StorageDevice::SetNotificationType(std::int32_t code, std::int32_t type)
{
    const auto it = FindNotification(Notifications, code);
    if (it != Notifications.end()) {
        it->Type = type;
    }
}

bool StorageDevice::IsSsd() const
{
    return MediaType == ToInt(DataStructs::MediaType::Ssd);
}

bool StorageDevice::IsVirtualDevice() const
{
    if (!RaidDrives.empty()) {
        return true;
    }
    if (Transport != ToInt(DataStructs::Transport::Raid)) {
        return false;
    }
    if (MediaType == ToInt(DataStructs::MediaType::Unknown)) {
        return true;
    }
    return Common::Utils::String::ContainsIgnoreCase(Model, "Virtual")
        || Common::Utils::String::ContainsIgnoreCase(Model, "Logical");
}

bool StorageDevice::IsInventoryDevice() const
{
    return !ContainsLiveBoot && !ContainsReportingTag;
}

void StorageDevice::SetRaidDrives(const std::vector<StorageDevice>& drives)
{
    // Copy first: the list may hold this very record's own members.
    const std::vector<StorageDevice> members = drives;
    RaidDrives = members;
    if (members.empty()) {
        return;
    }
    const StorageDevice& first = members.front();
    Manufacturer = first.Manufacturer;
    Model = first.Model;
    Serial = first.Serial;
    EnclosureNumber = first.EnclosureNumber;
    if (IsUnknownSlot(Slot) && !IsUnknownSlot(first.Slot)) {
        Slot = first.Slot;
        EnclosureDevice = first.EnclosureDevice;
        EnclosureNumber = first.EnclosureNumber;
        SlotSource = 1;
    }
    if (members.size() >= 2) {
        Serial += "...";
        Model += "...";
        Manufacturer += "...";
    }
}

std::string StorageDevice::GetLocationText() const
{
    return "[ " + EnclosureNumber + ":" + Slot + " ]";
}

template <class W>
void StorageDevice::Write(W& writer) const
{
    writer.StartObject();
    if constexpr (!Json::IsReportForm<W>) {
        Json::Field(writer, "EntityId", EntityId);
        Json::Field(writer, "State", State);
        Json::Field(writer, "CommandSet", CommandSet);
        Json::Field(writer, "PredictedNistLevel", PredictedNistLevel);
        Json::Field(writer, "PredictedIeeeLevel", PredictedIeeeLevel);
        Json::Field(writer, "DeviceName", DeviceName);
        Json::Field(writer, "DevicePath", DevicePath);
        Json::Field(writer, "ScsiHost", ScsiHost);
        Json::Field(writer, "ScsiChannel", ScsiChannel);
        Json::Field(writer, "ScsiId", ScsiId);
        Json::Field(writer, "ScsiLun", ScsiLun);
        Json::Field(writer, "MediaSerial", MediaSerial);
        Json::Field(writer, "MediaVendor", MediaVendor);
        Json::Field(writer, "SecurityFrozenOnCreate", SecurityFrozenOnCreate);
        Json::Field(writer, "SecurityFrozenCurrently", SecurityFrozenCurrently);
        Json::Field(writer, "DcoLockOnCreate", DcoLockOnCreate);
        Json::Field(writer, "DcoLockCurrently", DcoLockCurrently);
        Json::Field(writer, "HpaOnCreate", HpaOnCreate);
        Json::Field(writer, "HpaCurrently", HpaCurrently);
        Json::Field(writer, "DcoOnCreate", DcoOnCreate);
        Json::Field(writer, "DcoCurrently", DcoCurrently);
        Json::Field(writer, "AmaxOnCreate", AmaxOnCreate);
        Json::Field(writer, "AmaxCurrently", AmaxCurrently);
        Json::Field(writer, "SupportsDco", SupportsDco);
        Json::Field(writer, "DcoEnabled", DcoEnabled);
        Json::Field(writer, "SupportsHpa", SupportsHpa);
        Json::Field(writer, "HpaEnabled", HpaEnabled);
        Json::Field(writer, "SupportsAmax", SupportsAmax);
        Json::Field(writer, "AmaxEnabled", AmaxEnabled);
        Json::Field(writer, "SupportsNamespaceWriteProtection", SupportsNamespaceWriteProtection);
        Json::Field(writer, "SupportsNamespaceWriteProtectionUntilPowerCycle",
                    SupportsNamespaceWriteProtectionUntilPowerCycle);
        Json::Field(writer, "SupportsNamespacePermanentWriteProtection", SupportsNamespacePermanentWriteProtection);
        Json::Field(writer, "SupportsSecureErase", SupportsSecureErase);
        Json::Field(writer, "SupportsEnhancedSecureErase", SupportsEnhancedSecureErase);
        Json::Field(writer, "SupportsTcgCryptoErase", SupportsTcgCryptoErase);
        Json::Field(writer, "SupportsTcgBlockErase", SupportsTcgBlockErase);
        Json::Field(writer, "SupportsTcgOverwrite", SupportsTcgOverwrite);
        Json::Field(writer, "SupportsTcgUnmap", SupportsTcgUnmap);
        Json::Field(writer, "SupportsTcgResetWritePointers", SupportsTcgResetWritePointers);
        Json::Field(writer, "SupportsSanitizeDeviceBlockErase", SupportsSanitizeDeviceBlockErase);
        Json::Field(writer, "SupportsSanitizeDeviceCryptoScramble", SupportsSanitizeDeviceCryptoScramble);
        Json::Field(writer, "SupportsSanitizeDeviceOverwrite", SupportsSanitizeDeviceOverwrite);
        Json::Field(writer, "SupportsScsiFormatUnit", SupportsScsiFormatUnit);
        Json::Field(writer, "SupportsNvmeFormatUserDataErase", SupportsNvmeFormatUserDataErase);
        Json::Field(writer, "SupportsNvmeFormatCryptoErase", SupportsNvmeFormatCryptoErase);
        Json::Field(writer, "SupportsWriteSame", SupportsWriteSame);
        Json::Field(writer, "EnclosureDevice", EnclosureDevice);
        Json::Field(writer, "EnclosureNumber", EnclosureNumber);
        Json::Field(writer, "Slot", Slot);
        Json::Field(writer, "SlotSource", SlotSource);
        Json::Field(writer, "Notifications", Notifications);
        Json::Field(writer, "SecurityCapable", SecurityCapable);
        Json::Field(writer, "SecurityLocked", SecurityLocked);
        Json::Field(writer, "SelfEncryptingDrive", SelfEncryptingDrive);
        Json::Field(writer, "SupportsTcgFeatures", SupportsTcgFeatures);
        Json::Field(writer, "TcgVersion", TcgVersion);
        Json::Field(writer, "TcgLockingEnabled", TcgLockingEnabled);
        Json::Field(writer, "TcgLocked", TcgLocked);
        Json::Field(writer, "TcgHasUserPassword", TcgHasUserPassword);
        Json::Field(writer, "TcgShadowMbrSupported", TcgShadowMbrSupported);
        Json::Field(writer, "TcgShadowMbrEnabled", TcgShadowMbrEnabled);
        Json::Field(writer, "TcgMbrShadowingActive", TcgMbrShadowingActive);
        Json::Field(writer, "TcgSidAuthenticationBlockSupported", TcgSidAuthenticationBlockSupported);
        Json::Field(writer, "TcgSidAuthenticationBlockActive", TcgSidAuthenticationBlockActive);
        Json::Field(writer, "Sectors", Sectors);
        Json::Field(writer, "SectorsHPA", SectorsHPA);
        Json::Field(writer, "SectorsDCO", SectorsDCO);
        Json::Field(writer, "SectorsAMAX", SectorsAMAX);
        Json::Field(writer, "LogicalSectorOffset", LogicalSectorOffset);
        Json::Field(writer, "Removable", Removable);
        Json::Field(writer, "ReadOnly", ReadOnly);
        Json::Field(writer, "ContainsWindows", ContainsWindows);
        Json::Field(writer, "ContainsProduct", ContainsProduct);
        Json::Field(writer, "ContainsLiveBoot", ContainsLiveBoot);
        Json::Field(writer, "ContainsReportingTag", ContainsReportingTag);
        Json::Field(writer, "IsMounted", IsMounted);
        Json::Field(writer, "IsMountable", IsMountable);
        Json::Field(writer, "AllowWiping", AllowWiping);
        Json::Field(writer, "DriveErrors", DriveErrors);
        Json::Field(writer, "VerifyErrors", VerifyErrors);
        Json::Field(writer, "RaidDrives", RaidDrives);
        Json::Field(writer, "NamespaceId", NamespaceId);
        Json::Field(writer, "NamespaceCapacityBlocks", NamespaceCapacityBlocks);
        Json::Field(writer, "NamespacesSize", NamespacesSize);
        Json::Field(writer, "NamespaceNguid", NamespaceNguid);
        Json::Field(writer, "NamespaceUuid", NamespaceUuid);
        Json::Field(writer, "MaximumValidNsid", MaximumValidNsid);
        Json::Field(writer, "FormatAppliesToAllNamespaces", FormatAppliesToAllNamespaces);
        Json::Field(writer, "FormatCryptoAppliesToAllNamespaces", FormatCryptoAppliesToAllNamespaces);
        Json::Field(writer, "SupportedSelfTestsAndTimes", SupportedSelfTestsAndTimes);
    }
    Json::Field(writer, "UUID", UUID);
    Json::Field(writer, "Manufacturer", Manufacturer);
    Json::Field(writer, "Model", Model);
    Json::Field(writer, "Serial", Serial);
    Json::Field(writer, "MediaType", MediaType);
    Json::Field(writer, "ZoneType", ZoneType);
    Json::Field(writer, "WriteProtectionType", WriteProtectionType);
    Json::Field(writer, "Firmware", Firmware);
    Json::Field(writer, "Size", Size);
    Json::Field(writer, "LogicalSectorSize", LogicalSectorSize);
    Json::Field(writer, "PhysicalSectorSize", PhysicalSectorSize);
    // The report form lands in every folder, stick and share: a drive's PSID never goes
    // there in clear. An empty one has nothing to hide.
    if constexpr (Json::IsReportForm<W>) {
        Json::Field(writer, "PSID", PSID.empty() ? PSID : std::string("<REDACTED>"));
    } else {
        Json::Field(writer, "PSID", PSID);
    }
    Json::Field(writer, "WWID", WWID);
    Json::Field(writer, "PreWipeSmartData", PreWipeSmartData);
    Json::Field(writer, "PostWipeSmartData", PostWipeSmartData);
    Json::Field(writer, "SSDPercentageLifeUsed", SSDPercentageLifeUsed);
    Json::Field(writer, "TrimType", TrimType);
    Json::Field(writer, "Transport", Transport);
    Json::Field(writer, "EUI64", EUI64);
    Json::Field(writer, "OUI24", OUI24);
    Json::Field(writer, "EstimatedLifeRemaining", EstimatedLifeRemaining);
    Json::Field(writer, "EstimatedLifeRemainingReason", EstimatedLifeRemainingReason);
    Json::Field(writer, "DepopulatedElementCount", DepopulatedElementCount);
    Json::Field(writer, "EntityInformation", EntityInformation);
    Json::Field(writer, "Workflow", Workflow);
    writer.EndObject();
}

void StorageDevice::WriteJson(ReportWriter& writer) const
{
    Write(writer);
}
void StorageDevice::WriteJson(MessageWriter& writer) const
{
    Write(writer);
}

std::string StorageDevice::ToJson() const
{
    return Json::ToMessageText(*this);
}

} // namespace Common::DataStructs
