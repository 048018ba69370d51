// How the text mode ends (the exit's code and count, a closed terminal, a kill), which keys
// its buttons and dialogs take, where it shows the focus, the order of its drives and how
// it draws a drive's text: the real program in a terminal, driven as an operator would.
#include "TextModeProgram.h"

#include "support/EraseTestDrives.h"
#include "support/StorageDrives.h"
#include "support/TmuxSession.h"
#include "support/WaitUntil.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include <sys/types.h>

using EraseTestDrives::Kind;

namespace {

constexpr auto kEndingErasureDeadline = std::chrono::seconds(240);

class TextModeEndingProgramTest : public TextModeProgram {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, kSsd));
        ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, kNvme));
        // Slowed media (10 ms a MiB for real): an erasure runs long enough for the exit's
        // dialog or a signal to come while it does, and still ends within a test.
        QJsonArray drives;
        for (QJsonObject entry :
             { EraseTestDrives::Entry(Kind::AtaSsd, kSsd), EraseTestDrives::Entry(Kind::NvmeSsd, kNvme) }) {
            entry.insert("faults", QJsonObject { { "slowSecondsPerMiB", 10.0 } });
            drives.append(entry);
        }
        StorageDrives::Set(machine, drives, EraseTestDrives::kSpeedFactor);
    }

    std::unique_ptr<TmuxSession> StartWithBothRows(const QStringList& options)
    {
        auto tmux = Start(options + QStringList { "--report-directory=D:\\reports" }, 132, 43);
        EXPECT_TRUE(tmux->WaitFor(
            [](const QString& s) {
                return s.contains(kSsdSerial) && s.contains(kNvmeSerial);
            },
            std::chrono::seconds(60)))
            << tmux->Capture().toStdString();
        return tmux;
    }

    // Both rows ticked at the start: Erase starts both, and their boxes go.
    static void EraseBoth(TmuxSession& tmux)
    {
        ASSERT_TRUE(ClickUntil(tmux, " Erase ", [](const QString& s) {
            const QStringList lines = s.split('\n');
            for (const QString& serial : { kSsdSerial, kNvmeSerial }) {
                const int y = LineOf(lines, serial);
                if (y < 0 || lines[y].contains("[X]"))
                    return false;
            }
            return true;
        })) << tmux.Capture().toStdString();
    }

    // The report files the erasures saved into the report folder.
    QStringList ReportFiles() const
    {
        QStringList files;
        for (QDirIterator it(machine.Path("drives"), { "*.xml" }, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();)
            files << it.next();
        return files;
    }

    // One captured line (with its SGR escapes) as the background of each cell.
    static std::vector<int> Backgrounds(const QString& line)
    {
        static const QRegularExpression sgr(QStringLiteral("\\x1b\\[([0-9;]*)m"));
        std::vector<int> cells;
        int background = 49;
        qsizetype at = 0;
        const auto text = [&](qsizetype end) {
            for (qsizetype i = at; i < end; ++i)
                cells.push_back(background);
        };
        for (auto it = sgr.globalMatch(line); it.hasNext();) {
            const auto match = it.next();
            text(match.capturedStart());
            at = match.capturedEnd();
            for (const QString& p : match.captured(1).split(';')) {
                const int n = p.toInt();
                if (n == 0 || n == 49)
                    background = 49;
                else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107))
                    background = n;
            }
        }
        text(line.size());
        return cells;
    }

    // The lines holding a cell drawn on the focus colour (cyan), each with the text there.
    static QStringList FocusedTexts(TmuxSession& tmux)
    {
        const QStringList escaped = tmux.Capture(true).split('\n');
        const QStringList plain = tmux.Lines();
        QStringList found;
        for (int y = 0; y < escaped.size() && y < plain.size(); ++y) {
            const std::vector<int> cells = Backgrounds(escaped[y]);
            QString text;
            for (int x = 0; x < static_cast<int>(cells.size()) && x < plain[y].size(); ++x)
                if (cells[static_cast<std::size_t>(x)] == 46 || cells[static_cast<std::size_t>(x)] == 106)
                    text += plain[y][x];
            if (!text.isEmpty())
                found << text.trimmed();
        }
        return found;
    }

    // Tabs until the focus (the one cyan run on the screen) is on the text.
    static bool TabTo(TmuxSession& tmux, const QString& text)
    {
        for (int tabs = 0; tabs < 16; ++tabs) {
            if (FocusedTexts(tmux) == QStringList { text })
                return true;
            const QString before = tmux.Capture(true);
            tmux.SendKeys({ "Tab" });
            if (!tmux.WaitForChange(before, true, std::chrono::seconds(10)))
                return false;
        }
        return false;
    }
};

