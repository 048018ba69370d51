/*
 * Runs DeviceManager's judgements about a drive against hand-made records and a simulated machine.
 * A record is wrapped in a BasicDevice, the manager changes it in place, and the tests read the
 * outcome back through GetStorageDevice(). The file scan sets the Contains flags and the wiping
 * decision reads them later, so a scan has to come before UpdateAllowWipingFlag where both are
 * used. RAID member assignment and the SMART attribute lookup are checked separately, without a
 * simulated machine.
 */
#include "Device/DeviceManager.h"

#include "DeviceTestSupport.h"

#include "Device/BasicDevice.h"
#include "Device/Platform/Windows.h"
#include "Device/Raid/RaidControllers.h"
#include "Device/Utils/SmartAttributes.h"

#include "support/LogCapture.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using Common::DataStructs::ErrorCode;
using Common::DataStructs::StorageDevice;

namespace {

using DeviceTestSupport::kMiB;

// Replaces the program folder the manager asks for, so the product check depends on the test and
// not on where the test binary runs. The default has no drive letter and so lies on none of the
// simulated mount points.
class FiltersTestManager : public DeviceManager {
public:
    std::string applicationDirectory = "/opt/elsewhere";

protected:
    std::string ApplicationDirectory() const override { return applicationDirectory; }
};

device_ptr_t Device(const StorageDevice& record)
{
    return std::make_shared<BasicDevice>(record);
}

} // namespace

