/*
 * Feeds damaged, oversized and shell-like tool output to the Adaptec, LSI and Marvell back ends
 * and checks what they make of it. In the first test each table row scripts the fake tool, builds
 * a back end on a fresh test machine and gives the presence, controller count and drive count to
 * expect. Some rows also run the reconfiguring calls, after which the recorded command lines are
 * searched for text from the output. The second test makes one command hang and limits the time
 * the presence check may take.
 */
#include "Device/Raid/AdaptecSasRaid.h"
#include "Device/Raid/LsiSasRaid.h"
#include "Device/Raid/MarvellRaid.h"

#include "RaidTestSupport.h"

#include "support/FakeRaidTool.h"
#include "support/TestMachine.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Tool output a broken or hostile tool could give: each case loads through the fake tool
// and must neither crash nor invent a drive, and no value from the output may reach a
// command line unless it is a plain number.

namespace {

using RaidTestSupport::Data;

// Works on its own copy, so the caller's text keeps its line ends. Text that already had "\r\n"
// would end up with "\r\r\n".
QByteArray Crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// Adds up the drives outside arrays and the members of each logical drive, so a drive in two
// logical drives counts twice. The list is dereferenced unchecked: GetControllers must return one,
// if only empty, even for a back end that is not present.
std::size_t DriveCount(const Raid::IRaid& raid)
{
    std::size_t count = 0;
    for (const Raid::Controller& c : *raid.GetControllers()) {
        count += c.UnassignedDrives.size() + c.JbodDrives.size() + c.ProblemDrives.size();
        for (const Raid::Array& array : c.Arrays)
            for (const Raid::LogicalDrive& logical : array.LogicalDrives)
                count += logical.Drives.size();
    }
    return count;
}

// Puts the address in unchanged, so a case can place hostile text where the numbers belong. In
// "0,3(3:0)" the part before the bracket is channel 0, device 3.
QByteArray AdaptecDisk(const QByteArray& address, const char* serial)
{
    return "      Device #0\n         Device is a Hard drive\n         State                              : Ready\n"
           "         Reported Channel,Device(T:L)       : "
        + address + "\n         Serial number                      : " + serial + "\n";
}

QByteArray AdaptecReport(const QByteArray& devices)
{
    return "Controller information\n   Controller Status                        : Optimal\n"
           "   Controller Mode                          : RAID\nPhysical Device information\n"
        + devices;
}

// Rows are filled by position: one that sets reconfigure must also give forbidden, if only as "".
struct Case {
    const char* name;
    // A factory instead of a finished object, because the back end is built only after the row's
    // answers are in the fake tool.
    std::function<std::shared_ptr<Raid::IRaid>()> make;
    std::function<void(FakeRaidTool&)> answers;
    bool present;
    std::size_t controllers;
    std::size_t drives;
    // A run line holding this must never appear (empty: none checked).
    const char* forbidden = "";
    bool reconfigure = false;
};

std::shared_ptr<Raid::IRaid> Adaptec()
{
    return std::make_shared<Raid::AdaptecSasRaid>();
}
std::shared_ptr<Raid::IRaid> Lsi()
{
    return std::make_shared<Raid::LsiSasRaid>();
}
std::shared_ptr<Raid::IRaid> Marvell()
{
    auto raid = std::make_shared<Raid::MarvellRaid>();
    raid->SetRetryWait(1);
    return raid;
}

// Adaptec controllers are numbered from 1 here, so the refusal is scripted for number 2; the LSI
// helper below starts at 0 and refuses 1.
void AdaptecWith(FakeRaidTool& tool, const QByteArray& report)
{
    tool.Add("arcconf", { "rescan", "all" }, "Controllers found: 1\n");
    tool.Add("arcconf", { "getconfig", "1" }, report);
    tool.Add("arcconf", { "getconfig", "2" }, "Invalid controller number.\n");
}

void LsiWith(FakeRaidTool& tool, const QByteArray& report)
{
    tool.Add("sas2ircu", { "list" }, "Index Type\n0 SAS2008\n");
    tool.Add("sas2ircu", { "0", "display" }, report);
    tool.Add("sas2ircu", { "1", "display" }, "SAS2IRCU: No Controller Found.\n");
}

// Leaves out the devmap query; a case that wants a virtual disk tied to a Windows disk adds that
// answer itself.
void MarvellWith(FakeRaidTool& tool, const QByteArray& disks, const QByteArray& virtualDisks)
{
    tool.Add("mvsetup", { "adapter" }, "Total number of adapters: 1\n");
    tool.Add("mvsetup", { "info", "-o", "hba" }, "Adapter ID: 0\nProduct: 1b4b-9230\n");
    tool.Add("mvsetup", { "info", "-o", "pd" }, disks);
    tool.Add("mvsetup", { "info", "-o", "vd" }, virtualDisks);
}

} // namespace

