// The text mode's reports and inventory windows of the real program, driven in a terminal.
#include "TextModeProgram.h"

#include "support/StorageDrives.h"
#include "support/TmuxSession.h"
#include "support/WaitUntil.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

class TextModeReportsProgramTest : public TextModeProgram {
protected:
    void SetUp() override { FixedInventory(); }

    // The uuids of the reports the program saved, each with its save starts and ends in
    // the order of the log.
    std::map<QString, QStringList> Saves() const
    {
        static const QRegularExpression line(QStringLiteral("(Saving|Saved) report ([0-9A-Fa-f-]{36})"));
        std::map<QString, QStringList> saves;
        for (auto it = line.globalMatch(DebugLog()); it.hasNext();) {
            const auto match = it.next();
            saves[match.captured(2)] << match.captured(1);
        }
        return saves;
    }

    static bool Ended(const QStringList& events)
    {
        return !events.isEmpty() && events.back() == QLatin1String("Saved");
    }

    // The XML files saved to the report folder (D:\reports): each save writes one more.
    QStringList SavedXml() const
    {
        QStringList files;
        for (QDirIterator it(machine.Path("drives/D/reports"), { "*.xml" }, QDir::Files); it.hasNext();)
            files << it.next();
        return files;
    }

    // Waits until the report folder holds this many XML files.
    bool WaitForSavedXml(qsizetype count, std::chrono::seconds deadline = std::chrono::seconds(20)) const
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (SavedXml().size() < count && std::chrono::steady_clock::now() < end)
            QThread::msleep(100);
        return SavedXml().size() >= count;
    }

    // Create Report in the inventory window, clicked until the program saved one more
    // inventory report (a click torn under load is no click).
    bool CreateInventoryReport(TmuxSession& tmux)
    {
        const qsizetype before = SavedXml().size();
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (!ClickOn(tmux, "Create Report"))
                return false;
            if (WaitForSavedXml(before + 1))
                return true;
        }
        return false;
    }

    // The files that xmllint does not take as well-formed XML, with its complaint.
    QStringList Malformed() const
    {
        QStringList malformed;
        for (const QString& path : SavedXml()) {
            QProcess lint;
            lint.start("xmllint", { "--noout", path });
            if (!lint.waitForFinished(60000) || lint.exitStatus() != QProcess::NormalExit || lint.exitCode() != 0)
                malformed << path + ": " + QString::fromUtf8(lint.readAllStandardError());
        }
        return malformed;
    }

    // Tab until Space on the focused button saves a report. The first Tab reaches it; a
    // save that comes late on a loaded machine is waited for, since one more Tab would move
    // the focus past the button.
    bool FocusSavingButton(TmuxSession& tmux) const
    {
        for (int tab = 0; tab < 4; ++tab) {
            const qsizetype before = SavedXml().size();
            tmux.SendKeys({ "Tab", "Space" });
            if (WaitForSavedXml(before + 1))
                return true;
        }
        return false;
    }

    // Waits until the program took every key sent and each save it started has ended,
    // one file each.
    bool SavesSettled(TmuxSession& tmux) const
    {
        if (!tmux.WaitForKeysTaken())
            return false;
        return WaitUntil([this] {
            const auto saves = Saves();
            qsizetype saved = 0;
            for (const auto& [uuid, events] : saves) {
                if (!Ended(events))
                    return false;
                saved += events.count(QStringLiteral("Saved"));
            }
            return saved == SavedXml().size();
        });
    }

    static void Exit(TmuxSession& tmux)
    {
        tmux.SendKeys({ "M-x" });
        ASSERT_TRUE(tmux.WaitForText("Do you still want to exit?")) << tmux.Capture().toStdString();
        ASSERT_TRUE(Continue(tmux));
        EXPECT_EQ(tmux.WaitForExit(std::chrono::seconds(60)), 0);
    }
};

} // namespace

