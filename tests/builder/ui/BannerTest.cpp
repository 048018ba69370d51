#include "builder/ui/Banner.h"

#include <QLabel>
#include <QSvgWidget>

#include <gtest/gtest.h>

namespace {

TEST(Banner, LogoAndSubtitlePlacedByTheHeight)
{
    struct Case {
        const char* name;
        QString subtitle;
        int height;
    };
    const Case cases[] = {
        { "subtitle", "Bootable media", 88 },
        { "subtitle, odd height", "Bootable media", 101 },
        { "logo alone", QString(), 88 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Banner banner(QStringLiteral(":/Images/logo.svg"), c.subtitle);
        banner.resize(600, c.height);
        banner.show();
        auto* logo = banner.findChild<QSvgWidget*>();
        auto* label = banner.findChild<QLabel*>("BannerSubtitle");
        ASSERT_TRUE(logo);
        EXPECT_EQ(logo->size(), QSize(157, 35));
        EXPECT_EQ(label != nullptr, !c.subtitle.isEmpty());
        const int labelHeight = label ? label->sizeHint().height() : 0;
        const int y = ((c.height - 1) - labelHeight - 34) / 2;
        EXPECT_EQ(logo->pos(), QPoint(20, y));
        if (label) {
            EXPECT_EQ(label->pos(), QPoint(67, y + 35));
        }
    }
}

} // namespace
