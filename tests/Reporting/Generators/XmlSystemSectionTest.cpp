/*
 * Checks what the XML generator writes about the computer and about the jobs that ran on it:
 * firmware, processors, memory, devices, hardware tests, user fields, workflows and reimaging.
 * Most tests take the complete FullHardware fixture, change the few fields in question, wrap it
 * with OfHardware and compare the flattened text of one container from the tree that Root returns.
 * Since whole stretches of text are compared, the order of the leaves is part of what is tested.
 * Numbers such as internal_id=30 come from the fixture.
 */
#include "Reporting/Generators/XmlGenerator.h"
#include "datastructs/InventoryTexts.h"

#include "XmlReportFixtures.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace Reporting::Generators;
using namespace XmlReportFixtures;

namespace {

// The report always has one job, also without operations, so tests can reach for the front of the
// job list to attach a workflow.
Report OfHardware(const Hardware& hardware, std::vector<std::shared_ptr<Operation>> operations = {})
{
    Report report;
    report.Uuid = "U";
    report.Hardware = hardware;
    auto job = std::make_shared<Job>();
    job->Operations = std::move(operations);
    report.Jobs = { job };
    return report;
}

// The container as written, for the leaf types that the flattened form does not show.
std::string Raw(const XmlElement& root, const char* name)
{
    const XmlElement* found = Find(root, QString::fromLatin1(name));
    // The marker tells a container that is not there from one that is there but empty.
    return found ? found->ToDocument().toStdString() : std::string("<missing>");
}

// Counts matches that do not overlap, as the search goes on behind each match. The part must not
// be empty, or the search would never move forward.
std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The index sets the order of the fields in the report, not their order in the job. The entity id
// decides whether a field belongs to the computer or to a drive once there are several jobs.
UserField Field(std::int32_t index, const std::string& name, const std::string& value, std::int32_t entityId)
{
    UserField field;
    field.Index = index;
    field.Name = name;
    field.Value = value;
    field.EntityId = entityId;
    return field;
}

// A workflow with one blob. The flag controls whether the blobs are written when the workflow
// belongs to the whole job. The second parameter has a type but no value, to show that its leaf is
// written anyway.
std::shared_ptr<Workflow> Flow(bool blobsAtSystemLevel)
{
    auto workflow = std::make_shared<Workflow>();
    workflow->Id = 4;
    workflow->Name = "Wipe";
    workflow->Version = "2";
    workflow->Result = "Success";
    workflow->StartTime = "2025-01-01T00:00:00Z";
    workflow->EndTime = "2025-01-01T00:05:00Z";
    workflow->ReportBlobsAtSystemLevel = blobsAtSystemLevel;
    auto blob = std::make_shared<WorkflowBlob>();
    blob->ItemId = 7;
    blob->Type = "Erase";
    blob->Result = "Success";
    blob->Parameters = { KeyValueEntry("standard", "DoD", "string"), KeyValueEntry("passes", "", "uint") };
    workflow->Blobs = { blob };
    return workflow;
}

} // namespace

