/*
 * Checks how an icon button recolours its SVG for the pointer, pressed and disabled states. The
 * full icon holds an image per QIcon mode, while icon() is what the button shows at the moment;
 * enter and leave events switch between them. Colours arrive as properties, set by name or by the
 * application style sheet, and leave a button built from a ready QIcon unchanged.
 */
#include "builder/ui/IconButton.h"

#include "WizardLook.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QColor CentreOf(const QIcon& icon)
{
    const QImage image = icon.pixmap(QSize(16, 16)).toImage();
    return QColor(image.pixel(8, 8));
}

TEST(IconButton, StyleSheetColoursRecolourTheBlueAndThePointerShowsThem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("square.svg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The rectangle fills the whole canvas, so the centre pixel stands for the image and a
    // recoloured copy must count 16 * 16 = 256 pixels.
    file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><rect width=\"16\" "
               "height=\"16\" fill=\"#0D1BB5\"/></svg>");
    // Closing flushes the buffered text, so the button finds the complete SVG at the path.
    file.close();

    IconButton button(path);
    EXPECT_EQ(CentreOf(button.icon()), QColor("#0d1bb5"));
    button.setProperty("hover", QColor("#1420A3"));
    const QImage active = button.fullIcon().pixmap(QSize(16, 16), QIcon::Active).toImage();
    EXPECT_EQ(CountColour(active, QColor("#1420a3")), 16 * 16);
    // Writing the colour does not change what is shown until the pointer comes.
    EXPECT_EQ(CentreOf(button.icon()), QColor("#0d1bb5"));

    // The events are sent straight to the button, so the result does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(CentreOf(button.icon()), QColor("#1420a3"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(CentreOf(button.icon()), QColor("#0d1bb5"));

    // A disabled button keeps its image under the pointer.
    button.setEnabled(false);
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(CentreOf(button.icon()), QColor("#0d1bb5"));
}

TEST(IconButton, TheApplicationSheetGivesItsThreeColours)
{
    ApplyWizardLook();
    IconButton button(QStringLiteral(":/Images/arrow-down-blue.svg"));
    // Applies the style sheet without showing the button; its colours would otherwise not be set
    // yet when they are read.
    button.ensurePolished();
    EXPECT_EQ(button.hover(), QColor("#1420A3"));
    EXPECT_EQ(button.press(), QColor("#0E1776"));
    EXPECT_EQ(button.disabledColor(), QColor("#D0CECE"));
    // Selected is the mode that carries the pressed image. The arrow covers only part of it, hence
    // a count above zero, and no pixel of the original blue may remain.
    const QImage pressed = button.fullIcon().pixmap(QSize(16, 16), QIcon::Selected).toImage();
    EXPECT_GT(CountColour(pressed, QColor("#0e1776")), 0);
    EXPECT_EQ(CountColour(pressed, QColor("#0d1bb5")), 0);
}

TEST(IconButton, AReadyIconIgnoresTheColours)
{
    QPixmap green(16, 16);
    green.fill(QColor("#00a525"));
    // The braces matter: with round brackets this would declare a function taking a QIcon.
    IconButton button { QIcon(green) };
    button.setProperty("hover", QColor("#1420A3"));
    const QImage active = button.fullIcon().pixmap(QSize(16, 16), QIcon::Active).toImage();
    EXPECT_EQ(CountColour(active, QColor("#1420a3")), 0);
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(CountColour(button.icon().pixmap(QSize(16, 16)).toImage(), QColor("#1420a3")), 0);
}

} // namespace
