/*
 * Pins down the JSON text and the small decision rules of StorageDevice and DeviceNotification.
 * The first half builds expected texts: templates with placeholder tokens are expanded by Replace,
 * and FilledStorageDevice must agree value by value with the templates in FilledMessage and
 * FilledReport. The message form carries every key, while the report form starts at UUID and is
 * shorter. The remaining tests are mostly tables of inputs and results for virtual device
 * detection, RAID member data and notification texts. Adding, removing or reordering a serialized
 * field means changing the default and filled templates together.
 */
#include "datastructs/StorageDevice.h"

#include "JsonCompare.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace Common::DataStructs;

namespace {

// Works on its own copy of text, so callers can chain calls and the template stays as it was.
// Every occurrence is replaced; a token that does not occur leaves the text unchanged. The token
// must not be empty, because find would then match at every position and the loop would not end.
std::string Replace(std::string text, const std::string& token, const std::string& value)
{
    // The search resumes behind the inserted value, not at its start. A value that itself contains
    // the token is therefore not expanded again, which would otherwise loop forever. For example,
    // replacing "a" with "aa" in "ab" gives "aab" and stops.
    for (auto pos = text.find(token); pos != std::string::npos; pos = text.find(token, pos + value.size())) {
        text.replace(pos, token.size(), value);
    }
    return text;
}

// Expected text of a SMART record with nothing filled in; a new device carries it twice, once
// before and once after the wipe.
const std::string kEmptySmart = R"({"SmartAttributes":[],"OverallHealth":"","SelfTestLogs":[]})";

// The health text is pasted between the quotes without escaping, so it must not contain quotes or
// backslashes. The two callers pass plain key names.
std::string SmartWithHealth(const std::string& health)
{
    return R"({"SmartAttributes":[],"OverallHealth":")" + health + R"(","SelfTestLogs":[]})";
}

// All 115 keys in table order, with the defaults of a new record.
std::string DefaultMessage()
{
    // The raw strings are cut at a fixed width, often in the middle of a key, and joined by the
    // compiler, so no separator may be added at a seam. The token SMART stands unquoted where a
    // value belongs and occurs twice. It is matched with its colon, which is why the replacement
    // puts the colon back. Key names spell it "Smart" and do not match.
    return Replace(
        R"({"EntityId":-1,"State":0,"CommandSet":0,"PredictedNistLevel":1,"PredictedIeeeLevel":1,"DeviceName":"","DeviceP)"
        R"(ath":"","ScsiHost":-1,"ScsiChannel":-1,"ScsiId":-1,"ScsiLun":-1,"MediaSerial":"","MediaVendor":"","SecurityFro)"
        R"(zenOnCreate":false,"SecurityFrozenCurrently":false,"DcoLockOnCreate":false,"DcoLockCurrently":false,"HpaOnCrea)"
        R"(te":false,"HpaCurrently":false,"DcoOnCreate":false,"DcoCurrently":false,"AmaxOnCreate":false,"AmaxCurrently":f)"
        R"(alse,"SupportsDco":false,"DcoEnabled":false,"SupportsHpa":false,"HpaEnabled":false,"SupportsAmax":false,"AmaxE)"
        R"(nabled":false,"SupportsNamespaceWriteProtection":false,"SupportsNamespaceWriteProtectionUntilPowerCycle":false)"
        R"(,"SupportsNamespacePermanentWriteProtection":false,"SupportsSecureErase":false,"SupportsEnhancedSecureErase":f)"
        R"(alse,"SupportsTcgCryptoErase":false,"SupportsTcgBlockErase":false,"SupportsTcgOverwrite":false,"SupportsTcgUnm)"
        R"(ap":false,"SupportsTcgResetWritePointers":false,"SupportsSanitizeDeviceBlockErase":false,"SupportsSanitizeDevi)"
        R"(ceCryptoScramble":false,"SupportsSanitizeDeviceOverwrite":false,"SupportsScsiFormatUnit":false,"SupportsNvmeFo)"
        R"(rmatUserDataErase":false,"SupportsNvmeFormatCryptoErase":false,"SupportsWriteSame":false,"EnclosureDevice":"",)"
        R"("EnclosureNumber":"","Slot":"","SlotSource":0,"Notifications":[],"SecurityCapable":false,"SecurityLocked":fals)"
        R"(e,"SelfEncryptingDrive":false,"SupportsTcgFeatures":false,"TcgVersion":0,"TcgLockingEnabled":false,"TcgLocked")"
        R"(:false,"TcgHasUserPassword":false,"TcgShadowMbrSupported":false,"TcgShadowMbrEnabled":false,"TcgMbrShadowingAc)"
        R"(tive":false,"TcgSidAuthenticationBlockSupported":false,"TcgSidAuthenticationBlockActive":false,"Sectors":0,"Se)"
        R"(ctorsHPA":0,"SectorsDCO":0,"SectorsAMAX":0,"LogicalSectorOffset":0,"Removable":false,"ReadOnly":false,"Contain)"
        R"(sWindows":false,"ContainsProduct":false,"ContainsLiveBoot":false,"ContainsReportingTag":false,"IsMounted":fals)"
        R"(e,"IsMountable":false,"AllowWiping":false,"DriveErrors":[],"VerifyErrors":[],"RaidDrives":[],"NamespaceId":0,")"
        R"(NamespaceCapacityBlocks":0,"NamespacesSize":0,"NamespaceNguid":"","NamespaceUuid":"","MaximumValidNsid":0,"For)"
        R"(matAppliesToAllNamespaces":false,"FormatCryptoAppliesToAllNamespaces":false,"SupportedSelfTestsAndTimes":[],"U)"
        R"(UID":"","Manufacturer":"","Model":"","Serial":"","MediaType":-1,"ZoneType":0,"WriteProtectionType":0,"Firmware)"
        R"(":"","Size":0,"LogicalSectorSize":0,"PhysicalSectorSize":0,"PSID":"","WWID":"","PreWipeSmartData":SMART,"PostW)"
        R"(ipeSmartData":SMART,"SSDPercentageLifeUsed":-1,"TrimType":2,"Transport":0,"EUI64":"","OUI24":"","EstimatedLife)"
        R"(Remaining":-1,"EstimatedLifeRemainingReason":"","DepopulatedElementCount":0,"EntityInformation":[],"Workflow":)"
        R"(null})",
        ":SMART", ":" + kEmptySmart);
}

