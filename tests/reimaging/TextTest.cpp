/*
 * Pins the UTF-8 and UTF-16 conversions and the trimming of whitespace with literal byte
 * sequences, covering round trips, empty input and malformed input.
 */
#include "reimaging/Text.h"

#include <gtest/gtest.h>

using tov::imaging::trim_whitespace;
using tov::imaging::utf16_to_utf8;
using tov::imaging::utf16_units_to_utf8;
using tov::imaging::utf8_to_utf16;

TEST(ImagingText, Utf8AndUtf16)
{
    // Two-, three- and four-byte sequences in one string; the last one needs a surrogate pair in
    // UTF-16.
    const std::string text = "J\xC3\xBCrgen \xE6\x96\x87 \xF0\x9F\x98\x80";
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(text)), text);
    EXPECT_EQ(utf8_to_utf16(""), L"");
    EXPECT_EQ(utf16_to_utf8(L""), "");
    // Invalid sequences are replaced, not reported.
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16("a\xFF"
                                          "b")),
              "a\xEF\xBF\xBD"
              "b");
    // A lead byte cut off by the end of the text gives one U+FFFD, the bytes EF BF BD; the two
    // bytes of the next case give one each.
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16("\xC3")), "\xEF\xBF\xBD");
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16("\xC0\xAF")), "\xEF\xBF\xBD\xEF\xBF\xBD"); // overlong '/'
    // UTF-16 units with a surrogate pair, and a lone surrogate.
    EXPECT_EQ(utf16_units_to_utf8(u"x\xD83D\xDE00"), "x\xF0\x9F\x98\x80");
    EXPECT_EQ(utf16_units_to_utf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

TEST(ImagingText, TrimWhitespace)
{
    const std::pair<const char*, const char*> rows[] = {
        { "  a b  ", "a b" }, { "\t\r\n x \r\n", "x" }, { " \t \t", "" }, { "", "" },
        { "a", "a" },         { "\va\v", "\va\v" }, // only blanks, tabs and line ends
    };
    for (const auto& [in, out] : rows) {
        EXPECT_EQ(trim_whitespace(in), out) << in;
    }
}
