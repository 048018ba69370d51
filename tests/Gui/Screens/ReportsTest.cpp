/*
 * Feeds the reporting screen generated and finished operations, works its cards with clicks and
 * keys, and checks the labels, signals and preview that follow. Two helpers build operations and
 * destinations as plain values, and the screen matches an operation to its card by identifier. The
 * screen works on the global option set, which the fixture therefore replaces around each test.
 * Where a click opens a modal dialog, the test queues its answer on the event loop beforehand,
 * because the click does not return until the dialog closes.
 */
#include "Gui/Screens/Reports.h"

#include "Gui/Dialogs/CustomFieldEditorDialog.h"
#include "Gui/Dialogs/SpecificOptionsDialog.h"
#include "Gui/Widgets/UserFieldEditorPrompt.h"
#include "datastructs/Job.h"
#include "Gui/Widgets/DestinationWidget.h"
#include "Gui/Widgets/IconButton.h"
#include "Gui/Widgets/ReportPreviewWidget.h"
#include "Gui/Widgets/ReportWidget.h"
#include "Gui/Widgets/StatusLabel.h"
#include "datastructs/ErrorCode.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using Common::DataStructs::ErrorCode;
using Reporting::DestinationInfo;
using Reporting::DestinationType;
using Reporting::ReportingOperation;

namespace {

// Writes the identifier to both the operation and its report, so the two agree. The file type
// starts as "x", which the options test relies on when it expects "xj" after one more type is
// ticked. The state keeps its default here; tests that finish an operation set it themselves.
ReportingOperation Operation(const std::string& uuid, QList<DestinationInfo> destinations = {})
{
    ReportingOperation operation;
    operation.uuid = uuid;
    operation.report.Uuid = uuid;
    operation.options.SetString("report-file-types", "x");
    operation.destinations = std::move(destinations);
    Reporting::FileInfo file;
    file.fileName = "report";
    file.extension = "xml";
    operation.files.append(file);
    return operation;
}

// Each result pairs a flag with a text: true with "report_1.xml" ends up as a file label, false
// with "Host unreachable" as the error label. An empty list describes a destination that has no
// save result yet.
DestinationInfo Destination(const QString& uuid, DestinationType type, const QString& target,
                            Common::DataStructs::StatusMessageList results = {})
{
    DestinationInfo info;
    info.uuid = uuid;
    info.type = type;
    info.target = target;
    info.results = std::move(results);
    return info;
}

// Counts the separator lines in the card column. Spacers and nested layouts have no widget, and
// casting null gives null, so they add nothing. The shape must be checked as well, because labels
// and other framed widgets are also QFrames.
int Lines(const Reports& screen)
{
    int lines = 0;
    for (int i = 0; i < screen.CardColumn()->count(); ++i) {
        auto* frame = qobject_cast<QFrame*>(screen.CardColumn()->itemAt(i)->widget());
        lines += frame && frame->frameShape() == QFrame::HLine ? 1 : 0;
    }
    return lines;
}

class ReportsTest : public ::testing::Test {
protected:
    // Both ends reset the global options: this one drops what earlier code in the process left,
    // the one in TearDown keeps a value such as "auto-save-reports" from reaching the next test.
    // TearDown also runs when a fatal assertion ends the test early.
    void SetUp() override { Options::Global() = Options(); }
    void TearDown() override { Options::Global() = Options(); }
};

} // namespace

