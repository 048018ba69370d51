/*
 * Runs the toolkit's demo program in an 80 x 25 terminal and checks what reaches the screen and
 * the code it exits with. Both fixtures hold the session as a member, so each test gets a new one,
 * constructed before its body begins. Input goes in as keys, clicks or a resize. The program draws
 * in its own time, so the tests wait for a text or a position in the pane rather than expect it at
 * once.
 */
#include "support/TmuxSession.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString kDemo = QStringLiteral(QM_BINARY_DIR "/tests/tui_demo");

// The demo's window fills the desktop: its Press button's title is at column 6, row 5.
struct DemoInTerminal : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(kDemo));
        ASSERT_TRUE(session.Started());
        ASSERT_TRUE(session.WaitForText("Toolkit demo")) << session.Capture().toStdString();
    }
    QString Row(int y) const { return session.Lines().value(y); }

    TmuxSession session { { kDemo }, 80, 25 };
};

TEST_F(DemoInTerminal, MenuByAltLetterArrowsAndEnter)
{
    session.SendKeys({ "M-f" });
    ASSERT_TRUE(session.WaitForText("Exit   Alt-X"));
    session.SendKeys({ "Down", "Enter" });
    EXPECT_TRUE(session.WaitForText("Menu item Save")) << session.Capture().toStdString();
    EXPECT_FALSE(session.Capture().contains("Alt-X")) << "the menu closed";
}

TEST_F(DemoInTerminal, AClickAsX10BytesPressesAButton)
{
    // Column 7 falls within the title that starts at column 6. The wait is for "Pressed", which
    // the button's own "Press" cannot satisfy.
    session.Click(7, 5);
    EXPECT_TRUE(session.WaitForText("Pressed")) << session.Capture().toStdString();
    session.Click(4, 7);
    EXPECT_TRUE(session.WaitForText("[X] Tick"));
    EXPECT_TRUE(session.WaitForText("Ticked"));
}

TEST_F(DemoInTerminal, FocusedButtonShowsWhiteOnCyanAndArrowsAreDrawn)
{
    // The colour escapes are kept in this capture. P has a colour of its own, so an escape splits
    // the title and it has to be matched as P and ress.
    const QString row = session.Capture(true).split('\n').value(5);
    // Bright white text on a cyan background for the focused button's title.
    static const QRegularExpression focused(R"(\x1b\[46m[^\x1b]*\x1b\[36mP\x1b\[97mress)");
    EXPECT_TRUE(focused.match(row).hasMatch()) << row.toStdString();
    EXPECT_TRUE(Row(9).contains(QString::fromUtf8("▲")));
    EXPECT_TRUE(Row(13).contains(QString::fromUtf8("▼")));
    EXPECT_TRUE(Row(9).contains(QString::fromUtf8("↓ more")));
    EXPECT_TRUE(Row(15).contains(QString::fromUtf8("édit")));
}

TEST_F(DemoInTerminal, PrintsFromAnotherThreadLeaveThePaneUnchanged)
{
    const QString before = session.Capture();
    session.SendKeys({ "M-f" });
    ASSERT_TRUE(session.WaitForText("Noise"));
    session.SendKeys({ "n" });
    ASSERT_TRUE(session.WaitForText("Noise written"));
    const QString after = session.Capture();
    EXPECT_FALSE(after.contains("stray"));
    // Both texts are 13 characters wide, so the replacement shifts nothing, and the rest of the
    // pane must equal the first capture, with the menu closed again.
    QString expected = before;
    expected.replace("Ready        ", "Noise written");
    EXPECT_EQ(after, expected);
}

TEST_F(DemoInTerminal, ExitRestoresTheTerminalAndGivesTheExitCode)
{
    session.SendKeys({ "M-q" });
    const auto code = session.WaitForExit();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 7);
    EXPECT_FALSE(session.Capture().contains("Toolkit demo")) << "back on the normal screen";
    EXPECT_TRUE(session.CaptureAll().contains("demo ended with 7"));
}

TEST_F(DemoInTerminal, ResizeFollowsTheTerminal)
{
    session.Resize(100, 30);
    // Row 29 is the last of 30. While the pane still has 25 rows, value(29) gives an empty string,
    // so the wait goes on until the bottom line is drawn at its new place.
    ASSERT_TRUE(session.WaitFor([](const QString& pane) {
        return pane.split('\n').value(29).contains("Erase");
    }));
    EXPECT_TRUE(session.WaitFor([](const QString& pane) {
        return pane.split('\n').value(0).size() <= 100;
    }));
    session.SendKeys({ "M-x" });
    EXPECT_EQ(session.WaitForExit().value_or(-1), 1);
}

TEST_F(DemoInTerminal, AComboBoxPickedByKeysAndByAClick)
{
    // Press, Quit, Tick, the list, the input line, then the combo box.
    for (int i = 0; i < 5; ++i)
        session.SendKeys({ "Tab" });
    session.SendKeys({ "Space" });
    ASSERT_TRUE(session.WaitForText("NVMe"));
    session.SendKeys({ "Down", "Enter" });
    EXPECT_TRUE(session.WaitForText("Picked SSD")) << session.Capture().toStdString();
    // Its header is at screen row 11 from column 34; the third entry on row 14.
    session.Click(40, 11);
    ASSERT_TRUE(session.WaitForText("HDD"));
    session.Click(40, 14);
    EXPECT_TRUE(session.WaitForText("Picked NVMe")) << session.Capture().toStdString();
}

struct QuestionInTerminal : ::testing::Test {
    TmuxSession session { { kDemo, "--yesno" }, 80, 25 };
    // The row and column where the box's title line starts.
    std::pair<int, int> TitleAt() const
    {
        const QStringList lines = session.Lines();
        for (int y = 0; y < lines.size(); ++y)
            if (lines[y].contains("Important!"))
                return { y, static_cast<int>(lines[y].indexOf(QString::fromUtf8("╔"))) };
        // No title on the screen gives a pair that equals no real position, so a wait that
        // compares it keeps polling.
        return { -1, -1 };
    }
};

TEST_F(QuestionInTerminal, AnsweredByTabAndSpace)
{
    ASSERT_TRUE(session.WaitForText("Proceed?"));
    // Space alone ends the program with 12, as the next test shows; Tab first moves the focus to
    // the button that gives 13.
    session.SendKeys({ "Tab", "Space" });
    EXPECT_EQ(session.WaitForExit().value_or(-1), 13);
}

TEST_F(QuestionInTerminal, ResizingCentresTheOpenBoxAgain)
{
    ASSERT_TRUE(session.WaitForText("Proceed?"));
    // 54 x 8 on an 80 x 23 desktop below the menu row.
    EXPECT_EQ(TitleAt(), std::make_pair(8, 13));
    // The desktop becomes 132 x 41: (132 - 54) / 2 = 39 columns, and (41 - 8) / 2 rounds down to
    // 16, which the menu row makes 17.
    session.Resize(132, 43);
    EXPECT_TRUE(session.WaitFor([&](const QString&) {
        return TitleAt() == std::make_pair(17, 39);
    })) << session.Capture().toStdString();
    session.SendKeys({ "Space" });
    EXPECT_EQ(session.WaitForExit().value_or(-1), 12);
}

} // namespace
