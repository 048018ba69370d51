#include "builder/ui/Accordion.h"

#include "builder/ui/IconButton.h"

#include <QFormLayout>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(Accordion, ArrowShowsAndHidesTheRowsAndSetActiveGreysTheHeader)
{
    Accordion accordion(QStringLiteral("Network"));
    auto* row = new QLabel(QStringLiteral("row"));
    accordion.contentLayout()->addRow(QStringLiteral("Proxy"), row);
    accordion.show();
    auto* arrow = accordion.findChild<IconButton*>();
    QLabel* title = nullptr;
    for (QLabel* label : accordion.findChildren<QLabel*>())
        if (label->text() == "Network")
            title = label;
    ASSERT_TRUE(arrow && title);
    EXPECT_TRUE(arrow->isChecked());
    EXPECT_TRUE(row->isVisible());

    QSignalSpy toggled(&accordion, &Accordion::toggled);
    arrow->click();
    EXPECT_FALSE(row->isVisible());
    arrow->click();
    EXPECT_TRUE(row->isVisible());
    ASSERT_EQ(toggled.count(), 2);
    EXPECT_FALSE(toggled.at(0).at(0).toBool());
    EXPECT_TRUE(toggled.at(1).at(0).toBool());

    accordion.setActive(false);
    EXPECT_FALSE(row->isVisible());
    EXPECT_FALSE(arrow->isEnabled());
    EXPECT_FALSE(title->isEnabled());
    ASSERT_EQ(toggled.count(), 3);
    EXPECT_FALSE(toggled.at(2).at(0).toBool());
    // The greyed arrow is the disabled down arrow.
    const QImage shown = arrow->icon().pixmap(QSize(16, 16), QIcon::Disabled, QIcon::Off).toImage();
    const QImage grey = QIcon(":/Images/arrow-down-grey.svg").pixmap(QSize(16, 16)).toImage();
    EXPECT_EQ(shown, grey);

    accordion.setActive(true);
    EXPECT_TRUE(row->isVisible());
    EXPECT_TRUE(arrow->isEnabled() && title->isEnabled());
}

} // namespace