// Exit asked while both erasures run: the dialog's count follows them as they end, and once
// both succeeded, Continue (Tab to it, Enter) ends the program as a completed run would.
TEST_F(TextModeEndingProgramTest, ExitConfirmedOnceTheErasuresCompletedEndsWithZero)
{
    auto tmux = StartWithBothRows({ "--erasure-standard=peter_gutmann" });
    EraseBoth(*tmux);
    tmux->SendKeys({ "M-x" });
    ASSERT_TRUE(tmux->WaitForText("Do you still want to exit?")) << tmux->Capture().toStdString();
    const QRegularExpression running(QStringLiteral("There are currently [12] unfinished operations"));
    ASSERT_TRUE(tmux->Capture().contains(running)) << tmux->Capture().toStdString();

    ASSERT_TRUE(tmux->WaitFor(
        [&](const QString& s) {
            return s.contains("Do you still want to exit?") && !s.contains("unfinished operations");
        },
        kEndingErasureDeadline))
        << tmux->Capture().toStdString();
    ASSERT_TRUE(TabTo(*tmux, "Continue")) << tmux->Capture().toStdString();
    tmux->SendKeys({ "Enter" });
    EXPECT_EQ(tmux->WaitForExit(std::chrono::seconds(60)), 0) << tmux->Capture().toStdString();
    const QString log = DebugLog();
    EXPECT_EQ(log.count(QRegularExpression("\"Result\"\\s*:\\s*2")), 2) << log.right(4000).toStdString();
    EXPECT_TRUE(log.contains("The text mode ended with 0")) << log.right(4000).toStdString();
}

// Closing the terminal (SIGHUP, and the terminal gone) or a kill (SIGTERM) while both
// erasures run ends as the exit would: both are cancelled, the report is saved and the log
// says why; a kill leaves the exit code of a cancel.
TEST_F(TextModeEndingProgramTest, ClosedTerminalOrKillCancelsAndSavesTheReport)
{
    for (const bool closeTerminal : { true, false }) {
        SCOPED_TRACE(closeTerminal ? "terminal closed" : "SIGTERM");
        for (const QString& old : ReportFiles())
            QFile::remove(old);
        QFile::remove(temp.filePath("debug.txt"));
        auto tmux = StartWithBothRows({ "--erasure-standard=peter_gutmann" });
        EraseBoth(*tmux);
        // Running: a row shows its step count.
        ASSERT_TRUE(tmux->WaitFor(
            [](const QString& s) {
                return s.contains(QRegularExpression(" \\d+/\\d+ "));
            },
            std::chrono::seconds(60)))
            << tmux->Capture().toStdString();
        const qint64 pid = tmux->ProgramPid();
        ASSERT_GT(pid, 0);
        if (closeTerminal)
            tmux->CloseTerminal();
        else
            ::kill(static_cast<pid_t>(pid), SIGTERM);
        ASSERT_TRUE(WaitUntil(
            [&] {
                return ::kill(static_cast<pid_t>(pid), 0) != 0;
            },
            std::chrono::seconds(180)))
            << DebugLog().right(4000).toStdString();
        if (!closeTerminal) {
            EXPECT_EQ(tmux->WaitForExit(std::chrono::seconds(30)), 3);
        }

        const QString log = DebugLog();
        const QString why = closeTerminal
            ? "SIGHUP \\(the terminal was closed\\): [12] running operations are cancelled"
            : "SIGTERM \\(the program was asked to end\\): [12] running operations are "
              "cancelled";
        EXPECT_TRUE(log.contains(QRegularExpression(why))) << log.right(4000).toStdString();
        EXPECT_TRUE(log.contains("Ending after the termination signal with 3")) << log.right(4000).toStdString();
        const QStringList reports = ReportFiles();
        ASSERT_EQ(reports.size(), 1) << log.right(4000).toStdString();
        QProcess lint;
        lint.start("xmllint", { "--noout", reports.front() });
        ASSERT_TRUE(lint.waitForFinished(60000));
        EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
        QFile xml(reports.front());
        ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
        const QByteArray content = xml.readAll();
        EXPECT_TRUE(content.contains(kSsdSerial.toUtf8()) && content.contains(kNvmeSerial.toUtf8()));
    }
}

