/*
 * Checks how StatusContainer turns device notifications into badges, sorts them, lays them out and
 * falls back to an overflow button when they do not fit. Notifications go in through
 * SetNotifications, and the tests then look at the labels, the button and the popup that lists all
 * badges. Badge sizes normally follow the font, so the geometry test forces fixed sizes first.
 * StatusLabel is also tested alone for its state property and defaults.
 */
#include "Gui/Widgets/StatusContainer.h"

#include "Gui/Widgets/StatusLabel.h"
#include "Gui/Widgets/StatusPopup.h"

#include <QFontMetrics>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using Common::DataStructs::DeviceNotification;

namespace {

// The secondary text is built from the primary one, so a test can tell from a tooltip which
// notification it belongs to.
DeviceNotification Note(int type, int id, const std::string& text)
{
    DeviceNotification n(0);
    n.Type = type;
    n.Id = id;
    n.PrimaryText = text;
    n.SecondaryText = "about " + text;
    return n;
}

// The order is deliberately not the display order, so a container that skipped sorting would fail.
std::vector<DeviceNotification> Three()
{
    return { Note(StatusLabel::Info, 1, "Info"), Note(StatusLabel::Error, 2, "Error"),
             Note(StatusLabel::Warning, 3, "Warning") };
}

// Gives every badge the same layout size, whatever the font: the text is emptied and
// the margins make up the size.
void ForceBadgeSize(StatusContainer& container, int width, int height)
{
    for (StatusLabel* label : container.Labels()) {
        label->setText("");
        const int fontHeight = label->fontMetrics().height();
        // The right margin takes the remainder of the halving, so an odd width still adds up: 25
        // becomes 12 and 13. The bottom margin makes up whatever the font height lacks.
        label->setContentsMargins(width / 2, 0, width - width / 2, height - fontHeight);
        ASSERT_EQ(label->LayoutWidth(), width);
        ASSERT_EQ(label->LayoutHeight(), height);
    }
}

TEST(StatusContainerTest, GeometryTable)
{
    struct Case {
        const char* name;
        int orientation;
        QSize size;
        int badgeWidth, badgeHeight;
        std::vector<bool> visible;
        std::vector<QPoint> positions; // of the visible badges
        bool button;
        QPoint buttonAt;
    };
    // In a row, badges sit 10 apart and against the right edge. Three of 26 need 3*26 + 2*10 = 98,
    // so they start at x = 2. Three of 30 need 110, which is too much for 100. Two plus the 24
    // wide button need 104, so one badge remains, at 36, with the button at 76.
    const Case cases[] = {
        { "row, badges 30 wide",
          Qt::Horizontal,
          { 100, 22 },
          30,
          20,
          { true, false, false },
          { { 36, 0 } },
          true,
          { 76, 0 } },
        { "row, badges 26 wide",
          Qt::Horizontal,
          { 100, 22 },
          26,
          20,
          { true, true, true },
          { { 2, 0 }, { 38, 0 }, { 74, 0 } },
          false,
          {} },
        { "column, 60 high",
          Qt::Vertical,
          { 40, 60 },
          30,
          20,
          { true, false, false },
          { { 10, 0 } },
          true,
          { 16, 26 } },
        { "column with room",
          Qt::Vertical,
          { 40, 80 },
          30,
          20,
          { true, true, true },
          { { 10, 0 }, { 10, 26 }, { 10, 52 } },
          false,
          {} },
    };
    for (const Case& c : cases) {
        QWidget host;
        host.resize(300, 200);
        auto* holder = new StatusContainer(&host);
        StatusContainer& container = *holder;
        container.SetOrientation(c.orientation);
        container.SetNotifications(Three());
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        // After the style sheet polished the badges.
        ForceBadgeSize(container, c.badgeWidth, c.badgeHeight);
        // Setting an unchanged geometry sends no resize event. Going through a size one pixel
        // larger guarantees that the final size is laid out with the forced badge sizes.
        container.setGeometry(QRect(QPoint(0, 0), c.size + QSize(1, 1)));
        container.setGeometry(QRect(QPoint(0, 0), c.size));
        const QList<StatusLabel*>& labels = container.Labels();
        ASSERT_EQ(labels.size(), 3);
        // Counts visible badges separately from i, because the expected positions leave out the
        // hidden ones.
        std::size_t shown = 0;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(labels[i]->isVisible(), c.visible[i]) << c.name << " badge " << i;
            if (labels[i]->isVisible()) {
                // Stops before indexing past the expected positions when more badges are visible
                // than the case allows.
                ASSERT_LT(shown, c.positions.size());
                EXPECT_EQ(labels[i]->pos(), c.positions[shown]) << c.name << " badge " << i;
                ++shown;
            }
        }
        EXPECT_EQ(container.OverflowButton()->isVisible(), c.button) << c.name;
        if (c.button) {
            EXPECT_EQ(container.OverflowButton()->pos(), c.buttonAt) << c.name;
        }
    }
}