TEST_F(ReportsTest, CardsByIdentifierWithOneLineBetween)
{
    Reports screen(Options::Global());
    EXPECT_EQ(screen.Title(), "Reporting");
    EXPECT_FALSE(screen.SaveAllButton()->isEnabled());
    screen.OnReportingOperationGenerated(Operation("A", { Destination("d1", DestinationType::Directory, "D:\\") }));
    ASSERT_EQ(screen.Cards().size(), 1);
    ReportWidget* first = screen.Cards().front();
    // The number is read from the card and not assumed, because the counter is not tied to one
    // screen: cards made earlier in the same process have already used some.
    const int number = first->GetNumber();
    EXPECT_EQ(first->TitleLabel()->text(), QStringLiteral("Report %1").arg(number));
    EXPECT_EQ(first->Status()->text(), "Save pending");
    EXPECT_EQ(first->Status()->State(), StatusLabel::Warning);
    EXPECT_TRUE(screen.SaveAllButton()->isEnabled());

    // The same identifier again: the card is updated in place, its destinations rebuilt.
    screen.OnReportingOperationGenerated(Operation("A",
                                                   { Destination("d1", DestinationType::Directory, "D:\\"),
                                                     Destination("d2", DestinationType::NetworkShare, "//s/r") }));
    ASSERT_EQ(screen.Cards().size(), 1);
    // The pointer taken before the second call is used again here, which holds because an update
    // keeps the same card object.
    EXPECT_EQ(first->Destinations().size(), 2);
    // A line stands between two cards and not around them: one card gives 0 lines, two give 1.
    EXPECT_EQ(Lines(screen), 0);
    screen.OnReportingOperationGenerated(Operation("B"));
    ASSERT_EQ(screen.Cards().size(), 2);
    EXPECT_EQ(Lines(screen), 1);
    EXPECT_EQ(screen.Cards()[1]->GetNumber(), number + 1);

    // Numbers are never given out twice, even after a card went.
    delete new ReportWidget(Operation("C"), Options::Global());
    ReportWidget later(Operation("D"), Options::Global());
    // With n as the first number, card B took n + 1 and the deleted card C took n + 2, so this one
    // gets n + 3. Updating card A in between used no number.
    EXPECT_EQ(later.GetNumber(), number + 3);
}

// The answers run against one card in a fixed order: an unknown identifier, a pending state, a
// partial failure, then a success. Each step starts from what the step before left on the card, so
// they cannot be reordered freely.
TEST_F(ReportsTest, FinishedAnswersFollowTheControllerExactly)
{
    Reports screen(Options::Global());
    QSignalSpy retries(&screen, &Reports::RetrySaveReport);
    screen.OnReportingOperationGenerated(Operation("A",
                                                   { Destination("dir", DestinationType::Directory, "D:\\"),
                                                     Destination("share", DestinationType::NetworkShare, "//s/r") }));
    ReportWidget* card = screen.Cards().front();

    ReportingOperation unknown = Operation("Z");
    // Success is the telling choice here: if the answer were matched to the wrong card, its label
    // would change from "Save pending".
    unknown.state = ErrorCode::Success;
    screen.OnReportingOperationFinished(unknown);
    EXPECT_EQ(screen.Cards().size(), 1);
    EXPECT_EQ(card->Status()->text(), "Save pending");

    ReportingOperation pending = Operation("A");
    pending.state = ErrorCode::Pending;
    screen.OnReportingOperationFinished(pending);
    EXPECT_EQ(card->Status()->text(), "Save pending");
    EXPECT_TRUE(card->IsPending());

    // One destination worked and one did not. The operation as a whole counts as failed, so the
    // card stays pending, yet a retry is offered just for the destination that failed.
    ReportingOperation failed = Operation(
        "A",
        { Destination("dir", DestinationType::Directory, "D:\\", { { true, "report_1.xml" } }),
          Destination("share", DestinationType::NetworkShare, "//s/r", { { false, "Host unreachable" } }) });
    failed.state = ErrorCode::ReportingError;
    screen.OnReportingOperationFinished(failed);
    EXPECT_EQ(card->Status()->text(), "Save failed");
    EXPECT_EQ(card->Status()->State(), StatusLabel::Error);
    EXPECT_TRUE(card->IsPending());
    ASSERT_EQ(card->Destinations().size(), 2);
    // The screen is not shown in this test, so isVisible would be false for every button. isHidden
    // tells whether the button itself was hidden, which is what matters here.
    EXPECT_TRUE(card->Destinations()[0]->RetryButton()->isHidden());
    EXPECT_EQ(card->Destinations()[0]->FileLabels()[0]->text(), "report_1.xml");
    EXPECT_FALSE(card->Destinations()[1]->RetryButton()->isHidden());
    EXPECT_EQ(card->Destinations()[1]->ErrorLabel()->text(), "Host unreachable");

    // A retry names the operation and the destination by identifier, "A" and "share", and not by
    // the target path.
    card->Destinations()[1]->RetryButton()->click();
    ASSERT_EQ(retries.count(), 1);
    EXPECT_EQ(retries.at(0).at(0).value<std::string>(), "A");
    EXPECT_EQ(retries.at(0).at(1).toString(), "share");

    // This answer lists just the retried destination, while the check at index 1 below still
    // expects the share in second place. The card must therefore update the matching destination
    // and keep the directory entry, not replace its list with the answer's.
    ReportingOperation saved
        = Operation("A", { Destination("share", DestinationType::NetworkShare, "//s/r", { { true, "report.xml" } }) });
    saved.state = ErrorCode::Success;
    screen.OnReportingOperationFinished(saved);
    EXPECT_EQ(card->Status()->text(), "Save success");
    EXPECT_EQ(card->Status()->State(), StatusLabel::Success);
    EXPECT_EQ(card->SaveButton()->toolTip(), "Save report again");
    EXPECT_FALSE(card->IsPending());
    EXPECT_TRUE(card->Destinations()[1]->RetryButton()->isHidden());
}

