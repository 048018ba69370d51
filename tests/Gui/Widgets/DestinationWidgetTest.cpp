/*
 * Checks the card for one report destination: its title and location, its error text with the
 * retry button, and its list of file labels. A test builds the card from an Info and a Files list,
 * feeds later results in through Update and reads the labels back. The card keeps its state from
 * one Update to the next, so the order of the calls in a test matters. No card is shown on screen
 * here, so visibility is checked with isHidden(), which does not need a visible parent.
 */
#include "Gui/Widgets/DestinationWidget.h"

#include "Gui/Widgets/IconButton.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using Common::DataStructs::StatusMessage;
using Reporting::DestinationInfo;
using Reporting::DestinationType;
using Reporting::FileInfo;

namespace {

// The uuid is fixed, and the retry signal is expected to hand the same "dest-1" back. Without
// results the info describes a destination that has not reported yet.
DestinationInfo Info(DestinationType type, const QString& target, Common::DataStructs::StatusMessageList results = {})
{
    DestinationInfo info;
    info.uuid = QStringLiteral("dest-1");
    info.target = target;
    info.type = type;
    info.results = std::move(results);
    return info;
}

// The extension is passed on as given, with or without a leading dot, so that the card has to cope
// with both.
QList<FileInfo> Files(std::initializer_list<std::pair<const char*, const char*>> names)
{
    QList<FileInfo> files;
    for (const auto& [name, extension] : names) {
        FileInfo file;
        file.fileName = QString::fromLatin1(name);
        file.extension = QString::fromLatin1(extension);
        files.append(file);
    }
    return files;
}

QStringList Texts(const DestinationWidget& card)
{
    QStringList texts;
    for (const QLabel* label : card.FileLabels()) {
        texts << label->text();
    }
    return texts;
}

} // namespace