// The 25 keys from UUID to Workflow.
std::string DefaultReport()
{
    // Has the same values as the tail of DefaultMessage, from UUID on. The ninety keys before it,
    // such as device path, lock states and notifications, belong to the message form only, so a
    // change to a shared default has to be made in both texts.
    return Replace(
        R"({"UUID":"","Manufacturer":"","Model":"","Serial":"","MediaType":-1,"ZoneType":0,"WriteProtectionType":0,"Firmw)"
        R"(are":"","Size":0,"LogicalSectorSize":0,"PhysicalSectorSize":0,"PSID":"","WWID":"","PreWipeSmartData":SMART,"Po)"
        R"(stWipeSmartData":SMART,"SSDPercentageLifeUsed":-1,"TrimType":2,"Transport":0,"EUI64":"","OUI24":"","EstimatedL)"
        R"(ifeRemaining":-1,"EstimatedLifeRemainingReason":"","DepopulatedElementCount":0,"EntityInformation":[],"Workflo)"
        R"(w":null})",
        ":SMART", ":" + kEmptySmart);
}

// Gives the record values that can be told apart in the output: texts are the lower-case field
// name, and numbers differ from field to field. A value written under the wrong key then shows up
// as a mismatch. Some numbers are negative to prove that the sign survives. Every value here is
// repeated by hand in FilledMessage, and those from UUID on also in FilledReport.
StorageDevice FilledStorageDevice()
{
    StorageDevice d;
    d.EntityId = -2;
    d.State = 3;
    d.CommandSet = 4;
    d.PredictedNistLevel = -5;
    d.PredictedIeeeLevel = 6;
    d.DeviceName = "devicename";
    d.DevicePath = "devicepath";
    d.ScsiHost = 9;
    d.ScsiChannel = 10;
    d.ScsiId = -11;
    d.ScsiLun = 12;
    d.MediaSerial = "mediaserial";
    d.MediaVendor = "mediavendor";
    // The flags alternate between false and true from here on, so two neighbouring flags that were
    // swapped in the serializer would produce a different text.
    d.SecurityFrozenOnCreate = false;
    d.SecurityFrozenCurrently = true;
    d.DcoLockOnCreate = false;
    d.DcoLockCurrently = true;
    d.HpaOnCreate = false;
    d.HpaCurrently = true;
    d.DcoOnCreate = false;
    d.DcoCurrently = true;
    d.AmaxOnCreate = false;
    d.AmaxCurrently = true;
    d.SupportsDco = false;
    d.DcoEnabled = true;
    d.SupportsHpa = false;
    d.HpaEnabled = true;
    d.SupportsAmax = false;
    d.AmaxEnabled = true;
    d.SupportsNamespaceWriteProtection = false;
    d.SupportsNamespaceWriteProtectionUntilPowerCycle = true;
    d.SupportsNamespacePermanentWriteProtection = false;
    d.SupportsSecureErase = true;
    d.SupportsEnhancedSecureErase = false;
    d.SupportsTcgCryptoErase = true;
    d.SupportsTcgBlockErase = false;
    d.SupportsTcgOverwrite = true;
    d.SupportsTcgUnmap = false;
    d.SupportsTcgResetWritePointers = true;
    d.SupportsSanitizeDeviceBlockErase = false;
    d.SupportsSanitizeDeviceCryptoScramble = true;
    d.SupportsSanitizeDeviceOverwrite = false;
    d.SupportsScsiFormatUnit = true;
    d.SupportsNvmeFormatUserDataErase = false;
    d.SupportsNvmeFormatCryptoErase = true;
    d.SupportsWriteSame = false;
    d.EnclosureDevice = "enclosuredevice";
    d.EnclosureNumber = "enclosurenumber";
    d.Slot = "slot";
    d.SlotSource = 51;
    // Code 6 supplies the primary text "HPA", while "Hidden" takes the place of its standard
    // secondary text; the NOTIF token expands to this entry.
    d.Notifications.push_back(DeviceNotification::MakeWarning(6, "Hidden"));
    d.SecurityCapable = false;
    d.SecurityLocked = true;
    d.SelfEncryptingDrive = false;
    d.SupportsTcgFeatures = true;
    d.TcgVersion = 57;
    d.TcgLockingEnabled = true;
    d.TcgLocked = false;
    d.TcgHasUserPassword = true;
    d.TcgShadowMbrSupported = false;
    d.TcgShadowMbrEnabled = true;
    d.TcgMbrShadowingActive = false;
    d.TcgSidAuthenticationBlockSupported = true;
    d.TcgSidAuthenticationBlockActive = false;
    // The sector counts lie above 4294967295, so they would be cut off if any step on the way to
    // the text went through a 32-bit integer.
    d.Sectors = 100000000064ull;
    d.SectorsHPA = 100000000065ull;
    d.SectorsDCO = 100000000066ull;
    d.SectorsAMAX = 100000000067ull;
    // The largest value of an unsigned 32-bit integer; as a signed one it would be printed as -1.
    d.LogicalSectorOffset = 4294967295u;
    d.Removable = false;
    d.ReadOnly = true;
    d.ContainsWindows = false;
    d.ContainsProduct = true;
    d.ContainsLiveBoot = false;
    d.ContainsReportingTag = true;
    d.IsMounted = false;
    d.IsMountable = true;
    d.AllowWiping = false;
    d.DriveErrors = { 78, 7 };
    d.VerifyErrors = { 79, 7 };
    // A member drive is itself a StorageDevice, so it is written as a complete nested message.
    // Leaving it at its defaults lets the expected text reuse DefaultMessage through the
    // DEFAULTMSG token.
    d.RaidDrives.push_back(StorageDevice());
    d.NamespaceId = 1081u;
    d.NamespaceCapacityBlocks = 100000000082ull;
    d.NamespacesSize = 1083u;
    d.NamespaceNguid = "namespacenguid";
    d.NamespaceUuid = "namespaceuuid";
    d.MaximumValidNsid = 1086u;
    d.FormatAppliesToAllNamespaces = false;
    d.FormatCryptoAppliesToAllNamespaces = true;
    d.SupportedSelfTestsAndTimes.emplace_back("SupportedSelfTestsAndTimesKey", "v", "string");
    d.UUID = "uuid";
    d.Manufacturer = "manufacturer";
    d.Model = "model";
    d.Serial = "serial";
    d.MediaType = 96;
    d.ZoneType = 97;
    d.WriteProtectionType = -98;
    d.Firmware = "firmware";
    // The largest unsigned 64-bit value. A detour through a double would round it up to
    // 18446744073709551616, and a signed type would make it negative.
    d.Size = 18446744073709551615ull;
    d.LogicalSectorSize = 1099u;
    d.PhysicalSectorSize = 1100u;
    d.PSID = "psid";
    d.WWID = "wwid";
    // The two SMART records get different health texts so that swapping the records before and
    // after the wipe is noticed.
    d.PreWipeSmartData.OverallHealth = "PreWipeSmartData";
    d.PostWipeSmartData.OverallHealth = "PostWipeSmartData";
    d.SSDPercentageLifeUsed = -107;
    d.TrimType = 108;
    d.Transport = 109;
    d.EUI64 = "eui64";
    d.OUI24 = "oui24";
    d.EstimatedLifeRemaining = 112;
    d.EstimatedLifeRemainingReason = "estimatedliferemainingreason";
    d.DepopulatedElementCount = 100000000112ull;
    d.EntityInformation.emplace_back("EntityInformationKey", "v", "string");
    // A new device has no workflow and writes null, so an object must be created here before Name
    // can be set and the nested form is reached.
    d.Workflow = std::make_shared<Workflow>();
    d.Workflow->Name = "wf";
    return d;
}