// Save mashed on a report's row: the program saves that report one save at a time (each
// start in its log is followed by its end before the next start), and every file it saved is
// well-formed XML.
TEST_F(TextModeReportsProgramTest, SaveMashedTwentyTimesSavesOneAtATime)
{
    auto tmux = Start({ "--report-directory=D:\\reports" }, 132, 43);
    ASSERT_TRUE(tmux->WaitForText(kNvmeSerial, std::chrono::seconds(60))) << tmux->Capture().toStdString();
    tmux->SendKeys({ "M-i" });
    ASSERT_TRUE(tmux->WaitForText("Create Report")) << tmux->Capture().toStdString();
    ASSERT_TRUE(CreateInventoryReport(*tmux)) << tmux->Capture().toStdString();
    tmux->SendKeys({ "M-r" });
    ASSERT_TRUE(tmux->WaitForText("Report #1 (Hardware Inventory) - Save Successful")) << tmux->Capture().toStdString();

    // The keyboard to the row's Save (mouse reports in one write reach the program as one
    // click): Tab until Space on the focused button saves.
    ASSERT_TRUE(FocusSavingButton(*tmux)) << tmux->Capture().toStdString();
    ASSERT_TRUE(tmux->WaitForText("Report #1 (Hardware Inventory) - Save Successful")) << tmux->Capture().toStdString();
    // (Its end reaches the row a moment after the file.)
    ASSERT_TRUE(SavesSettled(*tmux)) << DebugLog().right(4000).toStdString();
    // Twenty presses in one write, faster than a save.
    const qsizetype before = SavedXml().size();
    tmux->SendKeys(QStringList(20, QStringLiteral("Space")));
    ASSERT_TRUE(WaitForSavedXml(before + 1)) << tmux->Capture().toStdString();
    // Until the saves the burst brought about have ended.
    ASSERT_TRUE(SavesSettled(*tmux)) << DebugLog().right(4000).toStdString();
    EXPECT_TRUE(tmux->Capture().contains("Report #1 (Hardware Inventory) - Save Successful"))
        << tmux->Capture().toStdString();
    const QStringList malformed = Malformed();
    EXPECT_TRUE(malformed.isEmpty()) << malformed.join('\n').toStdString();
    Exit(*tmux);

    // One report, each of its saves ended before the next began, one file each.
    const auto saves = Saves();
    ASSERT_EQ(saves.size(), 1u) << DebugLog().right(4000).toStdString();
    const QStringList events = saves.begin()->second;
    ASSERT_TRUE(Ended(events)) << events.join(' ').toStdString();
    for (int i = 0; i < events.size(); ++i)
        EXPECT_EQ(events[i], i % 2 == 0 ? "Saving" : "Saved")
            << "event " << i << ": " << events.join(' ').toStdString();
    EXPECT_EQ(events.size() / 2, SavedXml().size());
    // The presses while a save ran started nothing.
    EXPECT_LT(events.size() / 2, 21) << events.join(' ').toStdString();
}

// Create Report pressed five times in a burst asks for one inventory report: one row more,
// without Preview.
TEST_F(TextModeReportsProgramTest, CreateReportMashedMakesOneReport)
{
    auto tmux = Start({ "--report-directory=D:\\reports" }, 132, 43);
    ASSERT_TRUE(tmux->WaitForText(kNvmeSerial, std::chrono::seconds(60))) << tmux->Capture().toStdString();
    tmux->SendKeys({ "M-i" });
    ASSERT_TRUE(tmux->WaitForText("Create Report")) << tmux->Capture().toStdString();
    ASSERT_TRUE(FocusSavingButton(*tmux)) << tmux->Capture().toStdString();
    ASSERT_TRUE(SavesSettled(*tmux)) << DebugLog().right(4000).toStdString();
    ASSERT_EQ(SavedXml().size(), 1);
    tmux->SendKeys(QStringList(5, QStringLiteral("Space")));
    ASSERT_TRUE(WaitForSavedXml(2)) << tmux->Capture().toStdString();
    ASSERT_TRUE(SavesSettled(*tmux)) << DebugLog().right(4000).toStdString();
    EXPECT_EQ(SavedXml().size(), 2);
    tmux->SendKeys({ "M-r" });
    ASSERT_TRUE(tmux->WaitForText("Report #2 (Hardware Inventory) - Save Successful")) << tmux->Capture().toStdString();
    const QString reports = tmux->Capture();
    EXPECT_EQ(reports.count("(Hardware Inventory)"), 2) << reports.toStdString();
    EXPECT_FALSE(reports.contains("Preview")) << reports.toStdString();
    Exit(*tmux);
}

