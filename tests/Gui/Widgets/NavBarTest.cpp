/*
 * Tests a navigation bar built from actions, with one folder of sub-entries, in its wide,
 * collapsed and pop-up forms. The fixture builds and shows a wide bar; the tests drive it through
 * the actions, the collapse button and the pop-up slot, then check widths, parents, focus and
 * checked states. Opening the pop-up moves the entries out of the bar into it, and closing moves
 * them back, so an entry's parent tells which form is active. The pop-up tests collapse the bar
 * first.
 */
#include "Gui/Widgets/NavBar.h"

#include "Gui/Widgets/NavFolder.h"
#include "Gui/Widgets/NavHeader.h"
#include "Gui/Widgets/NavItem.h"
#include "Gui/Widgets/NavPopup.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class NavBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bar is the parent of the actions and deletes them, so the fixture's pointers own
        // nothing.
        devices = new QAction(QIcon(":Images/icon-info.svg"), "Devices", &bar);
        reports = new QAction(QIcon(":Images/icon-success.svg"), "Reports", &bar);
        general = new QAction("General", &bar);
        network = new QAction("Network", &bar);
        bar.SetHeader(QIcon(":Images/icon-quillmere.png"), "Corvane Quillmere");
        bar.AddItem(devices);
        bar.AddItem(reports);
        // The order counts: general comes first, so it is the screen that a click on the folder
        // opens.
        bar.AddFolder("Settings", QIcon(":Images/icon-warning-triangle.svg"), { general, network });
        bar.resize(239, 600);
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
        folder = bar.findChild<NavFolder*>();
        ASSERT_NE(folder, nullptr);
    }

    // Finds an entry by its action at any depth below the bar, folder entries included. Returns
    // null when no entry carries the action.
    NavItem* ItemFor(QAction* action)
    {
        for (NavItem* item : bar.findChildren<NavItem*>()) {
            if (item->defaultAction() == action) {
                return item;
            }
        }
        return nullptr;
    }

    NavBar bar;
    QAction* devices = nullptr;
    QAction* reports = nullptr;
    QAction* general = nullptr;
    QAction* network = nullptr;
    NavFolder* folder = nullptr;
};

TEST(NavHeaderTest, TitleAndSubtitle)
{
    struct Case {
        QString text, title, subtitle;
    };
    // The text splits at its first space and the first word is lower-cased. Three words give a
    // one-word title and a two-word subtitle; a single word leaves the subtitle empty.
    const Case cases[] = {
        { "Corvane Quillmere", "corvane", "Quillmere" },
        { "Quillmere", "quillmere", "" },
        { "Corvane Quillmere Pro", "corvane", "Quillmere Pro" },
    };
    for (const Case& c : cases) {
        NavHeader header;
        header.SetHeader(QIcon(), c.text);
        EXPECT_EQ(header.Title(), c.title);
        EXPECT_EQ(header.Subtitle(), c.subtitle);
        EXPECT_EQ(header.height(), 60);
        EXPECT_EQ(header.focusPolicy(), Qt::NoFocus);
    }
}

TEST_F(NavBarTest, EntriesShareOneExclusiveGroup)
{
    EXPECT_TRUE(devices->isCheckable());
    EXPECT_TRUE(general->isCheckable());
    devices->trigger();
    EXPECT_TRUE(devices->isChecked());
    reports->trigger();
    EXPECT_FALSE(devices->isChecked());
    // general sits inside the folder, yet triggering it unchecks reports, so folder entries belong
    // to the same group as the top-level ones.
    general->trigger();
    EXPECT_FALSE(reports->isChecked());
    EXPECT_TRUE(ItemFor(general)->isChecked());
}