// Shared by both filled forms. The report template contains neither NOTIF nor DEFAULTMSG, so those
// two steps change nothing there. The workflow text is a parameter because the nested workflow
// also has a shorter report form, which leaves out StartTime, EndTime and
// ReportBlobsAtSystemLevel.
std::string FilledText(std::string text, const std::string& workflow)
{
    text = Replace(text, ":SMART_PreWipeSmartData", ":" + SmartWithHealth("PreWipeSmartData"));
    text = Replace(text, ":SMART_PostWipeSmartData", ":" + SmartWithHealth("PostWipeSmartData"));
    text = Replace(text, "NOTIF", R"({"Type":3,"Id":6,"PrimaryText":"HPA","SecondaryText":"Hidden"})");
    // DefaultMessage arrives with its own SMART tokens already expanded, so it can be inserted
    // after the two SMART steps above without leaving a token behind.
    text = Replace(text, "DEFAULTMSG", DefaultMessage());
    return Replace(text, "WORKFLOW", workflow);
}

std::string FilledMessage()
{
    // Lists the keys in the same order as DefaultMessage, with the values from
    // FilledStorageDevice. RaidDrives holds one nested default device, and key and value entries
    // such as SupportedSelfTestsAndTimes are written as objects with Key, Value and Type.
    return FilledText(
        R"({"EntityId":-2,"State":3,"CommandSet":4,"PredictedNistLevel":-5,"PredictedIeeeLevel":6,"DeviceName":"devicenam)"
        R"(e","DevicePath":"devicepath","ScsiHost":9,"ScsiChannel":10,"ScsiId":-11,"ScsiLun":12,"MediaSerial":"mediaseria)"
        R"(l","MediaVendor":"mediavendor","SecurityFrozenOnCreate":false,"SecurityFrozenCurrently":true,"DcoLockOnCreate")"
        R"(:false,"DcoLockCurrently":true,"HpaOnCreate":false,"HpaCurrently":true,"DcoOnCreate":false,"DcoCurrently":true)"
        R"(,"AmaxOnCreate":false,"AmaxCurrently":true,"SupportsDco":false,"DcoEnabled":true,"SupportsHpa":false,"HpaEnabl)"
        R"(ed":true,"SupportsAmax":false,"AmaxEnabled":true,"SupportsNamespaceWriteProtection":false,"SupportsNamespaceWr)"
        R"(iteProtectionUntilPowerCycle":true,"SupportsNamespacePermanentWriteProtection":false,"SupportsSecureErase":tru)"
        R"(e,"SupportsEnhancedSecureErase":false,"SupportsTcgCryptoErase":true,"SupportsTcgBlockErase":false,"SupportsTcg)"
        R"(Overwrite":true,"SupportsTcgUnmap":false,"SupportsTcgResetWritePointers":true,"SupportsSanitizeDeviceBlockEras)"
        R"(e":false,"SupportsSanitizeDeviceCryptoScramble":true,"SupportsSanitizeDeviceOverwrite":false,"SupportsScsiForm)"
        R"(atUnit":true,"SupportsNvmeFormatUserDataErase":false,"SupportsNvmeFormatCryptoErase":true,"SupportsWriteSame":)"
        R"(false,"EnclosureDevice":"enclosuredevice","EnclosureNumber":"enclosurenumber","Slot":"slot","SlotSource":51,"N)"
        R"(otifications":[NOTIF],"SecurityCapable":false,"SecurityLocked":true,"SelfEncryptingDrive":false,"SupportsTcgFe)"
        R"(atures":true,"TcgVersion":57,"TcgLockingEnabled":true,"TcgLocked":false,"TcgHasUserPassword":true,"TcgShadowMb)"
        R"(rSupported":false,"TcgShadowMbrEnabled":true,"TcgMbrShadowingActive":false,"TcgSidAuthenticationBlockSupported)"
        R"(":true,"TcgSidAuthenticationBlockActive":false,"Sectors":100000000064,"SectorsHPA":100000000065,"SectorsDCO":1)"
        R"(00000000066,"SectorsAMAX":100000000067,"LogicalSectorOffset":4294967295,"Removable":false,"ReadOnly":true,"Con)"
        R"(tainsWindows":false,"ContainsProduct":true,"ContainsLiveBoot":false,"ContainsReportingTag":true,"IsMounted":fa)"
        R"(lse,"IsMountable":true,"AllowWiping":false,"DriveErrors":[78,7],"VerifyErrors":[79,7],"RaidDrives":[DEFAULTMSG)"
        R"(],"NamespaceId":1081,"NamespaceCapacityBlocks":100000000082,"NamespacesSize":1083,"NamespaceNguid":"namespacen)"
        R"(guid","NamespaceUuid":"namespaceuuid","MaximumValidNsid":1086,"FormatAppliesToAllNamespaces":false,"FormatCryp)"
        R"(toAppliesToAllNamespaces":true,"SupportedSelfTestsAndTimes":[{"Key":"SupportedSelfTestsAndTimesKey","Value":"v)"
        R"(","Type":"string"}],"UUID":"uuid","Manufacturer":"manufacturer","Model":"model","Serial":"serial","MediaType":)"
        R"(96,"ZoneType":97,"WriteProtectionType":-98,"Firmware":"firmware","Size":18446744073709551615,"LogicalSectorSiz)"
        R"(e":1099,"PhysicalSectorSize":1100,"PSID":"psid","WWID":"wwid","PreWipeSmartData":SMART_PreWipeSmartData,"PostW)"
        R"(ipeSmartData":SMART_PostWipeSmartData,"SSDPercentageLifeUsed":-107,"TrimType":108,"Transport":109,"EUI64":"eui)"
        R"(64","OUI24":"oui24","EstimatedLifeRemaining":112,"EstimatedLifeRemainingReason":"estimatedliferemainingreason")"
        R"(,"DepopulatedElementCount":100000000112,"EntityInformation":[{"Key":"EntityInformationKey","Value":"v","Type":)"
        R"("string"}],"Workflow":WORKFLOW})",
        R"({"Id":0,"Name":"wf","Version":"","Result":"","StartTime":"","EndTime":"","Blobs":[],"ReportBlobsAtSystemLevel":false})");
}

