/*
 * Checks the peripheral inventory on made-up input: keyboards, mice, network adapters, optical
 * drives, sound cards, storage controllers, audio endpoints and the MDM state. The tests write WMI
 * rows, a device list or a fake dsregcmd tool into a TestMachine and compare what HardwareInfoImpl
 * returns, mostly in the order of the input. Rows cover what WMI queries answer, while Devices
 * covers keyboards, mice and audio endpoints. Most tests are tables of cases, so a new rule
 * usually means one more row and its expectation.
 */
#include "support/TestMachine.h"

#include "HardwareTestSupport.h"

#include "common/Hardware/HardwareInfoImpl.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using Common::Hardware::HardwareInfoImpl;

namespace {

// The fixture owns one machine per test. A test that writes nothing therefore sees no WMI rows and
// no devices.
class PeripheralInventoryTest : public ::testing::Test {
protected:
    void Rows(const char* className, const QJsonArray& rows)
    {
        machine.WriteFile(QStringLiteral("wmi/%1.json").arg(QLatin1String(className)), QJsonDocument(rows).toJson());
    }
    // Writes the whole device list at once, so a test passes all its devices in one call; a second
    // call would replace them.
    void Devices(const QJsonArray& devices)
    {
        machine.WriteFile(QStringLiteral("devices.json"), QJsonDocument(devices).toJson());
    }

    TestMachine machine { QJsonObject { { "hardwareSource", "fixtures" } } };
};

// An undefined value for the ids leaves the key out altogether, which stands for a device that
// reports no hardware ids.
QJsonObject Input(const char* setupClass, const char* instance, const char* description, QJsonValue ids)
{
    QJsonObject device { { "class", setupClass }, { "instanceId", instance }, { "description", description } };
    if (!ids.isUndefined())
        device.insert(QStringLiteral("hardwareIds"), ids);
    return device;
}

} // namespace

TEST_F(PeripheralInventoryTest, BuiltInKeyboardsAlternateAndUsbOnesAreExternal)
{
    // The built-in keyboards are the first, second and fourth entries. They alternate between
    // listed and left out, so the first and "Third Built-in" stay. The USB one between them is
    // listed and does not advance the alternation.
    Devices({
        Input("Keyboard", "ACPI\\PNP0303\\4&1", "Standard PS/2 Keyboard", QJsonArray { "ACPI\\PNP0303", "*PNP0303" }),
        Input("Keyboard", "HID\\CONVERTEDDEVICE&COL01\\5&1", "HID Keyboard Device",
              QJsonArray { "HID\\CONVERTEDDEVICE&Col01", "HID_DEVICE_UP:0001_U:0006" }),
        Input("Keyboard", "HID\\VID_046D&PID_C31C&MI_00\\7&1", "USB Keyboard",
              QJsonArray { "HID\\vid_046d&pid_c31c&MI_00", "HID_DEVICE" }),
        Input("Keyboard", "ACPI\\PNP0303\\4&2", "Third Built-in", QJsonArray { "ACPI\\PNP0303" }),
        Input("Keyboard", "ROOT\\KEYBOARD\\0000", "No Ids", QJsonValue::Undefined),
        // Pointing devices are a class of their own.
        Input("Mouse", "ACPI\\PNP0F13\\4&1", "PS/2 Compatible Mouse", QJsonArray { "ACPI\\PNP0F13" }),
    });
    HardwareInfoImpl impl;
    const auto keyboards = impl.GatherKeyboards();
    struct Expected {
        const char* description;
        bool builtIn;
    };
    // The HID keyboard is the second built-in one and is left out; the "vid_"/"pid_"
    // markers are found in any case; a device without hardware ids is not built in.
    const Expected expected[] = {
        { "Standard PS/2 Keyboard", true },
        { "USB Keyboard", false },
        { "Third Built-in", true },
        { "No Ids", false },
    };
    // The count has to match before the loop, which uses the same index for both lists.
    ASSERT_EQ(keyboards.size(), std::size(expected));
    for (std::size_t i = 0; i < keyboards.size(); ++i) {
        EXPECT_EQ(keyboards[i].Description, expected[i].description) << i;
        EXPECT_EQ(keyboards[i].BuiltIn, expected[i].builtIn) << i;
        EXPECT_EQ(keyboards[i].EntityId, -1);
        EXPECT_EQ(keyboards[i].UUID.size(), 36u);
    }
    // Three built-in keyboards were gathered just before, yet the first built-in mouse is listed:
    // the alternation does not carry over from keyboards to mice.
    const auto mice = impl.GatherPointingDevices();
    ASSERT_EQ(mice.size(), 1u);
    EXPECT_EQ(mice[0].Description, "PS/2 Compatible Mouse");
    EXPECT_TRUE(mice[0].BuiltIn);
}

