#include "Gui/Widgets/Accordion.h"

#include "Gui/Widgets/ActionCard.h"
#include "Gui/Widgets/IconButton.h"

#include <QApplication>
#include <QLabel>
#include <QIcon>
#include <QImage>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

TEST(AccordionTest, ExpandingShowsTheContentAndSignalsOnce)
{
    QWidget window;
    auto* accordion = new Accordion("Processors", &window);
    accordion->AddContentWidget(new QLabel("inside"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy toggled(accordion, &Accordion::Toggled);

    EXPECT_FALSE(accordion->Content()->isVisible());
    EXPECT_FALSE(accordion->Toggle()->isChecked());
    // Down while folded, up while open, grey when disabled.
    const QIcon icon = accordion->Toggle()->icon();
    const QImage down = icon.pixmap(QSize(12, 12), QIcon::Normal, QIcon::Off).toImage();
    const QImage up = icon.pixmap(QSize(12, 12), QIcon::Normal, QIcon::On).toImage();
    const QImage grey = icon.pixmap(QSize(12, 12), QIcon::Disabled, QIcon::On).toImage();
    EXPECT_FALSE(down.isNull());
    EXPECT_NE(down, up);
    EXPECT_NE(up, grey);
    accordion->SetExpanded(true);
    EXPECT_TRUE(accordion->Content()->isVisible());
    EXPECT_TRUE(accordion->Toggle()->isChecked());
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_EQ(toggled[0][0].toBool(), true);
    accordion->SetExpanded(true);
    EXPECT_EQ(toggled.count(), 1);

    // A click on the arrow folds it again.
    QTest::mouseClick(accordion->Toggle(), Qt::LeftButton);
    EXPECT_FALSE(accordion->Content()->isVisible());
    ASSERT_EQ(toggled.count(), 2);
    EXPECT_EQ(toggled[1][0].toBool(), false);
}

TEST(AccordionTest, AHiddenToggleKeepsTheTitleInPlace)
{
    QWidget window;
    auto* accordion = new Accordion("Memory", &window);
    accordion->SetInfoText("2 sticks");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int x = accordion->Title()->x();
    EXPECT_GE(x, 20);
    accordion->SetToggleVisible(false);
    QApplication::processEvents();
    accordion->layout()->activate();
    EXPECT_FALSE(accordion->Toggle()->isVisible());
    EXPECT_EQ(accordion->Title()->x(), x);
    accordion->SetSeparatorVisible(false);
    EXPECT_FALSE(accordion->Separator()->isVisible());
}

TEST(ActionCardTest, FixedSizeAndItsButtonClicksTheCard)
{
    ActionCard card("&Shutdown", "Turn the computer off.", "icon-info.svg");
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    EXPECT_EQ(card.size(), QSize(235, 275));
    QSignalSpy clicked(&card, &ActionCard::clicked);
    QTest::mouseClick(card.Button(), Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(card.Button()->text(), "&Shutdown");
    bool pictured = false;
    for (QLabel* label : card.findChildren<QLabel*>()) {
        pictured = pictured || (!label->pixmap().isNull() && label->pixmap().size() == QSize(80, 80));
    }
    EXPECT_TRUE(pictured);
}