// Thirty reports in an 80 x 25 terminal: Up, Down and the wheel step one report, the down
// arrow shows until the last report is in view, and a resize keeps the rows.
TEST_F(TextModeReportsProgramTest, ThirtyReportsScrollAt80x25)
{
    constexpr int kReports = 30;
    auto tmux = Start({ "--report-directory=D:\\reports" });
    ASSERT_TRUE(tmux->WaitForText(kNvmeSerial, std::chrono::seconds(60))) << tmux->Capture().toStdString();
    tmux->SendKeys({ "M-i" });
    ASSERT_TRUE(tmux->WaitForText("Create Report")) << tmux->Capture().toStdString();
    for (int report = 1; report <= kReports; ++report)
        ASSERT_TRUE(CreateInventoryReport(*tmux)) << report << "\n" << tmux->Capture().toStdString();

    // The report numbers in view, top to bottom.
    const auto shown = [](const QString& screen) {
        static const QRegularExpression title(QStringLiteral("Report #(\\d+) \\(Hardware Inventory\\)"));
        std::vector<int> numbers;
        for (auto it = title.globalMatch(screen); it.hasNext();)
            numbers.push_back(it.next().captured(1).toInt());
        return numbers;
    };
    const auto first = [&](const QString& s) {
        const auto numbers = shown(s);
        return numbers.empty() ? 0 : numbers.front();
    };
    // In order, one after the other, each with its status and destination lines.
    const auto rowsHold = [&](const QString& s) {
        const auto numbers = shown(s);
        const QStringList lines = s.split('\n');
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            if (i > 0 && numbers[i] != numbers[i - 1] + 1)
                return false;
            const int y = LineOf(lines, QStringLiteral("Report #%1 (").arg(numbers[i]));
            const QString destination = lines.value(y + 2);
            if (y + 2 < lines.size() - 3 && !destination.contains("Generic File - D:\\reports"))
                return false;
        }
        return !numbers.empty();
    };
    // The last report with its destination line in view.
    const auto lastInView = [&](const QString& s) {
        const QStringList lines = s.split('\n');
        const int y = LineOf(lines, QStringLiteral("Report #%1 (").arg(kReports));
        return y >= 0 && lines.value(y + 2).contains("Generic File - D:\\reports");
    };
    const auto arrow = [](const QString& s) {
        return s.split('\n').filter(QRegularExpression(QStringLiteral("^║ \u2193 +║$"))).size() == 1;
    };

    // Each screen is waited for whole: on a loaded machine a frame may reach the terminal
    // in parts, with pauses longer than any quiet spell a capture could wait for.
    QString screen;
    // The screen that met the wait's condition, kept.
    const auto kept = [&screen](bool met, const QString& s) {
        if (met)
            screen = s;
        return met;
    };
    tmux->SendKeys({ "M-r" });
    ASSERT_TRUE(tmux->WaitFor([&](const QString& s) {
        return kept(first(s) == 1 && arrow(s) && rowsHold(s) && !lastInView(s), s);
    })) << tmux->Capture().toStdString();
    EXPECT_FALSE(screen.contains("Save All")) << screen.toStdString();

    // Down, one report at a time, until the last is in view; the arrow shows until then and
    // goes with it. A step of two, or rows torn, never reaches the screen waited for.
    int steps = 0;
    while (arrow(screen) && steps < kReports + 5) {
        const int before = first(screen);
        tmux->SendKeys({ "Down" });
        ++steps;
        ASSERT_TRUE(tmux->WaitFor([&](const QString& s) {
            return kept(first(s) == before + 1 && rowsHold(s) && lastInView(s) != arrow(s), s);
        })) << steps
            << "\n"
            << tmux->Capture().toStdString();
    }
    ASSERT_TRUE(lastInView(screen)) << screen.toStdString();
    EXPECT_FALSE(arrow(screen));
    const int bottom = first(screen);
    EXPECT_EQ(bottom, steps + 1);

    // The wheel up (X10 button byte 0x60) steps back one report; down (0x61) forth again.
    const QString cx = QString::number(33 + 10, 16);
    const QString cy = QString::number(33 + 10, 16);
    tmux->SendHex({ "1b", "5b", "4d", "60", cx, cy });
    ASSERT_TRUE(tmux->WaitFor([&](const QString& s) {
        return first(s) == bottom - 1 && arrow(s);
    })) << tmux->Capture().toStdString();
    tmux->SendHex({ "1b", "5b", "4d", "61", cx, cy });
    ASSERT_TRUE(tmux->WaitFor([&](const QString& s) {
        return first(s) == bottom && lastInView(s) && !arrow(s);
    })) << tmux->Capture().toStdString();

    // Up, one report at a time, back to the first.
    for (int up = 1; up <= 3; ++up) {
        tmux->SendKeys({ "Up" });
        ASSERT_TRUE(tmux->WaitFor([&](const QString& s) {
            return first(s) == bottom - up && arrow(s);
        })) << tmux->Capture().toStdString();
    }
    for (int up = 0; up < bottom; ++up)
        tmux->SendKeys({ "Up" });
    ASSERT_TRUE(tmux->WaitFor([&](const QString& s) {
        return first(s) == 1 && arrow(s);
    })) << tmux->Capture().toStdString();

    // A bigger terminal shows more reports, a smaller one fewer: the rows stand throughout.
    const std::size_t at80x25 = shown(tmux->Capture()).size();
    tmux->Resize(132, 43);
    ASSERT_TRUE(tmux->WaitFor([&](const QString& s) {
        return shown(s).size() > at80x25 && rowsHold(s) && arrow(s);
    })) << tmux->Capture().toStdString();
    tmux->Resize(80, 25);
    ASSERT_TRUE(tmux->WaitFor([&](const QString& s) {
        return s.split('\n').size() <= 26 && shown(s).size() == at80x25 && rowsHold(s) && arrow(s);
    })) << tmux->Capture().toStdString();
    Exit(*tmux);
    EXPECT_EQ(Saves().size(), static_cast<std::size_t>(kReports));
}

