#include "Gui/CentralWidget.h"
#include "Gui/Screens/Reports.h"
#include "Gui/Widgets/DestinationWidget.h"
#include "Gui/Widgets/IconButton.h"
#include "Gui/Widgets/ReportPreviewWidget.h"
#include "Gui/Widgets/ReportWidget.h"
#include "Gui/Widgets/StatusLabel.h"
#include "eraser/Controller.h"
#include "eraser/ControllerTestSupport.h"

#include "support/EraseTestDrives.h"
#include "support/StorageDrives.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The exit code and standard output of a public reader of a format.
std::pair<int, QString> Reader(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        return { -1, QString() };
    }
    return { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()) };
}

} // namespace

// One emulated drive erased with a fast standard through the real Controller; its report
// reaches the Reports screen over the window's wiring, opens in the preview, and a save
// shows exactly what the Controller answered for the machine's D: folder.
TEST(ReportsEndToEndTest, ErasedDriveReportIsPreviewedAndItsSaveFollowsTheController)
{
    TestMachine machine;
    ASSERT_TRUE(EraseTestDrives::WriteOriginalImage(machine, 0));
    StorageDrives::Set(machine, QJsonArray { EraseTestDrives::Entry(EraseTestDrives::Kind::AtaSsd, 0) },
                       EraseTestDrives::kSpeedFactor);
    ASSERT_TRUE(QDir().mkpath(machine.Path("drives/D/reports")));
    ControllerRig rig(
        { "--raid-skip", "--erasure-standard=hmg_lower", "--report-file-types=pxj", "--report-directory=D:\\reports" });
    Controller& controller = rig.Make();
    CentralWidget central(controller);
    QList<Reporting::ReportingOperation> answers;
    QObject::connect(&controller, &Controller::ReportingOperationFinished,
                     [&](Reporting::ReportingOperation reportInfo) {
                         answers.append(reportInfo);
                     });
    controller.Initialize();
    std::string uuid;
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& [key, device] : controller.GetDevices()) {
            uuid = key;
        }
        return controller.IsReady() && !uuid.empty();
    }));
    Common::DataStructs::StorageDevice record;
    record.UUID = uuid;
    controller.OnStartErasure({ { record, std::nullopt } });

    Reports* reports = central.ReportsScreen();
    ASSERT_TRUE(WaitUntil(
        [&] {
            return reports->Cards().size() == 1;
        },
        std::chrono::seconds(240)));
    ReportWidget* card = reports->Cards().front();
    EXPECT_EQ(card->TitleLabel()->text(), QStringLiteral("Report %1").arg(card->GetNumber()));
    EXPECT_EQ(card->Status()->text(), "Save pending");
    EXPECT_EQ(card->Status()->State(), StatusLabel::Warning);
    ASSERT_EQ(card->Destinations().size(), 1);
    QStringList files;
    for (const QLabel* label : card->Destinations().front()->FileLabels()) {
        files << label->text();
    }
    EXPECT_EQ(files.size(), 3) << files.join(' ').toStdString();

    QTest::keyClick(card, Qt::Key_Space);
    ASSERT_FALSE(reports->Preview()->isHidden());
    const QString preview = reports->Preview()->Texts().join(QLatin1Char('\n'));
    EXPECT_TRUE(preview.contains("Erasure Operation"));
    EXPECT_TRUE(preview.contains("<b>Erasure Result:</b> Success")) << preview.toStdString();
    const auto device = card->Operation().report.Hardware.FindStorageDevice(uuid);
    EXPECT_TRUE(preview.contains("- Serial: " + QString::fromStdString(device.Serial)));

    card->SaveButton()->click();
    ASSERT_TRUE(WaitUntil(
        [&] {
            return !answers.isEmpty() && card->Status()->text() != "Save pending";
        },
        std::chrono::seconds(120)));
    const Reporting::ReportingOperation& answer = answers.back();
    const bool saved = answer.state == Common::DataStructs::ErrorCode::Success;
    EXPECT_EQ(card->Status()->text(), saved ? "Save success" : "Save failed");
    EXPECT_EQ(card->Status()->State(), saved ? StatusLabel::Success : StatusLabel::Error);
    DestinationWidget* folder = card->Destinations().front();
    ASSERT_EQ(answer.destinations.size(), 1);
    const bool folderFailed
        = !answer.destinations.front().results.empty() && !answer.destinations.front().results.front().Success;
    EXPECT_EQ(folder->HasFailed(), folderFailed);
    EXPECT_EQ(!folder->RetryButton()->isHidden(), folderFailed);
    EXPECT_EQ(card->IsPending(), folderFailed);
    if (folderFailed) {
        EXPECT_EQ(folder->ErrorLabel()->text(),
                  QString::fromStdString(answer.destinations.front().results.front().Message));
        return;
    }
    // Saved: the labels name the written files, which the formats' public readers accept.
    const QDir written(machine.Path("drives/D/reports"));
    for (const QLabel* label : folder->FileLabels()) {
        const QString name = label->text();
        SCOPED_TRACE(name.toStdString());
        const QString path = written.filePath(name);
        ASSERT_TRUE(QFileInfo::exists(path));
        if (name.endsWith(".xml")) {
            EXPECT_EQ(Reader("xmllint", { "--noout", path }).first, 0);
        } else if (name.endsWith(".json")) {
            EXPECT_EQ(Reader("python3", { "-m", "json.tool", path }).first, 0);
        } else if (name.endsWith(".pdf")) {
            const auto [code, text] = Reader("pdftotext", { path, "-" });
            EXPECT_EQ(code, 0);
            EXPECT_TRUE(text.contains(QString::fromStdString(device.Serial)));
        }
    }
}
