// The Reports screen with two reports as the Controller hands them over: one saved, one
// whose share destination failed. A script drives it with xdotool: over the standard
// streams the demo tells where things are ("AT name x y") and, for each "?" line, what
// the screen shows ("STATE ...").
#include "Gui/Screens/Reports.h"
#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/DestinationWidget.h"
#include "Gui/Widgets/IconButton.h"
#include "Gui/Widgets/ReportPreviewWidget.h"
#include "Gui/Widgets/ReportWidget.h"
#include "Gui/Widgets/StatusLabel.h"
#include "datastructs/ErrorCode.h"
#include "datastructs/Job.h"
#include "datastructs/Operation.h"
#include "datastructs/WipeOperation.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>

using Reporting::DestinationInfo;
using Reporting::DestinationType;
using Reporting::ReportingOperation;

namespace {

// Flushed per line, because a script reading through a pipe would otherwise wait for a line still
// held in the buffer.
void Say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Tells the widget's centre in screen coordinates. The widget has to be laid out by then, or the
// point is not where it ends up.
void SayAt(const QString& name, QWidget* widget)
{
    const QPoint global = widget->mapToGlobal(widget->rect().center());
    Say(QString("AT %1 %2 %3").arg(name).arg(global.x()).arg(global.y()));
}

// Builds an operation with one drive, one job with a single wipe, and two files. It has no
// destinations and no outcome; main adds those in two stages.
ReportingOperation Report(const std::string& uuid, const std::string& serial)
{
    ReportingOperation operation;
    operation.uuid = uuid;
    auto& report = operation.report;
    report.Uuid = uuid;
    report.Hardware.Computer.Manufacturer = "Acme";
    report.Hardware.Computer.Model = "Tower 5";
    report.Hardware.Computer.Serial = "PC-0042";
    report.Hardware.Computer.TPM = 3;
    Common::DataStructs::StorageDevice drive;
    // The wipe below names its drive by this UUID, "drive-SN-0001" for the first report, so the
    // two must stay equal for the wipe to be matched to the drive.
    drive.UUID = "drive-" + serial;
    drive.Manufacturer = "E2E";
    drive.Model = "SATA SSD";
    drive.Serial = serial;
    // 72 MiB: 72 times 1048576 bytes.
    drive.Size = 75497472;
    drive.MediaType = 1;
    report.Hardware.StorageDevices.push_back(drive);
    auto job = std::make_shared<Common::DataStructs::Job>();
    job->Number = 1;
    job->UUID = "job-" + uuid;
    Common::DataStructs::UserField field;
    field.Name = "Ticket";
    // Holds tags and an ampersand, so a view that takes the value for rich text shows a bold x
    // where the tags should be readable.
    field.Value = "<b>x</b> & y";
    job->UserFields.push_back(field);
    auto wipe = std::make_shared<Common::DataStructs::Operation>();
    wipe->Type = 1;
    wipe->Result = 2;
    wipe->StartTime = "2026-12-19T10:00:00Z";
    // 12 minutes and 41 seconds after the start, the duration the report can be expected to work
    // out to.
    wipe->EndTime = "2026-12-19T10:12:41Z";
    wipe->WipeOperation = std::make_shared<Common::DataStructs::WipeOperation>();
    wipe->WipeOperation->StorageDeviceUUID = drive.UUID;
    wipe->WipeOperation->PatternName = "Zeros";
    wipe->WipeOperation->NistWipeLevel = 2;
    job->Operations.push_back(wipe);
    report.Jobs.push_back(job);
    // One FileInfo serves for both entries, report.xml and report.pdf; the extension is changed
    // between the two appends.
    Reporting::FileInfo file;
    file.fileName = "report";
    file.extension = "xml";
    operation.files.append(file);
    file.extension = "pdf";
    operation.files.append(file);
    return operation;
}

// Without results the destination stands for one not yet written to. Each result pairs a success
// flag with a text, a file name or an error message.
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

} // namespace

