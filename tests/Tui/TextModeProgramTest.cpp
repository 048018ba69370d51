// The quillmere program in its text mode, driven in a terminal as an operator would.
#include "TextModeProgram.h"

#include "support/EraseTestDrives.h"
#include "support/MediumReadBack.h"
#include "support/SambaServer.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"
#include "support/TmuxSession.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include <sys/stat.h>

using EraseTestDrives::Kind;

namespace {

// Whole seconds an erasure of the test drives may take under the sanitizers.
constexpr auto kErasureDeadline = std::chrono::seconds(240);

class TextModeProgramTest : public TextModeProgram {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, kSsd));
        ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, kNvme));
        StorageDrives::Set(
            machine,
            QJsonArray { EraseTestDrives::Entry(Kind::AtaSsd, kSsd), EraseTestDrives::Entry(Kind::NvmeSsd, kNvme) },
            EraseTestDrives::kSpeedFactor);
    }

    // The row's progress line: the line below the one naming the serial.
    static QString ProgressLine(const QString& screen, const QString& serial)
    {
        const QStringList lines = screen.split('\n');
        const int y = LineOf(lines, serial);
        return y >= 0 && y + 1 < lines.size() ? lines[y + 1] : QString();
    }

    // The cells of a captured line (with its SGR escapes) drawn on a cyan background: the
    // bar's filled run.
    static int CyanCells(const QString& line)
    {
        static const QRegularExpression sgr(QStringLiteral("\\x1b\\[([0-9;]*)m"));
        int cells = 0;
        bool cyan = false;
        int at = 0;
        for (auto it = sgr.globalMatch(line); it.hasNext();) {
            const auto match = it.next();
            if (cyan)
                cells += static_cast<int>(match.capturedStart() - at);
            at = static_cast<int>(match.capturedEnd());
            for (const QString& p : match.captured(1).split(';')) {
                const int n = p.toInt();
                if (n == 0 || n == 49 || (n >= 40 && n <= 47) || (n >= 100 && n <= 107))
                    cyan = n == 46 || n == 106;
            }
        }
        if (cyan)
            cells += static_cast<int>(line.size() - at);
        return cells;
    }

    static int Percent(const QString& line)
    {
        static const QRegularExpression percent(QStringLiteral("(\\d+)%"));
        const auto match = percent.match(line);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }

    // Both rows shown, the NVMe drive unticked (Tab to its box, Space), then Erase.
    // started: the SSD's box clears once the erasure began (false: a prompt comes first).
    void EraseOnlyTheSsd(TmuxSession& tmux, const QString& nvmeShown = kNvmeSerial, bool started = true)
    {
        ASSERT_TRUE(tmux.WaitFor(
            [&](const QString& s) {
                return s.contains(kSsdSerial) && s.contains(nvmeShown);
            },
            std::chrono::seconds(60)))
            << tmux.Capture().toStdString();
        // Tab walks from "Select All Devices" through the rows' boxes.
        for (int tabs = 0; tabs < 4; ++tabs) {
            const QPoint cursor = tmux.Cursor();
            tmux.SendKeys({ "Tab" });
            ASSERT_TRUE(tmux.WaitForCursorMove(cursor)) << tmux.Capture().toStdString();
            const QString after = tmux.Capture();
            const int y = LineOf(after.split('\n'), nvmeShown);
            // The focused box shows the cursor; ticking it is the one way to know it is this row's.
            tmux.SendKeys({ "Space" });
            ASSERT_TRUE(tmux.WaitForChange(after)) << tmux.Capture().toStdString();
            const QStringList ticked = tmux.Lines();
            if (y >= 0 && ticked[y].contains("[ ]"))
                break;
            tmux.SendKeys({ "Space" });
            // The menu bar's clock may turn a minute meanwhile: the screen below it is compared.
            const auto belowClock = [](const QString& s) {
                return s.section(QLatin1Char('\n'), 1);
            };
            ASSERT_TRUE(tmux.WaitFor([&](const QString& s) {
                return belowClock(s) == belowClock(after);
            })) << tmux.Capture().toStdString();
        }
        const QStringList lines = tmux.Lines();
        ASSERT_TRUE(lines[LineOf(lines, nvmeShown)].contains("[ ]")) << tmux.Capture().toStdString();
        ASSERT_TRUE(lines[LineOf(lines, kSsdSerial)].contains("[X]")) << tmux.Capture().toStdString();
        ASSERT_TRUE(lines[LineOf(lines, "Select All Devices")].contains("[ ]")) << tmux.Capture().toStdString();
        if (!started) {
            ASSERT_TRUE(ClickOn(tmux, " Erase "));
            return;
        }
        ASSERT_TRUE(ClickUntil(tmux, " Erase ", [](const QString& s) {
            const QStringList lines = s.split('\n');
            const int y = LineOf(lines, kSsdSerial);
            return y >= 0 && !lines[y].contains("[X]");
        })) << tmux.Capture().toStdString();
    }
};

TEST_F(TextModeProgramTest, ErasesTheTickedDriveToItsResult)
{
    auto tmux = Start({ "--erasure-standard=hmg_lower" });
    EraseOnlyTheSsd(*tmux);
    std::set<int> percents;
    std::vector<int> cyanRuns;
    std::vector<std::pair<int, int>> percentAndCyan;
    bool sawState = false;
    const bool done = tmux->WaitFor(
        [&](const QString& screen) {
            const QString line = ProgressLine(screen, kSsdSerial);
            const int p = Percent(line);
            if (p >= 0) {
                percents.insert(p);
                const int y = LineOf(screen.split('\n'), kSsdSerial);
                // A second capture, with colours: skipped when the result came in between.
                const QString coloured = tmux->Capture(true).split('\n').value(y + 1);
                const int cyan = CyanCells(coloured);
                if (coloured.contains('%')) {
                    percentAndCyan.emplace_back(
                        Percent(QString(coloured).remove(QRegularExpression("\\x1b\\[[0-9;]*m"))), cyan);
                    if (cyanRuns.empty() || cyanRuns.back() != cyan)
                        cyanRuns.push_back(cyan);
                }
            }
            if (line.contains("Mbps") || line.contains("/"))
                sawState = true;
            return line.contains("Success");
        },
        kErasureDeadline);
    ASSERT_TRUE(done) << tmux->Capture().toStdString();
    EXPECT_TRUE(sawState);
    EXPECT_GE(percents.size(), 1u);
    // The bar's cyan run follows the percentage (26 cells) and never shrinks.
    ASSERT_FALSE(percentAndCyan.empty());
    for (const auto& [percent, cyan] : percentAndCyan)
        EXPECT_NEAR(cyan, percent * 26 / 100, 1) << percent << "%";
    EXPECT_TRUE(std::is_sorted(cyanRuns.begin(), cyanRuns.end())) << ::testing::PrintToString(cyanRuns);
    // The result line: the elapsed time beside "Success".
    EXPECT_TRUE(ProgressLine(tmux->Capture(), kSsdSerial).contains(QRegularExpression("\\d\\d:\\d\\d:\\d\\d")));
    EXPECT_FALSE(ProgressLine(tmux->Capture(), kNvmeSerial).contains("Success"));

    // The other windows, and back.
    // ("Reports" alone is always on the status line: the window's title is waited for.)
    tmux->SendKeys({ "M-r" });
    EXPECT_TRUE(tmux->WaitFor([](const QString& s) {
        return s.contains("═ Reports ═") && !s.contains(kSsdSerial);
    })) << tmux->Capture().toStdString();
    tmux->SendKeys({ "M-e" });
    EXPECT_TRUE(tmux->WaitForText(kSsdSerial));

    // Nothing pending: Alt-X and Continue end with 0.
    tmux->SendKeys({ "M-x" });
    ASSERT_TRUE(tmux->WaitForText("Do you still want to exit?"));
    EXPECT_FALSE(tmux->Capture().contains("unfinished operations"));
    ASSERT_TRUE(Continue(*tmux));
    EXPECT_EQ(tmux->WaitForExit(std::chrono::seconds(60)), 0);

    const MediumReadBack::Medium erased = MediumReadBack::Read(kSsd);
    ASSERT_TRUE(erased.Ok()) << erased.error.toStdString();
    EXPECT_TRUE(MediumReadBack::AllBytes(erased, 0));
    const MediumReadBack::Medium untouched = MediumReadBack::Read(kNvme);
    ASSERT_TRUE(untouched.Ok()) << untouched.error.toStdString();
    EXPECT_EQ(untouched.bytes, EraseTestDrives::OriginalContent().left(untouched.bytes.size()));
}

