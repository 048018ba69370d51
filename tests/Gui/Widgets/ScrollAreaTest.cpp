/*
 * Drives a ScrollArea with simulated keys and focus changes in a shown window and checks scroll
 * positions, the "tabFocus" property on its bars and its focus policy. The fixture places the area
 * between two line edits, so Tab has a known place to come from and to go to. Content of 1000 by
 * 1000 in a 300 by 300 window gives both bars a range to move through.
 */
#include "Gui/Widgets/ScrollArea.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class ScrollAreaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        before = new QLineEdit;
        area = new ScrollArea;
        content = new QWidget;
        content->setFixedSize(1000, 1000);
        area->setWidget(content);
        after = new QLineEdit;
        layout->addWidget(before);
        layout->addWidget(area);
        layout->addWidget(after);
        window.resize(300, 300);
        window.show();
        // A fatal failure here makes gtest skip the test body, so no keys go to a window that
        // never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
    }

    QWidget window;
    QLineEdit* before = nullptr;
    ScrollArea* area = nullptr;
    QWidget* content = nullptr;
    QLineEdit* after = nullptr;
};

TEST_F(ScrollAreaTest, KeysScrollAndClampAtTheEnds)
{
    QScrollBar* vertical = area->verticalScrollBar();
    QScrollBar* horizontal = area->horizontalScrollBar();
    struct Step {
        Qt::Key key;
        int vertical;
        int horizontal;
    };
    // The rows build on each other, because the scroll position carries over from one key to the
    // next. The page step depends on the layout, so it is read from the bar.
    const Step steps[] = {
        { Qt::Key_Up, 0, 0 },
        { Qt::Key_Left, 0, 0 },
        { Qt::Key_Down, 20, 0 },
        { Qt::Key_Right, 20, 20 },
        { Qt::Key_PageDown, 20 + vertical->pageStep(), 20 },
        { Qt::Key_PageUp, 20, 20 },
        { Qt::Key_Up, 0, 20 },
    };
    for (const Step& step : steps) {
        QTest::keyClick(area, step.key);
        EXPECT_EQ(vertical->value(), step.vertical) << step.key;
        EXPECT_EQ(horizontal->value(), step.horizontal) << step.key;
    }
    // At 20 per press, 200 presses of Right ask for 4000, well past the end of the content.
    for (int i = 0; i < 200; ++i) {
        QTest::keyClick(area, Qt::Key_PageDown);
        QTest::keyClick(area, Qt::Key_Right);
    }
    EXPECT_EQ(vertical->value(), vertical->maximum());
    EXPECT_EQ(horizontal->value(), horizontal->maximum());
}

TEST_F(ScrollAreaTest, TabMarksTheBarsAndSkipsAnAreaThatCannotScroll)
{
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(area->hasFocus());
    EXPECT_EQ(area->verticalScrollBar()->property("tabFocus"), QVariant(true));
    EXPECT_EQ(area->horizontalScrollBar()->property("tabFocus"), QVariant(true));
    QTest::keyClick(area, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    // An invalid QVariant means the property was removed, which differs from being set to false.
    EXPECT_FALSE(area->verticalScrollBar()->property("tabFocus").isValid());

    content->setFixedSize(10, 10);
    // Pending events run first, then the one-pixel change makes sure that the area gets a resize
    // with the new content size.
    QTest::qWait(0);
    area->resize(area->size() + QSize(1, 1));
    EXPECT_EQ(area->focusPolicy(), Qt::NoFocus);
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());

    content->setFixedSize(1000, 1000);
    QTest::qWait(0);
    area->resize(area->size() - QSize(1, 1));
    EXPECT_EQ(area->focusPolicy(), Qt::TabFocus);
}

TEST_F(ScrollAreaTest, FocusByClickDoesNotMarkTheBars)
{
    area->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(area->verticalScrollBar()->property("tabFocus").isValid());
}

} // namespace