TEST_F(PeripheralInventoryTest, PeripheralDescriptionFallsBackToFriendlyName)
{
    // There is no "description" key here, so the friendly name is used. The vendor and product ids
    // in the hardware id make the mouse external.
    QJsonObject named { { "class", "Mouse" },
                        { "instanceId", "HID\\VID_1234&PID_0001\\1" },
                        { "friendlyName", "Friendly Mouse" },
                        { "hardwareIds", QJsonArray { "HID\\VID_1234&PID_0001" } } };
    Devices({ named });
    HardwareInfoImpl impl;
    const auto mice = impl.GatherPointingDevices();
    ASSERT_EQ(mice.size(), 1u);
    EXPECT_EQ(mice[0].Description, "Friendly Mouse");
    EXPECT_FALSE(mice[0].BuiltIn);
}

TEST_F(PeripheralInventoryTest, NicSpeedsAndDescriptions)
{
    struct Case {
        QJsonValue speed;
        const char* expected;
    };
    // Speeds are in bits per second and are cut, not rounded: 2500000000 gives "2 gbps" and 999999
    // gives "999 kbps". The largest accepted value is 1000000000000; one more gives "N/A". Null
    // counts as 0.
    const Case cases[] = {
        { "1000000000", "1 gbps" }, { "2500000000", "2 gbps" },       { "866700000", "866 mbps" },
        { "54000000", "54 mbps" },  { "999999", "999 kbps" },         { "1000000000000", "1000 gbps" },
        { "1000000000001", "N/A" }, { "9223372036854775807", "N/A" }, { QJsonValue::Null, "0 kbps" },
    };
    QJsonArray rows;
    // The description repeats the product name in these rows, which is why an empty one is
    // expected for each of them.
    for (const Case& c : cases)
        rows.append(QJsonObject { { "Manufacturer", "Intel Corporation" },
                                  { "ProductName", "Intel(R) Ethernet Connection I219-LM" },
                                  { "Description", "Intel(R) Ethernet Connection I219-LM" },
                                  { "Speed", c.speed },
                                  { "AdapterType", "Ethernet 802.3" },
                                  { "MACAddress", "00:1B:21:3A:4F:5C" },
                                  { "PNPDeviceID", "PCI\\VEN_8086&DEV_15B7&SUBSYS_07A11028&REV_31\\3&11583659&0&FE" },
                                  { "PhysicalAdapter", true } });
    // This adapter is flagged as physical and is still left out, so the flag alone does not
    // decide.
    rows.append(QJsonObject { { "ProductName", "Hyper-V Virtual Ethernet Adapter" }, { "PhysicalAdapter", true } });
    rows.append(QJsonObject { { "ProductName", "WAN Miniport (IP)" }, { "PhysicalAdapter", false } });
    // This row has a description of its own and no speed, manufacturer or address. It is the one
    // extra record in the expected count.
    rows.append(QJsonObject {
        { "ProductName", "Wi-Fi 6 AX201" }, { "Description", "Wi-Fi 6 AX201 160MHz" }, { "PhysicalAdapter", true } });
    Rows("Win32_NetworkAdapter", rows);
    HardwareInfoImpl impl;
    const auto nics = impl.GatherNics();
    ASSERT_EQ(nics.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(nics[i].Speed, cases[i].expected) << i;
        EXPECT_EQ(nics[i].Description, "") << i;
    }
    EXPECT_EQ(nics[0].Manufacturer, "Intel Corporation");
    EXPECT_EQ(nics[0].Model, "Intel(R) Ethernet Connection I219-LM");
    EXPECT_EQ(nics[0].MACAddress, "00:1B:21:3A:4F:5C");
    // Built from the VEN_ and DEV_ parts of the PNP device id; the subsystem and revision are not
    // part of it.
    EXPECT_EQ(nics[0].PciId, "8086:15B7");
    EXPECT_EQ(nics[0].Interface, "Ethernet 802.3");
    EXPECT_EQ(nics[0].InterfaceName, "");
    // The virtual and the non-physical adapter are left out by the query; a row
    // without Speed reads as null.
    EXPECT_EQ(nics.back().Model, "Wi-Fi 6 AX201");
    EXPECT_EQ(nics.back().Description, "Wi-Fi 6 AX201 160MHz");
    EXPECT_EQ(nics.back().Speed, "0 kbps");
}

