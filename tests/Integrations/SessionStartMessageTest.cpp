/*
 * Builds the session start message from a made-up computer with five emulated drives and checks
 * the XML, both against stored texts and element by element. The drives are probed once for the
 * whole suite; before each test their records are copied into the fixture's own hardware
 * description, which is then put into the process-wide HardwareInfo cache. The message takes only
 * a console text and the options as arguments, so the hardware reaches it through that cache. A
 * test that edits the description must therefore cache it again before it builds the next message.
 */
#include "Integrations/SessionMessages.h"

#include "Device/DeviceManager.h"
#include "Device/Standards/ErasureStandard.h"
#include "Integrations/IntegrationsTestSupport.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Options.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/Network.h"
#include "datastructs/Enumerations.h"
#include "support/EraseTestDrives.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

using Common::DataStructs::Hardware;
using Common::DataStructs::StorageDevice;
using EraseTestDrives::Kind;
namespace Names = Common::OptionNames;

namespace {

using IntegrationsTestSupport::console;
using IntegrationsTestSupport::ExpectGolden;

// Adapters draw their ids from the program's counter when the cache takes them.
QString WithoutSenderOrAdapters(QString text)
{
    text = IntegrationsTestSupport::WithoutSender(text);
    // Matches the id only where it directly follows the opening tag of an adapter, so the ids of
    // drives stay in the compared text. The sign is optional: both 17 and -17 become @ADAPTER@.
    static const QRegularExpression adapter(QStringLiteral("(<network_interface>\\s*<id>)-?\\d+(</id>)"));
    text.replace(adapter, QStringLiteral("\\1@ADAPTER@\\2"));
    return text;
}

// Five emulated drives, read once through the device layer.
class Drives {
public:
    // The callback is registered before scanning starts, so that the first report of each drive is
    // recorded. A drive reported again overwrites its entry, as the map is keyed by path.
    Drives()
    {
        StorageDrives::Set(
            machine,
            QJsonArray { EraseTestDrives::Entry(Kind::AtaSsd, 0), EraseTestDrives::Entry(Kind::SasHdd, 1),
                         EraseTestDrives::Entry(Kind::NvmeSsd, 2), EraseTestDrives::Entry(Kind::OpalSed, 3),
                         EraseTestDrives::Entry(Kind::AtaHdd, 4) });
        manager.RegisterDeviceUpdatedCallback([this](device_ptr_t device) {
            std::lock_guard<std::mutex> guard(lock);
            records[device->GetStorageDevice().DevicePath] = device->GetStorageDevice();
        });
        manager.StartActiveScanning(true);
    }

    // Members are destroyed in reverse order: the manager goes first, while the map and mutex its
    // callback uses, and the emulated machine under it, still exist. Keep the manager last and the
    // machine first.
    TestMachine machine;
    std::mutex lock;
    std::map<std::string, StorageDevice> records; // by device path, so in drive order
    DeviceManager manager;
};

// Set only between the suite's set-up and tear-down, and shared by its tests. The tests change
// copies of the records, not the records themselves.
Drives* drives = nullptr;

class SessionStartMessageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { drives = new Drives; }
    static void TearDownTestSuite()
    {
        // The gatherer installed by the last test captures that test's fixture, which is already
        // gone here, so it must not stay in the process-wide instance.
        Common::Hardware::HardwareInfo::Instance().SetGatherer({});
        delete drives;
        drives = nullptr;
    }