std::string FilledReport()
{
    // Nested objects follow the form of the outer record: the workflow is expected in its report
    // form here, not in the longer one that FilledMessage uses.
    return FilledText(
        R"({"UUID":"uuid","Manufacturer":"manufacturer","Model":"model","Serial":"serial","MediaType":96,"ZoneType":97,"W)"
        R"(riteProtectionType":-98,"Firmware":"firmware","Size":18446744073709551615,"LogicalSectorSize":1099,"PhysicalSe)"
        R"(ctorSize":1100,"PSID":"<REDACTED>","WWID":"wwid","PreWipeSmartData":SMART_PreWipeSmartData,"PostWipeSmartData":SMART)"
        R"(_PostWipeSmartData,"SSDPercentageLifeUsed":-107,"TrimType":108,"Transport":109,"EUI64":"eui64","OUI24":"oui24")"
        R"(,"EstimatedLifeRemaining":112,"EstimatedLifeRemainingReason":"estimatedliferemainingreason","DepopulatedElemen)"
        R"(tCount":100000000112,"EntityInformation":[{"Key":"EntityInformationKey","Value":"v","Type":"string"}],"Workflo)"
        R"(w":WORKFLOW})",
        R"({"Id":0,"Name":"wf","Version":"","Result":"","Blobs":[]})");
}