// A drive pulled out of the machine while the inventory window shows: its line goes and the
// others stand in the order of their device uuids.
TEST_F(TextModeReportsProgramTest, APulledDriveLeavesTheInventory)
{
    auto tmux = Start({}, 132, 43);
    const QString sas = QStringLiteral("E2ESASHDD01");
    ASSERT_TRUE(tmux->WaitFor(
        [&](const QString& s) {
            return s.contains(kSsdSerial) && s.contains(kNvmeSerial) && s.contains(sas);
        },
        std::chrono::seconds(60)))
        << tmux->Capture().toStdString();
    tmux->SendKeys({ "M-i" });
    const auto line = [](const QString& serial) {
        return "Serial: " + serial + ",";
    };
    ASSERT_TRUE(tmux->WaitFor([&](const QString& s) {
        return s.contains(line(kSsdSerial)) && s.contains(line(kNvmeSerial)) && s.contains(line(sas));
    })) << tmux->Capture().toStdString();

    // Pulled by this process: the program notices it on its own device scan.
    ASSERT_TRUE(StorageDrives::SetPresent(2, false));
    ASSERT_TRUE(tmux->WaitFor(
        [&](const QString& s) {
            return !s.contains(sas);
        },
        std::chrono::seconds(30)))
        << tmux->Capture().toStdString();
    const QStringList lines = tmux->Lines();
    const int ssd = LineOf(lines, line(kSsdSerial));
    const int nvme = LineOf(lines, line(kNvmeSerial));
    ASSERT_GE(ssd, 0) << tmux->Capture().toStdString();
    ASSERT_GE(nvme, 0) << tmux->Capture().toStdString();
    EXPECT_EQ(std::abs(ssd - nvme), 1) << tmux->Capture().toStdString();
    Exit(*tmux);

    // Each drive's uuid, from the log of its probe.
    const QString log = DebugLog();
    std::map<QString, QString> uuidOf;
    static const QRegularExpression probed(
        QStringLiteral("Probed device details [^\\n]*?\"UUID\":\"([^\"]+)\"[^\\n]*?\"Serial\":\"([^\"]+)\""));
    for (auto it = probed.globalMatch(log); it.hasNext();) {
        const auto match = it.next();
        uuidOf[match.captured(2)] = match.captured(1);
    }
    ASSERT_TRUE(uuidOf.count(kSsdSerial) && uuidOf.count(kNvmeSerial)) << log.right(4000).toStdString();
    EXPECT_EQ(ssd < nvme, uuidOf[kSsdSerial] < uuidOf[kNvmeSerial]);
    EXPECT_TRUE(log.contains("Device removed \\\\.\\PhysicalDrive2")) << log.right(4000).toStdString();
}
