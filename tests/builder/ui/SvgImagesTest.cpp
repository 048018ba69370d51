/*
 * Tests the rendering of SVG text into pixmaps, with sizes and colour replacements, and the
 * reading of SVG resources. Input that cannot be used has to give an empty result and a logged
 * warning.
 */
#include "builder/ui/SvgImages.h"

#include "support/LogCapture.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// The rectangle fills the whole picture, so the pixel in the middle shows the fill colour.
const QString Square = QStringLiteral(
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"12\"><rect width=\"20\" height=\"12\" "
    "fill=\"#0D1BB5\"/></svg>");

TEST(SvgImages, SizesAndReplacements)
{
    const QPixmap own = renderSvg(Square, {}, QSize(-1, -1));
    EXPECT_EQ(own.size(), QSize(20, 12));
    // One negative side is enough to fall back to the picture's own size; the 40 is not used.
    EXPECT_EQ(renderSvg(Square, {}, QSize(-1, 40)).size(), QSize(20, 12));
    EXPECT_EQ(renderSvg(Square, {}, QSize(40, 24)).size(), QSize(40, 24));
    // Replacements ignore case.
    const QPixmap red = renderSvg(Square, { { "#0d1bb5", "#e60006" } });
    EXPECT_EQ(QColor(red.toImage().pixel(10, 6)), QColor("#e60006"));
    EXPECT_EQ(QColor(own.toImage().pixel(10, 6)), QColor("#0d1bb5"));
}

// Zero is an error, whereas a negative size asks for the picture's own.
TEST(SvgImages, UnusableInputWarnsAndGivesNothing)
{
    struct Case {
        const char* name;
        QString svg;
        QSize size;
        QString warning;
    };
    const Case cases[] = {
        { "zero width", Square, QSize(0, 10), "SVG has invalid dimensions:" },
        { "bad data", "<svg", QSize(-1, -1), "Failed to parse SVG data:" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so a warning from the case before cannot satisfy this one.
        LogCapture log;
        EXPECT_TRUE(renderSvg(c.svg, {}, c.size).isNull());
        EXPECT_TRUE(log.Contains(c.warning)) << log.Messages().join('\n').toStdString();
    }
    LogCapture log;
    EXPECT_TRUE(readSvgResource(":/Images/none-such.svg").isEmpty());
    EXPECT_TRUE(log.Contains("Failed to open SVG resource:"));
    EXPECT_TRUE(log.Contains(":/Images/none-such.svg"));
    EXPECT_TRUE(readSvgResource(":/Images/Icon/close.svg").contains("#D0CECE"));
}

} // namespace
