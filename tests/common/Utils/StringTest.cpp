/*
 * Checks the string helpers mostly through tables of input and expected output, where a failing
 * row prints its input. Several helpers come in pairs that differ on purpose, such as Split and
 * SplitOnChar or the std::string and QString forms, and the tests fix those differences. Number
 * parsing, size texts and hex conversion are tested at their limits, because the callers get a
 * default, a capped value or an empty result there and no exception. One test changes the process
 * locale and must put it back.
 */
#include "common/Utils/String.h"
#include "common/Utils/Units.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>

namespace S = Common::Utils::String;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Pieces = std::vector<std::string>;

TEST(StringTest, CenterTextPutsOddSurplusRight)
{
    // The surplus of 5 - 2 = 3 splits into one star on the left and two on the right. Text wider
    // than the field comes back uncut.
    EXPECT_EQ(S::CenterText("ab", 5, '*'), "*ab**");
    EXPECT_EQ(S::CenterText("ab", 6, '-'), "--ab--");
    EXPECT_EQ(S::CenterText("abcdef", 3, '*'), "abcdef");
    EXPECT_EQ(S::CenterText("", 2, '.'), "..");
}

TEST(StringTest, RemoveNonPrintableStripsEndsAfterRemoval)
{
    // The tab has to go first: only then do the dot and blank before it stand at the end, where
    // they are stripped. The blank inside the text stays.
    std::string text = ", Model X1 .\t";
    S::RemoveNonPrintable(text);
    EXPECT_EQ(text, "Model X1");

    // The literal is split because a hex escape takes in every hex digit that follows, so a B
    // right after \xA9 would become part of it.
    std::string high = "A\xC3\xA9"
                       "B\x01";
    S::RemoveNonPrintable(high);
    EXPECT_EQ(high, "AB");

    std::string kept = " ,a\x7F.";
    // This form removes only the unprintable byte and leaves blanks, commas and dots at the ends
    // alone.
    S::EraseNonPrintable(kept);
    EXPECT_EQ(kept, " ,a.");
}