    void SetUp() override
    {
        // A fatal failure here also skips the test body, which counts on five drives when it picks
        // them by index.
        ASSERT_EQ(drives->records.size(), 5u) << "the drives were not probed";
        hardware = Hardware();
        hardware.Computer.Manufacturer = "Fabrikant";
        hardware.Computer.Model = "Tower 7";
        hardware.Computer.Serial = "TW7-001";
        hardware.Computer.UUID = "4c4c4544-0000-1000-8000-000000000001";
        // The ampersand and angle brackets are markup in XML, so this tag has to be escaped to
        // come through the message.
        hardware.Computer.AssetTag = "A&B <7>";
        hardware.Computer.EntityId = 1;
        // The computer holds id 1, so the drives get 2 to 6 in path order: the ATA SSD 2, the SAS
        // HDD 3, the NVMe SSD 4, the Opal drive 5 and the ATA HDD 6. Device() depends on this
        // offset.
        std::int32_t id = 2;
        for (const auto& [path, record] : drives->records) {
            hardware.StorageDevices.push_back(record);
            hardware.StorageDevices.back().EntityId = id++;
        }
        // The last drive (the HDD) is not allowed for wiping, the others are.
        for (StorageDevice& device : hardware.StorageDevices)
            device.AllowWiping = true;
        hardware.StorageDevices.back().AllowWiping = false;
        hardware.Processors.resize(1);
        hardware.Processors[0].Manufacturer = "Chipmaker";
        hardware.Processors[0].Model = "Core 9";
        hardware.Processors[0].MaxSpeed = "3600 MHz";
        hardware.RamSticks.resize(2);
        hardware.RamSticks[0].Capacity = "8192 MB";
        hardware.RamSticks[0].FormFactor = "SODIMM";
        hardware.RamSticks[1].Capacity = "16 GB";
        hardware.RamSticks[1].FormFactor = "DIMM";
        hardware.NICS.resize(2);
        hardware.NICS[0].EntityId = 20;
        hardware.NICS[0].Model = "Gigabit";
        hardware.NICS[0].Manufacturer = "Netmaker";
        hardware.NICS[0].MACAddress = "02:00:00:00:00:01";
        hardware.NICS[0].Interface = "Ethernet";
        hardware.NICS[1].Model = "Wireless";
        hardware.NICS[1].MACAddress = "02:00:00:00:00:02";
        hardware.NICS[1].Interface = "Wifi";
        Cache();
    }

    // Makes the cache agree with the hardware member. It can be called repeatedly in one test:
    // each drive is removed by its UUID before it is added, so the new record takes the place of
    // the one from an earlier call or an earlier test.
    void Cache()
    {
        // Captures the fixture and not a copy, so a later refresh would return the description as
        // it is at that moment.
        Common::Hardware::HardwareInfo::Instance().SetGatherer([this] {
            return hardware;
        });
        Common::Hardware::HardwareInfo::Instance().Refresh();
        // The cache lists the drives it was given, not the gathered ones.
        for (StorageDevice device : hardware.StorageDevices) {
            Common::Hardware::HardwareInfo::Instance().RemoveDisk(device.UUID);
            Common::Hardware::HardwareInfo::Instance().AddDisk(device);
        }
    }

    QDomElement Body(const Options& options)
    {
        return SessionMessages::ReadMessageElement(SessionMessages::CreateSessionStartMessage(console, options));
    }

    // Gives an empty text both for a missing child and for an empty one. Where the difference
    // matters, the tests ask isNull() on the element instead.
    static QString Value(const QDomElement& parent, const char* name)
    {
        return parent.firstChildElement(QLatin1String(name)).text();
    }

    // The drive of hardware.StorageDevices[index], by its entity id.
    static QDomElement Device(const QDomElement& body, int index)
    {
        // Index 3 looks for id "5". The search goes by id and not by position, because drives that
        // may not be wiped are left out of the list and would shift the positions.
        for (QDomElement device = body.firstChildElement("devices").firstChildElement("device"); !device.isNull();
             device = device.nextSiblingElement("device"))
            if (Value(device, "id") == QString::number(index + 2))
                return device;
        return {};
    }

    Hardware hardware;
};

