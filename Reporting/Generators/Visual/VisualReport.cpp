/*
 * Turns a report into sections for a renderer and returns the path of the finished document.
 * Create walks the jobs, opens the document at the first operation it meets and sends operations
 * of a known type to a method that collects labelled items in a local Section and hands it to
 * RenderSection. The optional hardware section comes last, then Save. Begin has to run before the
 * first section is rendered. The shared state is the options member, which Create refills per run
 * and may change on the way.
 */
#include "Reporting/Generators/Visual/VisualReport.h"

#include "Reporting/ReportingHelper.h"
#include "common/Utils/FileSystem.h"
#include "common/Utils/String.h"
#include "common/Utils/Time.h"
#include "common/Utils/Uuid.h"
#include "datastructs/Enumerations.h"

#include <QDir>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcVisualReport, "reporting.visual")

namespace Reporting::Generators::Visual {

namespace {

using namespace Common::DataStructs;
namespace Time = Common::Utils::Time;

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

QString Number(std::uint64_t value)
{
    return QString::number(value);
}

QString LocalTime(const std::string& iso, const char* format)
{
    // Empty text reads as now.
    std::int64_t seconds = Time::ParseIsoDateTime(iso);
    return Text(Time::FormatDateTime(format, true, seconds));
}

QString Level(std::int32_t level)
{
    return Text(ClassificationLevelToString(level));
}

// Marks a classification level against the required one. Levels up to 1 stay unmarked whatever is
// required. Above that, 2 against a required 3 gives Fail, 3 against 3 gives Pass, and so does 2
// when the required level is 0.
ItemStatus LevelStatus(std::int32_t level, std::int32_t required)
{
    if (level <= 1)
        return ItemStatus::None;
    return level < required ? ItemStatus::Fail : ItemStatus::Pass;
}

} // namespace

// Null jobs and null operations are skipped here, so the Add methods dereference both pointers
// without a test of their own. A new caller of those methods has to keep that rule.
std::string VisualReport::Create(const Report& report, const VisualReportOptions& givenOptions)
{
    // Works on a copy, since an operation below can switch the hardware section on. Assigning it
    // afresh per call keeps that change from reaching the next report.
    options = givenOptions;
    bool begun = false;
    for (const auto& job : report.Jobs) {
        if (!job)
            continue;
        for (const auto& operation : job->Operations) {
            if (!operation)
                continue;
            // The title needs an operation's start time, so the first operation opens the
            // document, whatever its type. The flag keeps later operations, including those of
            // other jobs, from opening it again.
            if (!begun) {
                Begin(HeaderTitle(report, *operation));
                begun = true;
            }
            switch (operation->Type) {
            case 1:
                AddErasureSection(report, job, operation);
                break;
            case 2:
                AddVerificationSection(report, job, operation);
                break;
            case 3:
                AddOperationInfoSection(report, job, operation);
                // One operation of this type brings the hardware section into the document even if
                // the caller's options left it out. The section is still added once, after the
                // loops.
                options.includeHardware = true;
                break;
            case 4:
                AddOperationInfoSection(report, job, operation);
                AddDiagnosticsOverviewSection(
                    operation->HardwareTestOperation ? &operation->HardwareTestOperation->Results : nullptr);
                break;
            case 5:
                AddOperationInfoSection(report, job, operation);
                break;
            case 6:
                AddReimagingSection(report, job, operation);
                break;
            default:
                // The loop goes on after the message, so an unknown type costs only its own
                // section.
                qCCritical(lcVisualReport) << "Unhandled OperationType! Unable to format the given operation";
                break;
            }
        }
    }
    // Without an operation there is no document, and no path that names a missing file.
    if (!begun)
        return {};
    if (options.includeHardware)
        AddHardwareSection(report.Hardware);
    return Save();
}

// Joins five parts with a comma and a space. Empty parts keep their place: without a manufacturer
// the text reads "time, product version, , model, serial".
std::string VisualReport::HeaderTitle(const Report& report, const Operation& first) const
{
    const Computer& computer = report.Hardware.Computer;
    const QStringList parts = { LocalTime(first.StartTime, "yyyy-MM-dd hh:mm:ss (t)"),
                                Text(report.ProductName) + QLatin1Char(' ') + Text(report.ProductVersion),
                                Text(computer.Manufacturer), Text(computer.Model), Text(computer.Serial) };
    return parts.join(QStringLiteral(", ")).toStdString();
}

// Prepares the items that the operation sections share. They come in three groups, so that a
// caller can place its own rows between the outcome and the details.
VisualReport::CommonItems VisualReport::BuildCommonItems(const Report& report, const Job& job,
                                                         const Operation& operation) const
{
    CommonItems items;
    // Only result 2 counts as a pass; every other value is marked as failed.
    items.result = Item(tr("Result"), Text(ActionStateToString(operation.Result)),
                        operation.Result == 2 ? ItemStatus::Pass : ItemStatus::Fail);
    // The list holds no item or one, which lets callers insert it without testing for a reason.
    if (!operation.FailureReason.empty())
        items.failureReason.emplace_back(tr("Failure Reason"), Text(operation.FailureReason));
    // Both times are read as seconds, so a start at 10:00:00 and an end at 10:05:30 on the same
    // day give 330. An empty end time reads as now and gives the time elapsed so far.
    const std::int64_t duration
        = Time::ParseIsoDateTime(operation.EndTime) - Time::ParseIsoDateTime(operation.StartTime);
    items.details = {
        Item(tr("Software Used"), Text(report.ProductName) + QLatin1Char(' ') + Text(report.ProductVersion)),
        Item(tr("Kernel Version"), Text(report.KernelVersion)),
        Item(tr("Job UUID"), Text(job.UUID)),
        Item(tr("Operation UUID"), Text(operation.UUID)),
        Item(tr("Start Time"), LocalTime(operation.StartTime, "ddd, dd MMM yyyy 'at' hh:mm:ss")),
        Item(tr("Duration"), Text(Time::DurationToHms(duration))),
    };
    return items;
}

// Puts all fields of a job into one item, a line for each: Room with 4 and Shelf with 17 become
// "Room: 4" and "Shelf: 17" in the same value. A job without fields gets no item.
void VisualReport::AddUserFieldsItem(Section& section, const Job& job) const
{
    if (job.UserFields.empty())
        return;
    QStringList lines;
    for (const auto& field : job.UserFields)
        lines << Text(field.Name) + QStringLiteral(": ") + Text(field.Value);
    section.items.emplace_back(tr("User Fields"), lines.join(QLatin1Char('\n')));
}

void VisualReport::AddOperationInfoSection(const Report& report, const JobPtr& job, const OperationPtr& operation)
{
    Section section;
    section.type = TwoColumn;
    section.title = tr("Operation Info").toStdString();
    CommonItems common = BuildCommonItems(report, *job, *operation);
    section.items.push_back(common.result);
    section.items.insert(section.items.end(), common.failureReason.begin(), common.failureReason.end());
    section.items.insert(section.items.end(), common.details.begin(), common.details.end());
    AddUserFieldsItem(section, *job);
    RenderSection(section);
}

namespace {

// The four values go through one arg call, which replaces the markers in a single pass. With
// chained calls, a "%2" inside a manufacturer's name would be taken for the next marker. Calling
// VisualReport::tr keeps these texts in that class's translation context.
QString DeviceText(const StorageDevice& device)
{
    return VisualReport::tr("Manufacturer: %1\nModel: %2\nSerial: %3\nSize: %4")
        .arg(Text(device.Manufacturer), Text(device.Model), Text(device.Serial),
             Text(Common::Utils::String::FormatByteSize(device.Size)));
}

QString YesNo(bool value)
{
    return value ? VisualReport::tr("Yes") : VisualReport::tr("No");
}

QString FoundRemoved(bool found, bool removed)
{
    return QStringLiteral("%1 / %2").arg(YesNo(found), YesNo(removed));
}

// Takes the count read after the wipe and falls back to the one read before it; -1 means that
// neither is known. A count of 0 is a real reading: after 0 and before 5 gives 0, while after -1
// and before 5 gives 5.
std::int32_t RemappedCount(const StorageDevice& device)
{
    const std::int32_t after = device.PostWipeSmartData.GetReallocatedSectorCount(-1);
    if (after >= 0)
        return after;
    const std::int32_t before = device.PreWipeSmartData.GetReallocatedSectorCount(-1);
    return before >= 0 ? before : -1;
}

} // namespace

// Combines the wipe record, the storage device found by the operation's identifier and the common
// items. Sector and error counts are added even at zero; locks, pass counts and required levels
// only when they are set.
void VisualReport::AddErasureSection(const Report& report, const JobPtr& job, const OperationPtr& operation)
{
    // An operation without a wipe record falls back to a default one, so the rows below need no
    // null test and show the default values.
    const WipeOperation wipe = operation->WipeOperation ? *operation->WipeOperation : WipeOperation();
    const StorageDevice device = report.Hardware.FindStorageDevice(operation->GetDeviceIdentifier());
    CommonItems common = BuildCommonItems(report, *job, *operation);

    Section section;
    section.type = TwoColumn;
    section.title = tr("Operation Info").toStdString();
    auto& items = section.items;
    const auto add = [&items](const QString& label, const QString& value, ItemStatus status = ItemStatus::None) {
        items.emplace_back(label, value, status);
    };
    add(tr("Erasure Method"), Text(wipe.PatternName));
    items.push_back(common.result);
    items.insert(items.end(), common.failureReason.begin(), common.failureReason.end());
    QString target = DeviceText(device);
    if (!device.PreWipeSmartData.OverallHealth.empty())
        target += tr("\nPre-erasure SMART Health: %1").arg(Text(device.PreWipeSmartData.OverallHealth));
    if (!device.PostWipeSmartData.OverallHealth.empty())
        target += tr("\nPost-erasure SMART Health: %1").arg(Text(device.PostWipeSmartData.OverallHealth));
    add(tr("Target Device"), target);
    items.insert(items.end(), common.details.begin(), common.details.end());

    const std::int32_t remapped = RemappedCount(device);
    // A negative threshold turns this row off. Otherwise the count has to reach it: with a
    // threshold of 10, a count of 9 adds nothing and 10 adds the row. The unknown count -1 can't
    // reach even a threshold of 0, so it is not printed as a number.
    if (options.remappedSectorThreshold >= 0 && remapped >= options.remappedSectorThreshold) {
        add(tr("Remapped Sectors"),
            wipe.FirmwareOverwrites.empty()
                ? tr("This device contains %1 remapped sectors which were not overwritten. These sectors were "
                     "flagged as bad by the device and are not included in the user accessible portion of the "
                     "device.")
                      .arg(remapped)
                : tr("This device contains %1 remapped sectors. All remapped sectors were overwritten using the "
                     "devices firmware command(s): %2")
                      .arg(remapped)
                      .arg(Text(wipe.FirmwareOverwrites)));
    }
    add(tr("Dirty Sectors"), Number(wipe.DirtySectors));
    add(tr("Read Errors"), Number(wipe.ReadErrors));
    add(tr("Write Errors"), Number(wipe.WriteErrors));
    if (wipe.SecurityLocked)
        add(tr("Security Locked"), tr("Yes"));
    add(tr("DCO Found / Removed"), FoundRemoved(wipe.DCOFound, wipe.DCORemoved));
    // The row needs a lock that was found, was not removed and has a warning text. A warning equal
    // to the translated Yes or No stays unmarked; other text is marked as failed.
    if (wipe.DCOLockFound && !wipe.DCOLockRemoved && !wipe.DCOLockWarning.empty()) {
        const QString warning = Text(wipe.DCOLockWarning);
        add(tr("DCO Locked"), warning,
            warning == tr("Yes") || warning == tr("No") ? ItemStatus::None : ItemStatus::Fail);
    }
    add(tr("HPA Found / Removed"), FoundRemoved(wipe.HPAFound, wipe.HPARemoved));
    add(tr("AMAX Found / Removed"), FoundRemoved(wipe.AMAXFound, wipe.AMAXRemoved));
    // The order here is the order of the rows. Another kind of pass needs only one more entry, and
    // the loop below leaves out those with a count of 0.
    const std::pair<QString, std::int32_t> passes[] = {
        { tr("Enhanced SecureErase Passes"), wipe.EnhancedSecureErasePasses },
        { tr("Sanitize Device Crypto Erase Passes"), wipe.SanitizeDeviceCryptoErasePasses },
        { tr("Sanitize Device Block Erase Passes"), wipe.SanitizeDeviceBlockErasePasses },
        { tr("Sanitize Device Overwrite Passes"), wipe.SanitizeDeviceOverwritePasses },
        { tr("TCG Firmware-Based Erasure Passes"), wipe.TcgFirmwarePasses },
        { tr("Format Unit Passes"), wipe.FormatUnitPasses },
        { tr("TRIM Passes"), wipe.TrimPasses },
    };
    for (const auto& [label, count] : passes) {
        if (count != 0)
            add(label, QString::number(count));
    }
    add(tr("Sectors Overwritten"), Number(wipe.SectorsOverwritten));
    add(tr("Sectors Not Overwritten"), Number(wipe.SectorsNotOverwritten));
    add(tr("Sectors Verified"), Number(wipe.SectorsVerified));
    // The reached level carries the mark, and the required one follows only from level 2 up.
    // Reached 2 with required 3 gives a Fail mark and both rows; a required level of 1 gives no
    // second row. The IEEE pair works the same way.
    add(tr("NIST Classification Level"), Level(wipe.NistWipeLevel),
        LevelStatus(wipe.NistWipeLevel, wipe.RequiredNistWipeLevel));
    if (wipe.RequiredNistWipeLevel > 1)
        add(tr("Required NIST Classification Level"), Level(wipe.RequiredNistWipeLevel));
    add(tr("IEEE Classification Level"), Level(wipe.IeeeErasureLevel),
        LevelStatus(wipe.IeeeErasureLevel, wipe.RequiredIeeeErasureLevel));
    if (wipe.RequiredIeeeErasureLevel > 1)
        add(tr("Required IEEE Classification Level"), Level(wipe.RequiredIeeeErasureLevel));
    if (job->TpmAction != 1) {
        // By meaning of the Controller's TPM states: 2 no clear asked, 3 both clears failed,
        // 4 cleared at the next restart, 5 cleared at once.
        QString action;
        switch (job->TpmAction) {
        case 2:
            action = QStringLiteral("None");
            break;
        case 3:
            action = QStringLiteral("Error");
            break;
        case 4:
            action = QStringLiteral("Unverified Clear");
            break;
        case 5:
            action = QStringLiteral("Verified Clear");
            break;
        // Leaves the text empty; the row is added all the same. Only state 1 is kept out of the
        // section, by the test above.
        default:
            break;
        }
        add(tr("TPM Action"), action);
    }
    AddUserFieldsItem(section, *job);
    RenderSection(section);
}

// Follows the erasure section: the same device lookup, a default record when none is attached, and
// the same order of outcome, device and details. The SMART lines read the same PreWipe and
// PostWipe fields, under verify labels.
void VisualReport::AddVerificationSection(const Report& report, const JobPtr& job, const OperationPtr& operation)
{
    const VerifyOperation verify = operation->VerifyOperation ? *operation->VerifyOperation : VerifyOperation();
    const StorageDevice device = report.Hardware.FindStorageDevice(operation->GetDeviceIdentifier());
    CommonItems common = BuildCommonItems(report, *job, *operation);

    Section section;
    section.type = TwoColumn;
    section.title = tr("Operation Info").toStdString();
    auto& items = section.items;
    const auto add = [&items](const QString& label, const QString& value) {
        items.emplace_back(label, value);
    };
    add(tr("Verify Method"), Text(verify.Method));
    items.push_back(common.result);
    items.insert(items.end(), common.failureReason.begin(), common.failureReason.end());
    QString target = DeviceText(device);
    if (!device.PreWipeSmartData.OverallHealth.empty())
        target += tr("\nPre-verify SMART Health: %1").arg(Text(device.PreWipeSmartData.OverallHealth));
    if (!device.PostWipeSmartData.OverallHealth.empty())
        target += tr("\nPost-verify SMART Health: %1").arg(Text(device.PostWipeSmartData.OverallHealth));
    add(tr("Target Device"), target);
    items.insert(items.end(), common.details.begin(), common.details.end());
    // Each flag gets a row only when it is set, so a missing row means false.
    const std::pair<QString, bool> flags[] = {
        { tr("Security Locked"), verify.SecurityLocked },
        { tr("Security Frozen"), verify.SecurityFrozen },
        { tr("DCO Found"), verify.DCOFound },
        { tr("DCO Lock Found"), verify.DCOLockFound },
        { tr("HPA Found"), verify.HPAFound },
        { tr("AMAX Found"), verify.AMAXFound },
    };
    for (const auto& [label, set] : flags) {
        if (set)
            add(label, tr("Yes"));
    }
    add(tr("Dirty Sectors"), Number(verify.DirtySectors));
    add(tr("Read Errors"), Number(verify.ReadErrors));
    add(tr("Sectors Verified"), Number(verify.SectorsVerified));
    add(tr("Sectors Skipped At Beginning"), QString::number(verify.SectorsSkippedAtBeginning));
    add(tr("Sectors Skipped At End"), QString::number(verify.SectorsSkippedAtEnd));
    AddUserFieldsItem(section, *job);
    RenderSection(section);
}

// Unlike in the erasure and verification sections, a missing record is not replaced by defaults:
// its rows are left out. The device row is optional too, so the section may hold just the common
// items and the user fields.
void VisualReport::AddReimagingSection(const Report& report, const JobPtr& job, const OperationPtr& operation)
{
    CommonItems common = BuildCommonItems(report, *job, *operation);
    Section section;
    section.type = TwoColumn;
    section.title = tr("Operation Info").toStdString();
    auto& items = section.items;
    items.push_back(common.result);
    items.insert(items.end(), common.failureReason.begin(), common.failureReason.end());
    if (const auto& record = operation->ReimagingOperation) {
        items.emplace_back(tr("Image Name"), Text(record->ImageName));
        items.emplace_back(tr("Reimage UUID"), Text(record->UUID));
        if (!record->ReportUUID.empty())
            items.emplace_back(tr("Report UUID"), Text(record->ReportUUID));
    }
    const std::string identifier = operation->GetDeviceIdentifier();
    if (!identifier.empty()) {
        const StorageDevice device = report.Hardware.FindStorageDevice(identifier);
        // One filled field out of these four is enough for the device row, but a size alone is
        // not. The UUID counts although DeviceText doesn't print it.
        if (!device.UUID.empty() || !device.Manufacturer.empty() || !device.Model.empty() || !device.Serial.empty())
            items.emplace_back(tr("Target Device"), DeviceText(device));
    }
    items.insert(items.end(), common.details.begin(), common.details.end());
    AddUserFieldsItem(section, *job);
    RenderSection(section);
}

// Maps a test outcome to a word and a mark. Pass, fail and skipped set a status, the others take
// Item's default. An unknown outcome is logged and still gives an item, so the grid keeps one
// entry per test.
Item VisualReport::BuildTestResultItem(const TestResultInfo& result)
{
    const QString label = Text(result.Name);
    switch (result.Result) {
    case 0:
        return Item(label, tr("Pass"), ItemStatus::Pass);
    case 1:
        return Item(label, tr("Fail"), ItemStatus::Fail);
    case 2:
        return Item(label, tr("Skipped"), ItemStatus::Skipped);
    case 3:
        return Item(label, tr("Not Performed"));
    case 4:
        return Item(label, tr("Not Supported"));
    default:
        qCCritical(lcVisualReport) << "Unhandled TestResult! Unable to format the given operation";
        return Item(label, tr("Not Performed"));
    }
}

// Null stands for an operation without a test record and is treated like an empty list: the
// section is rendered with its title and no items.
void VisualReport::AddDiagnosticsOverviewSection(const std::vector<TestResultInfo>* results)
{
    Section section;
    section.type = Grid;
    section.title = tr("Hardware Diagnostics Overview").toStdString();
    if (results) {
        for (const auto& result : *results)
            section.items.push_back(BuildTestResultItem(result));
    }
    RenderSection(section);
}

// Collects the whole machine in one section, with the extended parts last and only if the option
// asks for them. Where a loop adds a row per entry, an empty list leaves no row.
void VisualReport::AddHardwareSection(const Hardware& hardware)
{
    Section section;
    section.type = TwoColumnNoDivider;
    section.title = tr("Hardware Information").toStdString();
    auto& items = section.items;
    const auto add = [&items](const QString& label, const QString& value, ItemStatus status = ItemStatus::None) {
        items.emplace_back(label, value, status);
    };
    const Computer& computer = hardware.Computer;
    add(tr("Computer"),
        tr("Manufacturer: %1\nModel: %2\nSerial: %3")
            .arg(Text(computer.Manufacturer), Text(computer.Model), Text(computer.Serial)));
    add(tr("Motherboard"),
        tr("Manufacturer: %1\nModel: %2")
            .arg(Text(hardware.Motherboard.Manufacturer), Text(hardware.Motherboard.Model)));
    for (const auto& processor : hardware.Processors)
        add(tr("Processor"), Text(processor.Model));
    // With 2 sticks in 4 slots the text is the size, then "Memory banks filled 2/4", then the
    // memory type. Without sticks the size stands alone.
    QString memory = Text(hardware.GetMemorySizeText());
    if (!hardware.RamSticks.empty()) {
        memory += tr(", Memory banks filled %1/%2")
                      .arg(static_cast<qulonglong>(hardware.RamSticks.size()))
                      .arg(static_cast<qulonglong>(hardware.Motherboard.TotalRamSlots));
        memory += QStringLiteral(", ") + Text(hardware.GetMemoryTypeText());
    }
    add(tr("RAM"), memory);
    add(tr("TPM"), QString::fromStdString(Common::DataStructs::TpmStatusToString(computer.TPM)));
    // Only the value 1 adds this row, and it is marked as failed. The activation lock below
    // follows the same rule.
    if (computer.MDM == 1)
        add(tr("MDM"), QStringLiteral("Enrolled"), ItemStatus::Fail);
    if (computer.ActivationLock == 1)
        add(tr("Activation Lock"), QStringLiteral("Locked"), ItemStatus::Fail);
    for (const auto& nic : hardware.NICS) {
        add(tr("NIC"),
            tr("%1, %2\nMAC Address: %3").arg(Text(nic.Manufacturer), Text(nic.Model), Text(nic.MACAddress)));
    }
    // Arrays and plain drives share this counter, so a plain drive, an array and another plain
    // drive are labelled Storage Device 1, RAID Drive 2 and Storage Device 3.
    int number = 0;
    for (const auto& device : hardware.StorageDevices) {
        ++number;
        QString text = tr("Manufacturer: %1\nModel: %2\nSerial: %3\nSize: %4\nDevice Media Type: %5")
                           .arg(Text(device.Manufacturer), Text(device.Model), Text(device.Serial),
                                Text(Common::Utils::String::FormatByteSize(device.Size)),
                                QString::fromStdString(Common::DataStructs::MediaTypeToString(device.MediaType)));
        if (!device.Firmware.empty())
            text += tr("\nFirmware Version: %1").arg(Text(device.Firmware));
        if (device.IsVirtualDevice()) {
            add(tr("RAID Drive %1").arg(number), text);
            // Member disks count from 1 again in each array. The array's own row is added first,
            // so its disks follow it in the list.
            int member = 0;
            for (const auto& disk : device.RaidDrives) {
                add(tr("    + Disk %1").arg(++member),
                    tr("Manufacturer: %1\nModel: %2\nSerial: %3\nSize: %4\nLocation: %5")
                        .arg(Text(disk.Manufacturer), Text(disk.Model), Text(disk.Serial),
                             Text(Common::Utils::String::FormatByteSize(disk.Size)), Text(disk.GetLocationText())));
            }
            // The array's row is already in the list; without this step it would be added again as
            // a storage device. It also means that EUI64, SMART health and remaining life are
            // printed for plain devices only.
            continue;
        }
        if (device.MediaType == 3 && !device.EUI64.empty())
            text += tr("\nEUI64: %1").arg(Text(device.EUI64));
        if (!device.PreWipeSmartData.OverallHealth.empty())
            text += tr("\nPre-erasure SMART Health Status: %1").arg(Text(device.PreWipeSmartData.OverallHealth));
        if (!device.PostWipeSmartData.OverallHealth.empty())
            text += tr("\nPost-erasure SMART Health Status: %1").arg(Text(device.PostWipeSmartData.OverallHealth));
        // -1 stands for no estimate and adds no line, while 0 is a value and gets one.
        if (device.EstimatedLifeRemaining != -1)
            text += tr("\nEstimated Life Remaining: %1")
                        .arg(ReportingHelper::RemainingDaysText(device.EstimatedLifeRemaining));
        add(tr("Storage Device %1").arg(number), text);
    }
    for (const auto& adapter : hardware.DisplayAdapters)
        add(tr("Display Adapter"),
            tr("Manufacturer: %1\nModel: %2").arg(Text(adapter.Manufacturer), Text(adapter.Model)));
    for (const auto& card : hardware.MultimediaCards)
        add(tr("Multimedia Adapter"), tr("Manufacturer: %1\nModel: %2").arg(Text(card.Manufacturer), Text(card.Model)));
    // This row is added even when all counts are zero. Chained arg calls work here because each
    // one fills the lowest marker left, and a number can't bring in a marker of its own.
    add(tr("USB Ports"),
        tr("USB Ports: %1\nUSB2 Ports: %2\nUSB3 Ports: %3")
            .arg(computer.USBPorts)
            .arg(computer.USB2Ports)
            .arg(computer.USB3Ports));
    // One non-zero count is enough to show the whole row, with zeros for the other generations.
    if (computer.ThunderboltPorts != 0 || computer.Thunderbolt2Ports != 0 || computer.Thunderbolt3Ports != 0
        || computer.Thunderbolt4Ports != 0) {
        add(tr("Thunderbolt Ports"),
            tr("Thunderbolt Ports: %1\nThunderbolt2 Ports: %2\nThunderbolt3 Ports: %3\nThunderbolt4 Ports: %4")
                .arg(computer.ThunderboltPorts)
                .arg(computer.Thunderbolt2Ports)
                .arg(computer.Thunderbolt3Ports)
                .arg(computer.Thunderbolt4Ports));
    }
    if (options.includeExtendedHardware) {
        // arg returns a new string and leaves this template unchanged, so one translated text
        // serves both loops below.
        const QString described = tr("Manufacturer: %1\nModel: %2\nDescription: %3");
        for (const auto& drive : hardware.OpticalDrives)
            add(tr("Optical Drive"),
                described.arg(Text(drive.Manufacturer), Text(drive.Model), Text(drive.Description)));
        for (const auto& controller : hardware.StorageControllers)
            add(tr("Storage Controller"),
                described.arg(Text(controller.Manufacturer), Text(controller.Model), Text(controller.Description)));
        for (const auto& battery : hardware.Batteries)
            add(tr("Battery"),
                tr("Manufacturer: %1\nModel: %2\nSerial: %3\nType: %4")
                    .arg(Text(battery.Manufacturer), Text(battery.Model), Text(battery.Serial), Text(battery.Type)));
        for (const auto& display : hardware.Displays)
            add(tr("Display"),
                tr("Manufacturer: %1\nModel: %2\nForm Factor: %3\nSize: %4")
                    .arg(Text(display.Manufacturer), Text(display.Model),
                         display.BuiltIn ? tr("Built In") : tr("External"), Text(display.Size)));
        // Lists every external device but only the first built-in one, so the order of the list
        // decides which built-in description is shown. Two external and two built-in entries give
        // three rows.
        const auto peripherals
            = [&add](const std::vector<Peripheral>& list, const QString& external, const QString& builtIn) {
                  bool builtInShown = false;
                  for (const auto& device : list) {
                      if (!device.BuiltIn)
                          add(external, Text(device.Description));
                      else if (!builtInShown) {
                          add(builtIn, Text(device.Description));
                          builtInShown = true;
                      }
                  }
              };
        peripherals(hardware.PointingDevices, tr("Mouse"), tr("Trackpad"));
        peripherals(hardware.Keyboards, tr("Keyboard (USB)"), tr("Keyboard (Built In)"));
        for (const auto& webcam : hardware.Webcams)
            add(tr("Webcam"), Text(webcam.Description));
        for (const auto& microphone : hardware.Microphones)
            add(tr("Microphone"), Text(microphone.Description));
        for (const auto& speaker : hardware.Speakers)
            add(tr("Speaker"), Text(speaker.Description));
        const Bios& bios = hardware.BIOS;
        QString firmware = tr("Manufacturer: %1\nVersion: %2").arg(Text(bios.Manufacturer), Text(bios.Version));
        // At most one revision line is added: Revision wins, and FirmwareRevision is used only
        // when Revision is empty.
        if (!bios.Revision.empty())
            firmware += tr("\nRevision: %1").arg(Text(bios.Revision));
        else if (!bios.FirmwareRevision.empty())
            firmware += tr("\nFirmware Revision: %1").arg(Text(bios.FirmwareRevision));
        add(tr("BIOS"), firmware);
    }
    RenderSection(section);
}

// Builds a name without an extension that is new at each call, so a caller has to keep the
// returned text to find its file again. Separators are converted before the name is appended, so
// the last one stays a forward slash on Windows too.
std::string VisualReport::MakeTempFilePath()
{
    return QDir::toNativeSeparators(Text(Common::Utils::FileSystem::GetTempDirectory())).toStdString() + "/qx-report-"
        + Common::Utils::Uuid::Create();
}

} // namespace Reporting::Generators::Visual