// Enter presses the focused button (Erase starts the erasures), Esc leaves the exit
// dialog as its Cancel does, and at every Tab stop of the erasure window, of the exit
// dialog and of the settings dialog the focused item alone shows in the focus colour.
TEST_F(TextModeEndingProgramTest, KeysAndFocusOfButtonsAndDialogs)
{
    auto tmux = StartWithBothRows({ "--erasure-standard=hmg_lower" });
    const auto walk = [&](const QStringList& stops) {
        for (int round = 0; round < 2; ++round)
            for (const QString& stop : stops) {
                const QString before = tmux->Capture(true);
                tmux->SendKeys({ "Tab" });
                ASSERT_TRUE(tmux->WaitForChange(before, true)) << stop.toStdString();
                const QStringList focused = FocusedTexts(*tmux);
                ASSERT_EQ(focused.size(), 1) << focused.join('|').toStdString() << "\n"
                                             << tmux->Capture().toStdString();
                EXPECT_TRUE(focused.front().contains(stop))
                    << focused.front().toStdString() << " for " << stop.toStdString();
            }
    };
    ASSERT_TRUE(TabTo(*tmux, "Erase")) << tmux->Capture().toStdString();
    // From Erase: the select-all box, both rows' boxes, Erase again (Cancel All is off).
    walk({ "Select All Devices", "[X]", "[X]", "Erase" });

    tmux->SendKeys({ "M-s" });
    ASSERT_TRUE(tmux->WaitForText("Erasure Pattern:")) << tmux->Capture().toStdString();
    ASSERT_TRUE(TabTo(*tmux, "Cancel")) << tmux->Capture().toStdString();
    walk({ "Apply", "\u25BC", "Cancel" });
    tmux->SendKeys({ "Escape" });
    ASSERT_TRUE(tmux->WaitFor([](const QString& s) {
        return !s.contains("Erasure Pattern:");
    })) << tmux->Capture().toStdString();

    tmux->SendKeys({ "M-x" });
    ASSERT_TRUE(tmux->WaitForText("Do you still want to exit?")) << tmux->Capture().toStdString();
    ASSERT_TRUE(TabTo(*tmux, "Cancel")) << tmux->Capture().toStdString();
    walk({ "Continue", "Cancel" });
    tmux->SendKeys({ "Escape" });
    ASSERT_TRUE(tmux->WaitFor([](const QString& s) {
        return !s.contains("Do you still want to exit?");
    })) << tmux->Capture().toStdString();
    EXPECT_FALSE(tmux->IsDead());

    ASSERT_TRUE(TabTo(*tmux, "Erase")) << tmux->Capture().toStdString();
    tmux->SendKeys({ "Enter" });
    ASSERT_TRUE(tmux->WaitFor(
        [](const QString& s) {
            return s.count("Success") == 2;
        },
        kEndingErasureDeadline))
        << tmux->Capture().toStdString();
    Exit(*tmux);
}

// The rows come in the drives' number order whichever drive answers first, at every start.
TEST_F(TextModeEndingProgramTest, DrivesAreListedByTheirNumber)
{
    const std::vector<std::pair<Kind, int>> drives {
        { Kind::SasHdd, 3 }, { Kind::AtaSsd, 0 }, { Kind::NvmeSsd, 4 }, { Kind::AtaHdd, 1 }, { Kind::Sat, 2 },
    };
    QJsonArray entries;
    for (const auto& [kind, number] : drives) {
        ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, number));
        QJsonObject entry = EraseTestDrives::Entry(kind, number);
        entry.insert("serial", QStringLiteral("E2EORDER%1").arg(number));
        entries.append(entry);
    }
    StorageDrives::Set(machine, entries, EraseTestDrives::kSpeedFactor);
    for (int start = 0; start < 2; ++start) {
        auto tmux = Start({}, 132, 43);
        ASSERT_TRUE(tmux->WaitFor(
            [](const QString& s) {
                for (int n = 0; n < 5; ++n)
                    if (!s.contains(QStringLiteral("E2EORDER%1").arg(n)))
                        return false;
                return true;
            },
            std::chrono::seconds(60)))
            << tmux->Capture().toStdString();
        const QStringList lines = tmux->Lines();
        for (int n = 1; n < 5; ++n)
            EXPECT_LT(LineOf(lines, QStringLiteral("E2EORDER%1").arg(n - 1)),
                      LineOf(lines, QStringLiteral("E2EORDER%1").arg(n)))
                << tmux->Capture().toStdString();
        Exit(*tmux);
    }
}

// A drive's text (here the manufacturer the user's drive-details file gives every drive) is
// drawn written out: no direction mark, escape, line break or invisible character reaches
// the terminal, and a literal escape in it cannot pass for a written-out one.
TEST_F(TextModeEndingProgramTest, DriveTextIsDrawnWrittenOut)
{
    QFile details(home.filePath("device-details.json"));
    ASSERT_TRUE(details.open(QIODevice::WriteOnly));
    details.write(R"([{"ModelMatch":".*","OverrideManufacturer":"Ev\u202Eil\u200B\\x1B\n"}])");
    details.close();
    auto tmux = StartWithBothRows({});
    const QString shown = QStringLiteral("Ev\\u202Eil\\u200B\\x5Cx1B\\x0A");
    ASSERT_TRUE(tmux->WaitForText(shown)) << tmux->Capture().toStdString();
    const QString raw = tmux->Capture(true);
    for (const char16_t c : { u'\u202e', u'\u200b' })
        EXPECT_FALSE(raw.contains(QChar(c))) << int(c);
    tmux->SendKeys({ "M-i" });
    ASSERT_TRUE(tmux->WaitFor([&](const QString& s) {
        return s.contains("Storage Devices:") && s.contains(shown);
    })) << tmux->Capture().toStdString();
    EXPECT_FALSE(tmux->Capture(true).contains(QChar(u'\u202e')));
    Exit(*tmux);
}

} // namespace
