/*
 * Exercises a path picker made of a label, a clear button and a browse button. The tests reach the
 * inner widgets through the object tree, then compare what the label shows with the full path that
 * the picker keeps. Signal spies make sure that setting a path is silent and that each button
 * emits its own signal only.
 */
#include "builder/ui/FileSelect.h"

#include "builder/ui/IconButton.h"
#include "builder/ui/TextElision.h"

#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

struct Parts {
    QLabel* label;
    IconButton* clear;
    QPushButton* browse;
};

Parts PartsOf(FileSelect& select)
{
    // The clear button also turns up in the QPushButton search, so it has to be skipped by
    // pointer. If no other button exists, browse stays null, which the caller asserts against.
    Parts parts { select.findChild<QLabel*>(), select.findChild<IconButton*>(), nullptr };
    for (QPushButton* button : select.findChildren<QPushButton*>())
        if (button != parts.clear)
            parts.browse = button;
    return parts;
}

TEST(FileSelect, ClearButtonFollowsThePathAndClearingEmitsOnce)
{
    FileSelect select(QStringLiteral("Browse"), QString());
    // Needed before the visibility checks: isVisible() is false for a child of a hidden parent,
    // whatever its own state.
    select.show();
    const Parts parts = PartsOf(select);
    ASSERT_TRUE(parts.label && parts.clear && parts.browse);
    EXPECT_FALSE(parts.clear->isVisible());
    EXPECT_EQ(parts.clear->toolTip(), "Clear selection");

    QSignalSpy cleared(&select, &FileSelect::cleared);
    QSignalSpy browse(&select, &FileSelect::browse);
    // The path has 3 + 40 + 1 + 40 + 4 = 88 characters, above the limit of 70, so the label must
    // shorten it while the tooltip and path() keep all 88.
    const QString path = "D:\\" + QString(40, 'd') + '\\' + QString(40, 'x') + ".inf";
    select.setPath(path);
    EXPECT_TRUE(parts.clear->isVisible());
    EXPECT_EQ(parts.label->text(), elidePath(path, 70));
    EXPECT_EQ(parts.label->text().size(), 70);
    EXPECT_EQ(parts.label->toolTip(), path);
    EXPECT_EQ(select.path(), path);
    EXPECT_EQ(cleared.count(), 0);
    EXPECT_EQ(browse.count(), 0);

    parts.clear->click();
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_TRUE(parts.label->text().isEmpty());
    EXPECT_TRUE(parts.label->toolTip().isEmpty());
    EXPECT_TRUE(select.path().isEmpty());
    EXPECT_FALSE(parts.clear->isVisible());

    parts.browse->click();
    EXPECT_EQ(browse.count(), 1);
    EXPECT_EQ(cleared.count(), 1);
}

TEST(FileSelect, ClearIconIsRecolouredFromItsGrey)
{
    FileSelect select(QStringLiteral("Browse"), QStringLiteral("C:\\a.wim"));
    const IconButton* clear = PartsOf(select).clear;
    EXPECT_EQ(clear->iconSize(), QSize(14, 14));
    const QImage normal = clear->fullIcon().pixmap(QSize(14, 14), QIcon::Normal).toImage();
    const QImage active = clear->fullIcon().pixmap(QSize(14, 14), QIcon::Active).toImage();
    // Looks for one fully opaque pixel of the exact colour. Blended pixels at the edges of the
    // drawing have partial alpha and would not give a reliable match.
    const auto has = [](const QImage& image, const QColor& colour) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (QColor(image.pixel(x, y)).rgb() == colour.rgb() && qAlpha(image.pixel(x, y)) == 255)
                    return true;
        return false;
    };
    EXPECT_TRUE(has(normal, QColor("#4c4c4c")));
    EXPECT_TRUE(has(active, QColor("#1420a3")));
    EXPECT_FALSE(has(normal, QColor("#d0cece")));
}

} // namespace
