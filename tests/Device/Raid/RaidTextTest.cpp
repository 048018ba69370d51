/*
 * Exercises the text helpers and the shared controller list of the RAID base class without real
 * hardware. A small subclass hands over whatever controllers a test has put into it, and IsPresent
 * or Reload takes them into the list that getters and dumps read, so the order is fill, reload,
 * then look. The last test reads that list from several threads while it is being replaced.
 */
#include "Device/Raid/IRaid.h"
#include "Device/Raid/RaidText.h"

#include "common/Utils/String.h"

#include "support/LogCapture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class TextRaid : public Raid::IRaid {
public:
    bool LoadConfiguration() override
    {
        // The copy leaves configured as it was, so the same list can be loaded again. Publish
        // comes after the assignment because readers are to be given the finished list. An empty
        // list makes the load report false.
        m_controllers = configured;
        Publish();
        return !m_controllers.empty();
    }
    std::string GetName() override { return "Text Raid"; }
    bool IsPresent() override { return Reload(); }

    std::vector<Raid::Controller> configured;
};

Raid::PhysicalDrive Drive(const char* serial, const char* enclosure, const char* slot)
{
    Raid::PhysicalDrive drive;
    drive.Serial = serial;
    drive.Vendor = "HGST";
    drive.Model = "HUC101860CSS200";
    drive.Interface = "SAS";
    drive.Size = "600";
    drive.State = "Online";
    drive.Enclosure = enclosure;
    drive.Slot = slot;
    return drive;
}

} // namespace

TEST(RaidTextTest, SizeToGigabytes)
{
    // Units are decimal: 1.8 TB becomes 1.8 x 1000, and TiB counts like TB. Sizes in GB or without
    // a unit keep their digits as text, while converted ones get six decimals. A unit alone gives
    // an empty text, but "x MB" gives zero. The last row is 1e23, which no double holds exactly,
    // hence the odd digits.
    const struct {
        const char* size;
        const char* gigabytes;
    } cases[] = { { "1.8 TB", "1800.000000" },
                  { "2 TB", "2000.000000" },
                  { "931.5 GB", "931.5" },
                  { "300 MB", "0.300000" },
                  { "512 KB", "0.000512" },
                  { "100", "100" },
                  { "GB", "" },
                  { "2 TiB", "2000.000000" },
                  { " 7 ", "7" },
                  { "x MB", "0.000000" },
                  { "99999999999999999999 TB", "99999999999999991611392.000000" } };
    TextRaid raid;
    for (const auto& c : cases)
        EXPECT_EQ(raid.SizeToGigabytes(c.size), c.gigabytes) << c.size;
}

TEST(RaidTextTest, LocationsContainsAndSplits)
{
    EXPECT_EQ(Raid::FormatDriveLocation(Drive("", "252", "3")), "[ 252:3 ]");
    EXPECT_EQ(Raid::FormatDriveLocation(Drive("", "", "3")), "[ 3 ]");
    EXPECT_EQ(Raid::FormatDriveLocation(Drive("", "252", "")), "[ 252 ]");
    EXPECT_EQ(Raid::FormatDriveLocation(Drive("", "", "")), "");
    EXPECT_TRUE(Raid::ContainsText("Controller Mode", ""));
    EXPECT_TRUE(Raid::ContainsText("HBA Mode", "HBA"));
    EXPECT_FALSE(Raid::ContainsText("hba mode", "HBA"));
    EXPECT_EQ(Common::Utils::String::SplitAny("0,2(2:0)", "(", " "), (std::vector<std::string> { "0,2", "2:0)" }));

    // Nine digits pass and ten do not, so an accepted text fits a signed 32-bit number. A sign, an
    // inner space or a trailing character refuses the whole text.
    const struct {
        const char* text;
        bool number;
    } numbers[] = { { "0", true },    { "123456789", true }, { "1234567890", false }, { "", false },  { "1>", false },
                    { "1 2", false }, { "-1", false },       { "1&", false },         { "+1", false } };
    for (const auto& c : numbers)
        EXPECT_EQ(Raid::IsCommandNumber(c.text), c.number) << c.text;
}

