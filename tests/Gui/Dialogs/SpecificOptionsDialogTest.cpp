/*
 * Checks the dialog that wraps one or more settings pages: its factories, the relaying of
 * connection tests, loading and saving, the modal result and the page layout. The fixture resets
 * the global options around each test and shows a 1280x800 window, from which the expected page
 * limits follow. Pages are reached through Pages() or Tabs() and driven by emitting their signals.
 * The effect is read back from the save button, from signal spies or from an Options object the
 * test owns.
 */
#include "Gui/Dialogs/SpecificOptionsDialog.h"

#include "Gui/Widgets/CommunicationSettings.h"
#include "Gui/Widgets/CustomFieldSettings.h"
#include "Gui/Widgets/ErasureSettings.h"
#include "Gui/Widgets/ErasureStandardSelector.h"
#include "Gui/Widgets/ReportSettings.h"
#include "Gui/Widgets/ScrollArea.h"
#include "Gui/Widgets/VerifySettings.h"
#include "common/Options.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A page of a fixed preferred size that counts its loads.
class SizedPage : public SettingsWidget {
public:
    explicit SizedPage(QSize hint)
        : hint_(hint)
    {
    }
    QSize sizeHint() const override { return hint_; }
    void Load(Options&) override
    {
        ++loads;
        // Emitting during the load imitates editors that report a change while they are being
        // filled. The dialog has to ignore it, or the save button would be enabled before the user
        // touched anything.
        emit SettingsModified();
    }
    // Writes a fixed marker, so a test can tell which option set received the page's values.
    void Save(Options& options) override { options.SetString("report-file-types", "x"); }
    int loads = 0;

private:
    QSize hint_;
};

// Dialogs cover the largest window; this one gives them a known maximum size.
class SpecificOptionsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The global options are shared by the whole process, so they are reset before and after
        // each test; a key left by one test could otherwise change the next.
        Options::Global() = Options();
        window_.resize(1280, 800);
        window_.show();
        QApplication::processEvents();
    }
    void TearDown() override { Options::Global() = Options(); }

    QWidget window_;
};

} // namespace

TEST_F(SpecificOptionsDialogTest, EveryFactoryLoadsWithSaveDisabled)
{
    Options options;
    options.SetErasureStandard("erasure-standard", Common::ErasureStandard::FromString("dod"));
    options.SetString("report-file-types", "pxj");
    options.SetString("corvane-url", "https://portal.example:8443");
    using Factory = std::function<SpecificOptionsDialog*(const QString&, Options&, QWidget*)>;
    struct Case {
        const char* title;
        Factory factory;
        int pages;
    };
    const Case cases[] = {
        { "Erasure Settings: ACME Disk [S1]", &SpecificOptionsDialog::CreateErasureDialog, 1 },
        { "Verification Settings: ACME Disk [S1]", &SpecificOptionsDialog::CreateVerificationDialog, 1 },
        { "Custom User Fields: ACME Disk [S1]", &SpecificOptionsDialog::CreateCustomFieldsDialog, 1 },
        { "Report #ACME Disk [S1] Settings", &SpecificOptionsDialog::CreateReportDialog, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The dialog is also a child of window_. Deleting it here first removes it from its
        // parent, so the window does not delete it a second time.
        std::unique_ptr<SpecificOptionsDialog> dialog(c.factory("ACME Disk [S1]", options, &window_));
        EXPECT_EQ(dialog->findChild<QLabel*>("DialogHeader")->text(), c.title);
        EXPECT_EQ(dialog->Pages().size(), c.pages);
        EXPECT_FALSE(dialog->SaveButton()->isEnabled());
        // Stands in for a user's edit. Taking the last page means that for the report dialog it is
        // the second tab whose change must enable the button.
        emit dialog->Pages().back()->SettingsModified();
        EXPECT_TRUE(dialog->SaveButton()->isEnabled());
    }

    std::unique_ptr<SpecificOptionsDialog> erasure(SpecificOptionsDialog::CreateErasureDialog("D", options, &window_));
    auto* page = qobject_cast<ErasureSettings*>(erasure->Pages().front());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->MainSelector()->GetSelectedStandard().GetKey(), "dod");

    std::unique_ptr<SpecificOptionsDialog> report(SpecificOptionsDialog::CreateReportDialog("3", options, &window_));
    ASSERT_TRUE(report->Tabs());
    EXPECT_EQ(report->Tabs()->tabText(0), "&Report");
    EXPECT_EQ(report->Tabs()->tabText(1), "&Communication");
    EXPECT_TRUE(qobject_cast<ReportSettings*>(report->Pages().at(0)));
    EXPECT_TRUE(qobject_cast<CommunicationSettings*>(report->Pages().at(1)));
}