TEST(StatusContainerTest, SortedErrorWarningInfoAndAnEqualListKeepsTheBadges)
{
    StatusContainer container;
    container.resize(600, 30);
    container.SetNotifications(Three());
    QList<StatusLabel*> labels = container.Labels();
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[0]->text(), "Error");
    EXPECT_EQ(labels[1]->text(), "Warning");
    EXPECT_EQ(labels[2]->text(), "Info");
    EXPECT_EQ(labels[0]->property("state"), QVariant("error"));
    EXPECT_EQ(labels[0]->toolTip(), "about Error");
    EXPECT_EQ(labels[0]->Code(), 2);
    container.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&container));
    EXPECT_LT(labels[0]->x(), labels[1]->x());
    EXPECT_LT(labels[1]->x(), labels[2]->x());

    container.SetNotifications(Three());
    // The lists hold pointers, so equality means that the very same widgets survived and were not
    // rebuilt with the same content.
    EXPECT_EQ(container.Labels(), labels);

    std::vector<DeviceNotification> changed = Three();
    // Only the tooltip text differs, which must already count as a different list.
    changed[0].SecondaryText = "other";
    QPointer<StatusLabel> old = labels[0];
    container.SetNotifications(changed);
    EXPECT_NE(container.Labels(), labels);
    // Labels released with deleteLater live until this event is delivered, and no event loop runs
    // here to do so. Afterwards the pointers in the saved list must not be followed. The QPointer
    // turns null by itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
}

TEST(StatusContainerTest, ClearHidesTheButton)
{
    StatusContainer container;
    // A width of 30 holds the 24 wide button but no badge beside it.
    container.resize(30, 22);
    container.show();
    container.SetNotifications(Three());
    EXPECT_TRUE(container.OverflowButton()->isVisible());
    container.Clear();
    EXPECT_TRUE(container.Labels().isEmpty());
    EXPECT_FALSE(container.OverflowButton()->isVisible());
    // With no badges the container must ask for no width.
    EXPECT_EQ(container.sizeHint().width(), 0);
}

TEST(StatusContainerTest, OverflowButtonLook)
{
    StatusContainer container;
    QPushButton* button = container.OverflowButton();
    EXPECT_EQ(button->objectName(), "ReverseIcon");
    EXPECT_EQ(button->toolTip(), "Show all items");
    EXPECT_EQ(button->size(), QSize(24, 22));
    EXPECT_EQ(button->iconSize(), QSize(18, 18));
    EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
    EXPECT_FALSE(button->icon().isNull());
}

TEST(StatusContainerTest, PopupListsEveryBadgeAndOpensAgainAfterClosing)
{
    QWidget window;
    window.setGeometry(0, 0, 400, 700);
    auto* container = new StatusContainer(&window);
    container->setGeometry(300, 0, 60, 22);
    container->SetNotifications(Three());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(container->OverflowButton()->isVisible());

    container->ShowPopup(true);
    StatusPopup* popup = container->Popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->findChildren<StatusLabel*>().size(), 3);
    // Asking again while a popup is open must keep that popup and not stack a second one.
    container->ShowPopup(true);
    EXPECT_EQ(container->Popup(), popup);

    // emit expands to nothing, so this is an ordinary call. The container has to forget the popup
    // by the time it returns, because no events are processed before the check.
    emit popup->close();
    EXPECT_EQ(container->Popup(), nullptr);
}

TEST(StatusLabelTest, KindsGiveTheStateProperty)
{
    struct Case {
        int kind;
        const char* state;
    };
    // 0 and 7 lie outside the known kinds and must give an empty state, not that of a neighbouring
    // kind.
    const Case cases[] = { { 1, "info" }, { 2, "success" }, { 3, "warning" }, { 4, "error" }, { 0, "" }, { 7, "" } };
    for (const Case& c : cases) {
        StatusLabel label(c.kind, "Text", "");
        EXPECT_EQ(label.property("state").toString(), QString(c.state)) << c.kind;
        EXPECT_EQ(label.Code(), -1);
        EXPECT_TRUE(label.toolTip().isEmpty());
        EXPECT_EQ(label.contentsMargins(), QMargins(6, 4, 6, 4));
    }
}

} // namespace