TEST_F(PeripheralInventoryTest, DescriptionRule)
{
    struct Case {
        QJsonValue name;
        QJsonValue description;
        const char* expected;
    };
    // A description is dropped when it equals the name, because it adds nothing. The comparison is
    // exact: "DVD-RW" differs from "DVD RW" and stays. A null name does not suppress a
    // description.
    const Case cases[] = {
        { "DVD RW", "DVD RW", "" },
        { "DVD RW", "DVD-RW", "DVD-RW" },
        { "DVD RW", "CD-ROM Drive", "CD-ROM Drive" },
        { "", "", "" },
        { QJsonValue::Null, "CD-ROM Drive", "CD-ROM Drive" },
    };
    QJsonArray rows;
    for (const Case& c : cases)
        rows.append(QJsonObject {
            { "Manufacturer", "(Standard CD-ROM drives)" }, { "Name", c.name }, { "Description", c.description } });
    Rows("Win32_CDROMDrive", rows);
    HardwareInfoImpl impl;
    const auto drives = impl.GatherOpticalDrives();
    // Rows with an empty or null name still give a record, so the counts are equal.
    ASSERT_EQ(drives.size(), std::size(cases));
    for (std::size_t i = 0; i < drives.size(); ++i)
        EXPECT_EQ(drives[i].Description, cases[i].expected) << i;
    EXPECT_EQ(drives[0].Manufacturer, "(Standard CD-ROM drives)");
    EXPECT_EQ(drives[0].Model, "DVD RW");
}

TEST_F(PeripheralInventoryTest, MultimediaCards)
{
    // One card on the HD audio bus and one on USB, since their ids are spelled differently: VEN_
    // and DEV_ for the first, VID_ and PID_ for the second. Both end up in the same
    // "vendor:device" form.
    Rows("Win32_SoundDevice",
         { QJsonObject { { "Manufacturer", "Realtek" },
                         { "Name", "Realtek High Definition Audio" },
                         { "PNPDeviceID", "HDAUDIO\\FUNC_01&VEN_10EC&DEV_0295&SUBSYS_10280817&REV_1000\\4&1" } },
           QJsonObject { { "Name", "USB Audio Device" }, { "PNPDeviceID", "USB\\VID_0D8C&PID_0014&MI_00\\6&1" } } });
    HardwareInfoImpl impl;
    const auto cards = impl.GatherMultimediaCards();
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].Manufacturer, "Realtek");
    EXPECT_EQ(cards[0].Model, "Realtek High Definition Audio");
    EXPECT_EQ(cards[0].PciId, "10EC:0295");
    EXPECT_EQ(cards[1].PciId, "0D8C:0014");
    // A row without a manufacturer reads as an empty string and is still listed.
    EXPECT_EQ(cards[1].Manufacturer, "");
}