TEST(RaidBadInputTest, NoCrashNoInventedDriveNoSteeredCommand)
{
    const Case cases[] = {
        { "adaptec CRLF", Adaptec,
          [](FakeRaidTool& t) {
              AdaptecWith(t, Crlf(Data("adaptec-getconfig-1.txt")));
          },
          true, 1, 4 },
        { "adaptec truncated", Adaptec,
          [](FakeRaidTool& t) {
              // The whole report gives 4 drives, as the CRLF case shows; its first 2708 bytes are
              // expected to give 2. The offset fits this exact fixture and must be worked out
              // again if the file changes.
              AdaptecWith(t, Data("adaptec-getconfig-1.txt").left(2708));
          },
          true, 1, 2 },
        { "adaptec no separator", Adaptec,
          [](FakeRaidTool& t) {
              // The report loses its separators between name and value. The rescan answer still
              // claims one controller, so that claim alone must not make the family present.
              AdaptecWith(t, Data("adaptec-getconfig-1.txt").replace(" : ", "  "));
          },
          false, 0, 0 },
        { "adaptec device with >", Adaptec,
          [](FakeRaidTool& t) {
              // A redirection sign stands where the device number belongs. The drive still counts,
              // but Reconfigure and SetHbaMode must not pass ">" on.
              AdaptecWith(t, AdaptecReport(AdaptecDisk("0,>(3:0)", "X")));
          },
          true, 1, 1, ">", true },
        { "adaptec device with &", Adaptec,
          [](FakeRaidTool& t) {
              AdaptecWith(t, AdaptecReport(AdaptecDisk("0,3&del(3:0)", "X")));
          },
          true, 1, 1, "3&del", true },
        { "adaptec device with blanks", Adaptec,
          [](FakeRaidTool& t) {
              AdaptecWith(t, AdaptecReport(AdaptecDisk("0,3 4(3:0)", "X")));
          },
          true, 1, 1, "3 4", true },
        { "adaptec 20 digits", Adaptec,
          [](FakeRaidTool& t) {
              // All digits, yet above the largest unsigned 64-bit value, 18446744073709551615, so
              // a check for digits alone would let it through.
              AdaptecWith(t, AdaptecReport(AdaptecDisk("0,99999999999999999999(3:0)", "X")));
          },
          true, 1, 1, "99999999999999999999", true },
        { "adaptec NUL bytes", Adaptec,
          [](FakeRaidTool& t) {
              // The literal is split after \0 because "\03" would be read as one octal escape. The
              // explicit length keeps the zero byte, at which a plain C string would end.
              AdaptecWith(t,
                          AdaptecReport(AdaptecDisk(QByteArray("0,\0"
                                                               "3(3:0)",
                                                               8),
                                                    "X\0Y")));
          },
          true, 1, 1, "", true },
        { "adaptec endless controllers", Adaptec,
          [](FakeRaidTool& t) {
              // The tool claims 99 controllers and answers for 40, so the expected 32 must come
              // from a limit in the back end and not from a refusal by the tool.
              t.Add("arcconf", { "rescan", "all" }, "Controllers found: 99\n");
              for (int n = 1; n <= 40; ++n)
                  t.Add("arcconf", { "getconfig", QString::number(n) }, AdaptecReport({}));
          },
          true, 32, 0 },
        { "adaptec megabytes", Adaptec,
          [](FakeRaidTool& t) {
              t.Add("arcconf", { "rescan", "all" }, "Controllers found: 1\n");
              FakeRaidTool::Answer huge { "arcconf",
                                          { "getconfig", "1" },
                                          QByteArray(AdaptecReport(AdaptecDisk("0,1(1:0)", "ONE"))) };
              t.Add(huge);
              // 1 << 20 is 1048576, so the section header follows one line of a mebibyte. The
              // controller count must stay 1.
              t.Add("arcconf", { "getconfig", "2" }, QByteArray(1 << 20, 'A') + "\nController information\n");
              t.Add("arcconf", { "getconfig", "3" }, "Invalid controller number.\n");
          },
          true, 1, 1 },
        { "lsi CRLF", Lsi,
          [](FakeRaidTool& t) {
              LsiWith(t, Crlf(Data("lsi-display-0.txt")));
          },
          true, 1, 4 },
        { "lsi truncated", Lsi,
          [](FakeRaidTool& t) {
              LsiWith(t, Data("lsi-display-0.txt").left(2394));
          },
          true, 1, 4 },
        { "lsi section-less", Lsi,
          [](FakeRaidTool& t) {
              LsiWith(t, "garbage\n\0\0\n");
          },
          true, 1, 0 },
        { "lsi endless controllers", Lsi,
          [](FakeRaidTool& t) {
              t.Add("sas2ircu", { "list" }, "Index Type\n0 SAS2008\n");
              for (int n = 0; n < 40; ++n)
                  t.Add("sas2ircu", { QString::number(n), "display" }, "Controller information\n");
          },
          true, 32, 0 },
        { "lsi megabytes", Lsi,
          [](FakeRaidTool& t) {
              t.Add("sas2ircu", { "list" }, "Index Type\n0 SAS2008\n");
              FakeRaidTool::Answer big { "sas2ircu",
                                         { "0", "display" },
                                         "Physical device information\n\n"
                                         "  Slot #  : 1\n" };
              // The 43-byte text repeated 200000 times makes about 8.6 MB. Its blocks hold only a
              // slot number, which is not enough to count as a drive.
              big.repeat = 200000;
              t.Add(big);
              t.Add("sas2ircu", { "1", "display" }, "SAS2IRCU: No Controller Found.\n");
          },
          true, 1, 0 },
        { "marvell CRLF", Marvell,
          [](FakeRaidTool& t) {
              MarvellWith(t, Crlf(Data("marvell-pd.txt")), Crlf(Data("marvell-vd.txt")));
              // Needs its own "\r\n", since Crlf was applied only to the two reports.
              t.Add("mvsetup", { "devmap", "-o", "vd", "-i", "0" }, "Magic Number: \\\\.\\PhysicalDrive1\r\n");
          },
          true, 1, 2 },
        { "marvell disk number with &", Marvell,
          [](FakeRaidTool& t) {
              MarvellWith(t, "Adapter: 0\nPD ID: 0 & del\n", "No virtual disk is found.\n");
          },
          true, 1, 1, "0 & del" },
        { "marvell virtual disk with >", Marvell,
          [](FakeRaidTool& t) {
              MarvellWith(t, Data("marvell-pd.txt"), "id: 0>x\nPD RAID setup: 0 1\n");
          },
          true, 1, 2, "0>x", true },
        { "marvell endless disks", Marvell,
          [](FakeRaidTool& t) {
              FakeRaidTool::Answer big { "mvsetup", { "info", "-o", "pd" }, "Type: SATA\nSize: 1 GB\n" };
              // The blocks carry a type and a size but no PD ID, so even 100000 of them must give
              // no drive.
              big.repeat = 100000;
              t.Add("mvsetup", { "adapter" }, "Total number of adapters: 1\n");
              t.Add("mvsetup", { "info", "-o", "hba" }, "Adapter ID: 0\n");
              t.Add(big);
              t.Add("mvsetup", { "info", "-o", "vd" }, "No virtual disk is found.\n");
          },
          true, 1, 0 },
    };

    for (const Case& c : cases) {
        // A fresh machine and tool for each row keep the answers and recorded command lines of one
        // case out of the next.
        TestMachine machine;
        FakeRaidTool tool(machine);
        tool.Install({ "arcconf", "sas2ircu", "sas3ircu", "mvsetup" });
        tool.SetAdapterDrivers({ "arcsas", "lsisas", "oem0" });
        c.answers(tool);
        const auto raid = c.make();
        EXPECT_EQ(raid->IsPresent(), c.present) << c.name;
        EXPECT_EQ(raid->GetControllers()->size(), c.controllers) << c.name;
        EXPECT_EQ(DriveCount(*raid), c.drives) << c.name;
        raid->CleanRecordTexts();
        std::string reason;
        bool reboot = false;
        bool powerOff = false;
        // The return values are ignored: a refusal is as good as a success here, and only the
        // recorded commands matter.
        if (c.reconfigure) {
            raid->Reconfigure(reason);
            raid->SetHbaMode(reboot, powerOff);
        }
        // An empty text has to be skipped: every QString contains the empty string, so each line
        // would fail.
        if (*c.forbidden) {
            for (const QString& line : tool.RunLines())
                EXPECT_FALSE(line.contains(QString::fromUtf8(c.forbidden))) << c.name << ": " << line.toStdString();
        }
    }
}