// An erasure that a write fault fails, its report in the reports window: a destination that
// cannot be saved, the preview, and the warning of unsaved reports on the way out. Texts from
// the drive and the options holding ESC "[2J" are drawn as glyphs: the pane is not cleared.
TEST_F(TextModeProgramTest, ReportOfAFailedErasureInTheReportsWindow)
{
    QJsonObject ssd = EraseTestDrives::Entry(Kind::AtaSsd, kSsd);
    ssd.insert("faults", QJsonObject { { "writeErrors", QJsonArray { 40000 } } });
    QJsonObject nvme = EraseTestDrives::Entry(Kind::NvmeSsd, kNvme);
    nvme.insert("serial", "E2E\x1b[2JNVM");
    StorageDrives::Set(machine, QJsonArray { ssd, nvme }, EraseTestDrives::kSpeedFactor);
    // The device layer drops control bytes from a serial; whatever is left is drawn as text.
    const QString shownNvme = QStringLiteral("[2JNVM");

    auto tmux = Start({ "--erasure-standard=hmg_lower", "--report-directory=D:\\\x1b[2Jreports",
                        "--samba-server=" + QLatin1String(SambaServer::DownAddress), "--samba-directory=reports" },
                      132, 43);
    EraseOnlyTheSsd(*tmux, shownNvme);
    ASSERT_TRUE(tmux->WaitFor(
        [](const QString& s) {
            return ProgressLine(s, kSsdSerial).contains(QRegularExpression("Failed|Success"));
        },
        kErasureDeadline))
        << tmux->Capture().toStdString();
    ASSERT_TRUE(ProgressLine(tmux->Capture(), kSsdSerial).contains("Failed")) << tmux->Capture().toStdString();
    // Nothing cleared the pane: the frame, the menu and status lines and both rows stand.
    const QStringList erasure = tmux->Lines();
    EXPECT_TRUE(erasure.front().contains("File")) << tmux->Capture().toStdString();
    EXPECT_TRUE(erasure.back().contains("Reports")) << tmux->Capture().toStdString();
    EXPECT_GE(LineOf(erasure, shownNvme), 0) << tmux->Capture().toStdString();
    EXPECT_GE(LineOf(erasure, "Erasure"), 0);

    tmux->SendKeys({ "M-r" });
    ASSERT_TRUE(tmux->WaitForText("Report #1 (Erasure) - ")) << tmux->Capture().toStdString();
    const QString shownFolder = QStringLiteral("Generic File - D:\\\u2190[2Jreports");
    const QString shownShare = QStringLiteral("Samba - ") + QLatin1String(SambaServer::DownAddress);
    ASSERT_TRUE(tmux->WaitFor([&](const QString& s) {
        return s.contains(shownFolder) && s.contains(shownShare);
    })) << tmux->Capture().toStdString();

    // Saved by itself (auto-save is on by default): the folder takes the files, the share that
    // nothing serves fails, and the title, both lines and the status line say so.
    const auto shareFailed = [&](const QString& s) {
        return s.contains("Report #1 (Erasure) - Save Failed") && s.contains(shownFolder + " - Save Successful")
            && s.contains(shownShare + " - Save Failed");
    };
    ASSERT_TRUE(tmux->WaitFor(shareFailed)) << tmux->Capture().toStdString();
    // Save again by a click on the row's button (right of Preview): the same outcome.
    const QStringList shownRows = tmux->Lines();
    const int row = LineOf(shownRows, "Report #1 (Erasure)");
    ASSERT_GE(row, 0);
    const auto saveAt = shownRows[row].indexOf("Save", shownRows[row].indexOf("Preview"));
    ASSERT_GT(saveAt, 0) << tmux->Capture().toStdString();
    // The outcome reads as before: the save's end in the log tells that it ran (a click
    // torn under load is no click).
    const auto savesEnded = [this] {
        return DebugLog().count(QRegularExpression("Saved report [0-9A-F-]{36} with state"));
    };
    const qsizetype ended = savesEnded();
    bool saved = false;
    for (int attempt = 0; attempt < 4 && !saved; ++attempt) {
        tmux->Click(static_cast<int>(saveAt) + 1, row);
        saved = WaitUntil(
            [&] {
                return savesEnded() > ended;
            },
            std::chrono::seconds(attempt < 3 ? 5 : 30));
    }
    ASSERT_TRUE(saved) << DebugLog().right(4000).toStdString();
    ASSERT_TRUE(tmux->WaitFor(shareFailed)) << tmux->Capture().toStdString();
    const QStringList after = tmux->Lines();
    const int title = LineOf(after, "Report #1 (Erasure) - Save Failed");
    ASSERT_GE(title, 0);
    // The status line inside the frame.
    const QString statusRow = after.value(title + 1);
    const QString status = statusRow.mid(1, statusRow.size() - 2).trimmed();
    EXPECT_FALSE(status.isEmpty()) << tmux->Capture().toStdString();
    EXPECT_LE(status.size(), 94);

    // The folder's files: well-formed XML (its public reader says so) naming the erased drive.
    QStringList xmlFiles;
    for (QDirIterator it(machine.Path("drives"), { "*.xml" }, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        xmlFiles << it.next();
    ASSERT_FALSE(xmlFiles.isEmpty());
    for (const QString& path : xmlFiles) {
        QProcess lint;
        lint.start("xmllint", { "--noout", path });
        ASSERT_TRUE(lint.waitForFinished(60000));
        EXPECT_EQ(lint.exitCode(), 0) << path.toStdString() << lint.readAllStandardError().toStdString();
        QFile xml(path);
        ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
        EXPECT_TRUE(xml.readAll().contains(kSsdSerial.toUtf8())) << path.toStdString();
    }

    // Preview, by a click: "Report #1" with the erased drive; Esc leaves it open, OK closes it.
    ASSERT_TRUE(ClickUntil(*tmux, "Preview", [](const QString& s) {
        return s.contains("Overwrite Method:");
    })) << tmux->Capture().toStdString();
    QString preview = tmux->Capture();
    EXPECT_TRUE(preview.contains("Report #1")) << preview.toStdString();
    EXPECT_TRUE(preview.contains("    - Serial: " + kSsdSerial)) << preview.toStdString();
    EXPECT_TRUE(preview.contains("Erasure Result: Failed")) << preview.toStdString();
    EXPECT_TRUE(preview.contains("Failure Reason:")) << preview.toStdString();
    // Down after Escape moves the preview's list, so once it moved Escape was taken.
    const QString beforeEscape = tmux->Capture(true);
    tmux->SendKeys({ "Escape" });
    tmux->SendKeys({ "Down" });
    ASSERT_TRUE(tmux->WaitForChange(beforeEscape, true)) << tmux->Capture().toStdString();
    EXPECT_TRUE(tmux->Capture().contains("Overwrite Method:"));
    EXPECT_TRUE(tmux->Capture().contains("═ Report #1 ═")) << tmux->Capture().toStdString();
    ASSERT_TRUE(ClickUntil(*tmux, " OK ", [](const QString& s) {
        return !s.contains("Overwrite Method:");
    })) << tmux->Capture().toStdString();

    // The report is not saved and the erasure failed: the warning, and Continue ends with 1.
    tmux->SendKeys({ "M-x" });
    ASSERT_TRUE(tmux->WaitForText("There are currently 1 pending and/or failed reports!"))
        << tmux->Capture().toStdString();
    ASSERT_TRUE(Continue(*tmux));
    EXPECT_EQ(tmux->WaitForExit(std::chrono::seconds(60)), 1);
}

// The inventory window on a machine whose WMI answers are fixed: the hardware as text, and
// Create Report clicked in a burst asking for one report.
TEST_F(TextModeProgramTest, InventoryOfAMachineWithFixedAnswers)
{
    FixedInventory();
    auto tmux = Start({}, 132, 43);
    ASSERT_TRUE(tmux->WaitForText(kNvmeSerial, std::chrono::seconds(60))) << tmux->Capture().toStdString();
    tmux->SendKeys({ "M-i" });
    ASSERT_TRUE(tmux->WaitFor([](const QString& s) {
        return s.contains("System Overview") && s.contains("E2ESASHDD01");
    })) << tmux->Capture().toStdString();
    // The window's text from its first line (row 8, column 3 of the window) to the footer.
    const auto text = [&tmux] {
        const QStringList lines = tmux->Lines();
        const int first = LineOf(lines, "System Overview");
        const auto column = lines.value(first).indexOf("System Overview");
        QStringList out;
        for (int y = first; y >= 0 && y < lines.size() && !lines[y].contains("Create Report"); ++y) {
            // Without the frame's right edge and the blanks before it.
            QString line = lines[y].mid(column, lines[y].size() - column - 1);
            while (line.endsWith(' ') && !line.trimmed().isEmpty())
                line.chop(1);
            out << (line.trimmed().isEmpty() && line.size() != 4 ? QString() : line);
        }
        while (!out.isEmpty() && out.back().isEmpty())
            out.removeLast();
        return out;
    };
    // The emulated drives have no manufacturer: "%1 %2" keeps its blank.
    const QStringList expected { "System Overview", "", "Computer:", "    Maker Laptop 5", "        Serial: PC-1", "",
                                 "Motherboard:", "    Board Co B-1", "        Serial: MB-1", "",
                                 "RAM:", "    16384 MB, 2/4 memory banks filled, DDR4 DIMM", "", "Storage Devices:",
                                 // Two of the drives report no maker: their lines start at the model.
                                 "    E2E SATA SSD, Serial: E2EATASSD01, Size: 75.50 MB",
                                 "    E2ESAS E2E SAS HDD, Serial: E2ESASHDD01, Size: 75.50 MB",
                                 "    E2E NVMe SSD, Serial: E2ENVMSSD01, Size: 75.50 MB" };
    // The drives in the order the inventory found them, which may vary from run to run.
    QStringList shown = text();
    ASSERT_EQ(shown.size(), expected.size()) << shown.join('\n').toStdString();
    EXPECT_EQ(shown.mid(0, 14).join('\n').toStdString(), expected.mid(0, 14).join('\n').toStdString());
    QStringList drives = shown.mid(14);
    drives.sort();
    QStringList expectedDrives = expected.mid(14);
    expectedDrives.sort();
    EXPECT_EQ(drives, expectedDrives) << shown.join('\n').toStdString();

    // Create Report pressed five times in a burst: one inventory report, without Preview.
    // All five clicks in one write, faster than a report is made.
    const QStringList lines = tmux->Lines();
    const int y = LineOf(lines, "Create Report");
    ASSERT_GE(y, 0);
    const QString cx = QString::number(33 + lines[y].indexOf("Create Report") + 1, 16);
    const QString cy = QString::number(33 + y, 16);
    QStringList burst;
    for (int press = 0; press < 5; ++press)
        burst << QStringList { "1b", "5b", "4d", "20", cx, cy, "1b", "5b", "4d", "23", cx, cy };
    // Under load mouse reports can reach the program torn, and then none is a click: a burst
    // that made no report at all is sent again.
    bool made = false;
    for (int attempt = 0; attempt < 3 && !made; ++attempt) {
        tmux->SendKeys({ "M-i" });
        ASSERT_TRUE(tmux->WaitForText("Create Report"));
        tmux->SendHex(burst);
        tmux->SendKeys({ "M-r" });
        made = tmux->WaitForText("(Hardware Inventory)", std::chrono::seconds(20));
    }
    ASSERT_TRUE(made) << tmux->Capture().toStdString();
    // Every press was taken before Alt-R, and the Controller takes requests in order: a
    // report that a later press asked for is made before the first one's save ends, so it
    // shows by the time that save's outcome does.
    ASSERT_TRUE(tmux->WaitForText("(Hardware Inventory) - Save ")) << tmux->Capture().toStdString();
    const QString reports = tmux->Capture();
    EXPECT_EQ(reports.count("(Hardware Inventory)"), 1) << reports.toStdString();
    EXPECT_FALSE(reports.contains("Preview")) << reports.toStdString();

    tmux->SendKeys({ "M-x" });
    ASSERT_TRUE(tmux->WaitForText("Do you still want to exit?")) << tmux->Capture().toStdString();
    ASSERT_TRUE(Continue(*tmux));
    EXPECT_TRUE(tmux->WaitForExit(std::chrono::seconds(60)).has_value());
}

// Prompts the program raises itself: options of the options file that are discarded name
// themselves only (on the command line they end the program), and Alt-S picks the second
// of two allowed standards, which the next erasure's report then names.
TEST_F(TextModeProgramTest, SettingsPickTheStandardTheReportNames)
{
    ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/C/site.cfg"), "frobnicate=secret1\n"));
    auto tmux
        = Start({ "--erasure-standard-choices=dod,hmg_lower", "--erasure-standard=dod", "--config-path=C:\\site.cfg" },
                132, 43);
    ASSERT_TRUE(tmux->WaitForText("Invalid/Unrecognized Options Discarded", std::chrono::seconds(60)))
        << tmux->Capture().toStdString();
    EXPECT_TRUE(tmux->Capture().contains("frobnicate")) << tmux->Capture().toStdString();
    EXPECT_FALSE(tmux->Capture().contains("secret1")) << tmux->Capture().toStdString();
    ASSERT_TRUE(ClickUntil(*tmux, " OK ", [](const QString& s) {
        return !s.contains("Invalid/Unrecognized Options Discarded");
    })) << tmux->Capture().toStdString();

    tmux->SendKeys({ "M-s" });
    ASSERT_TRUE(tmux->WaitFor([](const QString& s) {
        return s.contains("Erasure Pattern:") && s.contains("DoD 5022.22-M");
    })) << tmux->Capture().toStdString();
    const QString hmg = QStringLiteral("HMG Infosec Standard 5, Lower Standard");
    // The list has the focus: open it, down to the second, pick it.
    tmux->SendKeys({ "Space" });
    ASSERT_TRUE(tmux->WaitForText(hmg)) << tmux->Capture().toStdString();
    const QString open = tmux->Capture(true);
    tmux->SendKeys({ "Down" });
    ASSERT_TRUE(tmux->WaitForChange(open, true)) << tmux->Capture().toStdString();
    tmux->SendKeys({ "Space" });
    // Closed, the box shows the one picked.
    ASSERT_TRUE(tmux->WaitFor([&](const QString& s) {
        return s.contains(hmg) && !s.contains("DoD 5022.22-M");
    })) << tmux->Capture().toStdString();
    ASSERT_TRUE(ClickUntil(*tmux, "Apply", [](const QString& s) {
        return !s.contains("Erasure Pattern:");
    })) << tmux->Capture().toStdString();

    EraseOnlyTheSsd(*tmux);
    ASSERT_TRUE(tmux->WaitFor(
        [](const QString& s) {
            return ProgressLine(s, kSsdSerial).contains(QRegularExpression("Success|Failed"));
        },
        kErasureDeadline))
        << tmux->Capture().toStdString();
    tmux->SendKeys({ "M-r" });
    ASSERT_TRUE(tmux->WaitForText("Report #1 (Erasure)")) << tmux->Capture().toStdString();
    ASSERT_TRUE(ClickUntil(*tmux, "Preview", [](const QString& s) {
        return s.contains("Overwrite Method:");
    })) << tmux->Capture().toStdString();
    EXPECT_TRUE(tmux->Capture().contains("Overwrite Method: " + hmg)) << tmux->Capture().toStdString();
    ASSERT_TRUE(ClickUntil(*tmux, " OK ", [](const QString& s) {
        return !s.contains("Overwrite Method:");
    })) << tmux->Capture().toStdString();
    tmux->SendKeys({ "M-x" });
    ASSERT_TRUE(tmux->WaitForText("Do you still want to exit?")) << tmux->Capture().toStdString();
    ASSERT_TRUE(Continue(*tmux));
    EXPECT_TRUE(tmux->WaitForExit(std::chrono::seconds(60)).has_value());
}

// The share is down when the erasure ends, so its automatic save fails; once Samba serves it,
// the row's Save saves everywhere ("Save All" shows only while a report is not saved at all),
// and the preview says what the saved XML says.
TEST_F(TextModeProgramTest, SaveReachesTheShareOnceItServes)
{
    // Started once so the program runs in the server's private network, then down.
    SambaServer samba;
    if (!samba.Start())
        GTEST_SKIP() << samba.Error().toStdString();
    samba.Stop();
    auto tmux = Start({ "--erasure-standard=hmg_lower", "--report-directory=D:\\reports",
                        "--samba-server=" + QLatin1String(SambaServer::Address),
                        "--samba-user=" + QLatin1String(SambaServer::User),
                        "--samba-password=" + QLatin1String(SambaServer::Password),
                        "--samba-directory=" + QLatin1String(SambaServer::Share) },
                      132, 43);
    EraseOnlyTheSsd(*tmux);
    ASSERT_TRUE(tmux->WaitFor(
        [](const QString& s) {
            return ProgressLine(s, kSsdSerial).contains("Success");
        },
        kErasureDeadline))
        << tmux->Capture().toStdString();
    tmux->SendKeys({ "M-r" });
    const QString folder = QStringLiteral("Generic File - D:\\reports");
    const QString share = QStringLiteral("Samba - ") + QLatin1String(SambaServer::Address);
    ASSERT_TRUE(tmux->WaitFor([&](const QString& s) {
        return s.contains("Report #1 (Erasure) - Save Failed") && s.contains(folder + " - Save Successful")
            && s.contains(share + " - Save Failed");
    })) << tmux->Capture().toStdString();
    EXPECT_FALSE(tmux->Capture().contains("Save All"));

    ASSERT_TRUE(samba.Start()) << samba.Error().toStdString();
    const QStringList rows = tmux->Lines();
    const int row = LineOf(rows, "Report #1 (Erasure)");
    ASSERT_GE(row, 0);
    const auto saveAt = rows[row].indexOf("Save", rows[row].indexOf("Preview"));
    ASSERT_GT(saveAt, 0) << tmux->Capture().toStdString();
    for (int attempt = 0; attempt < 3 && !tmux->Capture().contains(share + " - Save Successful"); ++attempt) {
        tmux->Click(static_cast<int>(saveAt) + 1, row);
        tmux->WaitForText(share + " - Save Successful", std::chrono::seconds(20));
    }
    ASSERT_TRUE(tmux->WaitFor([&](const QString& s) {
        return s.contains("Report #1 (Erasure) - Save Successful") && s.contains(folder + " - Save Successful")
            && !s.contains("Save All");
    })) << tmux->Capture().toStdString();

    // The share got well-formed XML naming the drive.
    QStringList shared;
    for (QDirIterator it(samba.SharePath(), { "*.xml" }, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        shared << it.next();
    ASSERT_FALSE(shared.isEmpty());
    const QString xml = shared.front();
    const auto read = [&](const QString& path) {
        QProcess lint;
        lint.start("xmllint", { "--xpath", path, xml });
        EXPECT_TRUE(lint.waitForFinished(60000));
        return QString::fromUtf8(lint.readAllStandardOutput()).trimmed();
    };
    QProcess lint;
    lint.start("xmllint", { "--noout", xml });
    ASSERT_TRUE(lint.waitForFinished(60000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    const QString serial = read("string(//entries[@name='erasure']//entry[@name='serial'])");
    const QString method = read("string(//entries[@name='erasure']/entry[@name='erasure_standard_name'])");
    const QString sectors = read("string(//entries[@name='erasure']/entry[@name='processed_sectors'])");
    EXPECT_EQ(serial, kSsdSerial);
    ASSERT_FALSE(method.isEmpty());
    ASSERT_FALSE(sectors.isEmpty());

    // The preview states the same serial, method and sectors overwritten.
    ASSERT_TRUE(ClickUntil(*tmux, "Preview", [](const QString& s) {
        return s.contains("Overwrite Method:");
    })) << tmux->Capture().toStdString();
    const QString preview = tmux->Capture();
    EXPECT_TRUE(preview.contains("    - Serial: " + serial)) << preview.toStdString();
    EXPECT_TRUE(preview.contains("Overwrite Method: " + method)) << preview.toStdString();
    // The counts are further down the preview's list.
    for (int page = 0; page < 6 && !tmux->Capture().contains("Sectors Overwritten:"); ++page) {
        const QString before = tmux->Capture();
        tmux->SendKeys({ "NPage" });
        ASSERT_TRUE(tmux->WaitForChange(before)) << page << tmux->Capture().toStdString();
    }
    EXPECT_TRUE(tmux->Capture().contains("Sectors Overwritten: " + sectors + " ")) << tmux->Capture().toStdString();
    ASSERT_TRUE(ClickUntil(*tmux, " OK ", [](const QString& s) {
        return !s.contains("Overwrite Method:");
    })) << tmux->Capture().toStdString();
    tmux->SendKeys({ "M-x" });
    ASSERT_TRUE(tmux->WaitForText("Do you still want to exit?")) << tmux->Capture().toStdString();
    ASSERT_TRUE(Continue(*tmux));
    EXPECT_EQ(tmux->WaitForExit(std::chrono::seconds(60)), 0);
}

// A drive whose security is frozen needs a sleep cycle first; with device-sleep-mode=prompt
// the operator is asked. Skip sleeps nothing, OK suspends the (simulated) machine once.
TEST_F(TextModeProgramTest, SleepPromptBeforeErasingAFrozenDrive)
{
    QJsonObject ssd = EraseTestDrives::Entry(Kind::AtaSsd, kSsd);
    QJsonObject capabilities = ssd.value("capabilities").toObject();
    QJsonObject security = capabilities.value("security").toObject();
    security.insert("frozen", true);
    capabilities.insert("security", security);
    ssd.insert("capabilities", capabilities);
    StorageDrives::Set(machine, QJsonArray { ssd, EraseTestDrives::Entry(Kind::NvmeSsd, kNvme) },
                       EraseTestDrives::kSpeedFactor);
    const auto suspends = [this] {
        QFile events(machine.Path("events.log"));
        if (!events.open(QIODevice::ReadOnly))
            return 0;
        return static_cast<int>(QString::fromUtf8(events.readAll()).count("power suspend"));
    };
    // The sleep cycle is offered once per run: one run per answer.
    for (const QString& answer : { QStringLiteral("Skip"), QStringLiteral("OK") }) {
        const int before = suspends();
        auto tmux
            = Start({ "--erasure-standard=hmg_lower", "--device-sleep-mode=prompt", "--sleep-seconds=10" }, 132, 43);
        EraseOnlyTheSsd(*tmux, kNvmeSerial, false);
        ASSERT_TRUE(tmux->WaitForText("Sleep Prompt", std::chrono::seconds(60))) << tmux->Capture().toStdString();
        EXPECT_TRUE(tmux->Capture().contains("put into sleep mode for 10s.")) << tmux->Capture().toStdString();
        ASSERT_TRUE(ClickUntil(*tmux, " " + answer + " ",
                               [](const QString& s) {
                                   return !s.contains("Sleep Prompt");
                               }))
            << answer.toStdString() << tmux->Capture().toStdString();
        ASSERT_TRUE(tmux->WaitFor(
            [](const QString& s) {
                return ProgressLine(s, kSsdSerial).contains(QRegularExpression("Success|Failed"));
            },
            kErasureDeadline))
            << tmux->Capture().toStdString();
        EXPECT_EQ(suspends() - before, answer == "OK" ? 1 : 0) << answer.toStdString();
        tmux->SendKeys({ "M-x" });
        ASSERT_TRUE(tmux->WaitForText("Do you still want to exit?")) << tmux->Capture().toStdString();
        ASSERT_TRUE(Continue(*tmux));
        EXPECT_TRUE(tmux->WaitForExit(std::chrono::seconds(60)).has_value());
    }
}

// Reports to a removable drive with two sticks plugged in: the operator picks the second entry
// of "Select Removable" by keys, and the report lands on that stick only.
TEST_F(TextModeProgramTest, TheChosenOfTwoSticksGetsTheReport)
{
    const auto stick = [](int number, const char* guid, const char* letter) {
        constexpr qint64 mib = 1024 * 1024;
        const QJsonObject partition { { "offset", mib },
                                      { "length", 8 * mib },
                                      { "volumeGuid", guid },
                                      { "letters", QJsonArray { letter } },
                                      { "fileSystem", "FAT32" } };
        return QJsonObject { { "number", number },
                             { "personality", "usb-generic" },
                             { "bus", "usb" },
                             { "model", QStringLiteral("Report Stick %1").arg(number) },
                             { "serial", QStringLiteral("RS%1").arg(number) },
                             { "sizeBytes", 16 * mib },
                             { "removable", true },
                             { "partitions", QJsonArray { partition } } };
    };
    StorageDrives::Set(machine,
                       QJsonArray { EraseTestDrives::Entry(Kind::AtaSsd, kSsd),
                                    EraseTestDrives::Entry(Kind::NvmeSsd, kNvme),
                                    stick(2, "{7e5a0000-0000-4000-8000-0000000000d2}", "E"),
                                    stick(3, "{7e5a0000-0000-4000-8000-0000000000d3}", "F") },
                       EraseTestDrives::kSpeedFactor);
    // Only the SSD starts ticked.
    auto tmux
        = Start({ "--erasure-standard=hmg_lower", "--report-to-removable", "--disk=\\\\.\\PhysicalDrive0" }, 132, 43);
    ASSERT_TRUE(tmux->WaitFor(
        [](const QString& s) {
            return s.contains(kSsdSerial) && s.contains(kNvmeSerial) && s.contains("RS3");
        },
        std::chrono::seconds(60)))
        << tmux->Capture().toStdString();
    const QStringList rows = tmux->Lines();
    for (const QString& other : { kNvmeSerial, QStringLiteral("RS2"), QStringLiteral("RS3") })
        ASSERT_TRUE(rows[LineOf(rows, other)].contains("[ ]")) << tmux->Capture().toStdString();
    ASSERT_TRUE(rows[LineOf(rows, kSsdSerial)].contains("[X]")) << tmux->Capture().toStdString();
    ASSERT_TRUE(ClickUntil(*tmux, " Erase ", [](const QString& s) {
        return s.contains("Select Removable") || !s.split('\n')[LineOf(s.split('\n'), kSsdSerial)].contains("[X]");
    })) << tmux->Capture().toStdString();
    ASSERT_TRUE(tmux->WaitForText("Select Removable", kErasureDeadline)) << tmux->Capture().toStdString();

    // By keys: the list has the focus; open it, down to the second stick, pick. The sticks'
    // order follows the Controller's list, which varies: the chosen letter is read back.
    const auto chosen = [](const QString& s) {
        static const QRegularExpression label(QStringLiteral("2: \\(([EF]):\\\\\\)"));
        const QStringList lines = s.split('\n');
        const int y = LineOf(lines, "Device:");
        const auto match = label.match(lines.value(y + 1));
        return y >= 0 && match.hasMatch() ? match.captured(1) : QString();
    };
    for (const char* key : { "Space", "Down", "Space" }) {
        const QString before = tmux->Capture(true);
        tmux->SendKeys({ key });
        ASSERT_TRUE(tmux->WaitForChange(before, true)) << key << tmux->Capture().toStdString();
    }
    ASSERT_TRUE(tmux->WaitFor(
        [&](const QString& s) {
            return !chosen(s).isEmpty();
        },
        std::chrono::seconds(5)))
        << tmux->Capture().toStdString();
    const QString letter = chosen(tmux->Capture());
    const QString other = letter == "E" ? QStringLiteral("F") : QStringLiteral("E");
    // The dialog's button: the one beside its Cancel ("Select All Devices" is above it).
    for (int attempt = 0; attempt < 4 && tmux->Capture().contains("Select Removable"); ++attempt) {
        const QStringList lines = tmux->Lines();
        int y = -1;
        for (int i = 0; i < lines.size() && y < 0; ++i)
            if (lines[i].contains("Cancel") && lines[i].contains("Select"))
                y = i;
        ASSERT_GE(y, 0) << tmux->Capture().toStdString();
        tmux->Click(static_cast<int>(lines[y].indexOf("Select", lines[y].indexOf("Cancel"))) + 1, y);
        tmux->WaitFor(
            [](const QString& s) {
                return !s.contains("Select Removable");
            },
            std::chrono::seconds(3));
    }
    ASSERT_FALSE(tmux->Capture().contains("Select Removable")) << tmux->Capture().toStdString();

    const auto reports = [this](const QString& drive) {
        QStringList found;
        for (QDirIterator it(machine.Path(QStringLiteral("drives/%1").arg(drive)), { "*.xml" }, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            found << it.next();
        return found;
    };
    tmux->SendKeys({ "M-r" });
    ASSERT_TRUE(tmux->WaitForText("Save Successful", std::chrono::seconds(60))) << tmux->Capture().toStdString();
    EXPECT_EQ(reports(letter).size(), 1) << tmux->Capture().toStdString();
    EXPECT_TRUE(reports(other).isEmpty());
    for (const QString& path : reports(letter)) {
        QFile xml(path);
        ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
        EXPECT_TRUE(xml.readAll().contains(kSsdSerial.toUtf8())) << path.toStdString();
    }
    tmux->SendKeys({ "M-x" });
    ASSERT_TRUE(tmux->WaitForText("Do you still want to exit?")) << tmux->Capture().toStdString();
    ASSERT_TRUE(Continue(*tmux));
    EXPECT_TRUE(tmux->WaitForExit(std::chrono::seconds(60)).has_value());
}

// A required user field with a pattern, asked when the erasure starts: the worker waits until
// the form is answered; "ab" is refused, "42" taken.
TEST_F(TextModeProgramTest, UserFieldsAskedAtTheStartTakeOnlyMatchingValues)
{
    auto tmux = Start({ "--erasure-standard=hmg_lower", "--user1=unset", "--user1-type=input", "--user1-name=Asset",
                        "--user1-required", "--user1-pattern=^\\d+$", "--report-directory=D:\\reports" },
                      132, 43);
    EraseOnlyTheSsd(*tmux, kNvmeSerial, false);
    ASSERT_TRUE(tmux->WaitForText("Update User Fields", std::chrono::seconds(60))) << tmux->Capture().toStdString();
    EXPECT_TRUE(tmux->Capture().contains("Asset *"));
    QString before = tmux->Capture();
    tmux->SendText("ab");
    ASSERT_TRUE(tmux->WaitForChange(before)) << tmux->Capture().toStdString();
    ASSERT_TRUE(ClickUntil(*tmux, " OK ", [](const QString& s) {
        return s.contains("Input doesn't match given criteria!");
    })) << tmux->Capture().toStdString();
    EXPECT_TRUE(tmux->Capture().contains("Update User Fields"));
    // The erasure waits for the answer.
    EXPECT_FALSE(ProgressLine(tmux->Capture(), kSsdSerial).contains("Success"));
    for (const char* key : { "Tab", "BTab" }) {
        const QPoint cursor = tmux->Cursor();
        tmux->SendKeys({ key });
        ASSERT_TRUE(tmux->WaitForCursorMove(cursor)) << key << tmux->Capture().toStdString();
    }
    before = tmux->Capture();
    tmux->SendText("42");
    ASSERT_TRUE(tmux->WaitForChange(before)) << tmux->Capture().toStdString();
    ASSERT_TRUE(ClickUntil(*tmux, " OK ", [](const QString& s) {
        return !s.contains("Update User Fields");
    })) << tmux->Capture().toStdString();
    ASSERT_TRUE(tmux->WaitFor(
        [](const QString& s) {
            return ProgressLine(s, kSsdSerial).contains("Success");
        },
        kErasureDeadline))
        << tmux->Capture().toStdString();
    // The answer reaches the saved report, as the report's public reader finds it.
    tmux->SendKeys({ "M-r" });
    ASSERT_TRUE(tmux->WaitForText("Generic File - D:\\reports - Save Successful")) << tmux->Capture().toStdString();
    QStringList xmlFiles;
    for (QDirIterator it(machine.Path("drives"), { "*.xml" }, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        xmlFiles << it.next();
    ASSERT_EQ(xmlFiles.size(), 1) << xmlFiles.join(' ').toStdString();
    QProcess xpath;
    xpath.start("xmllint", { "--xpath", "string(//entries[@name='fields']/entry[@name='Asset'])", xmlFiles.front() });
    ASSERT_TRUE(xpath.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(xpath.readAllStandardOutput()).trimmed(), "42")
        << xpath.readAllStandardError().toStdString();
    tmux->SendKeys({ "M-x" });
    ASSERT_TRUE(tmux->WaitForText("Do you still want to exit?")) << tmux->Capture().toStdString();
    ASSERT_TRUE(Continue(*tmux));
    EXPECT_TRUE(tmux->WaitForExit(std::chrono::seconds(60)).has_value());
}

// A long inventory in an 80 x 25 terminal: Up, Down and the wheel step one item, the down
// arrow shows until the last line is in view, and a resize keeps the lines.
TEST_F(TextModeProgramTest, ALongInventoryScrollsAt80x25)
{
    FixedInventory();
    auto tmux = Start({});
    // Every drive found first: a drive coming in later would lengthen the list mid-scroll.
    ASSERT_TRUE(tmux->WaitFor(
        [](const QString& s) {
            return s.contains("E2EATASSD01") && s.contains("E2ENVMSSD01") && s.contains("E2ESASHDD01");
        },
        std::chrono::seconds(60)))
        << tmux->Capture().toStdString();
    tmux->SendKeys({ "M-i" });
    ASSERT_TRUE(tmux->WaitForText("System Overview")) << tmux->Capture().toStdString();
    // The inventory's lines in their order; the drive lines last (their order may vary).
    const QStringList items { "System Overview", "Computer:",    "Maker Laptop 5", "Serial: PC-1", "Motherboard:",
                              "Board Co B-1",    "Serial: MB-1", "RAM:",           "16384 MB",     "Storage Devices:" };
    const QStringList drives { "E2EATASSD01", "E2ENVMSSD01", "E2ESASHDD01" };
    // The first item in view, and whether every drive line is in view.
    const auto first = [&](const QString& s) {
        for (int i = 0; i < items.size(); ++i)
            if (s.contains(items[i]))
                return i;
        return static_cast<int>(items.size());
    };
    const auto allDrives = [&](const QString& s) {
        return std::all_of(drives.begin(), drives.end(), [&](const QString& d) {
            return s.contains(d);
        });
    };
    const auto arrow = [](const QString& s) {
        // The down arrow stands alone at the footer's first row.
        return s.split('\n').filter(QRegularExpression(QStringLiteral("^║ \u2193 +║$"))).size() == 1;
    };
    QString screen = tmux->Capture();
    ASSERT_EQ(first(screen), 0) << screen.toStdString();
    ASSERT_TRUE(arrow(screen)) << screen.toStdString();
    ASSERT_FALSE(allDrives(screen)) << screen.toStdString();

    // Down, one item at a time, until the last item (the blank after the drives) is in view;
    // the arrow goes then.
    int steps = 0;
    int last = 0;
    while (arrow(screen) && steps < 20) {
        tmux->SendKeys({ "Down" });
        ++steps;
        ASSERT_TRUE(tmux->WaitFor([&](const QString& s) {
            return s != screen;
        })) << steps;
        screen = tmux->Settled();
        const int now = first(screen);
        // Blank lines are items too: the first named item moves by at most one.
        EXPECT_LE(now - last, 1) << screen.toStdString();
        EXPECT_GE(now, last) << screen.toStdString();
        last = now;
        if (!allDrives(screen)) {
            EXPECT_TRUE(arrow(screen)) << screen.toStdString();
        }
    }
    ASSERT_TRUE(allDrives(screen)) << screen.toStdString();
    EXPECT_FALSE(arrow(screen));
    EXPECT_GT(last, 0);

    // The wheel up (X10 button byte 0x60) steps back one item; down (0x61) forth again.
    const QString cx = QString::number(33 + 10, 16);
    const QString cy = QString::number(33 + 10, 16);
    tmux->SendHex({ "1b", "5b", "4d", "60", cx, cy });
    ASSERT_TRUE(tmux->WaitFor([&](const QString& s) {
        return arrow(s) && first(s) == last - 1;
    })) << tmux->Capture().toStdString();
    tmux->SendHex({ "1b", "5b", "4d", "61", cx, cy });
    ASSERT_TRUE(tmux->WaitFor([&](const QString& s) {
        return allDrives(s) && !arrow(s);
    })) << tmux->Capture().toStdString();

    // Up all the way back to the first line.
    for (int up = 0; up < steps + 2; ++up)
        tmux->SendKeys({ "Up" });
    ASSERT_TRUE(tmux->WaitFor([&](const QString& s) {
        return first(s) == 0 && arrow(s);
    })) << tmux->Capture().toStdString();

    // A terminal big enough shows every line without the arrow; back at 80 x 25 they stand.
    tmux->Resize(132, 43);
    ASSERT_TRUE(tmux->WaitFor([&](const QString& s) {
        return first(s) == 0 && allDrives(s) && !s.contains(QChar(0x2193));
    })) << tmux->Capture().toStdString();
    tmux->Resize(80, 25);
    ASSERT_TRUE(tmux->WaitFor([&](const QString& s) {
        return s.split('\n').size() <= 26 && s.contains("System Overview") && arrow(s);
    })) << tmux->Capture().toStdString();
    tmux->SendKeys({ "M-x" });
    ASSERT_TRUE(tmux->WaitForText("Do you still want to exit?")) << tmux->Capture().toStdString();
    ASSERT_TRUE(Continue(*tmux));
    EXPECT_EQ(tmux->WaitForExit(std::chrono::seconds(60)), 0);
}

TEST_F(TextModeProgramTest, ResizingDuringAnErasureKeepsTheRow)
{
    auto tmux = Start({ "--erasure-standard=dod" });
    EraseOnlyTheSsd(*tmux);
    ASSERT_TRUE(tmux->WaitFor(
        [](const QString& s) {
            return Percent(ProgressLine(s, kSsdSerial)) >= 0;
        },
        std::chrono::seconds(60)))
        << tmux->Capture().toStdString();

    tmux->Resize(132, 43);
    ASSERT_TRUE(tmux->WaitFor([](const QString& s) {
        return s.split('\n').size() >= 43 && s.contains(kSsdSerial);
    }));
    // At 132 columns the whole row shows, up to its dirty count.
    EXPECT_TRUE(tmux->WaitFor([](const QString& s) {
        return ProgressLine(s, kSsdSerial).contains("Dirty:") || ProgressLine(s, kSsdSerial).contains("Success");
    })) << tmux->Capture().toStdString();

    tmux->Resize(60, 15);
    ASSERT_TRUE(tmux->WaitForText("the text mode needs at least 80 x")) << tmux->Capture().toStdString();
    EXPECT_FALSE(tmux->Capture().contains(kSsdSerial));
    // Keys are not taken while the windows are out of view.
    tmux->SendKeys({ "M-r" });
    ASSERT_TRUE(tmux->WaitForKeysTaken());

    tmux->Resize(80, 25);
    ASSERT_TRUE(tmux->WaitForText(kSsdSerial)) << tmux->Capture().toStdString();
    EXPECT_FALSE(tmux->Capture().contains("needs at least"));
    ASSERT_TRUE(tmux->WaitFor(
        [](const QString& s) {
            return ProgressLine(s, kSsdSerial).contains("Success");
        },
        kErasureDeadline))
        << tmux->Capture().toStdString();
    tmux->SendKeys({ "M-x" });
    ASSERT_TRUE(tmux->WaitForText("Do you still want to exit?"));
    ASSERT_TRUE(Continue(*tmux));
    EXPECT_EQ(tmux->WaitForExit(std::chrono::seconds(60)), 0);
    // One erasure ran, on the ticked drive only.
    const QString log = DebugLog();
    EXPECT_EQ(log.count(QRegularExpression("operation: \\{")), 1) << log.right(4000).toStdString();
    const MediumReadBack::Medium erased = MediumReadBack::Read(kSsd);
    const QByteArray original = EraseTestDrives::OriginalContent();
    EXPECT_NE(erased.bytes.left(4096), original.left(4096));
    EXPECT_EQ(MediumReadBack::Read(kNvme).bytes, original.left(MediumReadBack::Read(kNvme).bytes.size()));
}

TEST_F(TextModeProgramTest, ExitWhileErasingCancelsAndEndsWithThree)
{
    auto tmux = Start({ "--erasure-standard=peter_gutmann" });
    EraseOnlyTheSsd(*tmux);
    ASSERT_TRUE(tmux->WaitFor(
        [](const QString& s) {
            return Percent(ProgressLine(s, kSsdSerial)) >= 0;
        },
        std::chrono::seconds(60)))
        << tmux->Capture().toStdString();

    // Ctrl-C asks as Alt-X does; Cancel keeps the erasure running.
    tmux->SendKeys({ "C-c" });
    ASSERT_TRUE(tmux->WaitForText("There are currently 1 unfinished operations.")) << tmux->Capture().toStdString();
    ASSERT_TRUE(ClickUntil(*tmux, "Cancel ", [](const QString& s) {
        return !s.contains("Do you still want to exit?");
    }));
    EXPECT_FALSE(tmux->IsDead());

    tmux->SendKeys({ "M-x" });
    ASSERT_TRUE(tmux->WaitForText("There are currently 1 unfinished operations.")) << tmux->Capture().toStdString();
    ASSERT_TRUE(Continue(*tmux));
    // The cancelled erasure may take up to the exit's 60 s wait under load, then the shutdown.
    EXPECT_EQ(tmux->WaitForExit(std::chrono::seconds(180)), 3);
    const QString log = DebugLog();
    const auto canceled = log.indexOf(QRegularExpression("\"Result\"\\s*:\\s*3"));
    const auto ended = log.indexOf("The text mode ended with 3");
    EXPECT_GE(canceled, 0) << log.right(4000).toStdString();
    EXPECT_GT(ended, canceled);
}

TEST_F(TextModeProgramTest, AutomaticExitEndsByItself)
{
    auto tmux = Start({ "--erasure-standard=hmg_lower", "--auto-exit" });
    EraseOnlyTheSsd(*tmux);
    EXPECT_EQ(tmux->WaitForExit(kErasureDeadline), 0) << tmux->Capture().toStdString();
}

// Keys mashed while an erasure runs, and while it ends: the program stays up, and afterwards
// the window still erases by clicks and exits cleanly. A finished row that the keys tick
// again loses its result line by design (ticking readies it for the next erasure), and Space
// on a row's Cancel cancels it, so the rows' state after the mash is not fixed: the test
// brings the window back once every key was taken, waits for what the keys started, and
// ticks and erases the SSD once more by clicks (which once ticked a row that was not
// focused without readying it, and left Erase disabled).
TEST_F(TextModeProgramTest, MashedKeysDuringAnErasure)
{
    auto tmux = Start({ "--erasure-standard=dod" });
    EraseOnlyTheSsd(*tmux);
    ASSERT_TRUE(tmux->WaitFor(
        [](const QString& s) {
            return Percent(ProgressLine(s, kSsdSerial)) >= 0;
        },
        std::chrono::seconds(60)))
        << tmux->Capture().toStdString();
    // Everything but the ways out (Alt-X, Ctrl-C, the menus) and the dialogs that only OK closes.
    const QStringList keys { "Tab",  "BTab", "Space", "Enter", "Up",     "Down",   "Left", "Right",
                             "Home", "End",  "PPage", "NPage", "BSpace", "Escape", "M-r",  "M-e",
                             "M-i",  "M-g",  "a",     "Z",     "7",      "-" };
    std::mt19937 random(20261219);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(keys.size()) - 1);
    for (int sent = 0; sent < 3000; sent += 50) {
        QStringList batch;
        for (int i = 0; i < 50; ++i)
            batch << keys[pick(random)];
        tmux->SendKeys(batch);
        // Each batch once the last was read, so the keys also meet the erasure's end.
        ASSERT_TRUE(tmux->WaitForKeysTaken()) << sent;
        ASSERT_FALSE(tmux->IsDead()) << sent;
    }

    // The program may still be working through the keys. Alt-S is not among them: once its
    // settings dialog shows, every key before it was taken. A report preview the keys opened
    // takes no Alt-S and closes only on its OK.
    static const QRegularExpression preview(QStringLiteral("═ Report #\\d+ ═"));
    bool drained = false;
    for (int attempt = 0; attempt < 10 && !drained; ++attempt) {
        if (tmux->Capture().contains(preview)) {
            ClickUntil(*tmux, " OK ", [](const QString& s) {
                return !s.contains(preview);
            });
            continue;
        }
        tmux->SendKeys({ "M-s" });
        drained = tmux->WaitFor(
                      [](const QString& s) {
                          return s.contains("═ Configure ") || s.contains(preview);
                      },
                      std::chrono::seconds(20))
            && tmux->Capture().contains("═ Configure ");
    }
    ASSERT_TRUE(drained) << tmux->Capture().toStdString();
    ASSERT_TRUE(ClickUntil(*tmux, "Cancel", [](const QString& s) {
        return !s.contains("═ Configure ");
    })) << tmux->Capture().toStdString();
    tmux->SendKeys({ "M-e" });
    // Settled: no row runs an operation; each shows a result or nothing below its drive.
    static const QRegularExpression result(QStringLiteral("Success|Canceled|Failed"));
    const auto idle = [](const QString& s, const QString& serial) {
        const QString below = ProgressLine(s, serial).remove(QChar(u'║')).trimmed();
        return below.isEmpty() || below.contains(result);
    };
    ASSERT_TRUE(tmux->WaitFor(
        [&](const QString& s) {
            return s.contains("═ Erasure ═") && s.contains(kSsdSerial) && idle(s, kSsdSerial) && idle(s, kNvmeSerial);
        },
        kErasureDeadline))
        << tmux->Capture().toStdString();

    // The SSD once more, on its own: tick it when the keys left it unticked, untick the NVMe.
    const auto boxOf = [&](const QString& serial) {
        const QStringList lines = tmux->Lines();
        const int y = LineOf(lines, serial);
        return y < 0 ? QString() : lines[y].mid(lines[y].indexOf('['), 3);
    };
    const auto setBox = [&](const QString& serial, const QString& wanted) {
        for (int attempt = 0; attempt < 4 && boxOf(serial) != wanted; ++attempt) {
            const QStringList lines = tmux->Lines();
            const int y = LineOf(lines, serial);
            ASSERT_GE(y, 0);
            tmux->Click(static_cast<int>(lines[y].indexOf('[')) + 1, y);
            tmux->WaitFor(
                [&](const QString&) {
                    return boxOf(serial) == wanted;
                },
                std::chrono::seconds(3));
        }
        ASSERT_EQ(boxOf(serial), wanted) << tmux->Capture().toStdString();
    };
    setBox(kNvmeSerial, "[ ]");
    setBox(kSsdSerial, "[X]");
    ASSERT_TRUE(ClickUntil(*tmux, " Erase ", [](const QString& s) {
        const QStringList lines = s.split('\n');
        const int y = LineOf(lines, kSsdSerial);
        return y >= 0 && !lines[y].contains("[X]");
    })) << tmux->Capture().toStdString();
    ASSERT_TRUE(tmux->WaitFor(
        [&](const QString& s) {
            return ProgressLine(s, kSsdSerial).contains("Success") && idle(s, kNvmeSerial);
        },
        kErasureDeadline))
        << tmux->Capture().toStdString();
    tmux->SendKeys({ "M-x" });
    ASSERT_TRUE(tmux->WaitForText("Do you still want to exit?")) << tmux->Capture().toStdString();
    ASSERT_TRUE(Continue(*tmux));
    const auto code = tmux->WaitForExit(std::chrono::seconds(90));
    ASSERT_TRUE(code.has_value());
    // Nothing runs any more; the reports of the mashed erasures may be unsaved (1).
    EXPECT_TRUE(*code == 0 || *code == 1) << *code;
}

// An Opal drive that another program took (its own SID, the global range locked): the erasure
// asks for the label's PSID. An empty answer reverts nothing (the drive stays locked); the
// label's PSID reverts it, and the erasure then overwrites the whole medium. Each answer on a
// freshly locked drive of its own, so that the two run side by side.
class TextModePsidTest : public TextModeProgramTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TextModePsidTest, PsidOfALockedOpalDriveRevertsAndErasesIt)
{
    constexpr int kOpal = 0;
    const QString serial = QStringLiteral("E2EOPALSED1");
    const QJsonArray drives { EraseTestDrives::Entry(Kind::OpalSed, kOpal) };
    ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, kOpal));
    // The program's waits run at the drives' pace: the locked write's reopen would sit out a
    // real drive's half minute.
    StorageDrives::Set(machine, drives, EraseTestDrives::kSpeedFactor, /*paceWaits=*/true);
    ASSERT_TRUE(EraseTestDrives::LockWithForeignOwner(kOpal));
    ASSERT_FALSE(MediumReadBack::Read(kOpal).Ok()) << "the locked range refuses reads";

    const QString psid = GetParam() ? QString::fromLatin1(EraseTestDrives::kOpalPsid) : QString();
    const std::string what = psid.isEmpty() ? "empty answer" : "label's PSID";
    auto tmux = Start({ "--erasure-standard=hmg_lower" }, 132, 43);
    ASSERT_TRUE(tmux->WaitForText(serial, std::chrono::seconds(60))) << tmux->Capture().toStdString();
    // The only drive starts ticked.
    ASSERT_TRUE(ClickUntil(*tmux, " Erase ",
                           [](const QString& s) {
                               return s.contains("Enter PSID for device");
                           }))
        << what << tmux->Capture().toStdString();
    EXPECT_TRUE(tmux->Capture().contains("Enter PSID for device: " + serial)) << tmux->Capture().toStdString();
    if (!psid.isEmpty()) {
        const QString before = tmux->Capture();
        tmux->SendText(psid);
        ASSERT_TRUE(tmux->WaitForChange(before)) << tmux->Capture().toStdString();
    }
    ASSERT_TRUE(ClickUntil(*tmux, " OK ",
                           [](const QString& s) {
                               return !s.contains("Enter PSID for device");
                           }))
        << what << tmux->Capture().toStdString();
    ASSERT_TRUE(tmux->WaitFor(
        [&](const QString& s) {
            return ProgressLine(s, serial).contains(QRegularExpression("Success|Failed"));
        },
        kErasureDeadline))
        << what << tmux->Capture().toStdString();
    const QString result = ProgressLine(tmux->Capture(), serial);
    EXPECT_EQ(result.contains("Success"), !psid.isEmpty()) << what << " " << result.toStdString();
    tmux->SendKeys({ "M-x" });
    ASSERT_TRUE(tmux->WaitForText("Do you still want to exit?")) << tmux->Capture().toStdString();
    ASSERT_TRUE(Continue(*tmux));
    EXPECT_TRUE(tmux->WaitForExit(std::chrono::seconds(60)).has_value());

    // Read back as the program left it (the drive's state is loaded anew).
    StorageDrives::Set(machine, drives, EraseTestDrives::kSpeedFactor, /*paceWaits=*/true);
    const MediumReadBack::Medium medium = MediumReadBack::Read(kOpal);
    if (psid.isEmpty()) {
        EXPECT_FALSE(medium.Ok()) << "still locked after an empty answer";
    } else {
        ASSERT_TRUE(medium.Ok()) << medium.error.toStdString();
        EXPECT_TRUE(MediumReadBack::AllBytes(medium, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, TextModePsidTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "LabelsPsid" : "EmptyAnswer";
});

// A workflow file run by the program: its message closes by itself after its seconds, No takes
// the question's fail branch, and the value edited in the custom field editor reaches the
// report that the workflow saves onto the tagged stick.
TEST_F(TextModeProgramTest, AWorkflowFilesPromptsAnsweredInTheTextMode)
{
    constexpr qint64 mib = 1024 * 1024;
    const QJsonObject partition { { "offset", mib },
                                  { "length", 8 * mib },
                                  { "volumeGuid", "{7e5a0000-0000-4000-8000-0000000000e1}" },
                                  { "letters", QJsonArray { "E" } },
                                  { "fileSystem", "FAT32" } };
    const QJsonObject stick { { "number", 1 },          { "personality", "usb-generic" },
                              { "bus", "usb" },         { "model", "Report Stick" },
                              { "serial", "RSTICK01" }, { "sizeBytes", 16 * mib },
                              { "removable", true },    { "partitions", QJsonArray { partition } } };
    StorageDrives::Set(machine, QJsonArray { EraseTestDrives::Entry(Kind::AtaSsd, kSsd), stick },
                       EraseTestDrives::kSpeedFactor);
    ASSERT_TRUE(machine.WriteFile(QStringLiteral("drives/E/qm-report-tag"), "tag"));
    const QString workflow = temp.filePath("steps.m3tson");
    {
        QFile file(workflow);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"name":"Operator steps","startItem":"Booted","objects":[)"
                   R"({"item_id":0,"itemType":"Booted","itemAtOk":1},)"
                   R"({"item_id":1,"itemType":"Custom field","title":"Site","type":"text","defaultValue":"HQ",)"
                   R"("useDefault":true,"regularExpression":"","hint":"","showInEditor":true,"itemAtOk":2},)"
                   R"({"item_id":2,"itemType":"Message","messageString":"Closing by itself","dismissAfter":3,)"
                   R"("itemAtOk":3},)"
                   R"({"item_id":3,"itemType":"Question","questionString":"Take the yes branch?","itemAtOk":4,)"
                   R"("itemAtFail":5},)"
                   R"({"item_id":4,"itemType":"Message","messageString":"Yes branch taken","dismissAfter":0,)"
                   R"("itemAtOk":9},)"
                   R"({"item_id":5,"itemType":"Custom Field Editor","styleOfColumns":"set","amountOfColumns":1,)"
                   R"("itemAtOk":6},)"
                   R"({"item_id":6,"itemType":"Save Report","destination":"USB","itemAtOk":9,"itemAtFail":-1},)"
                   R"({"item_id":9,"itemType":"Finalize","itemAtOk":-1,"itemAtFail":-1}]})");
    }
    auto tmux = Start({ "--operating-mode=zkp", "--zkp-workflow=" + workflow,
                        "--removable-device-tag-name=qm-report-tag", "--report-file-types=x" },
                      132, 43);

    // The message closes itself: no key is sent while it shows.
    ASSERT_TRUE(tmux->WaitForText("Closing by itself", std::chrono::seconds(90))) << tmux->Capture().toStdString();
    QElapsedTimer shown;
    shown.start();
    ASSERT_TRUE(tmux->WaitFor(
        [](const QString& s) {
            return !s.contains("Closing by itself");
        },
        std::chrono::seconds(30)))
        << tmux->Capture().toStdString();
    EXPECT_GE(shown.elapsed(), 2000);

    ASSERT_TRUE(tmux->WaitForText("Take the yes branch?")) << tmux->Capture().toStdString();
    ASSERT_TRUE(ClickUntil(*tmux, " No ", [](const QString& s) {
        return !s.contains("Take the yes branch?");
    })) << tmux->Capture().toStdString();

    // The fail branch: the editor, its field's value changed from "HQ" to "Lab".
    ASSERT_TRUE(tmux->WaitForText("Edit Custom User Fields")) << tmux->Capture().toStdString();
    EXPECT_FALSE(tmux->Capture().contains("Yes branch taken"));
    // The click puts the cursor in the field.
    const QPoint cursor = tmux->Cursor();
    ASSERT_TRUE(ClickOn(*tmux, "HQ")) << tmux->Capture().toStdString();
    ASSERT_TRUE(tmux->WaitForCursorMove(cursor)) << tmux->Capture().toStdString();
    tmux->SendKeys({ "End", "BSpace", "BSpace" });
    tmux->SendText("Lab");
    ASSERT_TRUE(tmux->WaitForText("Lab")) << tmux->Capture().toStdString();
    ASSERT_TRUE(ClickUntil(*tmux, " OK ", [](const QString& s) {
        return !s.contains("Edit Custom User Fields");
    })) << tmux->Capture().toStdString();

    // Save Report's file on the stick holds the edited value, as the report's reader finds it.
    const auto reports = [this] {
        QStringList files;
        for (QDirIterator it(machine.Path("drives/E"), { "*.xml" }, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();)
            files << it.next();
        return files;
    };
    // Once written whole: each file parses.
    const auto wellFormed = [](const QString& path) {
        QProcess lint;
        lint.start("xmllint", { "--noout", path });
        return lint.waitForFinished(60000) && lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0;
    };
    ASSERT_TRUE(tmux->WaitFor(
        [&](const QString&) {
            const QStringList files = reports();
            return !files.isEmpty() && std::all_of(files.begin(), files.end(), wellFormed);
        },
        std::chrono::seconds(90)))
        << tmux->Capture().toStdString();
    for (const QString& path : reports()) {
        QProcess xpath;
        xpath.start("xmllint", { "--xpath", "string(//entries[@name='fields']/entry[@name='Site'])", path });
        ASSERT_TRUE(xpath.waitForFinished(60000));
        EXPECT_EQ(QString::fromUtf8(xpath.readAllStandardOutput()).trimmed(), "Lab")
            << path.toStdString() << xpath.readAllStandardError().toStdString();
    }
    EXPECT_FALSE(tmux->Capture().contains("Yes branch taken"));
    tmux->SendKeys({ "M-x" });
    ASSERT_TRUE(tmux->WaitForText("Do you still want to exit?")) << tmux->Capture().toStdString();
    ASSERT_TRUE(Continue(*tmux));
    EXPECT_TRUE(tmux->WaitForExit(std::chrono::seconds(60)).has_value());
}

TEST_F(TextModeProgramTest, WithoutATerminalItSaysWhyAndEndsWithFour)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& e : Environment())
        environment.insert(e.section('=', 0, 0), e.section('=', 1));
    environment.remove("TERM");
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral(QM_BINARY_DIR "/eraser/quillmere"), { "--console", "--raid-skip" });
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 4);
    EXPECT_TRUE(QString::fromLocal8Bit(process.readAllStandardError()).contains("text-mode front end cannot start"));
    EXPECT_FALSE(QString::fromLocal8Bit(process.readAllStandardOutput()).contains("cannot start"));
}

} // namespace

namespace {

// An options file named with --config-path that is missing or cannot be read ends the text
// mode before it starts, with 1 and the reason in the text mode's words on standard error
// (what a file it read did not take, its dialog shows).
TEST_F(TextModeProgramTest, ANamedOptionsFileThatCannotBeReadEndsWithOne)
{
    const QString missing = temp.filePath("missing.cfg");
    const QString fifo = temp.filePath("fifo.cfg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A file others may write is not applied without a word: it ends the start as well.
    const QString shared = temp.filePath("shared.cfg");
    {
        QFile file(shared);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("erasure-standard=dod\n");
        ASSERT_EQ(::fchmod(file.handle(), 0666), 0);
    }
    const struct {
        QString path;
        QString said;
    } cases[] = {
        { missing, "The configuration file " + missing + " does not exist." },
        { fifo, "The configuration file " + fifo + " cannot be read: the file is not a regular file." },
        { shared, "The configuration file " + shared + " cannot be read: the file may be written by other users." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        auto tmux = Start({ "--config-path=" + c.path });
        EXPECT_EQ(tmux->WaitForExit(std::chrono::seconds(60)), 1) << tmux->CaptureAll().toStdString();
        const QString screen = tmux->CaptureAll();
        // The terminal wraps a long line where it ends, the dialog at a blank: blanks and
        // line ends are left out on both sides.
        const auto unwrapped = [](QString text) {
            return text.remove(QRegularExpression(QStringLiteral("\\s")));
        };
        for (const QString& text : { QStringLiteral("Misconfiguration Error"), c.said })
            EXPECT_TRUE(unwrapped(screen).contains(unwrapped(text))) << text.toStdString() << "\n"
                                                                     << screen.toStdString();
    }
}

} // namespace
