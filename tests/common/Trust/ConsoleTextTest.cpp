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
        // Neighbours of the escaped ranges stay.
        { QString::fromUtf16(u"\u00a0\u2027\u202F\u2065\u206A\u200D"),
          QString::fromUtf16(u"\u00a0\u2027\u202F\u2065\u206A\u200D") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ConsoleText::Escaped(c.text), c.shown);
    }
}

// A text laid out in lines and columns keeps its line feeds and tabs; within them the
// same characters are written out.
TEST(ConsoleTextTest, LinesKeepTheirLayout)
{
    EXPECT_EQ(ConsoleText::EscapedLines(QString::fromUtf16(u"Model: A\u202EB\n\tOverwrite: true\r\n\x1b[2J")),
              QStringLiteral("Model: A\\u202EB\n\tOverwrite: true\\x0D\n\\x1B[2J"));
    EXPECT_EQ(ConsoleText::EscapedLines(QString()), QString());
    EXPECT_EQ(ConsoleText::EscapedLines(QStringLiteral("\n\n")), QStringLiteral("\n\n"));
}
