// The Reports screen on the GUI thread: rendering the preview of a 24-drive report (an
// erasure and a verification per drive) and regenerating one card among 100, each against
// the 16.7 ms of a frame.
#include "Gui/Screens/Reports.h"
#include "Gui/Widgets/ReportPreviewWidget.h"
#include "common/Options.h"
#include "datastructs/Job.h"
#include "datastructs/Operation.h"
#include "datastructs/VerifyOperation.h"
#include "datastructs/WipeOperation.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace Common::DataStructs;

namespace {

// Builds 24 drives and 24 jobs that are tied together only by the drive's UUID, which both
// operations of a job repeat. For number 3 the drive is drive-3 and the job is job-3, with the job
// number 4 because those start at one.
Report TwentyFourDrives()
{
    Report report;
    report.Uuid = "bench";
    for (int number = 0; number < 24; ++number) {
        StorageDevice drive;
        drive.UUID = "drive-" + std::to_string(number);
        drive.Manufacturer = "E2E";
        drive.Model = "SAS HDD";
        drive.Serial = "SN-" + std::to_string(number);
        drive.Size = 4000787030016;
        drive.MediaType = 0;
        drive.PreWipeSmartData.OverallHealth = "PASSED";
        // Stores a copy, so drive stays intact and its UUID can still be read for the two
        // operations below.
        report.Hardware.StorageDevices.push_back(drive);
        auto job = std::make_shared<Job>();
        job->Number = number + 1;
        job->UUID = "job-" + std::to_string(number);
        UserField field;
        field.Name = "Asset";
        field.Value = "A-" + std::to_string(number);
        job->UserFields.push_back(field);
        auto wipe = std::make_shared<Operation>();
        wipe->Type = 1;
        wipe->Result = 2;
        wipe->StartTime = "2026-12-19T10:00:00Z";
        wipe->EndTime = "2026-12-19T14:00:00Z";
        wipe->WipeOperation = std::make_shared<WipeOperation>();
        wipe->WipeOperation->StorageDeviceUUID = drive.UUID;
        wipe->WipeOperation->PatternName = "Zeros";
        wipe->WipeOperation->NistWipeLevelReason = "Every addressable sector was overwritten and verified";
        // The verification gets no start or end time, unlike the erasure, so the report holds
        // operations with and without times.
        auto verify = std::make_shared<Operation>();
        verify->Type = 2;
        verify->Result = 2;
        verify->VerifyOperation = std::make_shared<VerifyOperation>();
        verify->VerifyOperation->StorageDeviceUUID = drive.UUID;
        job->Operations = { wipe, verify };
        report.Jobs.push_back(job);
    }
    return report;
}

// Report, widget and first SetReport are prepared outside the loop. The time covers one
// RenderReport and the events it leaves pending.
void Render(benchmark::State& state)
{
    const Report report = TwentyFourDrives();
    ReportPreviewWidget preview;
    preview.resize(800, 700);
    preview.show();
    preview.SetReport(1, report.Uuid, report);
    for (auto _ : state) {
        preview.RenderReport(report);
        QApplication::processEvents();
        state.PauseTiming();
        // main never enters an event loop, and processEvents alone doesn't carry out deleteLater
        // in that case. Asking for these events by type frees such widgets between runs, with the
        // clock stopped.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

// The uuid depends on the number alone, so two calls with 99 both describe R-99. This function
// must stay below TwentyFourDrives: declared above it, the name would hide the Operation type
// there and make_shared<Operation> would no longer compile.
Reporting::ReportingOperation Operation(int number)
{
    Reporting::ReportingOperation operation;
    operation.uuid = "R-" + std::to_string(number);
    Reporting::DestinationInfo directory;
    directory.uuid = "dir";
    directory.target = "D:\\reports";
    Reporting::DestinationInfo share;
    share.uuid = "share";
    // Only the share sets a type; the directory keeps the default of DestinationInfo.
    share.type = Reporting::DestinationType::NetworkShare;
    share.target = "//10.0.0.4/reports";
    operation.destinations = { directory, share };
    Reporting::FileInfo file;
    file.fileName = "report";
    file.extension = "xml";
    operation.files = { file };
    return operation;
}

// Fills the screen with R-0 to R-99 and paints it untimed, then reports R-99 once more. The
// repeated uuid is what makes the timed call a regeneration and not a 101st card.
void Regenerate(benchmark::State& state)
{
    Reports screen(Options::Global());
    screen.resize(1200, 760);
    screen.show();
    for (int number = 0; number < 100; ++number) {
        screen.OnReportingOperationGenerated(Operation(number));
    }
    QApplication::processEvents();
    const Reporting::ReportingOperation last = Operation(99);
    for (auto _ : state) {
        screen.OnReportingOperationGenerated(last);
        QApplication::processEvents();
        state.PauseTiming();
        // Carries out pending deleteLater calls as in Render, so their cost stays out of the
        // figure.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Has to precede the QApplication constructor, which reads the variable to choose its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    for (const auto& [name, function] : { std::pair { "Reports/PreviewOf24Drives", &Render },
                                          std::pair { "Reports/RegenerateAmong100", &Regenerate } }) {
        // Each of the 50 repetitions calls the whole function again, so every sample comes from a
        // newly built widget and a single timed update.
        benchmark::RegisterBenchmark(name, function)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(50)
            ->ReportAggregatesOnly(true);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