// Derives every text from one name, so a result such as "a-serial" shows at once which drive it
// came from. The slot is passed separately because the rules of SetRaidDrives depend on it.
// SlotSource keeps its default of 0.
StorageDevice Member(const std::string& name, const std::string& slot)
{
    StorageDevice d;
    d.Manufacturer = name + "-maker";
    d.Model = name + "-model";
    d.Serial = name + "-serial";
    d.EnclosureNumber = name + "-enc";
    d.EnclosureDevice = name + "-encdev";
    d.Slot = slot;
    return d;
}

} // namespace

// Covers a record nobody has touched, where unset numbers appear as -1 or 0 depending on the field
// and empty lists appear as [] instead of being left out.
TEST(StorageDeviceTest, DefaultRecordForms)
{
    const StorageDevice d;
    const auto message = d.ToJson();
    EXPECT_TRUE(JsonCompare::IsCompact(message));
    EXPECT_TRUE(JsonCompare::SameJson(message, DefaultMessage()));
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToReportText(d), DefaultReport()));
}

TEST(StorageDeviceTest, FilledRecordForms)
{
    const auto d = FilledStorageDevice();
    EXPECT_TRUE(JsonCompare::SameJson(d.ToJson(), FilledMessage()));
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToReportText(d), FilledReport()));
}