// Each row changes a default Settings and a default record just enough to reach one rule; the
// number in its name is that rule's. Rows without a reason pin the neighbouring condition under
// which the drive stays wipeable.
TEST(DeviceManagerFiltersTest, EveryRuleWithItsReason)
{
    using Settings = DeviceManager::Settings;
    struct Case {
        const char* name;
        // Plain function pointers, so the lambdas in the table cannot capture anything; whatever a
        // row needs has to be written inside it.
        void (*settings)(Settings&);
        void (*record)(StorageDevice&);
        const char* reason; // nullptr: wipeable
    };
    const Case cases[] = {
        { "plain fixed drive", [](Settings&) {}, [](StorageDevice&) {}, nullptr },
        { "1 ignore usb",
          [](Settings& s) {
              s.IgnoreUsbDrives = true;
          },
          [](StorageDevice& d) {
              d.Removable = true;
          },
          "because the software is configured to ignore USB devices" },
        { "2 usb boot",
          [](Settings& s) {
              s.IgnoreUsbBootDrives = true;
          },
          [](StorageDevice& d) {
              d.Removable = true;
              d.ContainsLiveBoot = true;
          },
          "because the software is configured to ignore USB boot devices that contain Quillmere" },
        { "2 fixed boot drive is not a usb boot drive",
          [](Settings& s) {
              s.IgnoreUsbBootDrives = true;
          },
          [](StorageDevice& d) {
              // Removable stays false here, which is the only difference from the row above: a
              // boot marker on a fixed drive does not trigger the USB boot rule.
              d.ContainsLiveBoot = true;
          },
          nullptr },
        { "3 untagged removable",
          [](Settings& s) {
              s.RemovableDeviceTagName = "tag.txt";
          },
          [](StorageDevice& d) {
              d.Removable = true;
          },
          "because the software is configured to ignore non-file-tagged removable devices" },
        { "3 tagged removable still falls to rule 3",
          [](Settings& s) {
              s.RemovableDeviceTagName = "tag.txt";
          },
          [](StorageDevice& d) {
              d.Removable = true;
              // The tag alone does not get a removable drive past rule 3. As long as untagged
              // removables are not allowed, the outcome equals that of the untagged row above.
              d.ContainsReportingTag = true;
          },
          "because the software is configured to ignore non-file-tagged removable devices" },
        { "6 tagged removable with untagged allowed",
          [](Settings& s) {
              s.RemovableDeviceTagName = "tag.txt";
              // Allowing untagged removables switches rule 3 off, and only then does the same
              // tagged record reach rule 6 and get that rule's reason.
              s.AllowNonTaggedRemovables = true;
          },
          [](StorageDevice& d) {
              d.Removable = true;
              d.ContainsReportingTag = true;
          },
          "because the device contains a removable logging tag" },
        { "3 untagged allowed",
          [](Settings& s) {
              s.RemovableDeviceTagName = "tag.txt";
              s.AllowNonTaggedRemovables = true;
          },
          [](StorageDevice& d) {
              d.Removable = true;
          },
          nullptr },
        { "4 only usb",
          [](Settings& s) {
              s.OnlyUsbDrives = true;
          },
          [](StorageDevice&) {}, "because the software is configured to only show USB devices" },
        { "4 only usb keeps removables",
          [](Settings& s) {
              s.OnlyUsbDrives = true;
          },
          [](StorageDevice& d) {
              d.Removable = true;
          },
          nullptr },
        { "5 product", [](Settings&) {},
          [](StorageDevice& d) {
              // Needs no setting: the product flag blocks wiping even with default Settings,
              // unlike the Windows flag, which counts only with IgnoreWindowsDrives.
              d.ContainsProduct = true;
          },
          "because the device contains Quillmere" },
        { "5 product on a removable",
          [](Settings& s) {
              s.AllowNonTaggedRemovables = true;
          },
          [](StorageDevice& d) {
              d.Removable = true;
              d.ContainsProduct = true;
          },
          "because the device contains Quillmere" },
        { "7 windows",
          [](Settings& s) {
              s.IgnoreWindowsDrives = true;
          },
          [](StorageDevice& d) {
              d.ContainsWindows = true;
          },
          "because the software is configured to ignore devices containing Windows" },
        { "7 windows allowed", [](Settings&) {},
          [](StorageDevice& d) {
              d.ContainsWindows = true;
          },
          nullptr },
        { "8 opal locked, any letter case",
          [](Settings& s) {
              s.IgnoreDevices = "OPAL-LOCKED";
          },
          [](StorageDevice& d) {
              d.TcgLocked = true;
              // Both lock states are set but only the opal token is listed, so the expected reason
              // also shows that the state named in the list decides.
              d.SecurityLocked = true;
          },
          "because the device is opal locked" },
        { "9 security locked",
          [](Settings& s) {
              // Both tokens are listed while the record is only security locked, so the opal token
              // must be passed over and the second one found.
              s.IgnoreDevices = "opal-locked,security-locked";
          },
          [](StorageDevice& d) {
              d.SecurityLocked = true;
          },
          "because the device is security locked" },
        { "9 token without the state",
          [](Settings& s) {
              // A token acts only together with the matching state of the drive; a listed token by
              // itself leaves an unlocked drive wipeable.
              s.IgnoreDevices = "security-locked";
          },
          [](StorageDevice&) {}, nullptr },
        { "10 listed path",
          [](Settings& s) {
              s.IgnoreDevices = "\\\\.\\PhysicalDrive3;\\\\.\\PhysicalDrive7";
          },
          [](StorageDevice&) {}, "because the device is set to be ignored" },
        { "10 prefix of a listed path",
          [](Settings& s) {
              s.IgnoreDevices = "\\\\.\\PhysicalDrive30";
          },
          [](StorageDevice&) {}, "because the device is set to be ignored" },
        { "10 other drive listed",
          [](Settings& s) {
              s.IgnoreDevices = "\\\\.\\PhysicalDrive4";
          },
          [](StorageDevice&) {}, nullptr },
    };
    for (const Case& c : cases) {
        // A new manager and new settings for each row, so nothing set by an earlier row can decide
        // a later one.
        FiltersTestManager manager;
        Settings settings;
        c.settings(settings);
        manager.SetSettings(settings);
        StorageDevice record;
        // The path the rule 10 rows are written against, and part of the expected log text. It is
        // set before the row's own changes are applied.
        record.DevicePath = "\\\\.\\PhysicalDrive3";
        c.record(record);
        const device_ptr_t device = Device(record);
        // Has to exist before the call below, as the refusal is logged during that call.
        LogCapture log;
        manager.UpdateAllowWipingFlag(device);
        // The flag and the reason are two views of one decision: a null reason in the row expects
        // true, a reason expects false.
        EXPECT_EQ(device->GetStorageDevice().AllowWiping, c.reason == nullptr) << c.name;
        if (c.reason) {
            // Exactly one line must carry this path and this reason, so both a refusal by another
            // rule and a repeated message fail the row.
            EXPECT_EQ(
                log.Count(QStringLiteral("Prevent wiping of \\\\.\\PhysicalDrive3 %1").arg(QLatin1String(c.reason))), 1)
                << c.name << "\n"
                << log.Messages().join('\n').toStdString();
        } else {
            // Looks for the bare prefix, without a path or reason, so a refusal logged for
            // whatever rule fails a wipeable row.
            EXPECT_EQ(log.Count("Prevent wiping of"), 0) << c.name;
        }
    }
}

