#include "common/Trust/ConsoleText.h"

#include <gtest/gtest.h>

using namespace Common::Trust;

// Text from a drive or a package reaches a console with nothing in it that the terminal
// takes as a command (an escape sequence, a bell) or that turns or breaks the rest of the
// line (a right-to-left override, a line separator); everything else is left as it is.
TEST(ConsoleTextTest, WhatCouldDriveOrTurnTheTerminalIsWrittenOut)
{
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        { QStringLiteral("Plain ASCII 123"), QStringLiteral("Plain ASCII 123") },
        { QStringLiteral("Périphérique – 東芝"), QStringLiteral("Périphérique – 東芝") },
        { QStringLiteral("Acme\x1b]0;owned\x07"), QStringLiteral("Acme\\x1B]0;owned\\x07") },
        { QStringLiteral("a\tb\nc\rd"), QStringLiteral("a\\x09b\\x0Ac\\x0Dd") },
        { QString::fromUtf16(u"DEL\u007f C1\u009b2J"), QStringLiteral("DEL\\x7F C1\\x9B2J") },
        { QString::fromUtf16(u"Safe \u202Egpj.exe"), QStringLiteral("Safe \\u202Egpj.exe") },
        { QString::fromUtf16(u"\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u200E\u200F\u061C"),
          QStringLiteral("\\u202A\\u202B\\u202C\\u202D\\u2066\\u2067\\u2068\\u2069\\u200E\\u200F\\u061C") },
        { QString::fromUtf16(u"line\u2028Model: forged\u2029end"),
          QStringLiteral("line\\u2028Model: forged\\u2029end") },
        // What shows nothing: zero-width characters, word joiner, invisible operators, BOM.
        { QString::fromUtf16(u"pay\u200Bpal\u200C\u200D\u2060\u2061\u2064\uFEFFend"),
          QStringLiteral("pay\\u200Bpal\\u200C\\u200D\\u2060\\u2061\\u2064\\uFEFFend") },
        // A literal escape cannot pass for one; a path's backslashes stay.
        { QStringLiteral("Acme\\x1B[2J"), QStringLiteral("Acme\\x5Cx1B[2J") },
        { QStringLiteral("x\\u202E"), QStringLiteral("x\\x5Cu202E") },
        { QStringLiteral("\\\\x"), QStringLiteral("\\\\x5Cx") },
        { QStringLiteral("\\\x1b"), QStringLiteral("\\\\x1B") },
        { QStringLiteral("\\\\.\\PhysicalDrive3 D:\\Images\\"), QStringLiteral("\\\\.\\PhysicalDrive3 D:\\Images\\") },
        // Neighbours of the escaped ranges stay.
        { QString::fromUtf16(u"\u00a0\u2027\u202F\u2065\u206A\u200A\u2070\uFEFE"),
          QString::fromUtf16(u"\u00a0\u2027\u202F\u2065\u206A\u200A\u2070\uFEFE") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ConsoleText::Escaped(c.text), c.shown);
    }
}

// A text laid out in lines and columns keeps its line feeds and tabs; within them the
// same characters are written out.
// Each character the text escapes is one a cell-by-cell screen shows as a stand-in, and the
// other way round, over the whole of the first plane.
TEST(ConsoleTextTest, WrittenOutIsWhatEscapedChanges)
{
    int writtenOut = 0;
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QString one(QChar(static_cast<char16_t>(c)));
        const bool changed = ConsoleText::Escaped(one) != one;
        EXPECT_EQ(ConsoleText::IsWrittenOut(c), changed) << std::hex << static_cast<unsigned>(c);
        writtenOut += ConsoleText::IsWrittenOut(c) ? 1 : 0;
    }
    // C0 and DEL and C1 (65), 14 direction and break characters, 9 that show nothing.
    EXPECT_EQ(writtenOut, 65 + 14 + 9);
}

TEST(ConsoleTextTest, LinesKeepTheirLayout)
{
    EXPECT_EQ(ConsoleText::EscapedLines(QString::fromUtf16(u"Model: A\u202EB\n\tOverwrite: true\r\n\x1b[2J")),
              QStringLiteral("Model: A\\u202EB\n\tOverwrite: true\\x0D\n\\x1B[2J"));
    EXPECT_EQ(ConsoleText::EscapedLines(QString()), QString());
    EXPECT_EQ(ConsoleText::EscapedLines(QStringLiteral("\n\n")), QStringLiteral("\n\n"));
}
