// Report generation as the Controller does it for one finished batch: 16 erased drives with
// SMART attributes, steps, findings and user fields on a fully inventoried computer, written
// as signed XML, JSON and PDF, each alone and all three together. The counters give the
// PDF's pages and the three sizes.
#include "Reporting/Generators/JsonGenerator.h"
#include "Reporting/Generators/Visual/VisualGenerator.h"
#include "Reporting/Generators/XmlGenerator.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

using namespace Common::DataStructs;
using namespace Reporting::Generators;

namespace {

// Fills the seven fields that are the same for each attribute of the batch, so a caller gives just
// the id, the name and the raw value. The figures are passed as text, "100" and not 100.
SmartAttribute Attribute(const char* id, const char* name, const char* raw)
{
    SmartAttribute attribute(id, name, raw);
    attribute.Flag = "PO--CK";
    attribute.Value = "100";
    attribute.Worst = "100";
    attribute.Threshold = "10";
    attribute.Type = "Pre-fail";
    attribute.Updated = "Always";
    return attribute;
}

// Both times are whole seconds multiplied by 10,000,000, so one unit is a tenth of a microsecond.
// The end adds 3600 seconds before scaling, which makes each step one hour, or 36,000,000,000
// units, long.
ActionDetails Step(ActionType type, std::uint32_t state, std::uint64_t sectors)
{
    ActionDetails step;
    step.ActionType = static_cast<std::uint32_t>(type);
    step.State = state;
    step.SectorsProcessed = sectors;
    step.Pattern = "0x00";
    // The LL suffix keeps the multiplication in 64 bits; the product, about 1.7e16, does not fit a
    // 32-bit int.
    step.StartTime = 1735689600LL * 10'000'000;
    step.EndTime = (1735689600LL + 3600) * 10'000'000;
    return step;
}

// Builds one computer and 16 drives, then one job per drive. The parts are tied together by
// identifiers: a wipe names its drive by UUID, and a user field names the computer or the drive by
// EntityId, so both must be kept in step when the data is changed.
Report BatchReport()
{
    Report report;
    report.Uuid = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    report.ProductName = "Corvane Quillmere";
    report.ProductVersion = "1.0.0.0";
    report.KernelVersion = "6.1.0";
    Hardware& h = report.Hardware;
    h.Computer.EntityId = 1;
    h.Computer.Manufacturer = "Brightfield";
    h.Computer.Model = "Server 2U";
    h.Computer.Serial = "SRV-1";
    h.Computer.TPM = 3;
    h.Computer.MDMTimestamp = "2025-01-01T00:00:00Z";
    h.BIOS.Manufacturer = "Firmware Works";
    h.BIOS.Version = "2.1";
    h.BIOS.Features = { "PCI", "UEFI", "ACPI" };
    h.Motherboard.TotalRamSlots = 8;
    for (int i = 0; i < 2; ++i) {
        Processor p;
        p.Model = "CW 9000";
        p.Cores = 16;
        p.Threads = 32;
        p.Speed = "2400 MHz";
        p.L1Cache = "1 MB";
        p.L2Cache = "16 MB";
        p.L3Cache = "64 MB";
        h.Processors.push_back(p);
    }
    for (int i = 0; i < 4; ++i) {
        RamStick r;
        r.Capacity = "32768 MB";
        r.FormFactor = "DIMM";
        r.Type = "DDR5";
        r.Speed = "4800 MHz";
        h.RamSticks.push_back(r);
    }
    for (int i = 0; i < 2; ++i) {
        Nic nic;
        nic.Manufacturer = "Netco";
        nic.Model = "10G";
        // One digit completes the last pair, giving addresses that end in 50 and 51; from the
        // eleventh card on, the text would be too long for an address.
        nic.MACAddress = "00:11:22:33:44:5" + std::to_string(i);
        nic.PciId = "8086:15B8";
        h.NICS.push_back(nic);
    }
    DisplayAdapter video;
    video.Manufacturer = "Pixelworks";
    video.VideoMemory = "4096 MB";
    h.DisplayAdapters = { video };
    Peripheral keyboard;
    keyboard.Description = "USB keyboard";
    h.Keyboards = { keyboard };

    for (int i = 0; i < 16; ++i) {
        StorageDevice d;
        d.UUID = "BENCH-DRIVE-" + std::to_string(i);
        // The drives take 10 to 25, clear of the computer's 1, so that the bay field below points
        // at exactly one entity.
        d.EntityId = 10 + i;
        d.CommandSet = 1;
        d.Transport = 2;
        d.MediaType = 0;
        d.Manufacturer = "Acme";
        d.Model = "Bench Disk";
        d.Serial = "BD-" + std::to_string(i + 1);
        d.Firmware = "FW1";
        d.LogicalSectorSize = 512;
        d.PhysicalSectorSize = 4096;
        d.Sectors = 1'953'525'168;
        // 1,953,525,168 sectors of 512 bytes come to 1,000,204,886,016 bytes, about 1 TB.
        d.Size = d.Sectors * 512;
        d.SupportsSecureErase = true;
        d.SupportsEnhancedSecureErase = true;
        d.PreWipeSmartData.OverallHealth = "PASSED";
        d.PreWipeSmartData.SmartAttributes
            = { Attribute("1", "Raw_Read_Error_Rate", "0"),    Attribute("5", "Reallocated_Sector_Ct", "3"),
                Attribute("9", "Power_On_Hours", "12000"),     Attribute("12", "Power_Cycle_Count", "300"),
                Attribute("194", "Temperature_Celsius", "35"), Attribute("197", "Current_Pending_Sector", "0") };
        // Must follow the attribute list above: the state after the wipe is a copy of the state
        // before it, so each drive carries twelve attributes.
        d.PostWipeSmartData = d.PreWipeSmartData;
        d.EstimatedLifeRemaining = 900;
        // The list gets a copy, because d is still read below for the wipe, the steps and the bay
        // field.
        h.StorageDevices.push_back(d);

        auto operation = std::make_shared<Operation>();
        operation->Type = 1;
        operation->Result = 2;
        operation->UUID = "OP-" + std::to_string(i);
        operation->StartTime = "2025-01-01T00:00:00Z";
        operation->EndTime = "2025-01-01T03:00:00Z";
        auto wipe = std::make_shared<WipeOperation>();
        wipe->StorageDeviceUUID = d.UUID;
        wipe->PatternName = "NIST 800-88";
        wipe->NistWipeLevel = 2;
        wipe->RequiredNistWipeLevel = 2;
        wipe->OverwritePasses = 2;
        wipe->EnhancedSecureErasePasses = 1;
        wipe->SectorsOverwritten = d.Sectors;
        // Integer division gives 195,352,516 sectors, the same figure as in the FullVerify step
        // below.
        wipe->SectorsVerified = d.Sectors / 10;
        operation->WipeOperation = wipe;
        operation->Steps = { Step(ActionType::FirmwareErase, 3, 0), Step(ActionType::Overwrite, 2, d.Sectors),
                             Step(ActionType::FullVerify, 10, d.Sectors / 10) };
        OperationException finding(502);
        finding.Type = 1;
        finding.Message = "Drive is an SSD";
        // The same finding is entered twice, which makes 32 findings in the batch.
        operation->Exceptions = { finding, finding };

        auto job = std::make_shared<Job>();
        job->UUID = "JOB-" + std::to_string(i);
        job->Operations = { operation };
        UserField technician;
        technician.Index = 1;
        technician.Name = "Technician";
        technician.Value = "Müller";
        // This is the computer's EntityId, while the bay field below carries the drive's.
        technician.EntityId = 1;
        UserField bay;
        bay.Index = 2;
        bay.Name = "Bay";
        bay.Value = std::to_string(i + 1);
        bay.EntityId = d.EntityId;
        job->UserFields = { technician, bay };
        report.Jobs.push_back(job);
    }
    return report;
}

// The report is built on the first call and kept until the program ends, so all the benchmarks
// read the same unchanging data.
const Report& Batch()
{
    static const Report report = BatchReport();
    return report;
}

Visual::VisualReportOptions PdfOptions()
{
    Visual::VisualReportOptions options;
    options.format = Visual::Pdf;
    return options;
}

// Qt reports 0 for a file that does not exist.
std::int64_t FileSize(const QString& path)
{
    return QFile(path).size();
}

// Runs the pdfinfo tool and reads the number after "Pages:" in its output. When the tool is not
// installed or prints no such line, the capture is empty and the result is 0, so the benchmark
// still finishes.
int PdfPages(const QString& path)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), { path });
    info.waitForFinished();
    return QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
        .match(QString::fromUtf8(info.readAllStandardOutput()))
        .captured(1)
        .toInt();
}

