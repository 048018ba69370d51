/*
 * Checks the widgets beneath the display tests on their own: the colour overlay, the helper that
 * takes a widget to full screen, and the scroll area that asks for the room its content needs.
 * Mouse, key and focus events go straight to the widget through sendEvent, so their effect is
 * there on the next line. Colours are read from the painted pixels and scroll positions from the
 * scrollbars. In the keyboard test the rows share one area and build on each other, so their order
 * matters.
 */
#include "HardwareTests/src/gui/DisplayTestOverlay.h"
#include "HardwareTests/src/gui/FullScreen.h"
#include "HardwareTests/src/gui/GreedyScrollArea.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zkq::vormish;

namespace {

// The button is passed twice: as the one that caused the event and as the one held down during it.
void press(QWidget* widget, Qt::MouseButton button)
{
    const QPointF at(5, 5);
    QMouseEvent event(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// The colour the overlay paints, read back from its own drawing.
QString painted(DisplayTestOverlay& overlay)
{
    // The fixed size puts the pixel at 20, 15 in the middle. grab() renders the widget without its
    // being shown, and mid(1) drops the "#" from a name such as "#ff0000".
    overlay.resize(40, 30);
    return overlay.grab().toImage().pixelColor(20, 15).name().mid(1);
}

// Each row presses its buttons on a new overlay: the colour shown after them and how
// often the overlay said it was done.
TEST(DisplayTestOverlayTest, PressesStepThroughTheColours)
{
    const Qt::MouseButton L = Qt::LeftButton, R = Qt::RightButton, M = Qt::MiddleButton;
    struct Case {
        const char* name;
        QList<Qt::MouseButton> presses;
        const char* colour;
        int completed;
    };
    // The order is red, green, blue, black, white, and it does not wrap at either end. Of seven
    // left presses four reach white and the other three each emit completed, which gives 3. A
    // right press takes one step back and stops at red.
    const Case cases[] = {
        { "a new overlay is red", {}, "ff0000", 0 },
        { "four left presses reach white", { L, L, L, L }, "ffffff", 0 },
        { "the fifth completes on white", { L, L, L, L, L }, "ffffff", 1 },
        { "every press past the end completes again", { L, L, L, L, L, L, L }, "ffffff", 3 },
        { "right on red does nothing", { R, R }, "ff0000", 0 },
        { "right on blue goes back to green", { L, L, R }, "00ff00", 0 },
        { "right from white goes back to black", { L, L, L, L, R }, "000000", 0 },
        { "middle never changes the colour", { M, L, M }, "00ff00", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayTestOverlay overlay;
        QSignalSpy completed(&overlay, &DisplayTestOverlay::completed);
        for (Qt::MouseButton button : c.presses)
            press(&overlay, button);
        EXPECT_EQ(painted(overlay), QLatin1String(c.colour));
        EXPECT_EQ(completed.count(), c.completed);
    }
}

TEST(DisplayTestOverlayTest, IsABorderlessWindowWithoutParent)
{
    DisplayTestOverlay overlay;
    EXPECT_TRUE(overlay.isWindow());
    EXPECT_TRUE(overlay.windowFlags() & Qt::FramelessWindowHint);
    // With mouse tracking on, move events arrive even while no button is held.
    EXPECT_TRUE(overlay.hasMouseTracking());
}

TEST(ShowFullScreenOnTest, FillsTheGivenOrFirstScreen)
{
    ASSERT_FALSE(QGuiApplication::screens().isEmpty());
    QScreen* first = QGuiApplication::screens().first();
    // The cast is needed because all elements of the braced list must have the same type. Both
    // rows expect the first screen, given directly or chosen for want of one.
    for (QScreen* given : { first, static_cast<QScreen*>(nullptr) }) {
        SCOPED_TRACE(given ? "the screen given" : "no screen given");
        QWidget widget;
        widget.resize(10, 10);
        showFullScreenOn(&widget, given);
        EXPECT_TRUE(widget.isVisible());
        EXPECT_TRUE(widget.windowState() & Qt::WindowFullScreen);
        EXPECT_EQ(widget.screen(), first);
        // The size is compared with the whole geometry of the screen, not with the part that
        // panels leave free.
        EXPECT_EQ(widget.size(), first->geometry().size());
    }
}

TEST(ShowFullScreenOnTest, WithoutAnyScreenOnlyGoesFullScreen)
{
    QWidget widget;
    widget.resize(10, 10);
    // The empty braces replace the application's own list of screens, so there is no first screen
    // to fall back on.
    showFullScreenOn(&widget, nullptr, {});
    EXPECT_TRUE(widget.isVisible());
    EXPECT_TRUE(widget.windowState() & Qt::WindowFullScreen);
}

// A content widget of a fixed size hint.
class Block : public QWidget {
public:
    explicit Block(QSize hint)
        : m_hint(hint)
    {
        // The minimum keeps a scroll area from shrinking the block to its viewport, in which case
        // there would be nothing to scroll.
        setMinimumSize(hint);
    }
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

TEST(GreedyScrollAreaTest, AsksForAllTheRoomOfItsContent)
{
    GreedyScrollArea empty;
    QScrollArea plain;
    // Without content the hint is that of a plain QScrollArea.
    EXPECT_EQ(empty.sizeHint(), plain.sizeHint());

    GreedyScrollArea area;
    // The area takes ownership of the block. A plain QScrollArea limits its hint to a size based
    // on the font, so getting 900 by 700 back in full is what sets this one apart.
    area.setWidget(new Block(QSize(900, 700)));
    EXPECT_EQ(area.sizeHint(), QSize(900, 700));
    EXPECT_EQ(area.contentsMargins(), QMargins());
}

void key(QWidget* widget, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

TEST(GreedyScrollAreaTest, ScrollsFromTheKeyboard)
{
    GreedyScrollArea area;
    area.setWidget(new Block(QSize(2000, 2000)));
    area.resize(200, 150);
    // The area is shown so that it is laid out and its scrollbars have their ranges and page steps
    // before they are read.
    area.show();
    QScrollBar* vertical = area.verticalScrollBar();
    QScrollBar* horizontal = area.horizontalScrollBar();
    // If a page were no longer than a step, the rows could not tell the page keys from the arrow
    // keys.
    ASSERT_GT(vertical->pageStep(), GreedyScrollArea::ScrollStep);
    struct Case {
        int key;
        int vertical;
        int horizontal;
    };
    const int page = vertical->pageStep();
    // Each row starts where the one before it stopped. With a page of 130, for example, the
    // vertical values run 20, 150, 130 and 0. The content is 2000 high, so the lower end of the
    // range is never reached.
    const Case cases[] = {
        { Qt::Key_Down, 20, 0 },
        { Qt::Key_PageDown, 20 + page, 0 },
        { Qt::Key_Up, page, 0 },
        { Qt::Key_PageUp, 0, 0 },
        { Qt::Key_Right, 0, 20 },
        { Qt::Key_Left, 0, 0 },
        // At the top already: the scrollbar keeps to its range.
        { Qt::Key_Up, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        key(&area, c.key);
        EXPECT_EQ(vertical->value(), c.vertical);
        EXPECT_EQ(horizontal->value(), c.horizontal);
    }
}

TEST(GreedyScrollAreaTest, IsATabStopOnlyWhileItCanScroll)
{
    struct Case {
        const char* name;
        QSize content;
        Qt::FocusPolicy shown;
    };
    // The area is 300 by 200 when shown, so one side of 1000 is enough to make it scroll, and at
    // 1200 by 1200 all three contents fit.
    for (const Case& c : { Case { "content that fits", { 100, 80 }, Qt::NoFocus },
                           Case { "content too tall", { 100, 1000 }, Qt::TabFocus },
                           Case { "content too wide", { 1000, 80 }, Qt::TabFocus } }) {
        SCOPED_TRACE(c.name);
        GreedyScrollArea area;
        auto* content = new Block(c.content);
        area.setWidget(content);
        area.resize(300, 200);
        area.show();
        EXPECT_EQ(area.focusPolicy(), c.shown);
        // A resize that makes room for everything takes the tab stop away.
        area.resize(1200, 1200);
        EXPECT_EQ(area.focusPolicy(), Qt::NoFocus);
        // Shrinking the area again has to bring the tab stop back, so the policy must follow each
        // resize and not only the first layout.
        area.resize(300, 200);
        EXPECT_EQ(area.focusPolicy(), c.shown);
    }
}

TEST(GreedyScrollAreaTest, MarksKeyboardFocusOnItsScrollbars)
{
    GreedyScrollArea area;
    struct Case {
        Qt::FocusReason reason;
        bool marked;
    };
    // Only focus that arrives by Tab or Backtab is marked; a mouse click or another reason leaves
    // the scrollbars as they are.
    for (const Case& c : { Case { Qt::TabFocusReason, true }, Case { Qt::BacktabFocusReason, true },
                           Case { Qt::MouseFocusReason, false }, Case { Qt::OtherFocusReason, false } }) {
        SCOPED_TRACE(c.reason);
        QFocusEvent in(QEvent::FocusIn, c.reason);
        QCoreApplication::sendEvent(&area, &in);
        // property() gives an invalid QVariant for a property that is not set, so isValid() tells
        // whether the mark is there, whatever its value.
        for (QScrollBar* bar : { area.verticalScrollBar(), area.horizontalScrollBar() })
            EXPECT_EQ(bar->property("tabFocus").isValid(), c.marked);
        // The rows share one area, so losing focus has to remove the mark; otherwise the mouse row
        // would still find the one left by Backtab.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(&area, &out);
        for (QScrollBar* bar : { area.verticalScrollBar(), area.horizontalScrollBar() })
            EXPECT_FALSE(bar->property("tabFocus").isValid());
    }
}

} // namespace
