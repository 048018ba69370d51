/*
 * Runs the MegaRAID back end against JSON answers read from fixture files and checks the
 * controllers it builds, its mode changes and its handling of malformed output. Loading checks for
 * a known adapter driver, picks an installed tool, reads the controller overview, and then queries
 * each listed controller and the details of its drives. Reconfigure clears the existing virtual
 * drives, reloads, and creates one RAID 0 per free drive. Fixture names follow the tool's own
 * addresses, so c0-e32-s0 answers for /c0/e32/s0.
 */
#include "Device/Raid/MegaraidSas.h"

#include "support/FakeRaidTool.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

const QString kFixtures = QStringLiteral(QM_SOURCE_DIR "/tests/Device/Raid/data/megaraid/");

// A file that cannot be opened gives an empty array, which the back end then meets as an empty
// tool answer.
QByteArray Json(const char* name)
{
    QFile file(kFixtures + name + QStringLiteral(".json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The drives behind controller 0 of c0-show.json, by path and fixture.
const std::pair<const char*, const char*> kDrives[] = {
    { "/c0/e32/s0", "c0-e32-s0" }, { "/c0/e32/s1", "c0-e32-s1" }, { "/c0/e32/s2", "c0-e32-s2" },
    { "/c0/e32/s3", "c0-e32-s3" }, { "/c0/e32/s4", "c0-e32-s4" }, { "/c0/e32/s5", "c0-e32-s5" },
    { "/c0/e32/s6", "c0-e32-s6" }, { "/c0/s3", "c0-s3" },
};

// Gives each test a machine with storcli64 and a driver that the back end accepts; tests for
// another tool or driver replace these. The machine member comes first because the tool is
// constructed from it.
class MegaraidTest : public ::testing::Test {
protected:
    MegaraidTest()
        : tool(machine)
    {
        tool.Install({ "storcli64" });
        tool.SetAdapterDrivers({ "percsas3i" });
    }

    // Scripts everything a full load of controller 0 asks for. The tool name is a parameter so
    // that the same data can be served by perccli. The variant of the show command without "j"
    // answers in plain text, not JSON.
    void Controller0(const char* tool0 = "storcli64", const char* show = "c0-show")
    {
        tool.Add(tool0, { "show", "j" }, Json("show"));
        tool.Add(tool0, { "/c0", "show" }, "Controller = 0\n");
        tool.Add(tool0, { "/c0", "show", "j" }, Json(show));
        for (const auto& [path, fixture] : kDrives)
            tool.Add(tool0, { path, "show", "all", "j" }, Json(fixture));
    }

    TestMachine machine;
    FakeRaidTool tool;
    Raid::MegaraidSas raid;
};

} // namespace

TEST(MegaraidFixturesTest, EveryFixtureIsJson)
{
    const QStringList fixtures = QDir(kFixtures).entryList({ "*.json" }, QDir::Files);
    // Keeps a wrong or empty folder from passing, since the loop would then check nothing.
    ASSERT_GT(fixtures.size(), 10);
    for (const QString& name : fixtures) {
        QProcess check;
        check.start(QStringLiteral("python3"), { "-m", "json.tool", kFixtures + name });
        // Waits up to 30 seconds per file; a missing python3 fails here as well, because the
        // process never starts.
        ASSERT_TRUE(check.waitForFinished(30000)) << name.toStdString();
        EXPECT_EQ(check.exitCode(), 0) << name.toStdString();
    }
}

TEST_F(MegaraidTest, NoAdapterDriverRunsNoTool)
{
    tool.SetAdapterDrivers({ "storahci" });
    // Complete answers are scripted on purpose: the empty run list then shows that the driver
    // check alone stopped the load.
    Controller0();
    EXPECT_FALSE(raid.IsPresent());
    EXPECT_TRUE(tool.Runs("storcli64").isEmpty());
}

TEST_F(MegaraidTest, OnlyPerccliIsSelectedAsIndexThree)
{
    tool.Clear();
    tool.Install({ "perccli" });
    // The fixture's constructor installed storcli64, which has to go for perccli to be the only
    // choice.
    QFile::remove(machine.Path("tools/storcli64"));
    tool.SetAdapterDrivers({ "lsi_sas2i" });
    Controller0("perccli");
    ASSERT_TRUE(raid.IsPresent());
    EXPECT_EQ(raid.GetHelperToolPath(3), machine.Path("tools/perccli").toStdString());
    // The slots of the tools that were not found stay empty, so the slot number tells which tool
    // is in use.
    for (std::uint64_t index = 0; index < 3; ++index)
        EXPECT_TRUE(raid.GetHelperToolPath(index).empty());
    // Apart from the chosen tool, pnputil is the one program allowed to run.
    for (const QString& line : tool.RunLines())
        EXPECT_TRUE(line.startsWith("perccli ") || line.startsWith("pnputil ")) << line.toStdString();
    EXPECT_EQ(raid.GetControllers()->size(), 1u);
}

TEST_F(MegaraidTest, ItSystemOverviewWins)
{
    tool.Add("storcli64", { "show", "j" }, Json("show-it"));
    tool.Add("storcli64", { "/c1", "show", "j" }, Json("c1-show"));
    ASSERT_TRUE(raid.IsPresent());
    ASSERT_EQ(raid.GetControllers()->size(), 1u);
    EXPECT_EQ(raid.GetControllers()->at(0).Id, "1");
    EXPECT_EQ(raid.GetControllers()->at(0).Bus, "59");
    // The controller number comes from the overview, which leads to controller 1. Counting up from
    // 0 would have queried /c0.
    EXPECT_TRUE(tool.Runs("storcli64").indexOf(QStringList { "/c0", "show", "j" }) < 0);
}

// Each of the eight drives must end up in exactly one group: two in the virtual drive, one JBOD,
// three problem drives and two unassigned, 2 + 1 + 3 + 2 = 8.
TEST_F(MegaraidTest, DrivesAreClassified)
{
    Controller0();
    ASSERT_TRUE(raid.IsPresent());
    const Raid::Controller& c = raid.GetControllers()->at(0);
    EXPECT_EQ(c.Model, "PERC H730P Mini");
    // The bus is kept in decimal while the PCI address is in hexadecimal: 0x18 is 24.
    EXPECT_EQ(c.Bus, "24");
    EXPECT_EQ(c.PciAddress, "00:18:00:00");
    EXPECT_EQ(c.Mode, Raid::Controller::ModeRaid);
    ASSERT_EQ(c.Arrays.size(), 1u);
    const Raid::LogicalDrive& vd = c.Arrays[0].LogicalDrives.at(0);
    EXPECT_EQ(vd.Id, "0");
    EXPECT_EQ(vd.VolumeId, "0");
    EXPECT_EQ(vd.VolumeName, "Mirror");
    EXPECT_EQ(vd.Size, "278.875");
    ASSERT_EQ(vd.Drives.size(), 2u);
    EXPECT_EQ(vd.Drives[0].Serial, "S0M30000");
    EXPECT_EQ(vd.Drives[0].Vendor, "SEAGATE");
    // The padding is kept: 11 characters and 5 blanks make up the 16 of a SCSI product name.
    EXPECT_EQ(vd.Drives[0].Model, "ST300MM0008     ");
    EXPECT_EQ(vd.Drives[0].Firmware, "N004");
    EXPECT_EQ(vd.Drives[0].Port, "0");
    EXPECT_EQ(vd.Drives[0].Interface, "SAS");
    ASSERT_EQ(c.JbodDrives.size(), 1u);
    EXPECT_EQ(c.JbodDrives[0].Slot, "2");
    ASSERT_EQ(c.ProblemDrives.size(), 3u);
    EXPECT_EQ(c.ProblemDrives[0].Message, "Controller reports drive is bad.");
    EXPECT_EQ(c.ProblemDrives[1].Message, "Controller reports drive is unsupported.");
    EXPECT_EQ(c.ProblemDrives[2].Message, "Controller reports drive is bad and unsupported.");
    ASSERT_EQ(c.UnassignedDrives.size(), 2u);
    EXPECT_EQ(c.UnassignedDrives[0].Slot, "6");
    // This drive has no enclosure, so it is addressed as /c0/s3, without the /e part, and its port
    // stays empty.
    EXPECT_TRUE(c.UnassignedDrives[1].Enclosure.empty());
    EXPECT_EQ(c.UnassignedDrives[1].Slot, "3");
    EXPECT_EQ(c.UnassignedDrives[1].Port, "");
    EXPECT_TRUE(tool.Runs("storcli64").contains(QStringList { "/c0/s3", "show", "all", "j" }));
    std::string reason;
    EXPECT_TRUE(raid.RequiresConfiguration(reason));
    EXPECT_EQ(reason, "RAID device reported that it contains unassigned drives.");
}

TEST_F(MegaraidTest, HbaPersonalityIsModeTwoAndNeedsNoConfiguration)
{
    tool.Add("storcli64", { "show", "j" }, Json("show"));
    tool.Add("storcli64", { "/c0", "show", "j" }, Json("c0-show-hba"));
    // The one drive for which this test scripts details.
    tool.Add("storcli64", { "/c0/e32/s2", "show", "all", "j" }, Json("c0-e32-s2"));
    ASSERT_TRUE(raid.IsPresent());
    EXPECT_EQ(raid.GetControllers()->at(0).Mode, Raid::Controller::ModeHba);
    std::string text;
    EXPECT_FALSE(raid.RequiresConfiguration(text));
    // A controller already in HBA mode must not prompt for a switch to it.
    EXPECT_FALSE(raid.RequiresHbaMode(text));
}

TEST_F(MegaraidTest, RaidControllerThatCanSwitchIsPrompted)
{
    Controller0();
    // The answer to the personality query is what makes the prompt possible: it tells whether the
    // controller can switch.
    tool.Add("storcli64", { "/c0", "show", "personality", "j" }, Json("personality"));
    ASSERT_TRUE(raid.IsPresent());
    std::string prompt;
    ASSERT_TRUE(raid.RequiresHbaMode(prompt));
    EXPECT_NE(prompt.find("HBA mode"), std::string::npos);
}

// Four states model the controller: 0 as found, 1 after the virtual drives are deleted, 2 after
// the first new RAID 0 and 3 after the second. A command sent in the wrong order finds no answer
// for its state.
TEST_F(MegaraidTest, ReconfigureMakesOneRaid0PerUnassignedDrive)
{
    tool.Add("storcli64", { "show", "j" }, Json("show"));
    tool.Add("storcli64", { "/c0", "show" }, "");
    tool.AddIn(0, "storcli64", { "/c0", "show", "j" }, Json("c0-show"));
    for (const auto& [path, fixture] : kDrives)
        tool.AddIn(0, "storcli64", { path, "show", "all", "j" }, Json(fixture));
    // Does not advance the state, unlike the deletion of all virtual drives on the next line,
    // whose final argument moves it to 1.
    tool.AddIn(0, "storcli64", { "/c0/fall", "delete", "j" }, Json("success"));
    tool.AddIn(0, "storcli64", { "/c0/vall", "delete", "force", "j" }, Json("success"), true);
    tool.AddIn(1, "storcli64", { "/c0", "show", "j" }, Json("c0-show-freed"));
    // The drive details must still be readable after the first RAID 0 is made, so they are
    // scripted for state 2 as well. The controller overview is not: it is answered in state 1 and
    // again in state 3.
    for (const int state : { 1, 2 }) {
        tool.AddIn(state, "storcli64", { "/c0/e32/s0", "show", "all", "j" }, Json("c0-e32-s0-free"));
        tool.AddIn(state, "storcli64", { "/c0/e32/s1", "show", "all", "j" }, Json("c0-e32-s1-free"));
    }
    tool.AddIn(1, "storcli64", { "/c0", "add", "vd", "type=raid0", "drives=32:0", "j" }, Json("success"), true);
    tool.AddIn(2, "storcli64", { "/c0", "add", "vd", "type=raid0", "drives=32:1", "j" }, Json("success"), true);
    tool.AddIn(3, "storcli64", { "/c0", "show", "j" }, Json("c0-show-raid0"));
    tool.AddIn(3, "storcli64", { "/c0/e32/s0", "show", "all", "j" }, Json("c0-e32-s0-raid0"));
    tool.AddIn(3, "storcli64", { "/c0/e32/s1", "show", "all", "j" }, Json("c0-e32-s1-raid0"));
    ASSERT_TRUE(raid.IsPresent());
    const qsizetype before = tool.RunLines().size();
    std::string reason = "untouched";
    EXPECT_TRUE(raid.Reconfigure(reason));
    EXPECT_EQ(reason, "untouched");
    // Keeps only the commands that change something, so the comparison fixes their order without
    // depending on the queries in between.
    QStringList changes;
    for (const QString& line : tool.RunLines().mid(before))
        if (line.contains("delete") || line.contains(" add "))
            changes << line;
    EXPECT_EQ(changes,
              (QStringList { "storcli64 /c0/fall delete j", "storcli64 /c0/vall delete force j",
                             "storcli64 /c0 add vd type=raid0 drives=32:0 j",
                             "storcli64 /c0 add vd type=raid0 drives=32:1 j" }));
    const Raid::Controller& c = raid.GetControllers()->at(0);
    EXPECT_TRUE(c.UnassignedDrives.empty());
    ASSERT_EQ(c.Arrays.size(), 2u);
    EXPECT_EQ(c.Arrays[0].LogicalDrives[0].Drives.size(), 1u);
    EXPECT_EQ(c.Arrays[1].LogicalDrives[0].Drives.size(), 1u);
}

TEST_F(MegaraidTest, EmptyEnclosureAddressesTheSlotAlone)
{
    Controller0();
    ASSERT_TRUE(raid.IsPresent());
    Raid::PhysicalDrive drive;
    drive.Slot = "3";
    // With an empty enclosure the argument is "drives=3", not "drives=:3"; no other form has an
    // answer here.
    tool.Add("storcli64", { "/c0", "add", "vd", "type=raid0", "drives=3", "j" }, Json("success"));
    EXPECT_TRUE(raid.AddSingleDriveRaid0(raid.GetControllers()->at(0), drive));
}

TEST_F(MegaraidTest, OneFailingPersonalityChangeStillAsksForAReboot)
{
    tool.Add("storcli64", { "show", "j" }, Json("show-two"));
    tool.Add("storcli64", { "/c0", "show", "j" }, Json("c1-show"));
    tool.Add("storcli64", { "/c1", "show", "j" }, Json("c1-show"));
    // The first controller refuses and the second accepts. One success is enough for a true result
    // and a reboot request, and the refusal must not stop the loop before the second controller.
    tool.Add("storcli64", { "/c0", "set", "personality=hba", "j" }, Json("failure"));
    tool.Add("storcli64", { "/c1", "set", "personality=hba", "j" }, Json("success"));
    ASSERT_TRUE(raid.IsPresent());
    ASSERT_EQ(raid.GetControllers()->size(), 2u);
    bool reboot = false;
    // Starts as true so that the check below shows the call writing false to it.
    bool powerOff = true;
    EXPECT_TRUE(raid.SetHbaMode(reboot, powerOff));
    EXPECT_TRUE(reboot);
    EXPECT_FALSE(powerOff);

    // This object has loaded no controllers, so there is nothing to switch. The call must still
    // clear the reboot flag, which is true from the call above.
    Raid::MegaraidSas none;
    EXPECT_FALSE(none.SetRaidMode(reboot, powerOff));
    EXPECT_FALSE(reboot);
}

// Each case pairs an overview answer with a controller answer and states how many controllers and
// drives may survive. Numbers given as text, and controller ids that are negative or far too
// large, yield no controller. In the last two cases the controller is accepted, but its malformed
// drive entries, or a drive whose details fail, are left out.
TEST_F(MegaraidTest, BadAnswersFailCleanly)
{
    // A valid controller answer, so in the cases that use it an empty result can only come from
    // the overview.
    const QByteArray good = Json("c0-show");
    const struct {
        const char* name;
        QByteArray show;
        QByteArray controller;
        std::size_t controllers;
        std::size_t drives;
    } cases[] = {
        { "truncated", Json("show").left(80), good, 0, 0 },
        { "failure status", Json("failure"), good, 0, 0 },
        { "empty Controllers", R"({"Controllers":[]})", good, 0, 0 },
        { "Controllers not an array", R"({"Controllers":{"a":1}})", good, 0, 0 },
        { "count as text",
          R"({"Controllers":[{"Command Status":{"Status":"Success"},"Response Data":{"Number of Controllers":"1","System Overview":[{"Ctl":0}]}}]})",
          good, 0, 0 },
        { "Ctl 1e12",
          R"({"Controllers":[{"Command Status":{"Status":"Success"},"Response Data":{"Number of Controllers":1,"System Overview":[{"Ctl":1000000000000},{"Ctl":-1},{"Ctl":"0"}]}}]})",
          good, 0, 0 },
        { "deep nesting", QByteArray(200000, '['), good, 0, 0 },
        { "10 MB", QByteArray(10 * 1024 * 1024, ' ') + "{", good, 0, 0 },
        { "DG/VD 0 and EID:Slt 252", Json("show"),
          R"({"Controllers":[{"Command Status":{"Status":"Success"},"Response Data":{"Product Name":7,"VD LIST":[{"DG/VD":"0"},{"DG/VD":"0/1/2"},{"DG/VD":5}],"PD LIST":[{"EID:Slt":"252"},{"EID:Slt":"1:2:3"},{"EID:Slt":"32:0&x"},{"EID:Slt":7},{"other":1}]}}]})",
          1, 0 },
        { "drive detail fails", Json("show"),
          R"({"Controllers":[{"Command Status":{"Status":"Success"},"Response Data":{"PD LIST":[{"EID:Slt":"32:9"}]}}]})",
          1, 0 },
    };
    for (const auto& c : cases) {
        tool.Clear();
        tool.SetAdapterDrivers({ "percsas3i" });
        tool.Add("storcli64", { "show", "j" }, c.show);
        tool.Add("storcli64", { "/c0", "show", "j" }, c.controller);
        // Used by the last case, where slot 9 is listed properly but its detail query reports
        // failure.
        tool.Add("storcli64", { "/c0/e32/s9", "show", "all", "j" }, Json("failure"));
        Raid::MegaraidSas mega;
        EXPECT_EQ(mega.IsPresent(), c.controllers > 0) << c.name;
        // The list can be read even when loading failed; it is then empty, not null.
        EXPECT_EQ(mega.GetControllers()->size(), c.controllers) << c.name;
        std::size_t drives = 0;
        for (const Raid::Controller& controller : *mega.GetControllers()) {
            drives
                += controller.UnassignedDrives.size() + controller.JbodDrives.size() + controller.ProblemDrives.size();
            EXPECT_TRUE(controller.Arrays.empty()) << c.name;
            // One answer gives the product name as the number 7 and the other gives none; both
            // must read as empty text.
            EXPECT_TRUE(controller.Model.empty()) << c.name;
        }
        EXPECT_EQ(drives, c.drives) << c.name;
        // The slot text "32:0&x" comes from the tool's output and must not be carried into a later
        // command line.
        for (const QString& line : tool.RunLines())
            EXPECT_FALSE(line.contains("&x")) << c.name;
    }
}
