/*
 * Tests the shortening of paths and texts to a given number of characters. elidePath gives up the
 * front of the folder first and falls back to elideMiddle when the file name alone is too long.
 */
#include "builder/ui/TextElision.h"

#include <gtest/gtest.h>

namespace {

TEST(TextElision, PathsKeepTheFileNameAndTheEndOfTheFolder)
{
    const QString folder60 = QString(60, 'f');
    const QString file20 = QStringLiteral("image-file-name.wim");
    // The name has 19 characters; the added one makes it 20.
    const QString file20b = file20 + 'x';
    // 3 for the drive, 60 for the folder, 1 separator and 20 for the name make 84.
    const QString path84 = "C:\\" + folder60 + '\\' + file20b;
    ASSERT_EQ(path84.size(), 84);
    const QString path70 = "C:\\" + QString(46, 'g') + '\\' + file20b;
    ASSERT_EQ(path70.size(), 70);
    const QString longFolder = "C:\\" + QString(100, 'h') + '\\' + file20b;
    const QString longName = QString(75, 'n');
    struct Case {
        const char* name;
        QString path;
        int n;
        QString expected;
    };
    // In "folder cut", 70 less the name's 20, the separator and three dots leaves the folder's
    // last 46 characters. With the forward slash, 28 - 20 - 1 - 3 leaves 4, which is "user".
    const Case cases[] = {
        { "fits", path70, 70, path70 },
        { "folder cut", path84, 70, "..." + ("C:\\" + folder60).right(46) + '\\' + file20b },
        { "folder of 100", longFolder, 70, file20b },
        { "folder of 100, name too long", "C:\\" + QString(100, 'h') + '/' + longName, 70, elideMiddle(longName, 70) },
        { "no separator", longName, 70, elideMiddle(longName, 70) },
        { "forward slash kept", "/home/user/a-long-file-name.txt", 28, "...user/a-long-file-name.txt" },
        { "name leaves no room", "C:\\d\\" + QString(30, 'n'), 20, elideMiddle(QString(30, 'n'), 20) },
        { "no length", path70, 0, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = elidePath(c.path, c.n);
        EXPECT_EQ(shown, c.expected);
        EXPECT_LE(shown.size(), qMax(c.n, 0));
    }
    EXPECT_EQ(elidePath(path84, 70).size(), 70);
}

// The dots take three characters and the end gets the odd one: 8 leaves 5, two in front and three
// behind. At 3 or less only dots remain, cut to the length.
TEST(TextElision, MiddleKeepsBothEnds)
{
    struct Case {
        QString text;
        int n;
        QString expected;
    };
    const Case cases[] = {
        { "abcdefghij", 7, "ab...ij" }, { "abcdefghij", 8, "ab...hij" }, { "abcdefghij", 3, "..." },
        { "abcdefghij", 2, ".." },      { "abcdefghij", 0, "" },         { "abc", 9, "abc...abc" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(elideMiddle(c.text, c.n), c.expected) << c.text.toStdString() << ' ' << c.n;
}

} // namespace