TEST(DestinationWidgetTest, TitlesAndLocations)
{
    struct Case {
        DestinationType type;
        const char* target;
        const char* title;
        const char* location;
        bool separator;
    };
    // The separator shows exactly where there is a location text. The last row passes the bare
    // number 4, which gets an empty title but still shows its target.
    const Case cases[] = {
        { DestinationType::Directory, "D:\\reports", "Directory", "D:\\reports", true },
        { DestinationType::NetworkShare, "//10.0.0.4/r", "Network Share", "Host: //10.0.0.4/r", true },
        { DestinationType::BootablePartition, "", "Bootable Report", "", false },
        { DestinationType::RemovableDevice, "E:", "Removable Device", "E:", true },
        { DestinationType::ManagementConsole, "portal", "Management Portal", "portal", true },
        { DestinationType::FingerprintSector, "", "Device Fingerprint", "", false },
        { static_cast<DestinationType>(4), "x", "", "x", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        DestinationWidget card(Info(c.type, c.target), {});
        EXPECT_EQ(card.TitleLabel()->text(), c.title);
        EXPECT_EQ(card.LocationLabel()->text(), c.location);
        // The tool tip is the bare target, without the "Host: " that the label puts in front for a
        // network share.
        EXPECT_EQ(card.LocationLabel()->toolTip(), c.target[0] ? c.target : c.location);
        EXPECT_EQ(!card.SeparatorLabel()->isHidden(), c.separator);
        EXPECT_TRUE(card.RetryButton()->isHidden());
    }

    // A long share name is elided to 200 pixels with the whole name as tool tip; the
    // results' target text then shows as it is.
    const QString longHost = "//" + QString(80, QLatin1Char('h')) + "/reports";
    DestinationWidget share(Info(DestinationType::NetworkShare, longHost), {});
    EXPECT_TRUE(share.LocationLabel()->text().startsWith("Host: //hh"));
    EXPECT_TRUE(share.LocationLabel()->text().endsWith(QChar(0x2026)));
    // The limit holds for the whole label text, "Host: " and the ellipsis included, measured in
    // the label's own font.
    EXPECT_LE(share.LocationLabel()->fontMetrics().horizontalAdvance(share.LocationLabel()->text()), 200);
    EXPECT_EQ(share.LocationLabel()->toolTip(), longHost);
    DestinationWidget plain(Info(DestinationType::NetworkShare, "//srv/r"), {});
    plain.Update(Info(DestinationType::NetworkShare, "//srv/r", { { true, "report.xml" } }));
    EXPECT_EQ(plain.LocationLabel()->text(), "//srv/r");

    DestinationWidget bootable(Info(DestinationType::BootablePartition, ""), {});
    // A bootable partition starts without a location; the target that arrives with the update
    // fills it in and brings up the separator.
    bootable.Update(Info(DestinationType::BootablePartition, "F:"));
    EXPECT_EQ(bootable.LocationLabel()->text(), "F:");
    EXPECT_FALSE(bootable.SeparatorLabel()->isHidden());
}

TEST(DestinationWidgetTest, FailuresShowTheirTextsAndRetry)
{
    DestinationWidget card(Info(DestinationType::NetworkShare, "//srv/r"), Files({ { "report", "xml" } }));
    QSignalSpy retries(&card, &DestinationWidget::RetrySaveReport);
    // The target is empty in this update, as only the results matter. Both failure texts are kept,
    // in order, with a blank line between them.
    card.Update(Info(DestinationType::NetworkShare, "", { { false, "Access denied" }, { false, "Share offline" } }));
    EXPECT_TRUE(card.HasFailed());
    EXPECT_EQ(card.ErrorLabel()->text(), "Access denied\n\nShare offline");
    EXPECT_FALSE(card.ErrorLabel()->isHidden());
    EXPECT_FALSE(card.RetryButton()->isHidden());

    card.RetryButton()->click();
    ASSERT_EQ(retries.count(), 1);
    EXPECT_EQ(retries.at(0).at(0).toString(), "dest-1");
    EXPECT_FALSE(card.RetryButton()->isEnabled());
    // The first click disabled the button, and click() does nothing on a disabled button, so one
    // failure cannot send two retries before the next update.
    card.RetryButton()->click();
    EXPECT_EQ(retries.count(), 1);

    // A success hides the button but also enables it again, so that it can be used if a later save
    // fails.
    card.Update(Info(DestinationType::NetworkShare, "", { { true, "report_1.xml" } }));
    EXPECT_FALSE(card.HasFailed());
    EXPECT_TRUE(card.RetryButton()->isEnabled());
    EXPECT_TRUE(card.RetryButton()->isHidden());
    EXPECT_TRUE(card.ErrorLabel()->isHidden());
    EXPECT_EQ(card.ErrorLabel()->text(), "");
}

TEST(DestinationWidgetTest, FileLabelsTakeTheSavedNames)
{
    DestinationWidget card(Info(DestinationType::Directory, "D:\\"),
                           Files({ { "report", "xml" }, { "report", ".pdf" }, { "summary", "json" } }));
    // "pdf" and ".pdf" would give the same label: exactly one dot stands between name and
    // extension.
    EXPECT_EQ(Texts(card), (QStringList { "report.xml", "report.pdf", "summary.json" }));
    EXPECT_EQ(card.FileLabels()[1]->toolTip(), "report.pdf");
    card.Update(Info(DestinationType::Directory, "", { { true, "report_1.xml" }, { true, "summary.xml" } }));
    // "report_1.xml" replaces "report.xml". "summary.xml" finds no label, since "summary.json" has
    // another extension, and labels without a matching result keep their text.
    EXPECT_EQ(Texts(card), (QStringList { "report_1.xml", "report.pdf", "summary.json" }));

    // The saved name may add something after the base name, as in "report_1", but the base name
    // has to lead it and the extension has to be equal. Names without an extension are compared by
    // their base name alone.
    EXPECT_TRUE(DestinationWidget::MatchesSavedFile("report.xml", "report_1.xml"));
    EXPECT_FALSE(DestinationWidget::MatchesSavedFile("report.xml", "summary.xml"));
    EXPECT_FALSE(DestinationWidget::MatchesSavedFile("report.xml", "report_1.pdf"));
    EXPECT_TRUE(DestinationWidget::MatchesSavedFile("README", "README-2"));
}

TEST(DestinationWidgetTest, FingerprintGrowsOneLabelPerDistinctText)
{
    DestinationWidget card(Info(DestinationType::FingerprintSector, ""), Files({ { "report", "xml" } }));
    // This kind of destination ignores the file list it is given, and with nothing to open the
    // card takes no focus.
    EXPECT_TRUE(card.FileLabels().isEmpty());
    EXPECT_EQ(card.focusPolicy(), Qt::NoFocus);
    // The third text repeats the first, so three results make two labels.
    card.Update(Info(DestinationType::FingerprintSector, "",
                     { { true, "Disk 0 tagged" }, { true, "Disk 1 tagged" }, { true, "Disk 0 tagged" } }));
    EXPECT_EQ(Texts(card), (QStringList { "Disk 0 tagged", "Disk 1 tagged" }));
    card.Update(Info(DestinationType::FingerprintSector, "", { { true, "Disk 1 tagged" } }));
    // Labels stay across updates: a known text adds none, and "Disk 0 tagged" is not removed for
    // being absent from this update.
    EXPECT_EQ(card.FileLabels().size(), 2);
    EXPECT_EQ(card.focusPolicy(), Qt::TabFocus);
}

TEST(DestinationWidgetTest, FileListOpensByKeyAndClickUnlessOnlyAPlaceholder)
{
    DestinationWidget portal(Info(DestinationType::ManagementConsole, "portal"), Files({ { "report", "xml" } }));
    // The list holds one empty label and not "report.xml"; this is one empty string, not an empty
    // list.
    ASSERT_EQ(Texts(portal), QStringList { "" });
    EXPECT_EQ(portal.focusPolicy(), Qt::NoFocus);
    QTest::keyClick(&portal, Qt::Key_Space);
    QTest::mouseClick(&portal, Qt::LeftButton);
    EXPECT_TRUE(portal.FileList()->isHidden());

    // The placeholder takes the result text, and then the list opens.
    portal.Update(Info(DestinationType::ManagementConsole, "", { { true, "Uploaded as 4711" } }));
    EXPECT_EQ(Texts(portal), QStringList { "Uploaded as 4711" });
    EXPECT_EQ(portal.focusPolicy(), Qt::TabFocus);
    // From here the list's state carries over from step to step: Space opens it, Return closes it,
    // the right button changes nothing, the left button opens it and the letter A leaves it open.
    QTest::keyClick(&portal, Qt::Key_Space);
    EXPECT_FALSE(portal.FileList()->isHidden());
    QTest::keyClick(&portal, Qt::Key_Return);
    EXPECT_TRUE(portal.FileList()->isHidden());
    QTest::mouseClick(&portal, Qt::RightButton);
    EXPECT_TRUE(portal.FileList()->isHidden());
    QTest::mouseClick(&portal, Qt::LeftButton);
    EXPECT_FALSE(portal.FileList()->isHidden());
    QTest::keyClick(&portal, Qt::Key_A);
    EXPECT_FALSE(portal.FileList()->isHidden());
}