TEST_F(SessionStartMessageTest, TheWholeMachine)
{
    Options options;
    options.SetString(Names::CorvaneSessionType, "Remote");
    options.SetString(Names::OperatingMode, "ZKP");
    options.SetBool(Names::CorvaneValidateRemoteCertificate, true);
    options.SetInt(Names::SmartMaxRemap, 0);
    options.SetInt(Names::PostSmartMaxRemap, 3);
    // boost::any gives a value back only under its exact type, so the enumerator is stored as it
    // is and not as a number.
    options.StoreValue(Names::PostPerformSmartTest,
                       Options::Value(boost::any(Common::DataStructs::SelfTestType::Extended), false));
    // The console numbers of these three are 9, 20 and 2. As they are not ascending, the check on
    // the ids below can tell the order of the choices from a sorted one.
    options.SetString(Names::ErasureStandardChoices, "dod,nist_purge,crv_ssd");
    options.SetErasureStandard(Names::ErasureStandard, Common::ErasureStandard::FromString("dod"));
    options.SetInt(Names::ErasureVerificationPercent, 10);
    ExpectGolden(QStringLiteral("session-start-machine"), SessionMessages::CreateSessionStartMessage(console, options),
                 WithoutSenderOrAdapters);

    const QDomElement body = Body(options);
    // Four of the five drives: the one not allowed for wiping is left out.
    EXPECT_EQ(body.firstChildElement("devices").elementsByTagName("device").size(), 4);
    const QDomElement ssd = Device(body, 0);
    const QDomElement sas = Device(body, 1);
    const QDomElement nvme = Device(body, 2);
    const QDomElement opal = Device(body, 3);
    EXPECT_EQ(Value(ssd, "interface_type"), "ATA");
    EXPECT_EQ(ssd.firstChildElement("remapped_sectors").attribute("erasable"), "true");
    EXPECT_EQ(Value(sas, "interface_type"), "SCSI");
    EXPECT_EQ(Value(sas.firstChildElement("firmware_commands"), "command"), "fu");
    EXPECT_EQ(Value(nvme, "interface_type"), "NVMe");
    // A null element has no child nodes either; the interface check just before shows that the
    // drive was found.
    EXPECT_FALSE(nvme.firstChildElement("firmware_commands").hasChildNodes());
    EXPECT_EQ(nvme.firstChildElement("remapped_sectors").attribute("erasable"), "false");
    EXPECT_EQ(Value(opal.firstChildElement("tcg_storage"), "ssc_name"), "Opal");
    // The standards in the order of the choices, with their console numbers.
    QStringList ids;
    for (QDomElement standard = body.firstChildElement("options").firstChildElement("standards").firstChildElement();
         !standard.isNull(); standard = standard.nextSiblingElement())
        ids << standard.attribute("id") + QLatin1Char(' ') + Value(standard, "name");
    EXPECT_EQ(ids.size(), 3);
    // The space after the number keeps 9 from matching 90 or 91.
    EXPECT_TRUE(ids[0].startsWith("9 ")) << ids.join(", ").toStdString();
    EXPECT_TRUE(ids[1].startsWith("20 ") && ids[1].endsWith(" Purge")) << ids.join(", ").toStdString();
    EXPECT_TRUE(ids[2].startsWith("2 ")) << ids.join(", ").toStdString();
    const QDomElement sessionOptions = body.firstChildElement("options");
    for (const char* name : { "identify_system", "custom_field_remote_update", "end_session", "remote_workflow" })
        EXPECT_EQ(Value(sessionOptions, name), "true") << name;
    EXPECT_EQ(Value(sessionOptions, "mc_validate_remote_certificate"), "1");
    const QDomElement process = body.firstChildElement("process");
    EXPECT_EQ(Value(process, "mode"), "workflow");
    EXPECT_EQ(Value(process, "standard"), "dod");
    EXPECT_EQ(Value(process, "fail_on_remapped_sectors"), "1");
    EXPECT_EQ(Value(process, "execute_self_tests"), "1");
    EXPECT_EQ(Value(process, "type_of_self_tests"), "extended");
    const QDomElement memory = body.firstChildElement("small_asset_report").firstChildElement("memory");
    // The sticks give their sizes in different units: 8192 MB plus 16 GB, which is 16384 MB, makes
    // 24576.
    EXPECT_EQ(Value(memory, "size"), "24576");
    // The form factor of the second stick, which is both the larger and the last one.
    EXPECT_EQ(Value(memory, "type"), "DIMM");
    EXPECT_EQ(body.firstChildElement("network_interfaces").elementsByTagName("network_interface").size(), 2);
}

