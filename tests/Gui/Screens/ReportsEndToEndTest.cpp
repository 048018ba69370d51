/*
 * Erases an emulated drive through a real Controller and follows the resulting report from its
 * card in the window to the files on disk. Start prepares the drive, the report folder and the
 * shared options, then builds the Controller and the window and waits until the drive is known.
 * EraseToCard runs the erasure and hands back the card, on which the tests click as a user would.
 * Each answer of the Controller to a report operation is collected in a list, and the tests
 * compare its length before and after a click to tell a new answer from an old one.
 */
#include "Gui/CentralWidget.h"
#include "Gui/Dialogs/SpecificOptionsDialog.h"
#include "Gui/Screens/Reports.h"
#include "Gui/Widgets/DestinationWidget.h"
#include "Gui/Widgets/IconButton.h"
#include "Gui/Widgets/ReportPreviewWidget.h"
#include "Gui/Widgets/ReportWidget.h"
#include "Gui/Widgets/StatusLabel.h"
#include "common/Options.h"
#include "eraser/Controller.h"
#include "support/controller/ControllerRig.h"

#include "support/EraseTestDrives.h"
#include "support/SambaServer.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using Reporting::DestinationType;

namespace {

// The exit code and standard output of a public reader of a format.
std::pair<int, QString> Reader(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // False both when the program cannot be started and when it takes over a minute. The -1 then
    // fails the callers' comparison with 0, so a missing reader does not pass as an accepted file.
    if (!process.waitForFinished(60000)) {
        return { -1, QString() };
    }
    return { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()) };
}

// A destination's labels show the names of its report files, so the tests use these texts to find
// the files on disk.
QStringList LabelTexts(const DestinationWidget* destination)
{
    QStringList texts;
    for (const QLabel* label : destination->FileLabels()) {
        texts << label->text();
    }
    return texts;
}

// Finds a destination by its visible title and gives null if the card has none, which callers
// check before use. Tests look destinations up again after a save instead of keeping the earlier
// pointer.
DestinationWidget* DestinationOfType(const ReportWidget* card, const QString& title)
{
    for (DestinationWidget* destination : card->Destinations()) {
        if (destination->TitleLabel()->text() == title) {
            return destination;
        }
    }
    return nullptr;
}

// The window over the real Controller, sharing the global option set as the program does
// (the card reads `auto-save-reports` there), on a machine with one emulated SSD and a
// D: folder for reports.
class ReportsEndToEndTest : public ::testing::Test {
protected:
    // The window refers to the Controller, which the rig owns, so the window goes first. The
    // Controller's services point at the global options, so those are reset last; the reset keeps
    // one test's options out of the next.
    void TearDown() override
    {
        central.reset();
        rig.reset();
        Options::Global() = Options();
    }