TEST_F(PeripheralInventoryTest, StorageControllersShareTheRecordLimit)
{
    // The number of IDE rows to write, and how many of the 40 ordinary SCSI rows should still fit.
    struct Case {
        int ide;
        std::size_t expectedScsi;
    };
    // IDE and SCSI controllers share 128 records and IDE comes first. With 100 IDE rows 28 places
    // are left for SCSI, with 128 or 130 none, and with no IDE rows all 40 fit.
    for (const Case& c : { Case { 130, 0 }, Case { 128, 0 }, Case { 100, 28 }, Case { 0, 40 } }) {
        QJsonArray ide;
        // The description equals the name and is expected to come out empty. The driver name is
        // present in the row but must not appear in the IDE record.
        for (int i = 0; i < c.ide; ++i)
            ide.append(QJsonObject { { "Name", QStringLiteral("IDE %1").arg(i) },
                                     { "Description", QStringLiteral("IDE %1").arg(i) },
                                     { "PNPDeviceID", "PCI\\VEN_8086&DEV_7111\\3&1" },
                                     { "DriverName", "should not be read" } });
        QJsonArray scsi;
        for (int i = 0; i < 40; ++i)
            scsi.append(QJsonObject { { "Manufacturer", "Samsung" },
                                      { "Name", QStringLiteral("NVMe %1").arg(i) },
                                      { "Description", "Standard NVM Express Controller" },
                                      { "PNPDeviceID", "PCI\\VEN_144D&DEV_A808&SUBSYS_A801144D&REV_00\\4&1" },
                                      { "DriverName", "stornvme" } });
        // The 41st SCSI row. In the case without IDE rows there is room for it, so its absence
        // from the result comes from a filter and not from the limit.
        scsi.append(QJsonObject { { "Name", "Microsoft Storage Spaces Controller" },
                                  { "PNPDeviceID", "ROOT\\SPACEPORT\\0000" },
                                  { "DriverName", "spaceport" } });
        // Both files are written anew in each pass, so the rows of the case before do not remain.
        Rows("Win32_IDEController", ide);
        Rows("Win32_SCSIController", scsi);
        HardwareInfoImpl impl;
        const auto controllers = impl.GatherStorageControllers();
        const std::size_t ideListed = std::min<std::size_t>(c.ide, 128);
        ASSERT_EQ(controllers.size(), ideListed + c.expectedScsi) << c.ide;
        // The IDE checks need at least one IDE record; in the last case index 0 is a SCSI
        // controller.
        if (ideListed > 0) {
            EXPECT_EQ(controllers[0].DriverName, "");
            EXPECT_EQ(controllers[0].Description, "");
            EXPECT_EQ(controllers[0].PciId, "8086:7111");
        }
        if (c.expectedScsi > 0) {
            // The SCSI records follow the IDE ones, so the first of them sits at this index.
            const auto& nvme = controllers[ideListed];
            EXPECT_EQ(nvme.Model, "NVMe 0");
            EXPECT_EQ(nvme.Manufacturer, "Samsung");
            EXPECT_EQ(nvme.Description, "Standard NVM Express Controller");
            EXPECT_EQ(nvme.DriverName, "stornvme");
            EXPECT_EQ(nvme.PciId, "144D:A808");
        }
        for (const auto& controller : controllers)
            EXPECT_NE(controller.DriverName, "spaceport");
    }
}

TEST_F(PeripheralInventoryTest, NoWmiSourceGivesEmptyLists)
{
    // Nothing was written to the machine. Missing sources have to give empty lists, not an error.
    HardwareInfoImpl impl;
    EXPECT_TRUE(impl.GatherNics().empty());
    EXPECT_TRUE(impl.GatherOpticalDrives().empty());
    EXPECT_TRUE(impl.GatherMultimediaCards().empty());
    EXPECT_TRUE(impl.GatherStorageControllers().empty());
    EXPECT_TRUE(impl.GatherKeyboards().empty());
}

TEST_F(PeripheralInventoryTest, MdmStateFromDsregcmd)
{
    struct Case {
        const char* body;
        std::int32_t expected;
    };
    // The result is 1 when a line named exactly "MdmUrl" has a value, and 2 when there is output
    // without one. The value is what follows the first colon, so the colon in "https:" does no
    // harm, and a lone carriage return counts as empty. A failing exit code gives 0 even if the
    // URL was printed, as do no output and a tool that does not finish. With exec the sleep
    // replaces the shell, so ending the tool leaves no child behind.
    const Case cases[] = {
        { "printf '  TenantName : Contoso\\n  MdmUrl : https://enrollment.manage.example.com/Enroll\\n'", 1 },
        { "printf 'AzureAdJoined : YES\\nMdmUrl :\\n'", 2 },
        { "printf 'AzureAdJoined : YES\\r\\nMdmUrl :\\r\\n'", 2 },
        { "printf 'mdmurl : https://enroll.example.com\\n'", 2 },
        { "printf 'no colon here\\n'", 2 },
        { "printf 'MdmUrl : https://enroll.example.com\\n'; exit 1", 0 },
        { "exit 0", 0 },
        { "exec sleep 30", 0 },
    };
    for (const Case& c : cases) {
        // Installs the tool again under the same name, so each pass runs the body of its own case.
        machine.AddTool(QStringLiteral("dsregcmd"), QString::fromLatin1(c.body));
        EXPECT_EQ(HardwareInfoImpl::GetMdmState(2000), c.expected) << c.body;
    }
}

TEST_F(PeripheralInventoryTest, MdmStateWithoutTheTool)
{
    // This has to run before the tool is added below, since it checks the answer when there is no
    // dsregcmd.
    EXPECT_EQ(HardwareInfoImpl::GetMdmState(), 0);
    Rows("Win32_ComputerSystemProduct", { QJsonObject { { "UUID", "4C4C4544-0042-3510-8052-B4C04F4D4E32" } } });
    machine.AddTool(QStringLiteral("dsregcmd"), QStringLiteral("printf 'MdmUrl : https://x.example.com\\n'"));
    HardwareInfoImpl impl;
    // The same state reaches the computer record, through the default time limit.
    EXPECT_EQ(impl.GatherComputer().MDM, 1);
}