// Partitions, UsesExtendedSrb and DeviceNumber must survive a copy of the device but stay out of
// its JSON. The proof is that the text still equals FilledMessage, which has no such keys,
// although all three were set on the source.
TEST(StorageDeviceTest, InMemoryMembersAreCopiedButNotWritten)
{
    auto d = FilledStorageDevice();
    d.Partitions.push_back({ "\\\\?\\Volume{1}", 1048576, 4096, { "C:\\" } });
    d.UsesExtendedSrb = true;
    d.DeviceNumber = 3;
    const auto copy = d;
    ASSERT_EQ(copy.Partitions.size(), 1u);
    EXPECT_EQ(copy.Partitions[0].MountPoints, std::vector<std::string> { "C:\\" });
    EXPECT_TRUE(copy.UsesExtendedSrb);
    EXPECT_EQ(copy.DeviceNumber, 3u);
    EXPECT_TRUE(JsonCompare::SameJson(copy.ToJson(), FilledMessage()));
}

TEST(StorageDeviceTest, IsVirtualDevice)
{
    struct Case {
        bool members;
        std::int32_t transport;
        std::int32_t mediaType;
        const char* model;
        bool expected;
    };
    // Having members is enough, whatever the transport. Without members only transport 9 can
    // qualify, and then either media type -1 or a model containing "virtual" or "logical" decides.
    // The word may stand anywhere and in any case, as "PERC H730 virtual disk" and "LOGICAL
    // VOLUME" show. "Virtual Disk" on transport 2 and "Logical" on transport 0 stay false because
    // the name is not considered there.
    const Case cases[] = {
        { true, 2, 0, "Disk", true },
        { false, 2, -1, "Virtual Disk", false },
        { false, 9, -1, "Disk", true },
        { false, 9, 0, "Disk", false },
        { false, 9, 1, "PERC H730 virtual disk", true },
        { false, 9, 0, "LOGICAL VOLUME", true },
        { false, 9, 0, "MegaRaid logical", true },
        { false, 9, 0, "", false },
        { false, 0, 0, "Logical", false },
    };
    for (const auto& c : cases) {
        StorageDevice d;
        if (c.members)
            d.RaidDrives.push_back(StorageDevice());
        d.Transport = c.transport;
        d.MediaType = c.mediaType;
        d.Model = c.model;
        EXPECT_EQ(d.IsVirtualDevice(), c.expected) << c.model << " transport " << c.transport;
    }
}

TEST(StorageDeviceTest, SimpleQueries)
{
    struct Case {
        std::int32_t mediaType;
        bool liveBoot;
        bool reportingTag;
        bool ssd;
        bool inventory;
    };
    // Only media type 1 counts as an SSD. A device is an inventory device when neither the live
    // boot nor the reporting tag flag is set; its media type plays no part, so types 1 and 2 both
    // qualify while type 0 with the live boot flag does not.
    const Case cases[] = {
        { 1, false, false, true, true },  { 0, true, false, false, false }, { 3, false, true, false, false },
        { -1, true, true, false, false }, { 2, false, false, false, true },
    };
    for (const auto& c : cases) {
        StorageDevice d;
        d.MediaType = c.mediaType;
        d.ContainsLiveBoot = c.liveBoot;
        d.ContainsReportingTag = c.reportingTag;
        EXPECT_EQ(d.IsSsd(), c.ssd) << c.mediaType;
        EXPECT_EQ(d.IsInventoryDevice(), c.inventory);
    }
    StorageDevice d;
    d.EnclosureNumber = "32";
    d.Slot = "4";
    EXPECT_EQ(d.GetLocationText(), "[ 32:4 ]");
    // Empty parts keep the brackets and the colon, so the text is never empty and cannot serve as
    // a test for an unknown location.
    EXPECT_EQ(StorageDevice().GetLocationText(), "[ : ]");
}