// Card B is finished before the click, so saving all has to step over a card in the middle: two
// signals, "A" then "C".
TEST_F(ReportsTest, SaveAllSavesThePendingCardsInOrder)
{
    Reports screen(Options::Global());
    QSignalSpy saves(&screen, &Reports::SaveReport);
    for (const char* id : { "A", "B", "C" }) {
        screen.OnReportingOperationGenerated(Operation(id));
    }
    ReportingOperation done = Operation("B");
    done.state = ErrorCode::Success;
    screen.OnReportingOperationFinished(done);
    QTest::mouseClick(screen.SaveAllButton(), Qt::LeftButton);
    ASSERT_EQ(saves.count(), 2);
    EXPECT_EQ(saves.at(0).at(0).value<std::string>(), "A");
    EXPECT_EQ(saves.at(1).at(0).value<std::string>(), "C");
    // The signals merely ask for a save. Cards A and C stay pending until a finished operation
    // arrives, so the button stays on.
    EXPECT_TRUE(screen.SaveAllButton()->isEnabled());

    // The card's own button, and the automatic save after a regeneration.
    screen.Cards()[1]->SaveButton()->click();
    // A card's own button also works after a successful save: B was done, and its click still adds
    // the third signal.
    EXPECT_EQ(saves.count(), 3);
    // Regenerating a saved card makes it pending again, but with automatic saving off no signal is
    // sent, so the count stays at 3.
    screen.OnReportingOperationGenerated(Operation("B"));
    EXPECT_EQ(saves.count(), 3);
    EXPECT_EQ(screen.Cards()[1]->Status()->text(), "Save pending");
    // The option is set after the screen was built and still takes effect on the next
    // regeneration, so it has to be looked up at that moment and not remembered from construction.
    Options::Global().SetBool("auto-save-reports", true);
    screen.OnReportingOperationGenerated(Operation("B"));
    ASSERT_EQ(saves.count(), 4);
    EXPECT_EQ(saves.at(3).at(0).value<std::string>(), "B");
}

TEST_F(ReportsTest, PreviewTogglesForOneCardAndFollowsAnother)
{
    Reports screen(Options::Global());
    ReportingOperation a = Operation("A");
    // The serials differ so that the preview's text, and not just its identifier, proves which
    // report is on show.
    a.report.Hardware.Computer.Serial = "PC-A";
    ReportingOperation b = Operation("B");
    b.report.Hardware.Computer.Serial = "PC-B";
    screen.OnReportingOperationGenerated(a);
    screen.OnReportingOperationGenerated(b);
    ReportWidget* cardA = screen.Cards()[0];
    ReportWidget* cardB = screen.Cards()[1];
    ReportPreviewWidget* preview = screen.Preview();
    EXPECT_TRUE(preview->isHidden());

    // Space, a left click and Return all toggle the preview of the same card, so the expected
    // state alternates: shown, hidden, shown. The right click that follows must leave it open.
    QTest::keyClick(cardA, Qt::Key_Space);
    EXPECT_FALSE(preview->isHidden());
    EXPECT_EQ(preview->GetUuid(), "A");
    EXPECT_EQ(preview->Texts().front(), QStringLiteral("Report %1").arg(cardA->GetNumber()));
    QTest::mouseClick(cardA, Qt::LeftButton);
    EXPECT_TRUE(preview->isHidden());
    QTest::keyClick(cardA, Qt::Key_Return);
    EXPECT_FALSE(preview->isHidden());
    QTest::mouseClick(cardA, Qt::RightButton);
    EXPECT_FALSE(preview->isHidden());

    // With A's preview open, activating B switches the content and does not close the preview.
    // Key_Enter is the keypad key, which Qt reports separately from Key_Return.
    QTest::keyClick(cardB, Qt::Key_Enter);
    EXPECT_FALSE(preview->isHidden());
    EXPECT_EQ(preview->GetUuid(), "B");
    EXPECT_TRUE(preview->Texts().last().contains("Serial: PC-B"));
}