TEST(RaidBadInputTest, ToolThatNeverEndsIsStoppedAtTheTimeOut)
{
    const struct {
        const char* name;
        std::function<std::shared_ptr<Raid::IRaid>()> make;
        FakeRaidTool::Answer hang;
    } cases[] = {
        { "adaptec", Adaptec, { "arcconf", { "rescan", "all" }, "Controllers found: 1\n" } },
        { "lsi", Lsi, { "sas2ircu", { "list" }, "Index Type\n" } },
        { "marvell", Marvell, { "mvsetup", { "adapter" }, "" } },
    };
    for (const auto& c : cases) {
        TestMachine machine;
        FakeRaidTool tool(machine);
        tool.Install({ "arcconf", "sas2ircu", "sas3ircu", "mvsetup" });
        tool.SetAdapterDrivers({ "arcsas", "lsisas", "oem0" });
        FakeRaidTool::Answer hang = c.hang;
        hang.hang = true;
        tool.Add(hang);
        const auto raid = c.make();
        // Set before IsPresent, the timed call that has to run into the hanging command.
        raid->SetToolTimeout(500);
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(raid->IsPresent()) << c.name;
        // elapsed() gives milliseconds. The limit of 20 seconds leaves room for a slow machine and
        // still catches a wait far beyond the time-out.
        EXPECT_LT(timer.elapsed(), 20000) << c.name;
        EXPECT_EQ(DriveCount(*raid), 0u) << c.name;
    }
}
