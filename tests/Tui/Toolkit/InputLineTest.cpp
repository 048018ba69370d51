/*
 * Checks that a field limited in bytes does not end up with part of a UTF-8 character, and how
 * text wider than the field is shown. Keys are queued on an in-memory screen and handled once the
 * program processes what is pending, so no terminal or waiting is needed.
 */
#include "Tui/LineEdit.h"
#include "Tui/Toolkit/Utf8.h"
#include "../TuiTestProgram.h"

#include <gtest/gtest.h>

using namespace Tui;
using namespace Tui::Tk;

namespace {

struct Edit {
    const char* what;
    std::string start;
    std::size_t limit;
    std::vector<std::uint32_t> keys;
    std::string expected;
};

TEST(InputLine, EditingKeepsWholeCharactersWithinTheByteLimit)
{
    // é takes two bytes in UTF-8: after "abcd" it would make 6 against a limit of 5 and is
    // refused, while after "abc" it makes exactly 5. In the last case the five selected bytes go
    // first, so é fits.
    const std::vector<Edit> cases = {
        { "entering selects: typing replaces", "old", 10, { 'n', 'e', 'w' }, "new" },
        { "End keeps the text", "old", 10, { kbEnd, '!' }, "old!" },
        { "é does not fit in the last byte", "abcd", 5, { kbEnd, U'é' }, "abcd" },
        { "é fits in the last two bytes", "abc", 5, { kbEnd, U'é' }, "abcé" },
        { "Backspace takes all of é", "aé", 10, { kbEnd, kbBack }, "a" },
        { "Left steps over all of é", "éb", 10, { kbEnd, kbLeft, kbLeft, 'x' }, "xéb" },
        { "Delete takes all of é", "aéb", 10, { kbHome, kbRight, kbDel }, "ab" },
        { "typing over a selection at the limit", "abcde", 5, { U'é' }, "é" },
    };
    for (const Edit& c : cases) {
        MemoryScreen screen;
        TuiTest::RecordingProgram program(screen);
        auto* dialog = new Dialog(Rect(0, 0, 40, 5), "");
        program.deskTop->insert(dialog);
        auto* other = new LineEdit(Rect(1, 3, 20, 4), 10);
        dialog->insert(other);
        auto* line = new LineEdit(Rect(1, 1, 20, 2), QString::fromStdString(c.start), static_cast<int>(c.limit));
        dialog->insert(line);
        line->select();
        for (std::uint32_t k : c.keys)
            screen.PushKey(k);
        program.ProcessPending();
        EXPECT_EQ(line->Text(), c.expected) << c.what;
        EXPECT_TRUE(Utf8::IsValid(line->Text())) << c.what;
        EXPECT_LE(line->Text().size(), c.limit) << c.what;
    }
}

TEST(InputLine, SetTextCutsAtACharacterBoundary)
{
    // Cutting the six bytes of "abcdé" at 5 would split é, so 4 remain; in "éééé" a limit of 3
    // leaves room for one whole é.
    const struct {
        std::string text;
        int limit;
        std::string expected;
    } cases[] = {
        { "abcdé", 5, "abcd" },
        { "abcdé", 6, "abcdé" },
        { "éééé", 3, "é" },
        { "x", 0, "" },
    };
    for (const auto& c : cases) {
        LineEdit line(Rect(0, 0, 10, 1), c.limit);
        line.SetText(c.text);
        EXPECT_EQ(line.Text(), c.expected) << c.text << " in " << c.limit;
    }
}

TEST(InputLine, LongTextScrollsAndShowsArrows)
{
    MemoryScreen screen;
    TuiTest::RecordingProgram program(screen);
    auto* dialog = new Dialog(Rect(0, 0, 40, 5), "");
    program.deskTop->insert(dialog);
    auto* line = new LineEdit(Rect(1, 1, 11, 2), QString("0123456789abcdef"), 30);
    dialog->insert(line);
    program.Redraw();
    // The field is 10 columns wide, with one at each end for an arrow. The 8 between hold the last
    // 7 characters and the cursor's cell: 9 is at column 2, f at 8, the cursor at 9.
    EXPECT_EQ(screen.Text(1, 2, 10), "◄9abcdef  ") << "the cursor sits after the end";
    EXPECT_TRUE(screen.CursorVisible());
    EXPECT_EQ(screen.Cursor(), (Point { 9, 2 }));
    screen.PushKey(kbHome);
    program.ProcessPending();
    EXPECT_EQ(screen.Text(1, 2, 10), " 01234567►");
    EXPECT_EQ(screen.Cursor(), (Point { 2, 2 }));
}

} // namespace