TEST_F(SpecificOptionsDialogTest, ReportVariantRelaysTheConnectionTests)
{
    Options options;
    std::unique_ptr<SpecificOptionsDialog> dialog(SpecificOptionsDialog::CreateReportDialog("1", options, &window_));
    auto* page = qobject_cast<CommunicationSettings*>(dialog->Pages().at(1));
    ASSERT_TRUE(page);
    // The spies sit at the far end of each relay: two on the dialog for the page's requests, two
    // on the page for the dialog's answers. Each signal is emitted once, so a count of 1 rules out
    // both a missing and a doubled connection.
    QSignalSpy outgoing(dialog.get(), &SpecificOptionsDialog::TestCmcCommunication);
    QSignalSpy shares(dialog.get(), &SpecificOptionsDialog::TestReportingDestination);
    QSignalSpy answers(page, &CommunicationSettings::CmcCommunicationTestFinished);
    QSignalSpy shareAnswers(page, &CommunicationSettings::ReportingDestinationTestFinished);
    emit page->TestCmcCommunication("https://h", "u", "p", true);
    emit page->TestReportingDestination(Reporting::ReportingCredentials());
    emit dialog->CmcCommunicationTestFinished(Common::DataStructs::StatusMessage());
    emit dialog->ReportingDestinationTestFinished(Common::DataStructs::StatusMessageList());
    ASSERT_EQ(outgoing.count(), 1);
    EXPECT_EQ(outgoing.at(0).at(0).toString(), "https://h");
    EXPECT_EQ(shares.count(), 1);
    EXPECT_EQ(answers.count(), 1);
    EXPECT_EQ(shareAnswers.count(), 1);
}

TEST_F(SpecificOptionsDialogTest, LoadKeepsEachPagesOwnBlocking)
{
    SpecificOptionsDialog dialog(&window_);
    auto* blocked = new SizedPage(QSize(100, 100));
    auto* open = new SizedPage(QSize(100, 100));
    // One page is blocked beforehand and the other is not. A load that silences pages must put
    // back the state it found in each; simply unblocking them all afterwards would fail on this
    // one.
    blocked->blockSignals(true);
    dialog.SetTabs({ { "A", blocked }, { "B", open } });
    Options options;
    dialog.Load(options);
    EXPECT_EQ(blocked->loads, 1);
    EXPECT_EQ(open->loads, 1);
    EXPECT_TRUE(blocked->signalsBlocked());
    EXPECT_FALSE(open->signalsBlocked());
    EXPECT_FALSE(dialog.SaveButton()->isEnabled());

    // Save writes every page into the given set, the dialog nothing of its own.
    dialog.Save(options);
    EXPECT_EQ(options.GetString("report-file-types"), "x");
    EXPECT_FALSE(Options::Global().IsSet("report-file-types"));
}

