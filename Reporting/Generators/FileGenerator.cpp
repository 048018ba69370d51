/*
 * Works out the target drive and the file name that generators put into their FileInfo.
 */
#include "Reporting/Generators/FileGenerator.h"

#include "Reporting/ReportingHelper.h"

namespace Reporting::Generators {

namespace {

// A single job without operations describes no computer either: it is named like a
// drive report.
bool CoversWholeComputer(const Common::DataStructs::Report& report)
{
    // The null test has to come before Operations is read.
    if (report.Jobs.size() == 1 && (!report.Jobs.front() || report.Jobs.front()->Operations.empty()))
        return false;
    return report.IsSystemReport();
}

} // namespace

QString FileGenerator::GetTarget(const Common::DataStructs::Report& report) const
{
    const std::string device = report.SingleDeviceIdentifier();
    if (device.empty())
        return {};
    const auto found = report.Hardware.FindStorageDevice(device);
    // A lookup result counts only if its UUID is the one asked for; otherwise the target stays
    // empty.
    return found.UUID == device ? QString::fromStdString(found.DevicePath) : QString();
}

QString FileGenerator::GetFileName(const Common::DataStructs::Report& report) const
{
    QString used = pattern;
    if (used.isEmpty())
        used = CoversWholeComputer(report) ? QStringLiteral("report-{serial}") : QStringLiteral("report-{hd-serial}");
    // Cleaning comes after resolving, so that characters brought in by the report's own values are
    // covered too.
    return ReportingHelper::SanitizeFileName(ReportingHelper::ResolveFileName(report, used));
}

} // namespace Reporting::Generators