TEST(StringTest, ContainsNonNumeric)
{
    // The byte 0xFF does not count as non-numeric, while blanks, tabs, dots and NUL do. The
    // explicit length 2 keeps the NUL in the string; built from the literal alone, it would end
    // after the 1.
    const struct {
        std::string text;
        bool expected;
    } cases[] = {
        { "", false },   { "0123", false }, { "12\xFF", false }, { "12a", true },
        { "1.5", true }, { "1 2", true },   { "1\t2", true },    { std::string("1\0", 2), true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(S::ContainsNonNumeric(c.text), c.expected) << c.text;
}

TEST(StringTest, IsNotHexNumber)
{
    // The 0x prefix is optional, but digits must follow it. A second prefix or a trailing newline
    // makes the text invalid.
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        { "0x1f", false }, { "0X1F", false }, { "1f", false },    { "", true },
        { "0x", true },    { "1g", true },    { "0x0x12", true }, { "1f\n", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(S::IsNotHexNumber(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(StringTest, PrefixAndSuffixTests)
{
    EXPECT_TRUE(S::StartsWith("abc", ""));
    EXPECT_TRUE(S::StartsWith("abc", "ab"));
    EXPECT_FALSE(S::StartsWith("ab", "abc"));
    EXPECT_FALSE(S::StartsWith("abc", "AB"));
    EXPECT_TRUE(S::StartsWithIgnoreCase("abc", "AB"));
    // Only ASCII letters are folded: these bytes are small and capital E acute in Latin-1, yet
    // they count as different.
    EXPECT_FALSE(S::StartsWithIgnoreCase("\xE9x", "\xC9"));
    EXPECT_TRUE(S::EndsWith("file.txt", ".txt"));
    EXPECT_FALSE(S::EndsWith("txt", ".txt"));
    EXPECT_TRUE(S::EndsWithIgnoreCase("FILE.TXT", ".txt"));
    EXPECT_FALSE(S::EndsWithIgnoreCase("FILE.TXS", ".txt"));
}

TEST(StringTest, CaseInsensitiveComparisons)
{
    EXPECT_TRUE(S::ContainsIgnoreCase("Samsung SSD", "ssd"));
    EXPECT_TRUE(S::ContainsIgnoreCase("abc", ""));
    EXPECT_FALSE(S::ContainsIgnoreCase("abc", "abcd"));
    EXPECT_TRUE(S::EqualsIgnoreCase("NVMe", "nvme"));
    EXPECT_FALSE(S::EqualsIgnoreCase("NVMe", "nvm"));
    // The QString forms fold letters beyond ASCII too, unlike the byte-based ones above.
    EXPECT_TRUE(S::QContainsIgnoreCase(QStringLiteral("Ärger"), QStringLiteral("äR")));
    EXPECT_TRUE(S::QEqualsIgnoreCase(QStringLiteral("Ä"), QStringLiteral("ä")));
    EXPECT_EQ(S::ToLower("AbC\xC9"), "abc\xC9");
    EXPECT_EQ(S::ToUpper("aBc\xE9"), "ABC\xE9");
    EXPECT_EQ(S::BoolToString(true), "true");
    EXPECT_EQ(S::BoolToString(false), "false");
}

TEST(StringTest, TrimAndStrip)
{
    EXPECT_EQ(S::TrimLeft("  a b  ", " "), "a b  ");
    EXPECT_EQ(S::TrimRight("  a b  ", " "), "  a b");
    EXPECT_EQ(S::Trim("\t a b \n", S::WhiteSpace), "a b");
    EXPECT_EQ(S::Trim("xxxx", "x"), "");
    EXPECT_EQ(S::Trim("", "x"), "");
    std::string text = "--a-b--";
    S::Strip(text, "-");
    EXPECT_EQ(text, "a-b");
    std::string all = "---";
    S::Strip(all, "-");
    EXPECT_EQ(all, "");
    // The second argument is a set of single characters, not a substring: the comma and the
    // bracket go wherever they stand.
    EXPECT_EQ(S::RemoveCharacters("a,b),c", ",)"), "abc");
}

TEST(StringTest, SplitVariants)
{
    // Split keeps empty pieces, so three commas always give four pieces; SplitOnChar below drops
    // them.
    EXPECT_EQ(S::Split("a,,b,", ','), (Pieces { "a", "", "b", "" }));
    EXPECT_EQ(S::Split("", ','), (Pieces { "" }));
    EXPECT_EQ(S::SplitOnChar("a,,b,", ','), (Pieces { "a", "b" }));
    EXPECT_EQ(S::SplitOnChar("", ','), Pieces {});
    // The second argument is a set of delimiters, the third the characters trimmed from each
    // piece. The comma in "0,2" survives because it is not in the set here.
    EXPECT_EQ(S::SplitAny("0,2(2:0", "(", " "), (Pieces { "0,2", "2:0" }));
    EXPECT_EQ(S::SplitAny(" a ; b ,, c ", ";,", " "), (Pieces { "a", "b", "c" }));
    EXPECT_EQ(S::SplitAny(" a ;  ", ";", ""), (Pieces { " a ", "  " }));
    EXPECT_EQ(S::Join({ "a", "b", "c" }, ", "), "a, b, c");
    EXPECT_EQ(S::Join({}, ","), "");
}

TEST(StringTest, SplitAtFirst)
{
    // The text is cut at the first separator, and separators directly behind it are swallowed:
    // "a==b" gives "b". A later one belongs to the tail, so "a=b=c" gives "b=c".
    const struct {
        std::string text;
        bool found;
        std::string head;
        std::string tail;
    } cases[] = {
        { "key = value", true, "key", "value" },
        { "a==b", true, "a", "b" },
        { "a=b=c", true, "a", "b=c" },
        { "novalue", false, "", "" },
        { "", false, "", "" },
        { "=v", true, "", "v" },
    };
    for (const auto& c : cases) {
        // The outputs start with old content to prove that a failed split clears both of them.
        std::string head = "stale";
        std::string tail = "stale";
        EXPECT_EQ(S::SplitAtFirst(c.text, '=', head, tail), c.found) << c.text;
        EXPECT_EQ(head, c.head) << c.text;
        EXPECT_EQ(tail, c.tail) << c.text;
    }
}

TEST(StringTest, ReplacePlaceholders)
{
    // A number after the colon caps the value: {serial:3} turns ABCDEFGH into ABC, while 10 or -2
    // gives all of "value". With 0 or a word as the number the bare placeholder remains, and an
    // unclosed one is left as it is. Inserted text is not searched again, so replacing a by aa
    // comes to an end.
    const struct {
        std::string templ;
        std::string placeholder;
        std::string value;
        std::string expected;
    } cases[] = {
        { "x{serial}y{serial:3}z", "{serial}", "ABCDEFGH", "xABCDEFGHyABCz" },
        { "{a:0}", "{a}", "v", "{a}" },
        { "{a:}", "{a}", "v", "{a:}" },
        { "{a:x}", "{a}", "v", "{a}" },
        { "{a:-2}", "{a}", "value", "value" },
        { "{a:10}", "{a}", "value", "value" },
        { "{a:2", "{a}", "value", "{a:2" },
        { "[{a:2}][{a:3}]", "{a}", "value", "[va][val]" },
        { "$x$", "$x$", "<$x$>", "<$x$>" },
        { "keep", "", "v", "keep" },
        { "a{b}a", "a", "aa", "aa{b}aa" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(S::ReplacePlaceholders(c.templ, c.placeholder, c.value), c.expected) << c.templ;
}

TEST(StringTest, WordWrap)
{
    // "aaa bbb" needs 7 columns, so a width of 5 puts each word on its own line.
    EXPECT_EQ(S::WordWrap("aaa bbb ccc", 5), (Pieces { "aaa", "bbb", "ccc" }));
    // There is no blank to break at within the width, so the whole line stays in one piece,
    // including the "kl" that could have moved down.
    EXPECT_EQ(S::WordWrap("abcdefghij kl", 4), (Pieces { "abcdefghij kl" }));
    EXPECT_EQ(S::WordWrap("ab\n\ncd", 10), (Pieces { "ab", "", "cd" }));
    // A leading blank is no place to break, since that would yield an empty first line.
    EXPECT_EQ(S::WordWrap(" abcdef", 3), (Pieces { " abcdef" }));
    EXPECT_EQ(S::WordWrap("", 3), (Pieces { "" }));
    EXPECT_EQ(S::WordWrap("a b", 0), (Pieces { "a b" }));
}

TEST(StringTest, Truncate)
{
    // The dots count towards the width: 8 leaves 5 letters and three dots. At width 2 they do not
    // fit, so the text is simply cut. Zero and negative widths give an empty result.
    const struct {
        std::string text;
        int width;
        bool ellipsis;
        std::string expected;
    } cases[] = {
        { "abcdefghij", 8, true, "abcde..." }, { "abcde", 3, true, "abc" },      { "abc", 8, true, "abc" },
        { "abcdefghij", 4, false, "abcd" },    { "abcdefghij", 2, true, "ab" },  { "abcdefghij", 0, true, "" },
        { "abcdefghij", -1, false, "" },       { "abcdefghij", 3, true, "..." },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S::Truncate(c.text, c.width, c.ellipsis), c.expected) << c.text << " " << c.width;
        EXPECT_EQ(S::QTruncate(QString::fromStdString(c.text), c.width, c.ellipsis).toStdString(), c.expected);
    }
    // The QString form counts characters, not bytes: seven letters at width 6 leave three and the
    // dots.
    EXPECT_EQ(S::QTruncate(QStringLiteral("äöüßéèê"), 6, true), QStringLiteral("äöü..."));
}

TEST(StringTest, TruncateKeepsWholeUtf8Characters)
{
    // The width counts bytes, and a character that would be split is dropped whole. An umlaut
    // takes two bytes, so width 3 holds just one. Width 10 leaves 7 bytes beside the dots, enough
    // for three umlauts, the same as width 9. The euro sign takes three bytes and first fits
    // behind the "a" at width 4.
    const struct {
        std::string text;
        int width;
        bool ellipsis;
        std::string expected;
    } cases[] = {
        { "äöüß", 3, false, "ä" },           { "äöüß", 4, false, "äö" }, { "ÄÄÄÄÄÄÄÄÄÄ", 10, true, "ÄÄÄ..." },
        { "ÄÄÄÄÄÄÄÄÄÄ", 9, true, "ÄÄÄ..." }, { "a€b", 2, false, "a" },   { "a€b", 4, false, "a€" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(S::Truncate(c.text, c.width, c.ellipsis), c.expected) << c.text << " " << c.width;
}

TEST(StringTest, HtmlToPlainText)
{
    // Scripts and styles vanish with their content, while other tags leave line breaks or nothing.
    // Entities are decoded once, so &amp;lt; ends as &lt; and not as a bracket. Five newlines in a
    // row shrink to two, but newlines with blanks between them all stay.
    const struct {
        const char* html;
        const char* expected;
    } cases[] = {
        { "<p>Hello</p><p>World</p>", "Hello\n\nWorld" },
        { "a<BR/>b<br >c", "a\nb\nc" },
        { "<script type=x>alert(1)</script>x<STYLE>p{}</STYLE>y", "xy" },
        { "<h1>Title</h1>text", "Title\n\ntext" },
        { "a&nbsp;&lt;b&gt; &amp;lt; &quot;q&quot; &apos;s&apos;", "a <b> &lt; \"q\" 's'" },
        { "  a \t  b  \r\n", "a b" },
        { "a\n\n\n\n\nb", "a\n\nb" },
        { "a\n \n \n \nb", "a\n\n\n\nb" },
        { "<div class='x'>one</div><div>two</div>", "one\ntwo" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(S::HtmlToPlainText(QString::fromUtf8(c.html)), QString::fromUtf8(c.expected)) << c.html;
}

TEST(StringTest, FormatDoubleIgnoresLocale)
{
    // Qt applications run with the user's locale, which may write a decimal comma.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the buffer that the pointer
    // refers to.
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(S::FormatDouble(1.5, 2), "1.50");
    EXPECT_EQ(S::FormatDouble(2.0, 0), "2");
    EXPECT_EQ(S::FormatDouble(-0.125, 1), "-0.1");
    EXPECT_EQ(S::FormatDouble(1e20, 1), "100000000000000000000.0");
    EXPECT_EQ(S::ToDouble("2.5", 0.0), 2.5);
    // The locale belongs to the whole process, so tests that run later would inherit it.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(StringTest, UInt128ToString)
{
    // The low half comes first, then the high half. Values within 64 bits print in decimal. With a
    // high half the text turns to hex and the low half is padded to 16 digits, or its leading
    // zeros would be lost.
    EXPECT_EQ(S::UInt128ToString(0, 0), "0");
    EXPECT_EQ(S::UInt128ToString(18446744073709551615ULL, 0), "18446744073709551615");
    EXPECT_EQ(S::UInt128ToString(0xAB, 1), "0X100000000000000AB");
    EXPECT_EQ(S::UInt128ToString(0, 0xDEADBEEFULL), "0XDEADBEEF0000000000000000");
}

TEST(StringTest, HexTexts)
{
    EXPECT_EQ(S::NumberToHex(std::uint64_t { 0 }), "0x00");
    EXPECT_EQ(S::NumberToHex(std::uint64_t { 5 }), "0x05");
    EXPECT_EQ(S::NumberToHex(std::uint32_t { 255 }), "0xFF");
    // Digits are padded to full bytes, so 256 takes four of them.
    EXPECT_EQ(S::NumberToHex(256), "0x0100");
    EXPECT_EQ(S::NumberToHex(std::uint64_t { 0xFFFFFFFFFFFFFFFFULL }), "0xFFFFFFFFFFFFFFFF");
    EXPECT_EQ(S::ByteToHex(0), "0x00");
    EXPECT_EQ(S::ByteToHex(0xA), "0x0A");
    EXPECT_EQ(S::BytesToHex({}), "");
    EXPECT_EQ(S::BytesToHex({ 0x01, 0x02, 0x0A }), "0x01020A");
}

TEST(StringTest, HexToBytes)
{
    // With an odd number of digits the first one stands alone: ABC is read as 0A BC.
    EXPECT_EQ(S::HexToBytes("0xABC"), (Bytes { 0x0A, 0xBC }));
    EXPECT_EQ(S::HexToBytes("0Xff00"), (Bytes { 0xFF, 0x00 }));
    EXPECT_EQ(S::HexToBytes("1"), (Bytes { 0x01 }));
    EXPECT_EQ(S::HexToBytes(""), Bytes {});
    EXPECT_EQ(S::HexToBytes("0x"), Bytes {});
    // One bad digit discards the whole text, including the valid 12 before it.
    EXPECT_EQ(S::HexToBytes("12zz"), Bytes {});
    EXPECT_EQ(S::HexToBytes(QString(300, QLatin1Char('f'))), Bytes(150, 0xFF));
}

TEST(StringTest, CappedCount)
{
    // A count up to the cap prints as it is. Above it the text is nines, one digit fewer than the
    // cap has: a cap of 100 gives 99+ and a cap of 99 gives 9+.
    EXPECT_EQ(S::CappedCount(100, 100), "100");
    EXPECT_EQ(S::CappedCount(101, 100), "99+");
    EXPECT_EQ(S::CappedCount(100, 99), "9+");
    EXPECT_EQ(S::CappedCount(5000, 1000), "999+");
    // Counts beyond 32 bits must not wrap below the cap.
    EXPECT_EQ(S::CappedCount(5'000'000'000ull, 100'000), "99999+");
    // Cut to 32 bits, this count would be 5 and print as such.
    EXPECT_EQ(S::CappedCount(4'294'967'296ull + 5, 1'000'000), "999999+");
}

TEST(StringTest, FormatByteSizeUsesStepsOf1000)
{
    // TB is the largest unit, so 2000 TB is not shortened further. Plain bytes have no decimals.
    const struct {
        std::uint64_t bytes;
        const char* expected;
    } cases[] = {
        { 0, "0 B" },
        { 512, "512 B" },
        { 999, "999 B" },
        { 1000, "1.00 KB" },
        { 1500, "1.50 KB" },
        { 1000000000, "1.00 GB" },
        { 2000000000000000ULL, "2000.00 TB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(S::FormatByteSize(c.bytes), c.expected) << c.bytes;
    EXPECT_DOUBLE_EQ(Common::Utils::BytesToGigabytes(1500000000ULL), 1.5);
    EXPECT_DOUBLE_EQ(Common::Utils::BytesToTerabytes(2000000000000ULL), 2.0);
}

TEST(StringTest, ConvertersAnswerDefaultOnBadText)
{
    EXPECT_EQ(S::ToInt(" 42", -1), 42);
    // Reading stops at the first character that does not fit. The default is returned only if no
    // number comes first, the value is out of range or the base is invalid.
    EXPECT_EQ(S::ToInt("12abc", -1), 12);
    EXPECT_EQ(S::ToInt("abc", -1), -1);
    EXPECT_EQ(S::ToInt("", -1), -1);
    EXPECT_EQ(S::ToInt("99999999999", -1), -1);
    EXPECT_EQ(S::ToInt("-2147483648", 0), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(S::ToInt("ff", -1, 16), 255);
    // Base 0 lets the prefix decide: 0x means hex, and a leading 0 means octal, so 010 is 8.
    EXPECT_EQ(S::ToInt("0x1F", -1, 0), 31);
    EXPECT_EQ(S::ToInt("010", -1, 0), 8);
    EXPECT_EQ(S::ToInt("1", -1, 99), -1);
    EXPECT_EQ(S::ToLongLong("-9223372036854775808", 0), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(S::ToLongLong("9223372036854775808", 7), 7);
    // 70000 passes the range check and is then cut to 16 bits: 70000 - 65536 = 4464. The next
    // value exceeds 32 bits and gives the default.
    EXPECT_EQ(S::ToUShort("70000", 1), 4464);
    EXPECT_EQ(S::ToUShort("4294967296", 1), 1);
    EXPECT_EQ(S::ToULong("4294967295", 1), 4294967295u);
    EXPECT_EQ(S::ToULong("4294967296", 1), 1u);
    EXPECT_EQ(S::ToULongLong("18446744073709551615", 1), 18446744073709551615ULL);
    EXPECT_EQ(S::ToULongLong("18446744073709551616", 1), 1u);
    EXPECT_EQ(S::ToULongLong("+12", 1), 12u);
    EXPECT_DOUBLE_EQ(S::ToDouble(" 2.5x", -1.0), 2.5);
    EXPECT_DOUBLE_EQ(S::ToDouble("x", -1.0), -1.0);
    EXPECT_DOUBLE_EQ(S::ToDouble("1e999", -1.0), -1.0);
}

TEST(StringTest, ParseSizeText)
{
    // Byte units step by 1024, so 16 GB is 16 * 1073741824, while the Hz units step by 1000. A
    // fraction of a byte is cut off, and a size too large for 64 bits stops at the maximum and
    // does not wrap.
    const struct {
        const char* text;
        std::uint64_t expected;
    } cases[] = {
        { "", 0 },
        { "16 GB", 17179869184ULL },
        { "512MB", 536870912ULL },
        { "2.4 GHz", 2400000000ULL },
        { "2400 MHz", 2400000000ULL },
        { "512 KB", 524288ULL },
        { "100 B", 100 },
        { "1.5", 1 },
        { "2 TB", 2199023255552ULL },
        { "GB", 0 },
        { "99999999999999999999 TB", 18446744073709551615ULL },
    };
    for (const auto& c : cases)
        EXPECT_EQ(S::ParseSizeText(c.text), c.expected) << c.text;
}

TEST(StringTest, FormatAsUuid)
{
    // This text has 31 digits, one too few. Beyond 32 the rest is ignored, as the last check
    // shows.
    EXPECT_EQ(S::FormatAsUuid(QStringLiteral("0123456789abcdef0123456789abcde")), "");
    EXPECT_EQ(S::FormatAsUuid(QStringLiteral("0123456789abcdef0123456789abcdef")),
              "01234567-89AB-CDEF-0123-456789ABCDEF");
    EXPECT_EQ(S::FormatAsUuid(QStringLiteral("0123456789abcdef0123456789abcdefXYZ")),
              "01234567-89AB-CDEF-0123-456789ABCDEF");
}

} // namespace