// The generator is constructed inside the loop, so its setup is part of the measured time. The
// size outlives the loop and holds the last iteration's value for the counter.
void BM_Xml(benchmark::State& state)
{
    std::size_t size = 0;
    for (auto _ : state) {
        XmlGenerator generator(false, QTimeZone::utc());
        size = generator.Create(Batch()).content.size();
    }
    state.counters["bytes"] = static_cast<double>(size);
}
// Five repetitions are run, and just their aggregates, such as mean, median and deviation, are
// reported.
BENCHMARK(BM_Xml)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Json(benchmark::State& state)
{
    std::size_t size = 0;
    for (auto _ : state)
        size = JsonGenerator().Create(Batch()).content.size();
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_Json)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The path lives outside the loop so that the last PDF is still on disk when the counters are
// taken.
void BM_Pdf(benchmark::State& state)
{
    QString path;
    for (auto _ : state) {
        // Nothing exists to delete in the first iteration; each later one removes its
        // predecessor's file, so they do not pile up.
        if (!path.isEmpty())
            QFile::remove(path);
        path = VisualGenerator(PdfOptions()).Create(Batch()).filePath;
    }
    state.counters["bytes"] = static_cast<double>(FileSize(path));
    state.counters["pages"] = PdfPages(path);
    // Only after both counters have read the file.
    QFile::remove(path);
}
BENCHMARK(BM_Pdf)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The three formats are written one after another in each iteration, from the same report.
// DoNotOptimize keeps the compiler from dropping the two results that are not used; the PDF is
// deleted inside the loop and its deletion is timed too.
void BM_AllThree(benchmark::State& state)
{
    for (auto _ : state) {
        XmlGenerator xml(false, QTimeZone::utc());
        benchmark::DoNotOptimize(xml.Create(Batch()));
        benchmark::DoNotOptimize(JsonGenerator().Create(Batch()));
        const QString path = VisualGenerator(PdfOptions()).Create(Batch()).filePath;
        QFile::remove(path);
    }
}
BENCHMARK(BM_AllThree)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

// The Qt application object outlives the benchmarks, whose generators and process call use Qt.
// Initialize takes the library's own flags out of argv before the run.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