TEST_F(NavBarTest, CollapsingNarrowsHidesTheButtonAndGivesAwayTheFocus)
{
    // The spy has to be connected before the click, or the signal would be missed.
    QSignalSpy focus(&bar, &NavBar::giveActiveScreenFocus);
    EXPECT_EQ(bar.width(), 239);
    bar.CollapseButton()->click();
    EXPECT_TRUE(bar.IsCollapsed());
    EXPECT_EQ(bar.width(), 64);
    EXPECT_FALSE(bar.CollapseButton()->isVisible());
    EXPECT_EQ(focus.size(), 1);
    EXPECT_TRUE(bar.Header()->IsCollapsed());
    EXPECT_EQ(ItemFor(devices)->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

TEST_F(NavBarTest, PopupOpensWideWithTheFocusKeptAndClosesOnAChoice)
{
    bar.CollapseButton()->click();
    NavItem* item = ItemFor(reports);
    bar.onShowNavAsPopup(item);
    NavPopup* popup = bar.Popup();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->width(), 239);
    EXPECT_EQ(item->parentWidget(), popup);
    EXPECT_EQ(item->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_TRUE(bar.CollapseButton()->isVisible());
    // Qt hides a widget when it gets a new parent, which costs it the focus, so the entry must
    // have the focus again after the move.
    EXPECT_TRUE(item->hasFocus());

    // Choosing a screen closes the pop-up, and the entry returns to the bar in its icon-only
    // style.
    reports->trigger();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(item->parentWidget(), &bar);
    EXPECT_EQ(item->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_FALSE(bar.CollapseButton()->isVisible());
}

TEST_F(NavBarTest, ExpandingFromThePopupFocusesTheCollapseButton)
{
    bar.CollapseButton()->click();
    bar.onShowNavAsPopup(ItemFor(devices));
    ASSERT_TRUE(bar.Popup()->isVisible());
    // The bar is still collapsed behind the pop-up, so this second click expands it and must bring
    // the button back to the bar.
    bar.CollapseButton()->click();
    EXPECT_FALSE(bar.IsCollapsed());
    EXPECT_EQ(bar.width(), 239);
    EXPECT_FALSE(bar.Popup()->isVisible());
    EXPECT_EQ(bar.CollapseButton()->parentWidget(), &bar);
    EXPECT_TRUE(bar.CollapseButton()->isVisible());
    EXPECT_TRUE(bar.CollapseButton()->hasFocus());
}

TEST_F(NavBarTest, EscapeFoldsThePopupBack)
{
    bar.CollapseButton()->click();
    bar.onShowNavAsPopup(ItemFor(devices));
    ASSERT_TRUE(bar.Popup()->isVisible());
    QTest::keyClick(bar.Popup(), Qt::Key_Escape);
    EXPECT_FALSE(bar.Popup()->isVisible());
    EXPECT_EQ(ItemFor(devices)->parentWidget(), &bar);
}

TEST_F(NavBarTest, FolderUnfoldsForItsScreenFoldsForAnotherAndShowsCheckedWhileCollapsed)
{
    EXPECT_TRUE(folder->IsFolded());
    EXPECT_FALSE(folder->SubEntryArea()->isVisible());
    // The folder opens for its second entry too, not just for the first.
    network->trigger();
    EXPECT_FALSE(folder->IsFolded());
    EXPECT_TRUE(folder->SubEntryArea()->isVisible());
    EXPECT_FALSE(folder->HeaderItem()->isChecked());

    devices->trigger();
    EXPECT_TRUE(folder->IsFolded());
    EXPECT_FALSE(folder->SubEntryArea()->isVisible());
    EXPECT_FALSE(folder->HeaderItem()->isChecked());

    general->trigger();
    bar.CollapseButton()->click();
    // With the bar collapsed the sub-entries are hidden, so the folder's header shows the checked
    // state for them; in the wide bar it stays unchecked.
    EXPECT_TRUE(folder->HeaderItem()->isChecked());
    EXPECT_FALSE(folder->SubEntryArea()->isVisible());
}

TEST_F(NavBarTest, ClickOnAFoldedFolderOpensItsFirstScreen)
{
    folder->HeaderItem()->click();
    EXPECT_TRUE(general->isChecked());
    EXPECT_FALSE(folder->IsFolded());
    EXPECT_FALSE(folder->HeaderItem()->isChecked());
    network->trigger();
    // The folder is already open on network here, and a click on its header still goes to the
    // first screen.
    folder->HeaderItem()->click();
    EXPECT_TRUE(general->isChecked());
}

TEST_F(NavBarTest, InvisibleActionHidesItsEntry)
{
    // The action changes while the bar is shown, so the entry must follow it and not just read it
    // once when added.
    reports->setVisible(false);
    EXPECT_FALSE(ItemFor(reports)->isVisible());
    reports->setVisible(true);
    EXPECT_TRUE(ItemFor(reports)->isVisible());
}

} // namespace