// Setting the members also rewrites the identity of the volume. The table starts each volume from
// "own" values, so any field still reading "own-" was left alone.
TEST(StorageDeviceTest, SetRaidDrives)
{
    struct Case {
        const char* ownSlot;
        std::int32_t ownSlotSource;
        std::vector<StorageDevice> members;
        const char* manufacturer;
        const char* model;
        const char* serial;
        const char* slot;
        const char* enclosureNumber;
        const char* enclosureDevice;
        std::int32_t slotSource;
    };
    // No members leaves everything as it was. Otherwise maker, model, serial and enclosure number
    // come from the first member, with "..." added to the first three when there are several. The
    // slot is taken over only if the volume has none ("-1" or empty) and the first member has a
    // real one; enclosure device and SlotSource 1 come along with it. So own slot "7" with source
    // 2 keeps its slot, source and enclosure device but still gets "a-enc", and a member slot of
    // "" does not overwrite "-1".
    const Case cases[] = {
        { "-1", 0, {}, "own-maker", "own-model", "own-serial", "-1", "own-enc", "own-encdev", 0 },
        { "-1", 0, { Member("a", "3") }, "a-maker", "a-model", "a-serial", "3", "a-enc", "a-encdev", 1 },
        { "", 0, { Member("a", "3") }, "a-maker", "a-model", "a-serial", "3", "a-enc", "a-encdev", 1 },
        { "7", 2, { Member("a", "3") }, "a-maker", "a-model", "a-serial", "7", "a-enc", "own-encdev", 2 },
        { "-1", 0, { Member("a", "-1") }, "a-maker", "a-model", "a-serial", "-1", "a-enc", "own-encdev", 0 },
        { "-1", 0, { Member("a", "") }, "a-maker", "a-model", "a-serial", "-1", "a-enc", "own-encdev", 0 },
        { "-1",
          0,
          { Member("a", "3"), Member("b", "4"), Member("c", "5") },
          "a-maker...",
          "a-model...",
          "a-serial...",
          "3",
          "a-enc",
          "a-encdev",
          1 },
        { "9",
          0,
          { Member("a", "3"), Member("b", "4") },
          "a-maker...",
          "a-model...",
          "a-serial...",
          "9",
          "a-enc",
          "own-encdev",
          0 },
    };
    for (const auto& c : cases) {
        auto volume = Member("own", c.ownSlot);
        // Set before the call so that the row with source 2 can show that a slot already known
        // keeps its source.
        volume.SlotSource = c.ownSlotSource;
        volume.SetRaidDrives(c.members);
        EXPECT_EQ(volume.RaidDrives.size(), c.members.size());
        EXPECT_EQ(volume.Manufacturer, c.manufacturer);
        EXPECT_EQ(volume.Model, c.model);
        EXPECT_EQ(volume.Serial, c.serial);
        EXPECT_EQ(volume.Slot, c.slot);
        EXPECT_EQ(volume.EnclosureNumber, c.enclosureNumber);
        EXPECT_EQ(volume.EnclosureDevice, c.enclosureDevice);
        EXPECT_EQ(volume.SlotSource, c.slotSource);
    }
}

// The argument is the volume's own list, so an implementation that emptied RaidDrives before
// reading the argument by reference would lose the members. Two remaining entries, the "..." of a
// multi-member volume and slot "3" from the first member show that nothing was lost.
TEST(StorageDeviceTest, SetRaidDrivesFromItsOwnList)
{
    auto volume = Member("own", "-1");
    volume.RaidDrives = { Member("a", "3"), Member("b", "4") };
    volume.SetRaidDrives(volume.RaidDrives);
    EXPECT_EQ(volume.RaidDrives.size(), 2u);
    EXPECT_EQ(volume.Serial, "a-serial...");
    EXPECT_EQ(volume.Slot, "3");
}

TEST(StorageDeviceTest, NotificationTexts)
{
    struct Case {
        std::int32_t code;
        const char* primary;
        const char* secondary;
    };
    // A code without a text, such as 23 or -1, gives two empty strings rather than an error, and
    // code 17 has a primary text only. The %1 in codes 4, 14 and 20 is still in place after
    // construction: filling in the number or name is left to the caller.
    const Case cases[] = {
        { 0, "DCO", "DCO detected" },
        { 2, "DEPO", "Device has depopulated elements" },
        { 4, "Errors: %1", "Device has encountered %1 read/write errors" },
        { 8, "Not supported", "The erasure standard currently selected is not supported by this device" },
        { 10, "PSID", "PSID couldn't be validated" },
        { 14, "Self-tests", "%1" },
        { 17, "SMART errors", "" },
        { 18, "TCG locked", "Device TCG features are locked and needs to be unlocked via a PSID revert" },
        { 20, "TCG %1", "Supports the TCG %1 feature set" },
        { 22, "ZSD", "Zoned storage device" },
        { 23, "", "" },
        { -1, "", "" },
    };
    for (const auto& c : cases) {
        const DeviceNotification n(c.code);
        EXPECT_EQ(n.Type, 0);
        EXPECT_EQ(n.Id, c.code);
        EXPECT_EQ(n.PrimaryText, c.primary) << c.code;
        EXPECT_EQ(n.SecondaryText, c.secondary) << c.code;
        // The constructor and the free function must agree on both texts, so each row is checked
        // through both of them.
        const auto [primary, secondary] = DeviceWarningText(c.code);
        EXPECT_EQ(primary.toStdString(), c.primary);
        EXPECT_EQ(secondary.toStdString(), c.secondary);
    }
}

