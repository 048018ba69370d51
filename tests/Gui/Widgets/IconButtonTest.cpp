/*
 * Tests how an icon button stores one image per icon mode, swaps the shown one on hover and press,
 * and rebuilds its icon when a colour is written. Colours are checked by rendering a mode of the
 * icon to an image and sampling one pixel. Each test shows its button before reading colours,
 * because the style sheet supplies them. Pointer events are sent straight to the button, so the
 * real pointer is parked far away and takes no part.
 */
#include "Gui/Widgets/IconButton.h"

#include "support/LogCapture.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The centre pixel of the button's stored image for a mode; the test drawings fill
// their whole square with one colour.
QColor ModeColour(const QIcon& icon, QIcon::Mode mode)
{
    // QIcon::pixmap may return less than the size asked for, so sampling at (50, 50) needs a
    // stored image more than 50 pixels wide and high.
    const QImage image = icon.pixmap(QSize(100, 100), mode, QIcon::Off).toImage();
    return QColor(image.pixel(50, 50)).toRgb();
}

// Samples the Normal mode, because a hover or press is expected to replace the Normal image
// itself.
QColor ShownColour(const IconButton& button)
{
    return ModeColour(button.icon(), QIcon::Normal);
}

class IconButtonTest : public ::testing::Test {
protected:
    // Shown, so the style sheet has written the three colour properties.
    void Show(IconButton& button)
    {
        // The pointer away from the button, so showing it brings no enter event.
        QCursor::setPos(QPoint(1500, 1500));
        button.setGeometry(0, 0, 40, 40);
        button.show();
        // A failed ASSERT leaves just this helper; the calling test carries on after it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    }
};

TEST_F(IconButtonTest, StateImagesTakeTheSheetColours)
{
    IconButton button("test-lower.svg", false);
    Show(button);
    EXPECT_EQ(button.Hover(), QColor("#1420A3"));
    const QIcon icon = button.icon();
    EXPECT_EQ(ModeColour(icon, QIcon::Normal), QColor("#3b5dab"));
    EXPECT_EQ(ModeColour(icon, QIcon::Active), QColor("#1420A3"));
    EXPECT_EQ(ModeColour(icon, QIcon::Selected), QColor("#0E1776"));
    EXPECT_EQ(ModeColour(icon, QIcon::Disabled), QColor("#D0CECE"));
}

TEST_F(IconButtonTest, UpperCaseBaseColourIsRecoloured)
{
    IconButton button("test-upper.svg", false);
    Show(button);
    EXPECT_EQ(ModeColour(button.icon(), QIcon::Active), QColor("#1420A3"));
    EXPECT_EQ(ModeColour(button.icon(), QIcon::Disabled), QColor("#D0CECE"));
}

TEST_F(IconButtonTest, DrawingWithoutBaseColourIsNeverGreyed)
{
    IconButton button("test-other.svg", false);
    Show(button);
    // Qt derives a greyed pixmap for Disabled when an icon holds none, so including that mode
    // catches a drawing that was not stored for it.
    for (QIcon::Mode mode : { QIcon::Normal, QIcon::Active, QIcon::Selected, QIcon::Disabled }) {
        EXPECT_EQ(ModeColour(button.icon(), mode), QColor("#00FF00")) << mode;
    }
}

TEST_F(IconButtonTest, HoverAndPressSwapImages)
{
    IconButton button("test-lower.svg", false);
    Show(button);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button.mapToGlobal(QPointF(5, 5)));
    // sendEvent delivers before it returns, so the colour can be checked without waiting.
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(ShownColour(button), QColor("#1420A3"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(ShownColour(button), QColor("#3b5dab"));

    // The pointer has left by now, so the release must bring back the base colour and not the
    // hover colour.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(ShownColour(button), QColor("#0E1776"));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(ShownColour(button), QColor("#3b5dab"));
}

TEST_F(IconButtonTest, FixedOrDisabledButtonNeverSwaps)
{
    IconButton fixed("test-lower.svg", true);
    Show(fixed);
    IconButton disabled("test-lower.svg", false);
    Show(disabled);
    disabled.setEnabled(false);
    // Qt stops mouse presses to a disabled button before mousePressEvent but still delivers enter
    // events, so the enter check depends on the button's own handling.
    for (IconButton* button : { &fixed, &disabled }) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(button, &enter);
        EXPECT_EQ(ShownColour(*button), QColor("#3b5dab"));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                          Qt::LeftButton, {});
        QApplication::sendEvent(button, &press);
        EXPECT_EQ(ShownColour(*button), QColor("#3b5dab"));
    }
}

TEST_F(IconButtonTest, MissingPictureGivesNoIconOneDebugLineAndWorkingClick)
{
    // Must exist before the button, since the message is expected from the constructor: it is
    // counted before the button is shown.
    LogCapture log;
    IconButton button("no-such-picture.svg", false);
    EXPECT_EQ(log.Count("IconButton: Failed to open SVG file: no-such-picture.svg"), 1);
    Show(button);
    EXPECT_TRUE(button.icon().isNull());
    EXPECT_EQ(button.focusPolicy(), Qt::TabFocus);
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(IconButtonTest, WritingAColourRebuildsTheIcon)
{
    IconButton button("test-lower.svg", false);
    Show(button);
    button.SetHover(QColor("#FF0000"));
    EXPECT_EQ(ModeColour(button.icon(), QIcon::Active), QColor("#FF0000"));
    const qint64 before = button.icon().cacheKey();
    // Writes the colour that is already set; a changed cacheKey shows that even an equal value
    // builds a new icon.
    button.setProperty("hover", QColor("#FF0000"));
    EXPECT_NE(button.icon().cacheKey(), before);
}

TEST_F(IconButtonTest, ReadyIconIsKept)
{
    QPixmap pixmap(10, 10);
    pixmap.fill(Qt::green);
    const QIcon icon(pixmap);
    IconButton button(icon, true);
    Show(button);
    // Equal cache keys mean the button still holds the icon it was given, not a recoloured copy.
    EXPECT_EQ(button.icon().cacheKey(), icon.cacheKey());
    EXPECT_TRUE(button.CreateColoredIcon(Qt::red).isNull());
}

} // namespace