    // The assertions in here end only this function, so tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void Start(const std::vector<std::string>& tokens)
    {
        ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, 0));
        StorageDrives::Set(machine, QJsonArray { EraseTestDrives::Entry(EraseTestDrives::Kind::AtaSsd, 0) },
                           EraseTestDrives::kSpeedFactor);
        // This is the folder behind "D:\reports", the report directory set below; tests read the
        // written files from it.
        ASSERT_TRUE(QDir().mkpath(machine.Path("drives/D/reports")));
        // Saved by a click unless a test says otherwise (the first of two tokens counts).
        std::vector<std::string> all = tokens;
        all.insert(all.end(),
                   { "--raid-skip", "--erasure-standard=hmg_lower", "--auto-save-reports=0",
                     "--report-directory=D:\\reports" });
        rig = std::make_unique<ControllerRig>(all);
        // The parsed options are copied to the global set and the services are pointed there
        // before Make. From then on a test that changes the global set reaches the card and the
        // Controller alike.
        Options::Global() = rig->options;
        rig->services.options = &Options::Global();
        controller = &rig->Make();
        // The window and the handler below are connected before Initialize, so that no news from
        // the starting Controller is missed.
        central = std::make_unique<CentralWidget>(*controller);
        QObject::connect(controller, &Controller::ReportingOperationFinished,
                         [this](Reporting::ReportingOperation reportInfo) {
                             answers.append(reportInfo);
                         });
        controller->Initialize();
        // The loop keeps the last key it sees, which is the drive's because the machine has just
        // one. Being ready is not enough: the erasure needs the key too.
        ASSERT_TRUE(WaitUntil([&] {
            for (const auto& [key, device] : controller->GetDevices()) {
                uuid = key;
            }
            return controller->IsReady() && !uuid.empty();
        }));
    }

    // Erases the drive and waits for its report's card.
    ReportWidget* EraseToCard()
    {
        // The drive is named by its key alone; the other fields of the record keep their defaults.
        Common::DataStructs::StorageDevice record;
        record.UUID = uuid;
        controller->OnStartErasure({ { record, std::nullopt } });
        Reports* reports = central->ReportsScreen();
        // The erasure really runs against the emulated drive, hence the long limit.
        const bool shown = WaitUntil(
            [&] {
                return reports->Cards().size() == 1;
            },
            std::chrono::seconds(240));
        // EXPECT is used because ASSERT cannot be used in a function that returns a value. On a
        // timeout the caller gets null and stops at its own check.
        EXPECT_TRUE(shown);
        return shown ? reports->Cards().front() : nullptr;
    }

    // Waits until the card leaves "Save pending" after a save or retry.
    bool WaitForAnswer(const ReportWidget* card, int answersBefore)
    {
        // Both conditions are needed. After a failed save the card already reads something other
        // than "Save pending", so the text alone would end the wait at once; the count shows that
        // a new answer came. The count must therefore be taken before the click.
        return WaitUntil(
            [&] {
                return answers.size() > answersBefore && card->Status()->text() != "Save pending";
            },
            std::chrono::seconds(120));
    }

    // Declared first and so destroyed last, after everything that works on the machine's folders
    // and drives.
    TestMachine machine;
    std::unique_ptr<ControllerRig> rig;
    Controller* controller = nullptr;
    std::unique_ptr<CentralWidget> central;
    QList<Reporting::ReportingOperation> answers;
    std::string uuid;
};

} // namespace