TEST_F(ReportsTest, OptionsDialogSendsTheCardsCopyOnlyWhenAccepted)
{
    Reports screen(Options::Global());
    QSignalSpy updates(&screen, &Reports::UpdateReportingOptions);
    screen.OnReportingOperationGenerated(Operation("A"));
    ReportWidget* card = screen.Cards().front();
    for (bool accept : { false, true }) {
        SCOPED_TRACE(accept);
        bool seen = false;
        // The zero timer is set before the click and fires inside the event loop that the dialog
        // runs. If no such dialog is active the callback returns early, and the check on "seen"
        // after the click reports it.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<SpecificOptionsDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                return;
            }
            seen = true;
            // Both rounds click the same box. If the cancelled round had kept its change, the
            // second click would untick the type again and the result would be "x" instead of
            // "xj".
            for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
                if (box->text() == "JSON File") {
                    box->click();
                }
            }
            (accept ? dialog->SaveButton() : dialog->CancelButton())->click();
        });
        card->OptionsButton()->click();
        ASSERT_TRUE(seen);
    }
    ASSERT_EQ(updates.count(), 1);
    EXPECT_EQ(updates.at(0).at(0).value<std::string>(), "A");
    const auto options = updates.at(0).at(1).value<Options>();
    EXPECT_EQ(options.GetString("report-file-types"), "xj");
    EXPECT_EQ(card->Operation().options.GetString("report-file-types"), "xj");
    // The edit belongs to this one card: its own options hold "xj", while the global set still has
    // no value for the key.
    EXPECT_FALSE(Options::Global().IsSet("report-file-types"));
}

TEST_F(ReportsTest, CustomFieldEditsReachTheSharedJobsAndShowLiterally)
{
    Reports screen(Options::Global());
    QSignalSpy updates(&screen, &Reports::UpdateReport);
    ReportingOperation operation = Operation("A");
    // The job is held by a shared pointer, so the test can read the edited field through its own
    // copy of the pointer after the dialog has closed.
    auto job = std::make_shared<Common::DataStructs::Job>();
    job->Number = 1;
    Common::DataStructs::UserField field;
    field.Index = 1;
    field.Name = "Ticket";
    field.Value = "old";
    field.ShowInEditor = true;
    job->UserFields.push_back(field);
    operation.report.Jobs.push_back(job);
    screen.OnReportingOperationGenerated(operation);
    ReportWidget* card = screen.Cards().front();
    for (bool save : { false, true }) {
        SCOPED_TRACE(save);
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<CustomFieldEditorDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                return;
            }
            seen = true;
            auto* value = qobject_cast<QLineEdit*>(dialog->Rows(1).front()->ValueEditor());
            ASSERT_TRUE(value);
            // The text contains a tag and an ampersand on purpose: it must be stored exactly as
            // typed and escaped only where the preview renders it as rich text.
            value->setText("<b>x</b> & y");
            for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                // Button texts include the ampersand that marks the shortcut letter, so the
                // comparison needs it too.
                if (button->text() == (save ? "&Save" : "&Cancel")) {
                    button->click();
                }
            }
        });
        card->EditButton()->click();
        ASSERT_TRUE(seen);
        EXPECT_EQ(updates.count(), save ? 1 : 0);
        EXPECT_EQ(job->UserFields.front().Value, save ? "<b>x</b> & y" : "old");
    }
    EXPECT_EQ(updates.at(0).at(0).value<std::string>(), "A");

    // The Controller regenerates from the same jobs; the preview shows the value as typed.
    screen.OnReportingOperationGenerated(operation);
    QTest::keyClick(card, Qt::Key_Space);
    // The label's own bold tag survives as markup while the tag inside the value appears escaped,
    // which shows that escaping is applied to the value and not to the finished line.
    EXPECT_TRUE(screen.Preview()->Texts().join("").contains("<b>Ticket:</b> &lt;b&gt;x&lt;/b&gt; &amp; y"));
}
