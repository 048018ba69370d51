#include "Tui/AboutDialog.h"
#include "Tui/EulaDialog.h"
#include "Tui/Toolkit/ListBox.h"
#include "TuiTestProgram.h"
#include "common/Constants.h"

#include <BuildSettings.h>

#include <gtest/gtest.h>

using namespace Tui;
using namespace Tui::Tk;

namespace {

// Esc leaves a dialog without Cancel or No open; OK ends it (Enter on it presses it).
TEST(AboutDialog, TitleCarriesTheBuildVersionAndOnlyOkEndsIt)
{
    MemoryScreen screen(120, 30);
    TuiTest::RecordingProgram program(screen);
    AboutDialog about;
    EXPECT_EQ(about.title,
              std::string("About Corvane Quillmere - Ternwick v") + std::string(Common::ProductVersion));
    EXPECT_EQ(std::string(Common::ProductVersion), "1.0.0.0");
    EXPECT_EQ(about.size, (Point { 105, 13 }));
    for (std::uint16_t c : std::initializer_list<std::uint16_t> { cmCancel, cmYes, cmNo, 123 })
        screen.PushEvent(Event::Message(evCommand, c));
    screen.PushKey(kbEsc);
    bool sawCopyright = false;
    screen.onStarved = [&] {
        for (int y = 0; y < 30; ++y)
            sawCopyright |= screen.Text(0, y).find(std::string("Copyright ") + BuildSettings::CopyrightYear)
                != std::string::npos;
        screen.onStarved = nullptr;
        screen.PushKey(kbEnter);
    };
    EXPECT_EQ(program.deskTop->execView(&about), cmOK);
    EXPECT_TRUE(sawCopyright);
}

TEST(EulaDialog, ParagraphsWrapAndSingleBreaksJoin)
{
    QString paragraph;
    while (paragraph.size() < 200)
        paragraph += "lorem ipsum ";
    paragraph = paragraph.trimmed();
    const QString html = "<p>" + paragraph + "</p>\n<p>first half\nsecond half</p>";
    const QStringList lines = EulaDialog::LinesFromHtml(html);
    ASSERT_GE(lines.size(), 5);
    int i = 0;
    while (!lines[i].isEmpty()) {
        EXPECT_LE(lines[i].size(), 95);
        ++i;
    }
    EXPECT_GE(i, 3) << "200 characters take at least three lines";
    EXPECT_EQ(lines[i + 1], "first half second half");
    EXPECT_EQ(lines.last(), "");
    EXPECT_EQ(EulaDialog::WrapText(QString(100, 'w'), 95), (QStringList { "", QString(100, 'w') }));
}

TEST(EulaDialog, AMissingResourceGivesAnEmptyListAndOkStillCloses)
{
    EXPECT_TRUE(EulaDialog::LinesFromResource("missing.html").isEmpty());
    MemoryScreen screen(120, 30);
    TuiTest::RecordingProgram program(screen);
    EulaDialog eula;
    EXPECT_EQ(eula.size, (Point { 102, 21 }));
    screen.PushKey(kbEsc);
    screen.PushEvent(Event::Message(evCommand, cmCancel));
    screen.PushEvent(Event::Message(evCommand, cmOK));
    EXPECT_EQ(program.deskTop->execView(&eula), cmOK);
}

} // namespace