int main(int argc, char** argv)
{
    // Qt takes up its platform setup while the QApplication is constructed, so this call comes
    // before it.
    Gui::Utils::ConfigurePlatform();
    QApplication app(argc, argv);
    Gui::Utils::ApplyApplicationLook(app);

    Reports screen(Options::Global());
    // The selector names the class, so the white background is not applied to the child widgets.
    screen.setStyleSheet("Reports { background-color: #FFFFFF; }");
    ReportingOperation saved = Report("R-1", "SN-0001");
    saved.destinations = { Destination("dir", DestinationType::Directory, "D:\\reports") };
    ReportingOperation failing = Report("R-2", "SN-0002");
    failing.destinations = { Destination("dir", DestinationType::Directory, "D:\\reports"),
                             Destination("share", DestinationType::NetworkShare, "//10.0.0.4/reports") };
    // The order counts: the code below takes card 1 for the failing report and destination 1 on it
    // for the share.
    screen.OnReportingOperationGenerated(saved);
    screen.OnReportingOperationGenerated(failing);
    // The second stage reuses the same operation, so its uuid is the one announced before; just
    // the state and the destinations' results are new.
    saved.state = Common::DataStructs::ErrorCode::Success;
    saved.destinations = { Destination("dir", DestinationType::Directory, "D:\\reports",
                                       { { true, "report_1.xml" }, { true, "report_1.pdf" } }) };
    screen.OnReportingOperationFinished(saved);
    // The operation as a whole counts as failed although the directory took both files; the share
    // alone has a failed result.
    failing.state = Common::DataStructs::ErrorCode::ReportingError;
    failing.destinations = { Destination("dir", DestinationType::Directory, "D:\\reports",
                                         { { true, "report_2.xml" }, { true, "report_2.pdf" } }),
                             Destination("share", DestinationType::NetworkShare, "//10.0.0.4/reports",
                                         { { false, "Unable to connect to the share //10.0.0.4/reports" } }) };
    screen.OnReportingOperationFinished(failing);

    int retries = 0;
    // A retry is counted and nothing more: no report is saved again, so no new result reaches the
    // screen and the script can check the click by the number.
    QObject::connect(&screen, &Reports::RetrySaveReport, [&] {
        ++retries;
    });
    screen.setGeometry(0, 0, 1200, 760);
    screen.show();
    screen.activateWindow();

    auto say = [&] {
        ReportWidget* second = screen.Cards().at(1);
        SayAt("card", second->TitleLabel());
        SayAt("share", second->Destinations().at(1)->TitleLabel());
        SayAt("retry", second->Destinations().at(1)->RetryButton());
        Say("READY");
    };
    // The delay lets the window be shown and laid out before positions are read. READY comes after
    // the positions, so a script that waits for it has them all.
    QTimer::singleShot(400, &screen, say);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &screen, [&] {
        char buffer[256];
        // Reads one byte less than the buffer holds, which leaves room for the terminating zero
        // put at buffer[n].
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer - 1);
        // Zero is the end of input and a negative count an error. Both end with exit code 1, while
        // "quit" ends with 0, so the two can be told apart.
        if (n <= 0) {
            app.exit(1);
            return;
        }
        buffer[n] = 0;
        // One read can bring several lines: "?" and "quit" sent together are handled in turn.
        // Words other than these two get no answer.
        for (const QString& command : QString::fromLatin1(buffer).split('\n', Qt::SkipEmptyParts)) {
            if (command == "quit") {
                app.quit();
            } else if (command == "?") {
                ReportWidget* second = screen.Cards().at(1);
                DestinationWidget* share = second->Destinations().at(1);
                // isHidden reads the widget's own flag, so unlike isVisible it does not depend on
                // whether the parents are shown.
                Say(QString("STATE preview=%1 uuid=%2 files=%3 retries=%4 retryenabled=%5 status=%6")
                        .arg(screen.Preview()->isHidden() ? 0 : 1)
                        .arg(QString::fromStdString(screen.Preview()->GetUuid()))
                        .arg(share->FileList()->isHidden() ? 0 : 1)
                        .arg(retries)
                        .arg(share->RetryButton()->isEnabled() ? 1 : 0)
                        .arg(second->Status()->State()));
            }
        }
    });
    return app.exec();
}