TEST(DeviceManagerFiltersTest, PathOnMountPoint)
{
    struct Case {
        const char* path;
        const char* mountPoint;
        bool on;
    };
    // Letter case and the kind of slash do not matter, nor does a missing trailing separator:
    // "E:\Data" lies on "e:/data/". A match must end at a folder boundary, so "E:\Database\app" is
    // not on "E:\Data\" although the letters agree. An empty mount point holds no path.
    const Case cases[] = {
        { "E:\\Tools\\quillmere", "E:\\", true },
        { "e:/tools/quillmere", "E:\\", true },
        { "E:", "E:\\", true },
        { "E:\\Data\\app", "E:\\Data\\", true },
        { "E:\\Database\\app", "E:\\Data\\", false },
        { "E:\\Data", "e:/data/", true },
        { "F:\\Tools", "E:\\", false },
        { "/work/app", "E:\\", false },
        { "E:\\Tools", "", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceManager::PathIsOnMountPoint(c.path, c.mountPoint), c.on) << c.path << " on " << c.mountPoint;
}

// Simulates two disks. Drive 0 has one volume at letter E and one without a letter, which a scan
// can reach only by mounting it; drive 1 has no partitions.
class MarkerFilesTest : public ::testing::Test {
protected:
    static constexpr const char* kMountedGuid = "5a1e0000-0000-4000-8000-0000000000a1";
    static constexpr const char* kUnmountedGuid = "5a1e0000-0000-4000-8000-0000000000a2";

    void SetUp() override
    {
        // The old machine must be gone before the new one is built. Assigning the result of
        // make_unique alone would construct the second while the first still existed, and one test
        // calls SetUp again for each row.
        machine.reset();
        machine = std::make_unique<TestMachine>();
        // With a length of 4 MiB, the partitions placed at 1 and 8 MiB cover 1 to 5 and 8 to 12
        // MiB, so they do not overlap and fit the 32 MiB disk.
        auto partition = [](qint64 offset, const char* guid, const QJsonArray& letters) {
            return QJsonObject { { "offset", offset },
                                 { "length", 4 * kMiB },
                                 { "volumeGuid", QString("{%1}").arg(guid) },
                                 { "letters", letters } };
        };
        QJsonObject fixed { { "number", 0 },
                            { "personality", "ata" },
                            { "bus", "sata" },
                            { "model", "Disk" },
                            { "sizeBytes", 32 * kMiB },
                            { "partitions",
                              QJsonArray { partition(kMiB, kMountedGuid, { "E" }),
                                           partition(8 * kMiB, kUnmountedGuid, {}) } } };
        QJsonObject bare {
            { "number", 1 }, { "personality", "ata" }, { "bus", "sata" }, { "model", "Bare" }, { "sizeBytes", 8 * kMiB }
        };
        StorageDrives::Set(*machine, QJsonArray { fixed, bare });
    }

    // Fills the record through the platform layer, so its partitions and mount points come from
    // the simulated disk. EXPECT is used because ASSERT macros need a function returning void; a
    // failed read is therefore reported, yet the record is still returned.
    StorageDevice Record(int number)
    {
        StorageDevice record;
        record.DevicePath = "\\\\.\\PhysicalDrive" + std::to_string(number);
        EXPECT_EQ(Platform::GetDeviceDetails(record), ErrorCode::Success);
        return record;
    }

    QString Mounted(const QString& file) const { return "drives/E/" + file; }
    // The folder is named by the GUID without braces, whereas the partition entry in SetUp carries
    // them.
    QString Unmounted(const QString& file) const { return QString("volumes/%1/").arg(kUnmountedGuid) + file; }

    std::unique_ptr<TestMachine> machine;
};

TEST_F(MarkerFilesTest, MarkersOnMountedAndUnmountedVolumes)
{
    struct Case {
        const char* name;
        QString file;
        bool windows;
        bool liveBoot;
        bool tag;
    };
    const Case cases[] = {
        { "nothing", {}, false, false, false },
        { "windows on mounted", Mounted("Windows/explorer.exe"), true, false, false },
        { "ntldr on unmounted", Unmounted("ntldr"), true, false, false },
        { "options file on mounted", Mounted("qjv-options.cfg"), false, true, false },
        { "boot image on unmounted", Unmounted("sources/boot.wim"), false, true, false },
        { "legacy options on unmounted", Unmounted("qx-options.cfg"), false, true, false },
        { "tag on mounted", Mounted("report.tag"), false, false, true },
        { "tag on unmounted", Unmounted("report.tag"), false, false, true },
    };
    for (const Case& c : cases) {
        // Googletest has already run SetUp once for the whole test. Running it again for each row
        // drops the marker file written by the row before, which would otherwise set a second
        // flag.
        SetUp();
        // The first row has no file and shows that the volumes alone raise no marker flag.
        if (!c.file.isEmpty()) {
            ASSERT_TRUE(machine->WriteFile(c.file, "x")) << c.name;
        }
        FiltersTestManager manager;
        DeviceManager::Settings settings;
        // The tag has no fixed name: the scan looks for the configured one, so this must equal the
        // file name in the tag rows.
        settings.RemovableDeviceTagName = "report.tag";
        manager.SetSettings(settings);
        // Read before the scan to compare with afterwards. If the volume without a letter stayed
        // mounted on this one, the next free letter would differ.
        const std::string freeLetter = Platform::GetFreeDriveLetter();
        const device_ptr_t device = Device(Record(0));
        manager.ScanDeviceForFiles(device);
        const StorageDevice& d = device->GetStorageDevice();
        // Expected in every row, including the one without a file: it follows from the volumes,
        // not from the markers on them.
        EXPECT_TRUE(d.IsMountable) << c.name;
        EXPECT_EQ(d.ContainsWindows, c.windows) << c.name;
        EXPECT_EQ(d.ContainsLiveBoot, c.liveBoot) << c.name;
        EXPECT_EQ(d.ContainsReportingTag, c.tag) << c.name;
        // The manager's default program folder is not on this drive, so no marker file may be
        // taken for the product.
        EXPECT_FALSE(d.ContainsProduct) << c.name;
        // The volume mounted for the scan is gone again.
        EXPECT_EQ(Platform::GetFreeDriveLetter(), freeLetter) << c.name;
    }
}

TEST_F(MarkerFilesTest, ProgramFolderOnTheDriveMarksTheProduct)
{
    FiltersTestManager manager;
    manager.applicationDirectory = "e:/Tools/Quillmere";
    const device_ptr_t device = Device(Record(0));
    manager.ScanDeviceForFiles(device);
    EXPECT_TRUE(device->GetStorageDevice().ContainsProduct);
    // Uses the flag the scan has just set; with default settings that is enough to refuse wiping.
    manager.UpdateAllowWipingFlag(device);
    EXPECT_FALSE(device->GetStorageDevice().AllowWiping);
}

TEST_F(MarkerFilesTest, DriveWithoutVolumesGetsNoFlags)
{
    // The marker goes onto drive 0 while drive 1 is scanned, so a scan that looked at volumes of
    // other drives would set a flag here.
    ASSERT_TRUE(machine->WriteFile(Mounted("Windows/explorer.exe"), "x"));
    FiltersTestManager manager;
    const device_ptr_t device = Device(Record(1));
    ASSERT_TRUE(device->GetStorageDevice().Partitions.empty());
    manager.ScanDeviceForFiles(device);
    const StorageDevice& d = device->GetStorageDevice();
    EXPECT_FALSE(d.IsMountable || d.ContainsWindows || d.ContainsLiveBoot || d.ContainsProduct
                 || d.ContainsReportingTag);
}

TEST_F(MarkerFilesTest, VolumeThatCannotBeMountedIsSkipped)
{
    ASSERT_TRUE(machine->WriteFile(Mounted("ntldr"), "x"));
    FiltersTestManager manager;
    StorageDevice record = Record(0);
    // Points the second partition at a volume the simulated machine does not define and leaves it
    // no mount point, so the scan has to try a mount that fails. The marker lies on the first
    // partition and must still be reported.
    record.Partitions[1].VolumePath = "\\\\?\\Volume{00000000-0000-4000-8000-00000000dead}";
    record.Partitions[1].MountPoints.clear();
    const device_ptr_t device = Device(record);
    manager.ScanDeviceForFiles(device);
    EXPECT_TRUE(device->GetStorageDevice().ContainsWindows);
}

namespace {

// A RAID back end filled by hand. It counts how often it is asked but leaves the search to the
// base class, so the real lookup by path is what the tests exercise.
class FakeRaid : public Raid::IRaid {
public:
    explicit FakeRaid(std::string name)
        : m_name(std::move(name))
    {
    }
    bool LoadConfiguration() override { return true; }
    std::string GetName() override { return m_name; }
    bool IsPresent() override { return true; }
    bool GetDrivesForDevice(const std::string& path, std::vector<Raid::PhysicalDrive>& drives) override
    {
        ++lookups;
        return IRaid::GetDrivesForDevice(path, drives);
    }
    // Each call adds a controller of its own with one array and one logical drive. Publish comes
    // last, once m_controllers holds the new entry.
    void AddLogicalDrive(const std::string& deviceName, const std::vector<Raid::PhysicalDrive>& drives)
    {
        Raid::LogicalDrive logical;
        logical.DeviceName = deviceName;
        logical.Drives = drives;
        Raid::Array array;
        array.LogicalDrives.push_back(logical);
        Raid::Controller controller;
        controller.Arrays.push_back(array);
        m_controllers.push_back(controller);
        Publish();
    }
    int lookups = 0;

private:
    std::string m_name;
};

// Sector count and sector size are text here, as in the back end's structure; turning them into
// numbers is left to AssignRaidDetails.
Raid::PhysicalDrive Member(const char* serial, const char* interface, const char* sectors)
{
    Raid::PhysicalDrive drive;
    drive.Vendor = "Vendor";
    drive.Model = "Member";
    drive.Serial = serial;
    drive.Interface = interface;
    drive.Sectors = sectors;
    drive.SectorSize = "512";
    drive.Enclosure = "252";
    drive.Slot = "4";
    return drive;
}

} // namespace

TEST(DeviceManagerRaidTest, FirstBackEndThatKnowsThePathGivesTheDrives)
{
    const std::string path = "\\\\.\\PhysicalDrive2";
    auto unrelated = std::make_shared<FakeRaid>("first");
    unrelated->AddLogicalDrive("\\\\.\\PhysicalDrive7", { Member("X", "SAS", "1") });
    auto owner = std::make_shared<FakeRaid>("second");
    // Four interface texts and four kinds of sector count: a number, a non-number, an empty text
    // and another number. "SAS 12G" carries a suffix, so its transport cannot come from comparing
    // the whole text with "SAS".
    owner->AddLogicalDrive(path,
                           { Member("S1", "SATA", "1000"), Member("S2", "SAS 12G", "x"), Member("S3", "FC-AL", ""),
                             Member("S4", "PCIe", "5") });
    auto later = std::make_shared<FakeRaid>("third");
    later->AddLogicalDrive(path, { Member("Z", "SAS", "1") });
    RaidControllers controllers;
    // The order of adding is the order of asking. The first back end is asked once and does not
    // know the path, the second answers, and the third, which knows it too, is never reached.
    controllers.AddLoadedController(unrelated);
    controllers.AddLoadedController(owner);
    controllers.AddLoadedController(later);

    DeviceManager manager;
    manager.SetRaidControllers(&controllers);
    StorageDevice record;
    record.DevicePath = path;
    const device_ptr_t device = std::make_shared<BasicDevice>(record);
    manager.AssignRaidDetails(device);

    EXPECT_EQ(unrelated->lookups, 1);
    EXPECT_EQ(later->lookups, 0);
    const StorageDevice& d = device->GetStorageDevice();
    ASSERT_EQ(d.RaidDrives.size(), 4u);
    // Expected codes for the members in order: "SATA" gives 2, "SAS 12G" gives 1, "FC-AL" gives 3,
    // and "PCIe", matching none of these, gives 0.
    EXPECT_EQ(d.RaidDrives[0].Transport, 2);
    EXPECT_EQ(d.RaidDrives[1].Transport, 1);
    EXPECT_EQ(d.RaidDrives[2].Transport, 3);
    EXPECT_EQ(d.RaidDrives[3].Transport, 0);
    EXPECT_EQ(d.RaidDrives[0].Sectors, 1000u);
    // The text "x" is no number and becomes 0 instead of stopping the assignment of the remaining
    // members.
    EXPECT_EQ(d.RaidDrives[1].Sectors, 0u);
    EXPECT_EQ(d.RaidDrives[0].LogicalSectorSize, 512u);
    EXPECT_EQ(d.RaidDrives[0].EnclosureNumber, "252");
    EXPECT_EQ(d.RaidDrives[0].Slot, "4");
    // A prefix test: rfind with position 0 can match only at the start. The device's own serial
    // was empty and now begins with that of the first member.
    EXPECT_EQ(d.Serial.rfind("S1", 0), 0u);
}

// Covers both ways of having no back end: no controller set given at all, then a set that is
// empty. Neither may add a member.
TEST(DeviceManagerRaidTest, NothingWithoutControllers)
{
    StorageDevice record;
    record.DevicePath = "\\\\.\\PhysicalDrive2";
    const device_ptr_t device = std::make_shared<BasicDevice>(record);
    DeviceManager manager;
    manager.AssignRaidDetails(device);
    RaidControllers empty;
    manager.SetRaidControllers(&empty);
    manager.AssignRaidDetails(device);
    EXPECT_TRUE(device->GetStorageDevice().RaidDrives.empty());
}

TEST(SmartAttributeLookupTest, FindsByIdAndStrips)
{
    // The id 5 appears twice, and the first entry has to win. Blanks, tabs and commas around a
    // value are stripped, so " 12,\t" becomes "12" and a value made only of them becomes empty.
    const std::vector<Common::DataStructs::SmartAttribute> attributes {
        { "5", "Reallocated_Sector_Ct", " 12,\t" },
        { "9", "Power_On_Hours", " , \t" },
        { "194", "Temperature_Celsius", "36" },
        { "5", "Duplicate", "99" },
    };
    // Ids are compared as whole text: "19" does not find "194", and "05" does not find "5". An id
    // without an entry yields an empty string, just like an entry with an empty value.
    const std::pair<const char*, const char*> cases[]
        = { { "5", "12" }, { "9", "" }, { "194", "36" }, { "19", "" }, { "05", "" }, { "", "" } };
    for (const auto& [id, value] : cases)
        EXPECT_EQ(FindSmartAttributeValue(attributes, id), value) << id;
}
