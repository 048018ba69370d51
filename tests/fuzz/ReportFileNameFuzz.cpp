// The report file-name template, which comes from an option or a workflow: filled from a
// small report and made a file name, as every file generator does.
#include "Reporting/ReportingHelper.h"

#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>

namespace {

Common::DataStructs::Report SmallReport()
{
    using namespace Common::DataStructs;
    Report report;
    report.ProductName = "Product";
    report.Hardware.Computer.Serial = "SERIAL-1";
    StorageDevice drive;
    drive.UUID = "DEV-1";
    drive.Serial = "DRIVE-1";
    report.Hardware.StorageDevices = { drive };
    auto job = std::make_shared<Job>();
    job->UUID = "JOB-1";
    auto operation = std::make_shared<Operation>();
    operation->UUID = "OP-1";
    operation->WipeOperation = std::make_shared<WipeOperation>();
    operation->WipeOperation->StorageDeviceUUID = drive.UUID;
    job->Operations = { operation };
    report.Jobs = { job };
    return report;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Common::DataStructs::Report report = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
        return SmallReport();
    }();
    const QString pattern = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString resolved = Reporting::ReportingHelper::ResolveFileName(report, pattern);
    // Without a brace nothing is replaced.
    if (!pattern.contains(QLatin1Char('{')) && resolved != pattern.left(resolved.size()))
        std::abort();
    Reporting::ReportingHelper::SanitizeFileName(resolved);
    return 0;
}
