/*
 * Pins down how UTF-8 text turns into screen cells, how it is cut to a byte limit, and which ASCII
 * character replaces one that a plain screen cannot show.
 */
#include "Tui/Toolkit/Utf8.h"

#include <gtest/gtest.h>

using namespace Tui::Tk;

namespace {

TEST(Utf8, TextBecomesScreenCells)
{
    // Bad input never makes the conversion fail: each byte that belongs to no valid sequence
    // becomes one U+FFFD. The two bytes of the overlong form thus give two cells and the three of
    // the surrogate give three, while the valid text around a bad byte is kept.
    const struct {
        const char* what;
        std::string text;
        std::u32string cells;
    } cases[] = {
        { "ASCII", "ab", U"ab" },
        { "two-byte", "é", U"é" },
        { "four-byte", "😀", U"😀" },
        { "control bytes as code page 437", "\x18\x19\x01", U"↑↓☺" },
        { "a lone continuation byte", "a\x80z", U"a\uFFFDz" },
        { "a cut sequence", "\xC3", U"\uFFFD" },
        { "an overlong form", "\xC0\xAF", U"\uFFFD\uFFFD" },
        { "a surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8::ToCells(c.text), c.cells) << c.what;
}

TEST(Utf8, CutBytesNeverSplitsACharacter)
{
    // The text has six bytes and its last character takes two, so a limit of 5 drops that
    // character whole and leaves four bytes.
    EXPECT_EQ(Utf8::CutBytes("abcdé", 5), "abcd");
    EXPECT_EQ(Utf8::CutBytes("abcdé", 6), "abcdé");
    EXPECT_EQ(Utf8::CutBytes("€€", 4), "€");
    EXPECT_EQ(Utf8::CutBytes("", 3), "");
}

TEST(Utf8, AsciiStandInsForAScreenWithoutUtf8)
{
    EXPECT_EQ(Utf8::AsciiStandIn(U'↑'), '^');
    EXPECT_EQ(Utf8::AsciiStandIn(U'↓'), 'v');
    EXPECT_EQ(Utf8::AsciiStandIn(U'▲'), '^');
    EXPECT_EQ(Utf8::AsciiStandIn(U'▼'), 'v');
    EXPECT_EQ(Utf8::AsciiStandIn(U'═'), '-');
    EXPECT_EQ(Utf8::AsciiStandIn(U'a'), 'a');
    EXPECT_EQ(Utf8::AsciiStandIn(U'é'), '?');
}

} // namespace
