/*
 * Checks the status widget's icon and text, telling the icons apart by how much of their colour a
 * grab of the icon contains.
 */
#include "builder/ui/Status.h"

#include "WizardLook.h"

#include <QLabel>
#include <QSvgWidget>

#include <gtest/gtest.h>

namespace {

TEST(Status, IconAndTextAndAnEmptyPathKeepsTheIcon)
{
    Status status(QStringLiteral("Credentials checked"), QStringLiteral(":/Images/Icon/success.svg"));
    status.show();
    auto* icon = status.findChild<QSvgWidget*>();
    auto* label = status.findChild<QLabel*>();
    ASSERT_TRUE(icon && label);
    EXPECT_EQ(icon->size(), QSize(24, 24));
    // More than 192 of the 576 pixels must be green, which a missing or failed image would not
    // reach.
    EXPECT_GT(CountColour(icon->grab().toImage(), QColor("#00A525")), 24 * 24 / 3);
    status.setIcon(QString());
    // Still green: the empty path was ignored.
    EXPECT_GT(CountColour(icon->grab().toImage(), QColor("#00A525")), 24 * 24 / 3);
    status.setIcon(QStringLiteral(":/Images/Icon/failure.svg"));
    EXPECT_GT(CountColour(icon->grab().toImage(), QColor("#E60006")), 24 * 24 / 3);
    status.setText(QStringLiteral("Failed"));
    EXPECT_EQ(label->text(), "Failed");
}

} // namespace