// The erased drive's report: pending, previewed, saved to the machine's D: folder in the
// three formats their public readers accept; then an options change regenerates the card
// with the new files, and with `auto-save-reports` set it saves itself.
TEST_F(ReportsEndToEndTest, ErasedDriveReportIsPreviewedSavedAndRegenerated)
{
    // Three letters ask for three formats, which is why the card's one destination must list three
    // files.
    ASSERT_NO_FATAL_FAILURE(Start({ "--report-file-types=pxj" }));
    ReportWidget* card = EraseToCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->TitleLabel()->text(), QStringLiteral("Report %1").arg(card->GetNumber()));
    EXPECT_EQ(card->Status()->text(), "Save pending");
    EXPECT_EQ(card->Status()->State(), StatusLabel::Warning);
    EXPECT_TRUE(card->IsPending());
    ASSERT_EQ(card->Destinations().size(), 1);
    DestinationWidget* folder = card->Destinations().front();
    EXPECT_EQ(LabelTexts(folder).size(), 3) << LabelTexts(folder).join(' ').toStdString();

    Reports* reports = central->ReportsScreen();
    // The preview is opened from the keyboard, with the space key on the card.
    QTest::keyClick(card, Qt::Key_Space);
    ASSERT_FALSE(reports->Preview()->isHidden());
    const QString preview = reports->Preview()->Texts().join(QLatin1Char('\n'));
    EXPECT_TRUE(preview.contains("Erasure Operation"));
    EXPECT_TRUE(preview.contains("<b>Erasure Result:</b> Success")) << preview.toStdString();
    // The serial number is taken from the report's own hardware data and is looked for in the
    // preview here and in the PDF text later.
    const auto device = card->Operation().report.Hardware.FindStorageDevice(uuid);
    EXPECT_TRUE(preview.contains("- Serial: " + QString::fromStdString(device.Serial)));

    int before = answers.size();
    card->SaveButton()->click();
    ASSERT_TRUE(WaitForAnswer(card, before));
    EXPECT_EQ(answers.back().state, Common::DataStructs::ErrorCode::Success);
    EXPECT_EQ(card->Status()->text(), "Save success");
    EXPECT_EQ(card->Status()->State(), StatusLabel::Success);
    EXPECT_FALSE(card->IsPending());
    folder = card->Destinations().front();
    EXPECT_FALSE(folder->HasFailed());
    EXPECT_TRUE(folder->RetryButton()->isHidden());

    // The labels name the written files, which the formats' public readers accept.
    const QDir written(machine.Path("drives/D/reports"));
    const QStringList firstNames = LabelTexts(folder);
    ASSERT_EQ(firstNames.size(), 3);
    // Each file goes to the reader for its extension. A name that is neither XML nor JSON must be
    // a PDF, so an unexpected format fails instead of being skipped.
    for (const QString& name : firstNames) {
        SCOPED_TRACE(name.toStdString());
        const QString path = written.filePath(name);
        ASSERT_TRUE(QFileInfo::exists(path));
        if (name.endsWith(".xml")) {
            EXPECT_EQ(Reader("xmllint", { "--noout", path }).first, 0);
        } else if (name.endsWith(".json")) {
            EXPECT_EQ(Reader("python3", { "-m", "json.tool", path }).first, 0);
        } else {
            ASSERT_TRUE(name.endsWith(".pdf"));
            // The dash sends the extracted text to standard output, where Reader picks it up.
            const auto [code, text] = Reader("pdftotext", { path, "-" });
            EXPECT_EQ(code, 0);
            EXPECT_TRUE(text.contains(QString::fromStdString(device.Serial)));
        }
    }

    // Without PDF, accepted in the card's options dialog: the Controller regenerates the
    // report, the card shows two files, and `auto-save-reports`, read now, saves it.
    Options::Global().SetBool("auto-save-reports", true);
    bool seen = false;
    // The click on the options button does not return while the modal dialog is open, so the
    // dialog's handling is queued beforehand and runs in the dialog's event loop. If no such
    // dialog is active, the flag stays false and the test stops after the click.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<SpecificOptionsDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            return;
        }
        seen = true;
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
            if (box->text() == "PDF File" && box->isChecked()) {
                box->click();
            }
        }
        dialog->SaveButton()->click();
    });
    // Counted before the dialog opens, because the regenerated report saves itself without a
    // further click.
    before = answers.size();
    card->OptionsButton()->click();
    ASSERT_TRUE(seen);
    ASSERT_TRUE(WaitUntil(
        [&] {
            // The card still reads "Save success" from the first save, so the text counts only
            // together with a new answer.
            return answers.size() > before && card->Status()->text() == "Save success";
        },
        std::chrono::seconds(120)));
    // Unticking PDF turns "pxj" into "xj" in the options the card now carries.
    EXPECT_EQ(card->Operation().options.GetString("report-file-types"), "xj");
    ASSERT_EQ(card->Destinations().size(), 1);
    folder = card->Destinations().front();
    const QStringList secondNames = LabelTexts(folder);
    ASSERT_EQ(secondNames.size(), 2) << secondNames.join(' ').toStdString();
    for (const QString& name : secondNames) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(name.endsWith(".pdf"));
        // The regenerated report gets file names of its own, so the files saved first are not
        // overwritten.
        EXPECT_FALSE(firstNames.contains(name));
        EXPECT_TRUE(QFileInfo::exists(written.filePath(name)));
    }
    EXPECT_FALSE(card->IsPending());
}

// A share whose server is down: the folder is saved, the share fails with its text and a
// retry, the card stays pending; once smbd runs again the retry saves it.
// With `auto-save-reports` set the erasure's report is saved without a click, once.
TEST_F(ReportsEndToEndTest, AutoSaveSavesTheErasuresReportOnce)
{
    // The test's token stands before the "--auto-save-reports=0" that Start appends, and the first
    // of the two counts, so saving is automatic here.
    ASSERT_NO_FATAL_FAILURE(Start({ "--report-file-types=x", "--auto-save-reports" }));
    ReportWidget* card = EraseToCard();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return card->Status()->text() == "Save success";
        },
        std::chrono::seconds(120)));
    EXPECT_EQ(card->Status()->State(), StatusLabel::Success);
    EXPECT_FALSE(card->IsPending());
    // A second save would write a second file.
    Spin(std::chrono::seconds(3));
    // Still one answer after the extra seconds, so the automatic save was not repeated.
    EXPECT_EQ(answers.size(), 1);
    // The folder is compared with the card's labels in full, so a stray second file would fail as
    // surely as a wrong name.
    const QStringList written = QDir(machine.Path("drives/D/reports")).entryList(QDir::Files);
    EXPECT_EQ(written, LabelTexts(card->Destinations().front()));
    EXPECT_EQ(written.size(), 1);
}

