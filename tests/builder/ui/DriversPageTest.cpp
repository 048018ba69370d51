/*
 * Drives one wizard page that gathers driver files and folders, checking it against an options
 * record. Calls to enter() fill the page from the record and leave() writes the page back, so each
 * test runs enter, changes the rows or the record, then leaves and compares. Rows come either from
 * dialogs answered in advance or straight from the record. The log is watched because a refused
 * duplicate leaves its trace there and not in the list.
 */
#include "builder/ui/Button.h"
#include "builder/ui/Drivers.h"
#include "builder/ui/FileList.h"
#include "builder/ui/IconButton.h"

#include "PageTestSupport.h"
#include "support/LogCapture.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QSvgWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// These texts must match the start of the log lines exactly. The full line goes on with a space
// and the path in double quotes, as the dialog test spells out for net.inf.
const QString DuplicateFile = QStringLiteral("Avoided adding duplicate file to FileList:");
const QString DuplicateFolder = QStringLiteral("Avoided adding duplicate directory to FileList:");

// The icon each row shows: "file" or "folder".
QStringList RowIcons(const FileList& list)
{
    // Goes through the list from top to bottom, so the result lines up with items(). Each row
    // widget must contain a QSvgWidget whose object name is the icon's name, because the pointer
    // is used without a check.
    QStringList icons;
    for (int row = 0; row < list.list()->count(); ++row) {
        QWidget* widget = list.list()->itemWidget(list.list()->item(row));
        icons.append(widget->findChild<QSvgWidget*>()->objectName());
    }
    return icons;
}

// GoogleTest builds a new fixture for each test, so folder, record and page start afresh every
// time. Within one test the page is kept, which lets a test enter it more than once.
class DriversPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Two of the names differ only in case. Where the file system ignores case, the third open
        // just reopens the first file, so the setup passes there as well.
        for (const char* name : { "net.inf", "disk.cab", "Net.inf" }) {
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QDir(folder.path()).mkdir("pack"));
        // In this mode enter() returns true, which the first two tests assert before they go on.
        options.Mode = BuildMode::Advanced;
    }
    QString Path(const char* name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    Options options;
    Drivers page;
};

} // namespace

TEST_F(DriversPage, DialogsAddRowsOnceEachAndTheCountFollows)
{
    ASSERT_TRUE(page.enter(options));
    LogCapture log;
    // One answer is used up per click, in order. The file button takes two files, a repeat and a
    // cancel; the folder button then takes pack, a cancel and pack again. Adding a click means
    // adding an answer at the same place.
    FileDialogAnswers answers(
        { { Path("net.inf"), Path("disk.cab") }, { Path("net.inf") }, {}, { Path("pack") }, {}, { Path("pack") } });
    page.selectFilesButton()->click();
    EXPECT_EQ(page.fileList()->items(), (QStringList { Path("net.inf"), Path("disk.cab") }));
    EXPECT_EQ(page.fileList()->countLabel()->text(), "2 item(s) added");
    // The same file again: no row, one line.
    page.selectFilesButton()->click();
    EXPECT_EQ(page.fileList()->items().size(), 2);
    EXPECT_EQ(log.Count(DuplicateFile), 1);
    EXPECT_TRUE(log.Contains(DuplicateFile + " \"" + Path("net.inf") + '"'));
    // Cancelled: nothing changes.
    page.selectFilesButton()->click();
    EXPECT_EQ(page.fileList()->items().size(), 2);
    page.selectFolderButton()->click();
    page.selectFolderButton()->click();
    page.selectFolderButton()->click();
    EXPECT_EQ(page.fileList()->items(), (QStringList { Path("net.inf"), Path("disk.cab"), Path("pack") }));
    EXPECT_EQ(RowIcons(*page.fileList()), (QStringList { "file", "file", "folder" }));
    EXPECT_EQ(log.Count(DuplicateFolder), 1);
    EXPECT_EQ(page.fileList()->countLabel()->text(), "3 item(s) added");
    // Six titles for six clicks: cancelled and duplicate picks opened their dialog too.
    EXPECT_EQ(answers.titles,
              (QStringList { "Select system drivers", "Select system drivers", "Select system drivers", "Select folder",
                             "Select folder", "Select folder" }));
    EXPECT_EQ(answers.filters.first(), "System drivers (*.inf *.cab)");

    // A row's close button takes it away.
    QWidget* row = page.fileList()->list()->itemWidget(page.fileList()->list()->item(1));
    row->findChild<IconButton*>()->click();
    EXPECT_EQ(page.fileList()->items(), (QStringList { Path("net.inf"), Path("pack") }));
    EXPECT_EQ(page.fileList()->countLabel()->text(), "2 item(s) added");

    page.systemDrivers()->setChecked(true);
    page.leave(options);
    EXPECT_EQ(options.Drivers, (QStringList { Path("net.inf"), Path("pack") }));
    EXPECT_TRUE(options.IncludeSystemDrivers);
}

TEST_F(DriversPage, RecordEntriesComeBackAsFilesOnceEachCaseKept)
{
    ASSERT_TRUE(page.enter(options));
    page.fileList()->addDirectory(Path("pack"));
    page.leave(options);
    // Back and Next: the folder is an entry of the record like any other.
    options.Drivers << Path("net.inf") << Path("Net.inf") << Path("net.inf");
    LogCapture log;
    ASSERT_TRUE(page.enter(options));
    EXPECT_EQ(page.fileList()->items(), (QStringList { Path("pack"), Path("net.inf"), Path("Net.inf") }));
    // The row for pack had been added as a directory; its file icon now shows that enter() rebuilt
    // the list from the record, which holds only paths.
    EXPECT_EQ(RowIcons(*page.fileList()), (QStringList { "file", "file", "file" }));
    EXPECT_EQ(log.Count(DuplicateFile), 1);
    EXPECT_FALSE(page.systemDrivers()->isChecked());
    page.leave(options);
    EXPECT_EQ(options.Drivers, (QStringList { Path("pack"), Path("net.inf"), Path("Net.inf") }));
}

TEST_F(DriversPage, SimpleMethodPassesThePageBothWays)
{
    struct Case {
        BuildMode mode;
        bool shown;
    };
    // One page object passes through all three modes, so the record is set again in each round. In
    // Simple mode enter() returns false but must still load the page, or the leave() below would
    // write back something other than disk.cab.
    for (const Case& c : { Case { BuildMode::Simple, false }, Case { BuildMode::Advanced, true },
                           Case { BuildMode::Undetermined, true } }) {
        SCOPED_TRACE(int(c.mode));
        options.Mode = c.mode;
        options.IncludeSystemDrivers = true;
        options.Drivers = QStringList { Path("disk.cab") };
        EXPECT_EQ(page.enter(options), c.shown);
        EXPECT_EQ(page.isRevisitable(options), c.shown);
        EXPECT_TRUE(page.systemDrivers()->isChecked());
        // The walk's leave of a skipped page keeps what the record held.
        page.leave(options);
        EXPECT_EQ(options.Drivers, QStringList { Path("disk.cab") });
        EXPECT_TRUE(options.IncludeSystemDrivers);
    }
}