TEST(RaidTextTest, CleanRecordTextsOnlyWhereANulByteIs)
{
    TextRaid raid;
    Raid::Controller controller;
    controller.Model = "Tab\tonly";
    // The explicit length matters, as a plain literal would end at the NUL. Of these five bytes
    // the NUL and the tab both go, leaving SN1, while Model above keeps its tab because it holds
    // no NUL. ProblemText holds one and still keeps all five bytes.
    controller.Serial = std::string("S\0N\t1", 5);
    controller.ProblemText = std::string("kept\0", 5);
    Raid::PhysicalDrive drive = Drive("D", "1", "2");
    drive.Model = std::string("M\0odel", 6);
    controller.JbodDrives.push_back(drive);
    raid.configured = { controller };
    ASSERT_TRUE(raid.IsPresent());
    raid.CleanRecordTexts();
    const Raid::Controller& cleaned = raid.GetControllers()->at(0);
    EXPECT_EQ(cleaned.Model, "Tab\tonly");
    EXPECT_EQ(cleaned.Serial, "SN1");
    EXPECT_EQ(cleaned.ProblemText.size(), 5u);
    EXPECT_EQ(cleaned.JbodDrives[0].Model, "Model");
}

TEST(RaidTextTest, DumpMatchesTheStoredText)
{
    TextRaid raid;
    EXPECT_EQ(raid.DumpText(), "");

    Raid::Controller controller;
    controller.Id = "1";
    controller.Model = "Adaptec ASR8805";
    controller.Serial = "7A4513D2C3F";
    controller.Status = "Optimal";
    controller.Mode = Raid::Controller::ModeRaid;
    Raid::LogicalDrive logical;
    logical.Id = "0";
    logical.DeviceName = "\\\\.\\PhysicalDrive1";
    logical.Size = "285.568000";
    logical.Status = "Optimal";
    logical.Level = "1";
    logical.Drives = { Drive("A1", "0", "0"), Drive("A2", "0", "1") };
    Raid::Array array;
    array.Id = "0";
    array.Status = "Optimal";
    array.LogicalDrives = { logical };
    controller.Arrays = { array };
    controller.JbodDrives = { Drive("J1", "0", "2") };
    controller.UnassignedDrives = { Drive("U1", "", "3") };
    Raid::PhysicalDrive problem = Drive("P1", "", "");
    problem.Message = "Controller reports drive is bad.";
    controller.ProblemDrives = { problem };
    raid.configured = { controller };
    ASSERT_TRUE(raid.IsPresent());

    // Opened without the Text flag, so line ends are compared byte for byte as stored.
    QFile stored(QStringLiteral(QM_SOURCE_DIR "/tests/Device/Raid/data/dump.txt"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(raid.DumpText(), stored.readAll().toStdString());

    LogCapture log;
    raid.DumpInfo();
    EXPECT_TRUE(log.Contains("  !!Problem Drive Serial: P1"));
}

TEST(RaidTextTest, ReadersSeeTheOldOrTheNewListWhileReloading)
{
    TextRaid raid;
    auto listOf = [](int drives) {
        Raid::LogicalDrive logical;
        logical.DeviceName = "\\\\.\\PhysicalDrive1";
        // The lists differ in both length and serial, so a mix of the two cannot pass for either.
        for (int i = 0; i < drives; ++i)
            logical.Drives.push_back(Drive(drives == 2 ? "OLD" : "NEW", "1", "1"));
        Raid::Array array;
        array.LogicalDrives = { logical };
        Raid::Controller controller;
        controller.Arrays = { array };
        return std::vector<Raid::Controller> { controller };
    };
    const auto oldList = listOf(2);
    const auto newList = listOf(5);
    raid.configured = oldList;
    ASSERT_TRUE(raid.IsPresent());

    // From the first thread to the joins no fatal assertion may be used: leaving the function
    // would destroy running threads, which ends the program. Failures are counted in an atomic
    // instead and judged once the readers have ended.
    std::atomic<bool> done { false };
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t)
        readers.emplace_back([&] {
            while (!done) {
                std::vector<Raid::PhysicalDrive> drives;
                // A reload must not leave a gap either: a moment without drives for the device
                // counts as wrong.
                if (!raid.GetDrivesForDevice("\\\\.\\PhysicalDrive1", drives)) {
                    ++wrong;
                    continue;
                }
                const bool old = drives.size() == 2 && drives[0].Serial == "OLD" && drives[1].Serial == "OLD";
                const bool fresh = drives.size() == 5 && drives[4].Serial == "NEW";
                if (!old && !fresh)
                    ++wrong;
            }
        });
    for (int i = 0; i < 200; ++i) {
        raid.configured = i % 2 ? oldList : newList;
        raid.Reload();
    }
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong, 0);
}