namespace {

// A null parent leaves the key out, so the endpoint has no parent device that could tell whether
// it is built in.
QJsonObject Endpoint(const char* flow, const char* id, const char* parent)
{
    QJsonObject endpoint { { "class", "AudioEndpoint" },
                           { "instanceId", QStringLiteral("SWD\\MMDEVAPI\\") + QLatin1String(id) },
                           { "flow", flow } };
    if (parent)
        endpoint.insert("parent", parent);
    return endpoint;
}

using HardwareTestSupport::With;

} // namespace

TEST_F(PeripheralInventoryTest, MicrophonesAndSpeakersFromAudioEndpoints)
{
    // For an endpoint with a device node, a USB parent means external, in any letter case, and
    // other parents mean built in. Without a node the parent is not used: microphones count as
    // built in and speakers as external. This is why "Interface Only" is built in despite its USB
    // parent, and "No Node Speakers" is external despite its PCI parent.
    Devices({
        With(Endpoint("capture", "{0.0.1.00000000}.{a1}", "USB\\VID_046D&PID_0A44&MI_00\\7&1"), "friendlyName",
             "Headset Microphone (USB Headset)"),
        With(With(Endpoint("capture", "{0.0.1.00000000}.{a2}", "HDAUDIO\\FUNC_01&VEN_10EC&DEV_0295\\4&1"),
                  "friendlyName", "Microphone Array (Realtek(R) Audio)"),
             "interfaceFriendlyName", "Realtek(R) Audio"),
        // Without a node to open, the default stays (built in for microphones).
        With(With(Endpoint("capture", "{0.0.1.00000000}.{a3}", "USB\\VID_1234&PID_0001\\1"), "deviceNode", false),
             "interfaceFriendlyName", "Interface Only"),
        // No names at all: the endpoint identifier.
        Endpoint("capture", "{0.0.1.00000000}.{a4}", "HDAUDIO\\FUNC_01\\1"),
        // The property store lacks the name the device node has.
        With(With(Endpoint("capture", "{0.0.1.00000000}.{a5}", nullptr), "friendlyName", "Node Name"), "storeNames",
             false),
        With(With(Endpoint("capture", "{0.0.1.00000000}.{a6}", nullptr), "friendlyName", "Disabled Mic"), "state",
             "disabled"),
        With(Endpoint("render", "{0.0.0.00000000}.{b1}", "usb\\vid_046d&pid_0a44&mi_00\\7&1"), "friendlyName",
             "Headset Earphone (USB Headset)"),
        With(Endpoint("render", "{0.0.0.00000000}.{b2}", "PCI\\VEN_8086&DEV_A170\\3&1"), "friendlyName",
             "Speakers (Realtek(R) Audio)"),
        With(With(Endpoint("render", "{0.0.0.00000000}.{b3}", "PCI\\VEN_8086&DEV_A170\\3&1"), "friendlyName",
                  "No Node Speakers"),
             "deviceNode", false),
    });
    HardwareInfoImpl impl;
    struct Expected {
        const char* description;
        bool builtIn;
    };
    // The lambda returns nothing because ASSERT_EQ needs a function without a result. A wrong
    // count ends this call only, not the whole test.
    const auto check
        = [](const std::vector<Common::DataStructs::Peripheral>& listed, std::initializer_list<Expected> expected) {
              ASSERT_EQ(listed.size(), expected.size());
              std::size_t i = 0;
              for (const Expected& e : expected) {
                  EXPECT_EQ(listed[i].Description, e.description) << i;
                  EXPECT_EQ(listed[i].BuiltIn, e.builtIn) << i;
                  EXPECT_EQ(listed[i].EntityId, -1);
                  ++i;
              }
          };
    // Five of the six capture endpoints: the disabled one is left out. The names come from the
    // friendly name first, then the interface name, then the endpoint identifier without its
    // "SWD\MMDEVAPI\" prefix.
    check(impl.GatherMicrophones(),
          {
              { "Headset Microphone (USB Headset)", false },
              { "Microphone Array (Realtek(R) Audio)", true },
              { "Interface Only", true },
              { "{0.0.1.00000000}.{a4}", true },
              { "Node Name", true },
          });
    // Only endpoints whose flow is "render" appear here.
    check(impl.GatherSpeakers(),
          {
              { "Headset Earphone (USB Headset)", false },
              { "Speakers (Realtek(R) Audio)", true },
              { "No Node Speakers", false },
          });
}