TEST_F(SpecificOptionsDialogTest, CancelAndCloseEndRejected)
{
    Options options;
    options.SetErasureStandard("erasure-standard", Common::ErasureStandard::FromString("dod"));
    for (const char* way : { "cancel", "save" }) {
        SCOPED_TRACE(way);
        std::unique_ptr<SpecificOptionsDialog> dialog(
            SpecificOptionsDialog::CreateErasureDialog("D", options, &window_));
        auto* page = qobject_cast<ErasureSettings*>(dialog->Pages().front());
        // exec() blocks, so the user's part is queued first and runs once the dialog's own event
        // loop starts. The locals captured by reference are still alive then, because exec()
        // returns before they go.
        QTimer::singleShot(0, dialog.get(), [&] {
            page->MainSelector()->SelectByKey("nist_purge");
            // The save button starts disabled, and click() on a disabled button does nothing.
            // Without this signal the "save" round would never leave exec().
            emit page->SettingsModified();
            (std::string(way) == "cancel" ? dialog->CancelButton() : dialog->SaveButton())->click();
        });
        const int result = dialog->exec();
        EXPECT_EQ(result, std::string(way) == "cancel" ? QDialog::Rejected : QDialog::Accepted);
        // The dialog itself never writes: only the caller's Save does.
        EXPECT_EQ(options.GetErasureStandard("erasure-standard").GetKey(), "dod");
        if (result == QDialog::Accepted) {
            Options copy(options);
            dialog->Save(copy);
            EXPECT_EQ(copy.GetErasureStandard("erasure-standard").GetKey(), "nist_purge");
            EXPECT_EQ(options.GetErasureStandard("erasure-standard").GetKey(), "dod");
        }
    }
}

TEST_F(SpecificOptionsDialogTest, TabsShowFittingPagesDirectlyAndLargeOnesScrolled)
{
    SpecificOptionsDialog dialog(&window_);
    // The width limit is 1040: the window's 1280 less 200 and 40.
    ASSERT_EQ(dialog.MaximumPageWidth(), 1280 - 200 - 40);
    // With tabs the height limit is 460. It is compared after SetTabs because the limit depends on
    // the tabs: the dialog with a single page below gets 500.
    const int tallest = 800 - 100 - 200 - 40;
    auto* small = new SizedPage(QSize(200, 150));
    auto* large = new SizedPage(QSize(3000, 3000));
    dialog.SetTabs({ { "Small", small }, { "Large", large } });
    ASSERT_EQ(dialog.MaximumPageHeight(), tallest);

    QWidget* smallContainer = dialog.Tabs()->widget(0);
    EXPECT_EQ(small->parentWidget(), smallContainer);
    EXPECT_EQ(small->contentsMargins(), QMargins());
    // Laying out the container by hand gives the page a position without showing the dialog. In
    // 400 of height the 150 high page starts at 20; centred it would start at 125.
    smallContainer->layout()->setGeometry(QRect(0, 0, 400, 400));
    EXPECT_EQ(small->y(), 20);

    // A scroll area puts its widget inside a viewport, so the area itself is two parents up.
    auto* area = qobject_cast<ScrollArea*>(large->parentWidget()->parentWidget());
    ASSERT_TRUE(area);
    EXPECT_EQ(area->widget(), large);
    EXPECT_EQ(large->contentsMargins(), QMargins(10, 10, 10, 10));
    // The page asks for 3000x3000, so the area is held to the limits of 1040x460 and the rest is
    // reached by scrolling.
    EXPECT_EQ(area->minimumWidth(), dialog.MaximumPageWidth());
    EXPECT_EQ(area->minimumHeight(), tallest);
    EXPECT_EQ(area->parentWidget(), dialog.Tabs()->widget(1));

    // A single page always sits in a scroll area, small or not.
    SpecificOptionsDialog single(&window_);
    auto* lone = new SizedPage(QSize(200, 150));
    single.SetPage(lone);
    auto* loneArea = qobject_cast<ScrollArea*>(lone->parentWidget()->parentWidget());
    ASSERT_TRUE(loneArea);
    // A page below the limits gets an area 10 larger than its hint in each direction: 200x150
    // becomes 210x160.
    EXPECT_EQ(loneArea->minimumWidth(), 210);
    EXPECT_EQ(loneArea->minimumHeight(), 160);
    EXPECT_EQ(single.MaximumPageHeight(), 800 - 100 - 200);
}
