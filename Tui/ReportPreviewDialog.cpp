#include "Tui/ReportPreviewDialog.h"

#include "Tui/DeviceWidget.h"
#include "Tui/Text.h"
#include "common/Utils/String.h"

namespace Tui {

namespace {

QString LevelText(std::int32_t level)
{
    switch (level) {
    case 1:
        return QStringLiteral("Unknown");
    case 2:
        return QStringLiteral("Clear");
    case 3:
        return QStringLiteral("Purge");
    default:
        return {};
    }
}

constexpr std::int32_t kSuccess = 2;

} // namespace

ReportPreviewDialog::ReportPreviewDialog(const Reporting::ReportingOperation& report, int reportNumber)
    : TextListDialog(tr("Report #%1").arg(reportNumber), Lines(report))
{
}

QStringList ReportPreviewDialog::Lines(const Reporting::ReportingOperation& reportOp)
{
    const Common::DataStructs::Report& report = reportOp.report;
    const auto flag = [](bool b) {
        return b ? tr("Yes") : tr("No");
    };
    const auto deviceLines = [&](QStringList& lines, const std::string& uuid) {
        const Common::DataStructs::StorageDevice device = report.Hardware.FindStorageDevice(uuid);
        lines << tr("Target Device");
        lines << tr("    - %1 %2").arg(Text(device.Manufacturer), Text(device.Model));
        lines << tr("    - Serial: %1").arg(Text(device.Serial));
        lines << tr("    - Size: %1").arg(Text(Common::Utils::String::FormatByteSize(device.Size)));
        lines << tr("    - Media Type: %1").arg(DeviceWidget::MediaTypeText(device.MediaType));
    };
    QStringList lines;
    for (const auto& job : report.Jobs) {
        if (!job)
            continue;
        lines << tr("Job #%1").arg(job->Number);
        for (const auto& op : job->Operations) {
            if (!op || !op->WipeOperation)
                continue;
            const auto& wipe = *op->WipeOperation;
            lines << tr("Erasure Operation");
            deviceLines(lines, op->GetDeviceIdentifier());
            lines << tr("Overwrite Method: %1").arg(Text(wipe.PatternName));
            lines << tr("Erasure Result: %1").arg(DeviceWidget::ResultText(op->Result));
            if (op->Result != kSuccess)
                lines << tr("Failure Reason: %1").arg(Text(op->FailureReason));
            lines << tr("NIST Method Type: %1").arg(LevelText(wipe.NistWipeLevel));
            if (!wipe.NistWipeLevelReason.empty())
                lines << tr("NIST Method Type Reason: %1").arg(Text(wipe.NistWipeLevelReason));
            lines << tr("IEEE Method Type: %1").arg(LevelText(wipe.IeeeErasureLevel));
            if (!wipe.IeeeErasureLevelReason.empty())
                lines << tr("IEEE Method Type Reason: %1").arg(Text(wipe.IeeeErasureLevelReason));
            lines << tr("Start Time: %1").arg(Text(op->StartTime));
            lines << tr("End Time: %1").arg(Text(op->EndTime));
            lines << tr("Dirty Sectors: %1").arg(wipe.DirtySectors);
            lines << tr("Read Errors: %1").arg(wipe.ReadErrors);
            lines << tr("Write Errors: %1").arg(wipe.WriteErrors);
            lines << tr("Sectors Overwritten: %1").arg(wipe.SectorsOverwritten);
            lines << tr("Sectors Not Overwritten: %1").arg(wipe.SectorsNotOverwritten);
            lines << tr("Sectors Verified: %1").arg(wipe.SectorsVerified);
            lines << tr("DCO Locked Found / Removed: %1 / %2").arg(flag(wipe.DCOLockFound), flag(wipe.DCOLockRemoved));
            lines << tr("DCO Found / Removed: %1 / %2").arg(flag(wipe.DCOFound), flag(wipe.DCORemoved));
            lines << tr("HPA Found / Removed: %1 / %2").arg(flag(wipe.HPAFound), flag(wipe.HPARemoved));
            lines << tr("AMAX Found / Removed: %1 / %2").arg(flag(wipe.AMAXFound), flag(wipe.AMAXRemoved));
            lines << tr("Security Locked: %1").arg(flag(wipe.SecurityLocked));
            lines << tr("Security Frozen Found / Removed: %1 / %2")
                         .arg(flag(wipe.SecurityFrozenFound), flag(wipe.SecurityFrozenRemoved));
            lines << QStringLiteral(" ");
        }
        for (const auto& op : job->Operations) {
            if (!op || !op->VerifyOperation)
                continue;
            const auto& verify = *op->VerifyOperation;
            lines << tr("Verification Operation");
            deviceLines(lines, op->GetDeviceIdentifier());
            lines << tr("Verification Result: %1").arg(DeviceWidget::ResultText(op->Result));
            if (op->Result != kSuccess)
                lines << tr("Failure Reason: %1").arg(Text(op->FailureReason));
            lines << tr("Start Time: %1").arg(Text(op->StartTime));
            lines << tr("End Time: %1").arg(Text(op->EndTime));
            lines << tr("Dirty Sectors: %1").arg(verify.DirtySectors);
            lines << tr("Read Errors: %1").arg(verify.ReadErrors);
            lines << tr("Sectors Verified: %1").arg(verify.SectorsVerified);
            lines << QStringLiteral(" ");
        }
    }
    return lines;
}

} // namespace Tui
