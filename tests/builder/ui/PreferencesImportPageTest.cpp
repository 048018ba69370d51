/*
 * Tests the page that imports a preferences file, together with its two static helpers that read a
 * version from XML and derive the path of the package's default file. In the page tests, enter
 * takes the choice from the options and checks it, emitting next either confirms at once or first
 * shows a dialog, and leave writes the path and the mismatch flag back. Dialogs are answered by
 * helper objects that must exist before the call that opens the dialog, since that call returns
 * only when the dialog has closed.
 */
#include "builder/ui/FileSelect.h"
#include "builder/ui/IconButton.h"
#include "builder/ui/PreferencesImport.h"

#include "PageTestSupport.h"
#include "WizardTestSupport.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The manifest member that lets the page appear; without it, or with false, enter returns false.
const QByteArray Allowed = R"("allowPreferencesImport":true)";
// ManifestJson's start item is /p/p: the default file sits in the p folder's config.
const QByteArray DefaultEntry = "p/config/preferences.xml";

// Gives each test its own folder, a page not yet entered and options that select the only product
// of a package whose default preferences have version 5. Tests that need another package replace
// it before they call enter.
class PreferencesPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test writes into a folder
        // that was not created.
        ASSERT_TRUE(folder.isValid());
        options.Architecture = Architecture::Amd64;
        options.ProductIndex = 0;
        options.SelectedProductName = QStringLiteral("P");
        options.ProductPackage = OneProduct(Allowed, { { DefaultEntry, R"(<preferences version="5"/>)" } });
    }
    // Returns the full path. The file is closed when the local QFile goes out of scope, so its
    // content is written out before the caller uses the path.
    QString Write(const char* name, const QByteArray& text) const
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    }
    QPushButton* BrowseButton() const { return page.fileSelect()->findChild<QPushButton*>(); }

    QTemporaryDir folder;
    Options options;
    PreferencesImport page;
};

} // namespace