// Runs modes, secure boot policies and feature lists through a table, then checks the enrolment
// data and a computer without a valid entity id.
TEST(XmlSystemSectionTest, ComputerAndFirmware)
{
    struct Case {
        const char* name;
        std::int32_t mode;
        std::int32_t policy;
        std::vector<std::string> features;
        const char* expectSystem;
        const char* expectFeatures;
    };
    // Policy 1 reads "disabled", 2 and 3 read "enabled" and 0 reads "unsupported". Mode 7 has no
    // text, so its leaf is left out; the expected text shows this by having secure_boot_state
    // right behind sku_number. An empty feature list gives the single feature "Unknown".
    const Case cases[] = {
        { "uefi enabled", 2, 3, { "ACPI" }, "bios_mode=UEFI;secure_boot_state=enabled;", "feature=ACPI;" },
        { "legacy disabled", 1, 1, {}, "bios_mode=Legacy;secure_boot_state=disabled;", "feature=Unknown;" },
        { "mode 7 unsupported", 7, 0, {}, "sku_number=SKU-14;secure_boot_state=unsupported;", "feature=Unknown;" },
        { "policy 2", 0, 2, {}, "bios_mode=Unknown;secure_boot_state=enabled;", "feature=Unknown;" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh fixture, so no setting carries over from the one before.
        Hardware hardware = FullHardware();
        hardware.BIOS.Mode = c.mode;
        hardware.BIOS.SecurityPolicy = c.policy;
        hardware.BIOS.Features = c.features;
        const XmlElement root = Root(OfHardware(hardware));
        const std::string system = Section(root, "system");
        EXPECT_TRUE(Has(system, c.expectSystem)) << system;
        EXPECT_TRUE(Has(system, "uuid=4c4c4544-0042-3510-8052-b7c04f4e4d32;")) << system;
        // Only the beginning is compared, as long as the expected text, so the case with a real
        // feature and those with "Unknown" are checked in the same way.
        EXPECT_EQ(Section(root, "features").substr(0, std::string(c.expectFeatures).size()), c.expectFeatures);
    }

    // No enrolment time: the time of writing is written instead.
    Hardware hardware = FullHardware();
    hardware.Computer.MDMTimestamp.clear();
    // Status 9 has no text, so enrollment_status must not appear at all.
    hardware.Computer.MDM = 9;
    const std::string autopilot = Section(Root(OfHardware(hardware)), "autopilot");
    // The current time cannot be known beforehand, so only the first two digits of the year are
    // compared.
    EXPECT_EQ(autopilot.rfind("enrollment_query_timestamp=20", 0), 0u) << autopilot;
    EXPECT_FALSE(Has(autopilot, "enrollment_status")) << autopilot;

    // A negative entity id leaves "internal_id" out with the warning.
    LogCapture log;
    hardware.Computer.EntityId = -1;
    // The manufacturer follows the id directly, in the place where internal_id would otherwise
    // stand.
    EXPECT_EQ(Section(Root(OfHardware(hardware)), "system").rfind("id=1;manufacturer=", 0), 0u);
    EXPECT_TRUE(log.Contains(QStringLiteral("internal_id")));
}

// The first processor keeps all its data and the second loses its caches and its additional
// threads, so both forms appear in one container.
TEST(XmlSystemSectionTest, Processors)
{
    Hardware hardware = FullHardware();
    hardware.Processors[1].L1Cache.clear();
    hardware.Processors[1].L2Cache.clear();
    hardware.Processors[1].L3Cache.clear();
    // Hyperthreading is worked out from the counts: 8 threads on 4 cores read "true", while 4
    // threads, no more than the cores, read "false". The total of 8 cores is the sum over both
    // processors.
    hardware.Processors[1].Threads = 4;
    const std::string processors = Section(Root(OfHardware(hardware)), "processors");
    EXPECT_EQ(processors.rfind("total_cores=8;total_cpus=2;architecture=", 0), 0u) << processors;
    EXPECT_TRUE(Has(processors,
                    "[processor]id=1;internal_id=3;model=CW 9000;vendor=Chipworks;serial=CPU-0;"
                    "nominal_frequency=2400000000;max_frequency=4200000000;cores=4;threads=8;hyperthreading=true;"
                    "[caches][cache]type=Level 1 Cache;size=262144;[/][cache]type=Level 2 Cache;size=1048576;[/]"
                    "[cache]type=Level 3 Cache;size=8388608;[/][/]voltage=1;external_clock=100 MHz;[/]"))
        << processors;
    // A processor without cache data keeps its caches container, with nothing in it.
    EXPECT_TRUE(Has(processors, "threads=4;hyperthreading=false;[caches][/]voltage=1;")) << processors;
}

// Compares the number of slots on the board with the memory sticks fitted. Each free slot gets a
// bank of its own, marked "Empty slot".
TEST(XmlSystemSectionTest, MemoryBanksAndSlots)
{
    struct Case {
        const char* name;
        std::uint64_t slotCount;
        int sticks;
        std::size_t empty;
        const char* emptyForm;
        const char* tail;
        bool warning;
    };
    // Two sticks in four slots leave 4 - 2 = 2 empty banks, which take the form factor of the
    // fitted sticks; without a stick it is "DIMM". A slot count of 0 gives neither totals nor
    // empty banks, so the text ends with the last stick. Three sticks on two slots would make the
    // free count negative: the total is written, and free_slots is left out with a warning.
    const Case cases[] = {
        { "two of four", 4, 2, 2, "SODIMM", "total_slots=4;free_slots=2;", false },
        { "no stick", 4, 0, 4, "DIMM", "total_slots=4;free_slots=4;", false },
        { "no slots", 0, 2, 0, "", "hz=3200000000;[/]", false },
        { "three on two", 2, 3, 0, "", "[/]total_slots=2;", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Hardware hardware = FullHardware();
        hardware.Motherboard.TotalRamSlots = c.slotCount;
        // Makes the list shorter or longer as the case needs and fills up with copies of the first
        // stick, so the fixture has to hold at least one.
        hardware.RamSticks.resize(static_cast<std::size_t>(c.sticks), hardware.RamSticks.front());
        // A new capture for each case keeps the warning of one case out of the check of the next.
        LogCapture log;
        const std::string memory = Section(Root(OfHardware(hardware)), "memory");
        EXPECT_EQ(Occurrences(memory, "[memory_bank]id="), static_cast<std::size_t>(c.sticks)) << memory;
        EXPECT_EQ(Occurrences(memory, std::string("[memory_bank]type=Empty slot;form_factor=") + c.emptyForm + ";[/]"),
                  c.empty)
            << memory;
        // Compares the end of the text, where the totals stand behind the last bank.
        EXPECT_EQ(memory.substr(memory.size() - std::string(c.tail).size()), c.tail) << memory;
        EXPECT_EQ(log.Contains(QStringLiteral("free_slots")), c.warning);
    }
    Hardware hardware = FullHardware();
    // The unchanged fixture has 17179869184 bytes, which is 16 GiB. The totals stand in front of
    // the first bank.
    EXPECT_EQ(Section(Root(OfHardware(hardware)), "memory")
                  .rfind("total_memory=17179869184;physical_memory=17179869184;"
                         "[memory_bank]id=1;internal_id=6;vendor=Memorian;",
                         0),
              0u);
}

// Values 0 and 1 give no device, and the container is then empty. Value 2 is version 1.2, and both
// 3 and 5 read as 2.0.
TEST(XmlSystemSectionTest, TpmVersions)
{
    const std::pair<std::int32_t, const char*> cases[] = {
        { 0, "" },
        { 1, "" },
        { 2, "[tpm_device]id=1;version=1.2;[/]" },
        { 3, "[tpm_device]id=1;version=2.0;[/]" },
        { 5, "[tpm_device]id=1;version=2.0;[/]" },
    };
    for (const auto& [tpm, expected] : cases) {
        SCOPED_TRACE(tpm);
        Hardware hardware = FullHardware();
        hardware.Computer.TPM = tpm;
        EXPECT_EQ(Section(Root(OfHardware(hardware)), "tpm_devices"), expected);
    }
}

// Covers the conversions in single devices first and then which lists are written when they have
// no entries.
TEST(XmlSystemSectionTest, DeviceLists)
{
    // PCI ids and video memory.
    struct Pci {
        const char* id;
        const char* expected;
    };
    // The id is split at the colon, and each half gets the prefix 0x and lower case letters. If
    // the text is empty or has no colon, neither leaf is written.
    const Pci pcis[] = { { "8086:15B8", "vendor_id=0x8086;model_id=0x15b8;" }, { "", "" }, { "8086", "" } };
    for (const auto& pci : pcis) {
        SCOPED_TRACE(pci.id);
        Hardware hardware = FullHardware();
        hardware.NICS[0].PciId = pci.id;
        // The whole interface is compared, so half of an id would fail the test too.
        EXPECT_EQ(Section(Root(OfHardware(hardware)), "network_interface"),
                  std::string("id=1;internal_id=30;vendor=Netco;model=Ethernet 1G;model_description=Gigabit adapter;"
                              "type=Ethernet;mac=00:11:22:33:44:55;")
                      + pci.expected);
    }
    // The text is converted to bytes: 4096 * 1048576 = 4294967296. Unlike the ids above, an empty
    // text still gives a leaf, with the value 0.
    const std::pair<const char*, const char*> memories[]
        = { { "4096 MB", "video_memory=4294967296;" }, { "", "video_memory=0;" } };
    for (const auto& [text, expected] : memories) {
        Hardware hardware = FullHardware();
        hardware.DisplayAdapters[0].VideoMemory = text;
        EXPECT_TRUE(Has(Section(Root(OfHardware(hardware)), "video_card"), expected)) << text;
    }

    // No battery: no container, every other list still there.
    Hardware hardware = FullHardware();
    hardware.Batteries.clear();
    // The webcams are emptied as well, to show the difference: their container stays in the report
    // while that of the batteries goes away.
    hardware.Webcams.clear();
    const XmlElement root = Root(OfHardware(hardware));
    EXPECT_EQ(Find(root, QStringLiteral("batteries")), nullptr);
    for (const char* list : { "optical_drives", "ports", "usb_ports", "touchbars", "webcameras", "speakers" })
        EXPECT_NE(Find(root, QString::fromLatin1(list)), nullptr) << list;
    // The ports in this list come from hardware tests. This report has none, so the list is empty.
    EXPECT_EQ(Section(root, "usb_ports"), "");

    // External input devices: keyboard first, numbered together.
    EXPECT_EQ(Section(root, "usb_devices"),
              "[usb_device]id=1;internal_id=39;product_name=USB keyboard;[/]"
              "[usb_device]id=2;internal_id=38;product_name=USB mouse;[/]");
    EXPECT_EQ(Section(root, "trackpads"), "[trackpad]id=1;internal_id=37;description=Built-in trackpad;[/]");
    // The USB keyboard is listed among the external devices above and must not turn up here a
    // second time.
    EXPECT_EQ(Section(root, "keyboards"), "");
}

// The port list is put together from the USB results of hardware test operations. Each operation
// adds its ports and then a count per USB version, so two operations give two separate counts.
TEST(XmlSystemSectionTest, UsbPortsFromTheHardwareTest)
{
    TestResultInfo second = UsbPorts();
    // The first port has only a type and the second only a vendor and a speed that is no number.
    // Such a speed reads as 0, and a port without a type is missing from the count, so version 4.0
    // is counted once.
    second.Details = { { { "type", "USB 4" } }, { { "vendor", "Solo" }, { "speed", "x" } } };
    auto tests = Diagnostics({ UsbPorts() });
    auto again = Diagnostics({ second });
    // A self test never reaches the port list.
    auto selfTest = Diagnostics({ UsbPorts() });
    // The operation holds the same USB result as the first one and differs in its type number, so
    // it is the type that keeps it out of the list.
    selfTest->Type = 5;
    const std::string ports = Section(Root(OfHardware(FullHardware(), { tests, selfTest, again })), "usb_ports");
    // Within one count, the versions go up from 1.0 to 3.0 although the ports come in another
    // order. A port without a vendor has no device entry. A vendor without a speed gives a read
    // speed of 0, but no speed leaf on the port itself.
    EXPECT_EQ(ports,
              "[usb_port]speed=480;type=2.0;[/]"
              "[usb_port]speed=35;type=3.0;[usb_device]type=Acme Stick;average_read_speed=35;[/][/]"
              "[usb_port]type=1.0;[usb_device]type=Acme;average_read_speed=0;[/][/]"
              "[count][usb_specification]version=1.0;count=1;[/][usb_specification]version=2.0;count=1;[/]"
              "[usb_specification]version=3.0;count=1;[/][/]"
              "[usb_port]type=4.0;[/][usb_port]speed=0;[usb_device]type=Solo;average_read_speed=0;[/][/]"
              "[count][usb_specification]version=4.0;count=1;[/][/]");
}

// Feeds five results into one operation in mixed order. The tests come out sorted by name, so the
// battery is first although it was third in the list.
TEST(XmlSystemSectionTest, HardwareTestResults)
{
    TestResultInfo battery = Result(2001, 0);
    TestResultInfo keyboard = Result(4001, 1);
    // Both notes have no text. The comments container is still written, but no comment is put into
    // it.
    keyboard.Notes = { { "Keys", "" }, { "Row", "" } };
    // Result 7 has no status text, so this entry has a hardware id and no status. The result with
    // 3001 and 3 further down leaves no entry at all.
    TestResultInfo odd = Result(9001, 7);
    TestResultInfo details = Result(5001, 4);
    // The values of the second group become leaves sorted by name, and the group with "first"
    // leaves nothing in the expected text. They cover the forms a value can take: plain digits,
    // leading zeros, a sign, a decimal point and no text.
    details.Details
        = { { { "first", "1" } },
            { { "count", "12" }, { "padded", "0042" }, { "minus", "-1" }, { "ratio", "1.5" }, { "empty", "" } } };
    details.Notes = { { "Level", "too quiet" }, { "Noise", "" } };
    const XmlElement root
        = Root(OfHardware(FullHardware(), { Diagnostics({ keyboard, Result(3001, 3), battery, odd, details }) }));
    EXPECT_EQ(Section(root, "hardware_tests"),
              "[battery]hardware_id=2001;status=successful;[/][cpu]hardware_id=9001;[/]"
              "[keyboard]hardware_id=4001;status=failed;[comments][/][/]"
              "[microphone]hardware_id=5001;status=not supported;count=12;empty=;minus=-1;padded=0042;ratio=1.5;"
              "[comments]comment=Level: too quiet;[/][/]elapsed_time=00:12:34;");
    // The flattened text shows no types, so the written form is checked too. Only values made up
    // of digits are of type uint, and 0042 keeps its zeros. A sign, a decimal point or an empty
    // value makes it a string.
    const std::string raw = Raw(root, "hardware_tests");
    for (const char* leaf :
         { R"(<entry name="count" type="uint">12</entry>)", R"(<entry name="padded" type="uint">0042</entry>)",
           R"(<entry name="minus" type="string">-1</entry>)", R"(<entry name="ratio" type="string">1.5</entry>)",
           R"(<entry name="empty" type="string"/>)" })
        EXPECT_TRUE(Has(raw, leaf)) << leaf << raw;
}

// Fields are split into general ones and ones per drive only if the report has more than one job.
TEST(XmlSystemSectionTest, UserFields)
{
    struct Case {
        const char* name;
        std::vector<std::vector<UserField>> jobs;
        const char* fields;
        const char* perDrive;
    };
    // With one job, fields with entity ids 5 and 3 are general too, sorted by index. With several
    // jobs, fields with entity id 1 are general, and one that is repeated with the same content
    // appears once. The others are grouped by entity id in ascending order, so -1 comes before 22,
    // and repeated fields within a group are kept.
    const Case cases[] = {
        { "one job keeps every field general",
          { { Field(2, "Bay", "B", 5), Field(1, "Tech", "Ann", 3) } },
          "Tech=Ann;Bay=B;",
          "<missing>" },
        { "a shared computer field once",
          { { Field(1, "Tech", "Ann", 1) }, { Field(1, "Tech", "Ann", 1), Field(2, "Order", "77", 1) } },
          "Tech=Ann;Order=77;",
          "<missing>" },
        { "drive groups in ascending ids",
          { { Field(1, "Tech", "Ann", 1), Field(3, "Bay", "9", 22) },
            { Field(3, "Bay", "4", -1) },
            { Field(3, "Bay", "5", 22), Field(3, "Bay", "5", 22) } },
          "Tech=Ann;",
          "[disk_-1]Bay=4;[/][disk_22]Bay=9;Bay=5;Bay=5;[/]" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Report report = OfHardware(FullHardware());
        // The job that OfHardware added has to go, since it would count as a further job and
        // change how the fields are split.
        report.Jobs.clear();
        for (const auto& fields : c.jobs) {
            auto job = std::make_shared<Job>();
            job->UserFields = fields;
            report.Jobs.push_back(job);
        }
        const XmlElement root = Root(report);
        EXPECT_EQ(Section(root, "fields"), c.fields);
        // Without fields for a drive, the container is not written at all.
        EXPECT_EQ(Section(root, "per_drive_fields"), c.perDrive);
    }
}

// A workflow can belong to the job, where it is written in the system container, or to a drive,
// where it is written in the disk container. The two places differ in when the blobs are written.
TEST(XmlSystemSectionTest, WorkflowAtSystemAndDiskLevel)
{
    Hardware hardware = FullHardware();
    // One drive is enough and makes sure that the disk container read below is the one with the
    // workflow.
    hardware.StorageDevices.resize(1);
    // The flag is off here as well, yet the drive has its blobs written: it matters only at system
    // level.
    hardware.StorageDevices[0].Workflow = Flow(false);
    hardware.StorageDevices[0].EntityInformation = { KeyValueEntry("slot", "", "uint") };
    Report report = OfHardware(hardware);
    report.Jobs.front()->Workflow = Flow(false);
    report.Jobs.front()->EntityInformation = { KeyValueEntry("asset", "A-1", "string") };
    const XmlElement root = Root(report);

    const std::string header = "id=4;name=Wipe;version=2;result=Success;start_time=2025-01-01T00:00:00+0000;"
                               "end_time=2025-01-01T00:05:00+0000;";
    const std::string blobs = "[blobs][blob]item_id=7;type=Erase;result=Success;[params][param]key=standard;value=DoD;"
                              "[/][param]key=passes;value=;[/][/][/][/]";
    const std::string system = Section(root, "system");
    // At system level the workflow closes right after its header, since the flag is off and the
    // blobs are left out.
    EXPECT_TRUE(Has(system, "[/][entity_infos][entity_info]key=asset;value=A-1;[/][/][workflow]" + header + "[/]"))
        << system;
    const std::string disk = Section(root, "disk");
    EXPECT_TRUE(Has(disk, "[entity_infos][entity_info]key=slot;value=;[/][/][workflow]" + header + blobs + "[/]"))
        << disk;
    // An empty value does not lose its leaf or its type: it is written as an empty uint.
    EXPECT_TRUE(Has(Raw(root, "disk"), R"(<entry name="value" type="uint"/>)"));

    // Blobs at system level when the workflow asks; a sub-workflow follows its own flag.
    auto outer = Flow(true);
    auto inner = Flow(false);
    inner->Name = "Inner";
    // The inner workflow sits in the blob of the outer one and has its flag off.
    outer->Blobs.front()->SubWorkflow = inner;
    report.Jobs.front()->Workflow = outer;
    report.Jobs.front()->EntityInformation.clear();
    const std::string nested = Section(Root(report), "system");
    EXPECT_TRUE(Has(nested, "[/][workflow]" + header + "[blobs][blob]item_id=7;type=Erase;result=Success;[params]"))
        << nested;
    // The name and version of the inner workflow stand directly in the blob. The three closing
    // marks behind them end the blob, the blobs and the outer workflow, so the inner workflow has
    // no blobs of its own.
    EXPECT_TRUE(Has(nested, "[/][/]name=Inner;version=2;[/][/][/]")) << nested;
    EXPECT_FALSE(Has(nested, "entity_infos")) << nested;

    // A disk without a workflow has neither.
    hardware.StorageDevices[0].Workflow.reset();
    // The drive still has its entity information at this point. It is left out because it is
    // written only together with a workflow.
    EXPECT_FALSE(Has(Section(Root(OfHardware(hardware)), "disk"), "entity_infos"));
}

// In a blob of type "diagnose", parameters whose key starts with "hardwareTests." are gathered
// under the test they name, while all others stay as they are.
TEST(XmlSystemSectionTest, DiagnoseParametersAreGroupedPerTest)
{
    // The flag has to be on, or the blobs with the parameters would not be written at system
    // level.
    auto workflow = Flow(true);
    auto& blob = *workflow->Blobs.front();
    blob.Type = "diagnose";
    // The keys cover each form: the name entry, which is dropped, a test with a setting, a test
    // alone, and a setting with a further dot. The two battery settings stand apart in the list to
    // show that they are brought together.
    blob.Parameters = { KeyValueEntry("hardwareTests.name", "battery", "string"),
                        KeyValueEntry("hardwareTests.battery.threshold", "80", "uint"),
                        KeyValueEntry("defaultAction", "skip", "string"),
                        KeyValueEntry("hardwareTests.webcam", "", "string"),
                        KeyValueEntry("abc", "1", "uint"),
                        KeyValueEntry("hardwareTests.audio.level.max", "9", "uint"),
                        KeyValueEntry("hardwareTests.battery.mode", "full", "string") };
    Report report = OfHardware(FullHardware());
    report.Jobs.front()->Workflow = workflow;
    const XmlElement root = Root(report);
    // Plain keys come first in their given order, then the tests sorted by name. Within a test the
    // settings keep their order, so threshold stays ahead of mode. A key is cut only behind the
    // name of the test, so "audio.level.max" becomes the setting level.max of audio. The webcam
    // has no setting and gets an empty list.
    EXPECT_EQ(Section(root, "params"),
              "[param]key=defaultAction;value=skip;[/][param]key=abc;value=1;[/]"
              "[param]key=audio;[params][param]key=level.max;value=9;[/][/][/]"
              "[param]key=battery;[params][param]key=threshold;value=80;[/][param]key=mode;value=full;[/][/][/]"
              "[param]key=webcam;[params][/][/]");
    EXPECT_TRUE(Has(Raw(root, "params"), R"(<entry name="value" type="uint">80</entry>)"));
}

// Checks a failed and a successful reimaging, as well as a report that has none.
TEST(XmlSystemSectionTest, ReimagingEntries)
{
    // Builds a reimaging that takes one hour and leaves its image and product key data at their
    // defaults.
    const auto reimage = [](std::int32_t result, std::vector<OperationException> findings) {
        auto operation = std::make_shared<Operation>();
        operation->Type = 6;
        operation->Result = result;
        operation->StartTime = "2025-06-01T10:00:00Z";
        operation->EndTime = "2025-06-01T11:00:00Z";
        operation->ReimagingOperation = std::make_shared<ReimagingOperation>();
        operation->Exceptions = std::move(findings);
        return operation;
    };
    OperationException failure(801);
    failure.Type = 3;
    failure.Message = "Write failed";
    OperationException info(5);
    info.Type = 1;
    const XmlElement failed = Root(OfHardware(FullHardware(), { reimage(4, { info, failure }) }));
    // Result 4 reads "Failed". The finding of type 3 gets a failure container with its message,
    // while the one of type 1 shows up only by its id in the messages list, which keeps the given
    // order.
    EXPECT_EQ(Section(failed, "reimage"),
              "[dpk]coa_type=;product_key_id=;product_key=;[/][image]image_name=;windows_edition=;windows_version=;[/]"
              "state=Failed;start_time=2025-06-01T10:00:00+0000;end_time=2025-06-01T11:00:00+0000;"
              "elapsed_time=01:00:00;[reimage_details][failure]message_id=801;message=Write failed;[/]"
              "[messages]message_id=5;message_id=801;[/][/]");
    // Image data that is not set is still written, as empty leaves of type string.
    EXPECT_TRUE(Has(Raw(failed, "image"), R"(<entry name="image_name" type="string"/>)"));
    const XmlElement clean = Root(OfHardware(FullHardware(), { reimage(2, {}) }));
    EXPECT_EQ(Section(clean, "reimage_details"), "");
    EXPECT_TRUE(Has(Section(clean, "reimage"), "state=Successful;"));
    // Without a reimaging operation the container is missing, not empty.
    EXPECT_EQ(Find(Root(OfHardware(FullHardware())), QStringLiteral("reimages")), nullptr);
}

// Numbers outside the tables, on either side for the firmware mode, give an empty text and not
// "Unknown", which is the text for mode 0 alone. This is what lets the report leave the leaf out
// for a mode such as 7.
TEST(XmlSystemSectionTest, TextTables)
{
    EXPECT_EQ(BiosModeToString(0), "Unknown");
    EXPECT_EQ(BiosModeToString(2), "UEFI");
    EXPECT_EQ(BiosModeToString(3), "");
    EXPECT_EQ(BiosModeToString(-1), "");
    EXPECT_EQ(EnrollmentStatusToString(2), "Not enrolled");
    EXPECT_EQ(EnrollmentStatusToString(5), "Validating");
    EXPECT_EQ(EnrollmentStatusToString(6), "");
}