TEST_F(SessionStartMessageTest, OptionRows)
{
    // In these rows identify_system follows the session type (combined and remote have it, local
    // and monitor do not), while remote_workflow also depends on the mode: monitor with zkp has
    // it, remote with Volume does not. The mixed spellings, such as "REMOTE" and "Volume", show
    // that case does not matter.
    const struct {
        const char* name;
        const char* sessionType;
        const char* mode;
        bool identify;
        bool remoteWorkflow;
        const char* processMode;
    } rows[] = {
        { "combined manual", "combined", "manual", true, false, "manual" },
        { "local zkp", "local", "zkp", false, false, "workflow" },
        { "monitor zkp", "monitor", "zkp", false, true, "workflow" },
        { "remote volume", "REMOTE", "Volume", true, false, "semi" },
    };
    for (const auto& row : rows) {
        Options options;
        options.SetString(Names::CorvaneSessionType, row.sessionType);
        options.SetString(Names::OperatingMode, row.mode);
        const QDomElement body = Body(options);
        const QDomElement sessionOptions = body.firstChildElement("options");
        // An option that is off is expected to be absent, not present with the text "false".
        EXPECT_EQ(!sessionOptions.firstChildElement("identify_system").isNull(), row.identify) << row.name;
        EXPECT_EQ(!sessionOptions.firstChildElement("remote_workflow").isNull(), row.remoteWorkflow) << row.name;
        EXPECT_EQ(Value(body.firstChildElement("process"), "mode"), row.processMode) << row.name;
    }

    // Without choices, or with one unknown key among them, every built-in standard that
    // has a console number, in ascending order of the ids.
    std::vector<QString> expected;
    // A negative console number marks a standard the console does not know; it is not expected in
    // the message.
    for (const Common::ErasureStandard& standard : Common::ErasureStandard::FromKeys({}))
        if (standard.GetConsoleId() >= 0)
            expected.push_back(QString::number(standard.GetConsoleId()));
    // Must be fatal, since front() on an empty vector is undefined.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected.front(), "1"); // aperiodic_random
    for (const char* choices : { "", "dod,no_such_standard" }) {
        Options options;
        if (choices[0])
            options.SetString(Names::ErasureStandardChoices, choices);
        const QDomElement body = Body(options);
        std::vector<QString> listed;
        for (QDomElement standard
             = body.firstChildElement("options").firstChildElement("standards").firstChildElement();
             !standard.isNull(); standard = standard.nextSiblingElement())
            listed.push_back(standard.attribute("id"));
        EXPECT_EQ(listed, expected) << choices;
        // Each drive element carries a list of standards of its own; for the ATA SSD it has to be
        // as long as the one under the options.
        EXPECT_EQ(Device(body, 0).firstChildElement("standards").elementsByTagName("standard").size(),
                  int(expected.size()))
            << choices;
    }
}

TEST_F(SessionStartMessageTest, DriveRows)
{
    // A short self-test written in capitals counts; a TCG version without a text has no
    // ssc_name; a SCSI drive lists "fu" even without FORMAT UNIT.
    StorageDevice& ssd = hardware.StorageDevices[0];
    // No conveyance test is listed, so the message is expected to say "false" with a time of 0
    // instead of leaving the elements out.
    ssd.SupportedSelfTestsAndTimes = { { "SHORT", "2", "" }, { "extended", "45", "" } };
    StorageDevice& opal = hardware.StorageDevices[3];
    opal.TcgVersion = 9;
    StorageDevice& sas = hardware.StorageDevices[1];
    sas.SupportsScsiFormatUnit = false;
    Cache();
    Options options;
    const QDomElement body = Body(options);
    const QDomElement tests = Device(body, 0).firstChildElement("self_tests");
    EXPECT_EQ(Value(tests, "short_self_test"), "true");
    EXPECT_EQ(Value(tests, "short_self_test_time"), "2");
    EXPECT_EQ(Value(tests, "extended_self_test_time"), "45");
    EXPECT_EQ(Value(tests, "conveyance_self_test"), "false");
    EXPECT_EQ(Value(tests, "conveyance_self_test_time"), "0");
    const QDomElement tcg = Device(body, 3).firstChildElement("tcg_storage");
    // A null tcg_storage would pass this check as well; the two that follow prove that the element
    // is there.
    EXPECT_TRUE(tcg.firstChildElement("ssc_name").isNull());
    EXPECT_FALSE(tcg.firstChildElement("locking_enabled").isNull());
    EXPECT_FALSE(tcg.firstChildElement("locked").isNull());
    EXPECT_EQ(Value(Device(body, 1).firstChildElement("firmware_commands"), "command"), "fu");
    // Without FORMAT UNIT the remapped sectors count as not erasable, although the command is
    // still listed.
    EXPECT_EQ(Device(body, 1).firstChildElement("remapped_sectors").attribute("erasable"), "false");

    // No drive that may be wiped: system and controllers alone.
    for (StorageDevice& device : hardware.StorageDevices)
        device.AllowWiping = false;
    // Changing the flags alone has no effect on the message, because the cache holds its own
    // records of the drives.
    Cache();
    const QString document = SessionMessages::CreateSessionStartMessage(QString(), options);
    ExpectGolden(QStringLiteral("session-start-no-drives"), document, WithoutSenderOrAdapters);
    const QDomElement devices = SessionMessages::ReadMessageElement(document).firstChildElement("devices");
    EXPECT_EQ(devices.childNodes().size(), 2);
}

} // namespace