TEST(StorageDeviceTest, NotificationConstructors)
{
    EXPECT_TRUE(JsonCompare::SameJson(Json::ToMessageText(DeviceNotification(0)),
                                      R"({"Type":0,"Id":0,"PrimaryText":"DCO","SecondaryText":"DCO detected"})"));
    const auto success = DeviceNotification::MakeSuccess(10);
    EXPECT_EQ(success.Type, 2);
    EXPECT_EQ(success.SecondaryText, "PSID couldn't be validated");
    // A null QString means "no text given", so the standard text of code 6 stays. Passing a text,
    // as in the next case, replaces the secondary text and leaves the primary one.
    const auto kept = DeviceNotification::MakeWarning(6, QString());
    EXPECT_EQ(kept.Type, 3);
    EXPECT_EQ(kept.SecondaryText, "HPA detected");
    const auto replaced = DeviceNotification::MakeWarning(6, QStringLiteral("HPA of 2 048 sectors \u00e9"));
    // The character U+00E9 must arrive as the two UTF-8 bytes C3 A9.
    EXPECT_EQ(replaced.SecondaryText, "HPA of 2 048 sectors \xc3\xa9");
    EXPECT_EQ(replaced.PrimaryText, "HPA");
    EXPECT_EQ(Json::ToMessageText(replaced),
              "{\"Type\":3,\"Id\":6,\"PrimaryText\":\"HPA\",\"SecondaryText\":\"HPA of 2 048 sectors \xc3\xa9\"}");
}

namespace {

// Stands in for a loaded translation and knows a single text. The context has to be "QObject", so
// the test also fixes the context under which the notification texts are looked up.
class CaptionTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (QByteArray(context) == "QObject" && QByteArray(sourceText) == "HPA detected") {
            return QStringLiteral("HPA erkannt");
        }
        // A null string tells Qt that this translator has no entry, and the lookup falls back to
        // the source text.
        return {};
    }
    // No translation data is loaded, so the base class would report the translator as empty.
    bool isEmpty() const override { return false; }
};

} // namespace

// Installing a translator requires an existing QCoreApplication instance; the test does not create
// one itself.
TEST(StorageDeviceTest, NotificationTextsAreTranslated)
{
    CaptionTranslator translator;
    QCoreApplication::installTranslator(&translator);
    EXPECT_EQ(DeviceNotification(6).SecondaryText, "HPA erkannt");
    QCoreApplication::removeTranslator(&translator);
    // The text returns to English once the translator is gone, which shows that it is looked up
    // for every new notification and not stored on first use. Removing it also keeps other tests
    // unaffected.
    EXPECT_EQ(DeviceNotification(6).SecondaryText, "HPA detected");
}

TEST(StorageDeviceTest, NotificationUpdatesActOnTheFirstMatch)
{
    StorageDevice d;
    // Id 6 appears twice on purpose, at positions 0 and 2, to show which of the two entries a call
    // reaches.
    d.Notifications = { DeviceNotification(6), DeviceNotification(11), DeviceNotification(6), DeviceNotification(0) };

    EXPECT_TRUE(d.HasNotification(11));
    EXPECT_FALSE(d.HasNotification(2));

    d.SetNotificationText(6, QStringLiteral("first"));
    d.SetNotificationType(6, 4);
    EXPECT_EQ(d.Notifications[0].SecondaryText, "first");
    EXPECT_EQ(d.Notifications[0].Type, 4);
    EXPECT_EQ(d.Notifications[2].SecondaryText, "HPA detected");
    EXPECT_EQ(d.Notifications[2].Type, 0);

    // Removes only the entry at position 0. The rest moves up in its old order, 11, 6, 0, and the
    // second entry with id 6 keeps its standard text.
    d.RemoveNotification(6);
    ASSERT_EQ(d.Notifications.size(), 3u);
    EXPECT_EQ(d.Notifications[0].Id, 11);
    EXPECT_EQ(d.Notifications[1].Id, 6);
    EXPECT_EQ(d.Notifications[1].SecondaryText, "HPA detected");
    EXPECT_EQ(d.Notifications[2].Id, 0);

    const auto before = d.Notifications.size();
    // Id 2 is not in the list. None of the three calls may fail or add an entry for it, so callers
    // need not ask HasNotification first.
    d.RemoveNotification(2);
    d.SetNotificationText(2, QStringLiteral("x"));
    d.SetNotificationType(2, 1);
    EXPECT_EQ(d.Notifications.size(), before);
}