TEST_F(ReportsEndToEndTest, ShareFailsWhileItsServerIsDownAndItsRetrySaves)
{
    SambaServer server;
    // Without a usable server or FUSE the test is skipped, not failed, since the machine running
    // it may offer neither.
    if (!server.Start()) {
        GTEST_SKIP() << "Samba server unavailable: " << server.Error().toStdString();
    }
    if (const QString fuse = SambaServer::FuseUnavailableReason(); !fuse.isEmpty()) {
        GTEST_SKIP() << "FUSE unavailable: " << fuse.toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(Start({ "--report-file-types=x", std::string("--samba-server=") + SambaServer::Address,
                                    std::string("--samba-user=") + SambaServer::User,
                                    std::string("--samba-password=") + SambaServer::Password,
                                    std::string("--samba-directory=") + SambaServer::Share }));
    ReportWidget* card = EraseToCard();
    ASSERT_NE(card, nullptr);
    // The share options add a second destination beside the report folder.
    ASSERT_EQ(card->Destinations().size(), 2);
    DestinationWidget* share = DestinationOfType(card, "Network Share");
    DestinationWidget* folder = DestinationOfType(card, "Directory");
    ASSERT_NE(share, nullptr);
    ASSERT_NE(folder, nullptr);

    // Stopped only once the card exists, so the failure comes from the save itself and not from
    // preparing the report.
    server.Stop();
    int before = answers.size();
    card->SaveButton()->click();
    ASSERT_TRUE(WaitForAnswer(card, before));
    // One failed destination is enough to fail the card as a whole and keep it pending, although
    // the folder was saved.
    EXPECT_EQ(card->Status()->text(), "Save failed");
    EXPECT_EQ(card->Status()->State(), StatusLabel::Error);
    EXPECT_TRUE(card->IsPending());
    share = DestinationOfType(card, "Network Share");
    folder = DestinationOfType(card, "Directory");
    ASSERT_NE(share, nullptr);
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(share->HasFailed());
    EXPECT_FALSE(share->RetryButton()->isHidden());
    // A reference into the list, read only before the retry, because a further answer may move the
    // elements.
    const auto& answer = answers.back();
    const auto failed = std::find_if(answer.destinations.begin(), answer.destinations.end(), [](const auto& d) {
        return d.type == DestinationType::NetworkShare;
    });
    ASSERT_NE(failed, answer.destinations.end());
    ASSERT_FALSE(failed->results.empty());
    EXPECT_FALSE(share->ErrorLabel()->text().isEmpty());
    // The card shows the message of the share's first result as it came from the Controller.
    EXPECT_EQ(share->ErrorLabel()->text(), QString::fromStdString(failed->results.front().Message));
    EXPECT_FALSE(folder->HasFailed());
    EXPECT_TRUE(folder->RetryButton()->isHidden());
    // The share's folder is read directly on disk, so it can be checked while the server is down.
    EXPECT_TRUE(QDir(server.SharePath()).entryList(QDir::Files).isEmpty());

    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    before = answers.size();
    share->RetryButton()->click();
    // The button is disabled as soon as it is pressed, so a second press cannot start another
    // retry meanwhile.
    EXPECT_FALSE(share->RetryButton()->isEnabled());
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Waits for the success text itself, because the card may pass through other texts
            // after "Save failed".
            return answers.size() > before && card->Status()->text() == "Save success";
        },
        std::chrono::seconds(120)));
    EXPECT_EQ(card->Status()->State(), StatusLabel::Success);
    EXPECT_FALSE(card->IsPending());
    share = DestinationOfType(card, "Network Share");
    ASSERT_NE(share, nullptr);
    EXPECT_FALSE(share->HasFailed());
    EXPECT_TRUE(share->RetryButton()->isHidden());
    // Exactly one file: the failed attempt left nothing behind and the retry wrote the report
    // once.
    const QStringList onShare = QDir(server.SharePath()).entryList(QDir::Files);
    ASSERT_EQ(onShare.size(), 1) << onShare.join(' ').toStdString();
    EXPECT_EQ(Reader("xmllint", { "--noout", QDir(server.SharePath()).filePath(onShare.front()) }).first, 0);
}