// The reader takes the first version that is not empty, on whichever element it stands, and stops
// there. So "broken after it" still gives 7, while in "broken before it" the wrong end tag comes
// ahead of version 4 and the result is empty. A document type gives an empty result too, even
// though its entity would expand to 8.
TEST(PreferencesVersion, FirstNonEmptyVersionOfWellFormedXmlWithoutDocumentType)
{
    struct Case {
        const char* name;
        QString text;
        QString version;
    };
    const Case cases[] = {
        { "root", R"(<?xml version="1.0"?><preferences version="3.1"><a version="9"/></preferences>)", "3.1" },
        { "empty, then a child", R"(<preferences version=""><general version="2"/></preferences>)", "2" },
        { "none at all", R"(<preferences><general/></preferences>)", "" },
        { "broken before it", R"(<preferences><a></b><c version="4"/></preferences>)", "" },
        { "broken after it", R"(<preferences version="7"><a></b></preferences>)", "7" },
        { "document type", R"(<!DOCTYPE p [<!ENTITY v "8">]><p version="&v;"/>)", "" },
        { "undeclared entity", R"(<p><q>&v;</q><r version="8"/></p>)", "" },
        { "empty", "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreferencesImport::readVersionAttribute(c.text), c.version) << c.name;
}

// The start item loses its leading slash and its file name, and config/preferences.xml is added to
// what is left: "/a/b/app.exe" becomes "a/b" and then "a/b/config/preferences.xml". An item
// without a folder leads to the config folder at the top.
TEST(PreferencesVersion, DefaultFileSitsInTheStartItemsFolder)
{
    struct Case {
        QString startItem;
        QString entry;
    };
    const Case cases[] = {
        { "/tool/app.exe", "tool/config/preferences.xml" }, { "app.exe", "config/preferences.xml" },
        { "/app.exe", "config/preferences.xml" },           { "/a/b/app.exe", "a/b/config/preferences.xml" },
        { "tool/app.exe", "tool/config/preferences.xml" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreferencesImport::defaultPreferencesEntry(c.startItem), c.entry) << c.startItem.toStdString();
}

// One page goes through all the steps in order, and the later ones build on the file and the
// signal count that the earlier ones left.
TEST_F(PreferencesPage, SameVersionGoesOnOtherVersionAsksAndClearingForgetsIt)
{
    const QString same = Write("same.xml", R"(<preferences version="5"/>)");
    const QString other = Write("other.xml", R"(<preferences version="6"/>)");
    ASSERT_TRUE(page.enter(options));
    // Read from the default file inside the package, before any file has been chosen.
    EXPECT_EQ(page.expectedVersion(), "5");
    EXPECT_FALSE(page.productLabel()->isHidden());
    EXPECT_EQ(page.productLabel()->text(), "Product: P");
    QSignalSpy confirmed(&page, &PreferencesImport::nextConfirmed);

    // One answer for each of the three Browse clicks below, in this order; the empty list cancels
    // the third dialog. The object has to live until the last click, because its timer is what
    // ends the dialogs.
    FileDialogAnswers files({ { same }, { other }, {} });
    BrowseButton()->click();
    EXPECT_EQ(page.fileSelect()->path(), same);
    EXPECT_TRUE(page.warningLabel()->isHidden());
    {
        DialogAnswers none(DialogAnswers::Accept);
        // Emitting next takes the place of the wizard's Next button; nextConfirmed is the page's
        // word that the wizard may go on.
        emit page.next();
        EXPECT_EQ(confirmed.count(), 1);
        EXPECT_TRUE(none.seen.isEmpty());
    }

    BrowseButton()->click();
    EXPECT_TRUE(page.versionMismatch());
    EXPECT_FALSE(page.warningLabel()->isHidden());
    EXPECT_TRUE(page.warningLabel()->text().contains("version (6) does not match the expected version (5)"));
    {
        // Rejecting the question holds the wizard on the page, so the count stays at 1.
        DialogAnswers no(DialogAnswers::Reject);
        emit page.next();
        ASSERT_EQ(no.seen.size(), 1);
        // A recorded dialog starts with its title, followed by " | " and the text.
        EXPECT_TRUE(no.seen[0].startsWith("Configuration Version Mismatch | "));
        EXPECT_TRUE(no.seen[0].contains("Expected version: 5\nImported version: 6\n\nDo you want to continue?"));
        EXPECT_EQ(confirmed.count(), 1);
    }
    {
        DialogAnswers yes(DialogAnswers::Accept);
        // The earlier refusal is not remembered: the same file asks again, and accepting raises
        // the count from 1 to 2.
        emit page.next();
        EXPECT_EQ(yes.seen.size(), 1);
        EXPECT_EQ(confirmed.count(), 2);
    }
    page.leave(options);
    EXPECT_EQ(options.PreferencesFile, other);
    EXPECT_TRUE(options.PreferencesVersionMismatch);
    // isIncomplete judges the options, not the page, so it is asked only after leave has stored
    // the mismatch.
    EXPECT_TRUE(page.isIncomplete(options));

    // A cancelled dialog keeps the file; entering again checks it again.
    BrowseButton()->click();
    EXPECT_EQ(page.fileSelect()->path(), other);
    ASSERT_TRUE(page.enter(options));
    EXPECT_TRUE(page.versionMismatch());

    // The icon button clears the path. With nothing left to compare, Next asks no question and
    // leave resets both the file and the flag.
    page.fileSelect()->findChild<IconButton*>()->click();
    EXPECT_TRUE(page.warningLabel()->isHidden());
    {
        DialogAnswers none(DialogAnswers::Accept);
        emit page.next();
        EXPECT_TRUE(none.seen.isEmpty());
    }
    page.leave(options);
    EXPECT_TRUE(options.PreferencesFile.isEmpty());
    EXPECT_FALSE(options.PreferencesVersionMismatch);
    EXPECT_FALSE(page.isIncomplete(options));
}

// A mismatch needs two known versions. Version 6 against a default file that is absent or has no
// version raises no warning, and neither does a chosen file without a version against 5.
TEST_F(PreferencesPage, NoComparisonWithoutBothVersions)
{
    struct Case {
        const char* name;
        QByteArray defaultFile; // empty: no entry
        QByteArray chosen;      // empty: the file is missing
    };
    const Case cases[] = {
        { "no default entry", {}, R"(<preferences version="6"/>)" },
        { "default without version", "<preferences/>", R"(<preferences version="6"/>)" },
        { "chosen file without version", R"(<preferences version="5"/>)", "<preferences/>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<QByteArray, QByteArray>> files;
        if (!c.defaultFile.isEmpty())
            files.push_back({ DefaultEntry, c.defaultFile });
        // The package is rebuilt for each case, because the expected version comes from its
        // default entry.
        options.ProductPackage = OneProduct(Allowed, files);
        options.PreferencesFile = c.chosen.isEmpty() ? folder.filePath("missing.xml") : Write("chosen.xml", c.chosen);
        ASSERT_TRUE(page.enter(options));
        EXPECT_FALSE(page.versionMismatch());
        EXPECT_TRUE(page.warningLabel()->isHidden());
        page.leave(options);
        // The path is still what the build uses.
        EXPECT_EQ(options.PreferencesFile, page.fileSelect()->path());
        EXPECT_FALSE(options.PreferencesVersionMismatch);
    }
}

// The index is checked against the product list before it is used: the package holds one product,
// so -1 and 3 both mean that there is nothing to show. isRevisitable has to agree with enter in
// each case.
TEST_F(PreferencesPage, SkippedWithoutAProductAllowingIt)
{
    struct Case {
        const char* name;
        QByteArray members;
        qint32 index;
        bool shown;
    };
    const Case cases[] = {
        { "allowed", Allowed, 0, true },
        { "not said", {}, 0, false },
        { "refused", R"("allowPreferencesImport":false)", 0, false },
        { "no product chosen", Allowed, -1, false },
        { "index past the list", Allowed, 3, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.ProductPackage = OneProduct(c.members);
        options.ProductIndex = c.index;
        EXPECT_EQ(page.enter(options), c.shown);
        EXPECT_EQ(page.isRevisitable(options), c.shown);
    }
    // The last case left the index at 3, so it is set back before the label is tested. The empty
    // name hides only the label; the page itself is still shown.
    options.ProductIndex = 0;
    options.SelectedProductName.clear();
    options.ProductPackage = OneProduct(Allowed);
    ASSERT_TRUE(page.enter(options));
    EXPECT_TRUE(page.productLabel()->isHidden());
}

// A file the build would refuse is refused on the page, with the reason, and Next does not
// go on until another file is chosen or the choice is cleared.
TEST_F(PreferencesPage, AFileTheBuildWouldRefuseIsShownRefusedAndHoldsNext)
{
    const QString good = Write("good.xml", R"(<preferences version="5"/>)");
    // Same version as the default, so only the write permission for others can be the cause of the
    // refusal.
    const QString shared = Write("shared.xml", R"(<preferences version="5"/>)");
    ASSERT_TRUE(QFile::setPermissions(shared, QFile::permissions(shared) | QFile::WriteOther));
    const QString fifo = folder.filePath("fifo.xml");
    // A plain open of a FIFO for reading waits for a writer, and none comes here, so a page that
    // simply read the path would hang. Mode 0600 keeps this case apart from the one that others
    // may write.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // One byte over the limit, the smallest size that must be refused.
    const QString large = Write("large.xml", QByteArray(Options::PreferencesFileLimit + 1, ' '));
    struct Case {
        const char* name;
        QString path;
    };
    const Case cases[] = {
        { "others may write it", shared },
        { "a FIFO", fifo },
        { "too large", large },
        { "missing", folder.filePath("missing.xml") },
    };
    // A single spy spans all the cases, so one wrongly confirmed file would show in each later
    // count as well.
    QSignalSpy confirmed(&page, &PreferencesImport::nextConfirmed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.PreferencesFile = c.path;
        // enter still returns true for a refused file: the page has to appear to show the reason.
        ASSERT_TRUE(page.enter(options));
        EXPECT_FALSE(page.refusal().isEmpty());
        EXPECT_TRUE(page.refusal().contains(c.path)) << page.refusal().toStdString();
        EXPECT_FALSE(page.warningLabel()->isHidden());
        EXPECT_TRUE(page.warningLabel()->text().contains("The configuration file cannot be imported"));
        // Accepting only dismisses this message. Unlike the version question, it does not let the
        // wizard go on.
        DialogAnswers ok(DialogAnswers::Accept);
        emit page.next();
        ASSERT_EQ(ok.seen.size(), 1);
        EXPECT_TRUE(ok.seen[0].startsWith("Configuration File Refused | ")) << ok.seen[0].toStdString();
        EXPECT_EQ(confirmed.count(), 0);
    }

    // Cleared, the default preferences are used and Next goes on.
    page.fileSelect()->findChild<IconButton*>()->click();
    EXPECT_TRUE(page.refusal().isEmpty());
    EXPECT_TRUE(page.warningLabel()->isHidden());
    {
        DialogAnswers none(DialogAnswers::Accept);
        emit page.next();
        EXPECT_TRUE(none.seen.isEmpty());
        EXPECT_EQ(confirmed.count(), 1);
    }
    // A usable file entered afterwards must not inherit a refusal from the files before it.
    options.PreferencesFile = good;
    ASSERT_TRUE(page.enter(options));
    EXPECT_TRUE(page.refusal().isEmpty());
    EXPECT_TRUE(page.warningLabel()->isHidden());
}
