#include "builder/ui/CardButton.h"

#include "WizardLook.h"

#include <gtest/gtest.h>

namespace {

TEST(CardButton, FixedSizeTitleTooltipAndCheckedBorder)
{
    ApplyWizardLook();
    CardButton fits(QStringLiteral("Simple"), QStringLiteral("<b>Recommended:</b> default image."), QString());
    CardButton tooLong(QString(40, QChar(u'W')) + "end", QStringLiteral("Long"), QString());
    EXPECT_EQ(fits.size(), QSize(520, 107));
    EXPECT_TRUE(fits.isCheckable());

    // The tooltip is decided when the title is drawn.
    (void)fits.grab();
    (void)tooLong.grab();
    EXPECT_TRUE(fits.toolTip().isEmpty());
    EXPECT_EQ(tooLong.toolTip(), QString(40, QChar(u'W')) + "end");

    const QColor blue("#0D1BB5");
    // The border's straight parts: two rows of the top edge at least.
    EXPECT_LT(CountColour(fits.grab().toImage(), blue), 400);
    fits.setChecked(true);
    const QImage checked = fits.grab().toImage();
    EXPECT_GT(CountColour(checked, blue), 2 * 500);
    EXPECT_EQ(QColor(checked.pixel(260, 0)), blue);
}

} // namespace
