/*
 * Turns one report record into a scrolling column of rich-text labels. SetReport stores the number
 * and identifier and hands over to RenderReport, which empties the column, writes the header,
 * sorts each job's operations by kind and ends with the hardware. The Add methods append to one
 * shared layout, so the order of calls is the order on screen. Their HTML comes from the small
 * template functions at the top, which insert values as they are, so record strings have to pass
 * through Html first. The report is read during the render and not kept: a changed record shows
 * only after another render.
 */
#include "Gui/Widgets/ReportPreviewWidget.h"

#include "Gui/Utils/Html.h"
#include "Gui/Utils/Initialization.h"
#include "Gui/Widgets/ScrollArea.h"
#include "common/Utils/String.h"
#include "common/Utils/Time.h"
#include "datastructs/Enumerations.h"
#include "datastructs/HardwareTestOperation.h"
#include "datastructs/Job.h"
#include "datastructs/Operation.h"
#include "datastructs/ReimagingOperation.h"
#include "datastructs/SelfTest.h"
#include "datastructs/VerifyOperation.h"
#include "datastructs/WipeOperation.h"

#include <QLabel>
#include <QVBoxLayout>

#include <vector>

using Common::DataStructs::Operation;
using Common::DataStructs::Report;
using Common::DataStructs::StorageDevice;

namespace {

// Rich text collapses runs of plain spaces, so the indentation in these templates is made of
// non-breaking spaces.
const char* const kGroupHeading = "\n<p>&nbsp;&nbsp;<b>%1</b></p>\n";
const char* const kFieldLine = "<p>&nbsp;&nbsp;<b>%1</b> %2</p>\n";
const char* const kItemLine = "<p>&nbsp;&nbsp;- %1</p>\n";
const char* const kUserFieldLine = "&nbsp;&nbsp;&nbsp;&nbsp;- <b>%1:</b> %2\n";

// The operation result that counts as success. The erasure, verification, diagnostics and
// re-imaging sections print a failure reason for every other value, not just for one particular
// failure code.
constexpr std::int32_t kSuccess = 2;

// Record values go into rich text: shown as written, never read as markup.
QString Group(const QString& heading)
{
    return QString::fromLatin1(kGroupHeading).arg(heading);
}

// Both values go into one arg call, which fills the two places in a single pass. With two chained
// calls, a label such as a test name containing "%2" would have that part replaced by the value.
// An empty value still leaves its label on screen.
QString Field(const QString& label, const QString& value)
{
    return QString::fromLatin1(kFieldLine).arg(label, value);
}

QString ItemLine(const QString& text)
{
    return QString::fromLatin1(kItemLine).arg(text);
}

// Escapes both parts itself, so callers pass raw record strings and must not escape them again.
// The space between them stays even if one part is empty.
QString Pair(const std::string& first, const std::string& second)
{
    return QStringLiteral("%1 %2").arg(Html(first), Html(second));
}

QString ResultText(std::int32_t result)
{
    return QString::fromStdString(Common::DataStructs::ActionStateToString(result));
}

QString MediaText(std::int32_t mediaType)
{
    return QString::fromStdString(Common::DataStructs::MediaTypeToString(mediaType));
}

QString LevelText(std::int32_t level)
{
    return QString::fromStdString(Common::DataStructs::ClassificationLevelToString(level));
}

// Result of a single test inside a diagnostics operation. Its numbering is separate from that of
// operation results: 2 means "Skipped" here, while an operation result of 2 is kSuccess. An
// unknown code gives an empty string, so the test's name still shows, with nothing after it.
QString TestResultText(std::int32_t result)
{
    switch (result) {
    case 0:
        return QStringLiteral("Pass");
    case 1:
        return QStringLiteral("Fail");
    case 2:
        return QStringLiteral("Skipped");
    case 3:
        return QStringLiteral("Not Performed");
    case 4:
        return QStringLiteral("Not Supported");
    default:
        return {};
    }
}

// Names a type for the debug message in RenderReport. The position in the table is the type
// number, so the order must agree with the cases of the switch there, and the bound of 8 must
// follow the table's length. Type 7 gives "Capture"; -1 and 8 fall outside and give an empty
// string.
QString OperationTypeText(std::int32_t type)
{
    static const char* const kTexts[]
        = { "Undefined", "Wipe", "Verify", "Hardware Inventory", "Hardware Test", "Self Test", "Reimage", "Capture" };
    return type >= 0 && type < 8 ? QString::fromLatin1(kTexts[type]) : QString();
}

QString Number(std::uint64_t value)
{
    return QString::number(value);
}

QString Size(std::uint64_t bytes)
{
    return QString::fromStdString(Common::Utils::String::FormatByteSize(bytes));
}

} // namespace

ReportPreviewWidget::ReportPreviewWidget(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* contentWidget = new QWidget;
    contentWidget->setContentsMargins(0, 0, 0, 0);
    // Points at the inner layout, the one that scrolls, and not at the outer one that holds the
    // scroll area. All rendering adds to and clears this inner layout, so the scroll area itself
    // lives through every render.
    content_ = new QVBoxLayout(contentWidget);
    content_->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Gui::Utils::CreateScrollArea(contentWidget, true));
}

// The number has to be stored before the render, because the header line reads it from the member.
// A direct call of RenderReport keeps the number and identifier of the last SetReport, or -1 and
// an empty identifier if there was none.
void ReportPreviewWidget::SetReport(int number, const std::string& uuid, const Report& report)
{
    number_ = number;
    uuid_ = uuid;
    RenderReport(report);
}

QStringList ReportPreviewWidget::Texts() const
{
    QStringList texts;
    for (int i = 0; i < content_->count(); ++i) {
        // Spacings and the final stretch are layout items without a widget. For them widget() is
        // null, the cast gives null as well, and they are skipped along with widgets that are not
        // labels.
        if (auto* label = qobject_cast<QLabel*>(content_->itemAt(i)->widget())) {
            texts << label->text();
        }
    }
    return texts;
}

void ReportPreviewWidget::AddLabel(const QString& text)
{
    // The panel is narrower than a long line (an identifier, a level's reason): wrapped,
    // the line stays whole without a horizontal scroll bar.
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    content_->addWidget(label);
}

void ReportPreviewWidget::AddSection(const QString& title)
{
    content_->addSpacing(10);
    content_->addWidget(Gui::Utils::CreateSubHeader(title, true));
}

// Rebuilds the whole column from the report. Null jobs and null operations are passed over without
// a trace on screen, and a report without jobs still gets its header and the hardware section.
void ReportPreviewWidget::RenderReport(const Report& report)
{
    // Must come first: everything after it only appends, so without it a second report would
    // appear below the first.
    Gui::Utils::ClearLayout(content_);
    content_->addWidget(Gui::Utils::CreateHeader(tr("Report %1").arg(number_)));
    content_->addSpacing(10);

    for (const auto& job : report.Jobs) {
        if (!job) {
            continue;
        }
        AddSection(tr("Job %1").arg(job->Number));
        // The identifier and the user fields are collected into one string, so they end up in a
        // single label and form one entry in Texts.
        QString jobText = Field(tr("UUID:"), Html(job->UUID));
        for (const auto& field : job->UserFields) {
            jobText += QString::fromLatin1(kUserFieldLine).arg(Html(field.Name), Html(field.Value));
        }
        if (!job->UserFields.empty()) {
            jobText += QStringLiteral("</br>");
        }
        AddLabel(jobText);

        // Operations are shown by kind, not in the order they are stored. A job holding verify,
        // wipe, inventory, wipe is shown as wipe, wipe, verify, inventory; within one kind the
        // stored order stays. The pointers are borrowed from the job and are used only within this
        // pass of the loop.
        std::vector<const Operation*> erasures, verifications, diagnostics, reimagings, inventories;
        for (const auto& operation : job->Operations) {
            if (!operation) {
                continue;
            }
            switch (operation->Type) {
            case 1:
                // The type number alone is not enough: AddErasure dereferences the wipe details
                // without a check, so an operation without them must not get into the list. The
                // verification and re-imaging cases keep the same rule for their own details.
                if (operation->WipeOperation) {
                    erasures.push_back(operation.get());
                }
                break;
            case 2:
                if (operation->VerifyOperation) {
                    verifications.push_back(operation.get());
                }
                break;
            case 3:
                // Needs no check for details, since AddInventory reads only the start time of the
                // operation itself.
                inventories.push_back(operation.get());
                break;
            case 4:
            case 5:
                // Both types share one section, and either kind of detail is enough to be listed.
                // AddDiagnostics therefore cannot count on test results being there and checks for
                // them again.
                if (operation->HardwareTestOperation || operation->SelfTest) {
                    diagnostics.push_back(operation.get());
                }
                break;
            case 6:
                if (operation->ReimagingOperation) {
                    reimagings.push_back(operation.get());
                }
                break;
            default:
                // Reached by types 0 and 7 and by numbers outside the table. Such an operation is
                // left out of the panel and leaves only this debug line, with empty brackets if
                // the number has no name.
                qCDebug(lcGui).noquote() << tr("Operation type [%1] does not match any valid categories")
                                                .arg(OperationTypeText(operation->Type));
                break;
            }
        }
        for (const Operation* operation : erasures) {
            AddErasure(report, *operation);
        }
        for (const Operation* operation : verifications) {
            AddVerification(report, *operation);
        }
        for (const Operation* operation : diagnostics) {
            AddDiagnostics(*operation);
        }
        for (const Operation* operation : reimagings) {
            AddReimaging(*operation);
        }
        for (const Operation* operation : inventories) {
            AddInventory(*operation);
        }
    }

    AddHardware(report.Hardware);
    content_->addSpacing(20);
    content_->addStretch(0);
}

// Returns the text instead of adding a label, so that the caller can append its own fields and
// show device and operation in one label.
QString ReportPreviewWidget::TargetDevice(const Report& report, const Operation& operation, bool withSmart) const
{
    const StorageDevice device = report.Hardware.FindStorageDevice(operation.GetDeviceIdentifier());
    QString text = Group(tr("Target Device"));
    text += ItemLine(Pair(device.Manufacturer, device.Model));
    text += ItemLine(tr("Serial: %1").arg(Html(device.Serial)));
    text += ItemLine(tr("Size: %1").arg(Size(device.Size)));
    text += ItemLine(tr("Media Type: %1").arg(MediaText(device.MediaType)));
    if (withSmart) {
        const std::string& post = device.PostWipeSmartData.OverallHealth;
        const std::string& pre = device.PreWipeSmartData.OverallHealth;
        // The health read after the wipe takes precedence, and the one from before it serves only
        // when the later one is empty. If both are empty, there is no health line at all.
        if (!post.empty()) {
            text += ItemLine(tr("Overall SMART Health: %1").arg(Html(post)));
        } else if (!pre.empty()) {
            text += ItemLine(tr("Overall SMART Health: %1").arg(Html(pre)));
        }
    }
    return text;
}

// Requires the wipe details to be present, which RenderReport checks before it lists the
// operation.
void ReportPreviewWidget::AddErasure(const Report& report, const Operation& operation)
{
    AddSection(tr("Erasure Operation"));
    const auto& wipe = *operation.WipeOperation;
    // Joins two independent flags into one value: an area that was found but not removed reads
    // "Yes / No".
    const auto foundRemoved = [this](bool found, bool removed) {
        return tr("%1 / %2").arg(found ? tr("Yes") : tr("No"), removed ? tr("Yes") : tr("No"));
    };
    QString text = TargetDevice(report, operation, true);
    text += Field(tr("Overwrite Method:"), Html(wipe.PatternName));
    text += Field(tr("Erasure Result:"), ResultText(operation.Result));
    // An unsuccessful result gets this line even when the recorded reason is empty. The two level
    // reasons further down work the other way: they depend on their own text and are left out when
    // it is empty.
    if (operation.Result != kSuccess) {
        text += Field(tr("Failure Reason:"), Html(operation.FailureReason));
    }
    text += Field(tr("NIST Method Level:"), LevelText(wipe.NistWipeLevel));
    if (!wipe.NistWipeLevelReason.empty()) {
        text += Field(tr("NIST Method Level Reason:"), Html(wipe.NistWipeLevelReason));
    }
    text += Field(tr("IEEE Method Level:"), LevelText(wipe.IeeeErasureLevel));
    if (!wipe.IeeeErasureLevelReason.empty()) {
        text += Field(tr("IEEE Method Level Reason:"), Html(wipe.IeeeErasureLevelReason));
    }
    text += Field(tr("Start Time:"), Html(operation.StartTime));
    text += Field(tr("End Time:"), Html(operation.EndTime));
    text += Field(tr("Dirty Sectors:"), Number(wipe.DirtySectors));
    text += Field(tr("Read Errors:"), Number(wipe.ReadErrors));
    text += Field(tr("Write Errors:"), Number(wipe.WriteErrors));
    text += Field(tr("Sectors Overwritten:"), Number(wipe.SectorsOverwritten));
    text += Field(tr("Sectors Not Overwritten:"), Number(wipe.SectorsNotOverwritten));
    text += Field(tr("Sectors Verified:"), Number(wipe.SectorsVerified));
    text += Field(tr("DCO Locked Found / Removed:"), foundRemoved(wipe.DCOLockFound, wipe.DCOLockRemoved));
    text += Field(tr("DCO Found / Removed:"), foundRemoved(wipe.DCOFound, wipe.DCORemoved));
    text += Field(tr("HPA Found / Removed:"), foundRemoved(wipe.HPAFound, wipe.HPARemoved));
    text += Field(tr("AMAX Found / Removed:"), foundRemoved(wipe.AMAXFound, wipe.AMAXRemoved));
    text += Field(tr("Security Locked:"), wipe.SecurityLocked ? tr("Yes") : tr("No"));
    text += Field(tr("Security Frozen Found / Removed:"),
                  foundRemoved(wipe.SecurityFrozenFound, wipe.SecurityFrozenRemoved));
    AddLabel(text);
}

void ReportPreviewWidget::AddVerification(const Report& report, const Operation& operation)
{
    AddSection(tr("Verification Operation"));
    const auto& verify = *operation.VerifyOperation;
    // Same device block as for an erasure, but without the SMART health line.
    QString text = TargetDevice(report, operation, false);
    text += Field(tr("Verification Result:"), ResultText(operation.Result));
    if (operation.Result != kSuccess) {
        text += Field(tr("Failure Reason:"), Html(operation.FailureReason));
    }
    text += Field(tr("Start Time:"), Html(operation.StartTime));
    text += Field(tr("End Time:"), Html(operation.EndTime));
    text += Field(tr("Read Errors:"), Number(verify.ReadErrors));
    text += Field(tr("Dirty Sectors:"), Number(verify.DirtySectors));
    text += Field(tr("Sectors Verified:"), Number(verify.SectorsVerified));
    AddLabel(text);
}

void ReportPreviewWidget::AddDiagnostics(const Operation& operation)
{
    AddSection(tr("Hardware Diagnostics Operation"));
    QString text = Field(tr("Diagnostics Result:"), ResultText(operation.Result));
    if (operation.Result != kSuccess) {
        text += Field(tr("Failure Reason:"), Html(operation.FailureReason));
    }
    text += Field(tr("Start Time:"), Html(operation.StartTime));
    text += Field(tr("End Time:"), Html(operation.EndTime));
    // A self test without hardware test details ends here, with just the result and the times.
    // Otherwise each test gives one field line, followed by its notes as list items.
    if (operation.HardwareTestOperation) {
        for (const auto& test : operation.HardwareTestOperation->Results) {
            text += Field(QStringLiteral("%1:").arg(Html(test.Name)), TestResultText(test.Result));
            for (const auto& note : test.Notes) {
                text += ItemLine(Html(note.Context) + QStringLiteral(": ") + Html(note.Note));
            }
        }
    }
    AddLabel(text);
}

// Gives each field a label of its own, where the erasure, verification and diagnostics sections
// put all fields into one. Texts therefore returns several entries for this section.
void ReportPreviewWidget::AddReimaging(const Operation& operation)
{
    AddSection(tr("Device Reimaging"));
    AddLabel(Field(tr("Result:"), ResultText(operation.Result)));
    if (operation.Result != kSuccess) {
        AddLabel(Field(tr("Failure Reason:"), Html(operation.FailureReason)));
    }
    AddLabel(Field(tr("Start Time:"), Html(operation.StartTime)));
    AddLabel(Field(tr("End Time:"), Html(operation.EndTime)));
    // The duration is not stored in the record but worked out from its two time strings: an end 90
    // seconds after the start is passed on as 90.
    const std::int64_t seconds = Common::Utils::Time::ParseIsoDateTime(operation.EndTime)
        - Common::Utils::Time::ParseIsoDateTime(operation.StartTime);
    AddLabel(Field(tr("Elapsed Time:"), QString::fromStdString(Common::Utils::Time::DurationToHms(seconds))));
    AddLabel(Field(tr("Image Name:"), Html(operation.ReimagingOperation->ImageName)));
}

void ReportPreviewWidget::AddInventory(const Operation& operation)
{
    AddSection(tr("Hardware Inventory"));
    AddLabel(Field(tr("Start Time:"), Html(operation.StartTime)));
}

void ReportPreviewWidget::AddHardware(const Common::DataStructs::Hardware& hardware)
{
    AddSection(tr("Hardware Information"));
    const auto& computer = hardware.Computer;
    QString text = Group(tr("Computer"));
    text += ItemLine(Pair(computer.Manufacturer, computer.Model));
    text += ItemLine(tr("Serial: %1").arg(Html(computer.Serial)));
    text += ItemLine(tr("USB Ports: %1, USB2 Ports: %2, USB3 Ports: %3")
                         .arg(Number(computer.USBPorts), Number(computer.USB2Ports), Number(computer.USB3Ports)));
    text += ItemLine(tr("Trusted Platform Module: %1")
                         .arg(QString::fromStdString(Common::DataStructs::TpmStatusToString(computer.TPM))));
    text += Group(tr("Motherboard"));
    text += ItemLine(Pair(hardware.Motherboard.Manufacturer, hardware.Motherboard.Model));
    text += ItemLine(tr("Serial: %1").arg(Html(hardware.Motherboard.Serial)));

    // Appends to the text captured by reference, so the blocks appear in the order of the calls
    // below. An empty list adds nothing, not even a heading; one entry takes the singular heading,
    // two or more the plural.
    const auto group = [&](const auto& list, const QString& one, const QString& many, const auto& itemText) {
        if (list.empty()) {
            return;
        }
        text += Group(list.size() == 1 ? one : many);
        for (const auto& entry : list) {
            text += ItemLine(itemText(entry));
        }
    };
    // Default entry text for hardware that has a manufacturer and a model. RAM sticks and storage
    // devices bring their own function, because they show a capacity, or a serial and size, as
    // well.
    const auto pair = [](const auto& entry) {
        return Pair(entry.Manufacturer, entry.Model);
    };
    group(hardware.Processors, tr("Processor"), tr("Processors"), pair);
    group(hardware.StorageDevices, tr("Storage Device"), tr("Storage Devices"), [this](const StorageDevice& device) {
        return Pair(device.Manufacturer, device.Model)
            + tr(", Serial: %1, Size: %2").arg(Html(device.Serial), Size(device.Size));
    });
    group(hardware.RamSticks, tr("RAM Stick"), tr("RAM Sticks"), [](const auto& stick) {
        return Pair(stick.Manufacturer, stick.Capacity);
    });
    group(hardware.NICS, tr("Network Interface Card"), tr("Network Interface Cards"), pair);
    group(hardware.OpticalDrives, tr("Optical Drive"), tr("Optical Drives"), pair);
    group(hardware.DisplayAdapters, tr("Display Adapter"), tr("Display Adapters"), pair);
    group(hardware.MultimediaCards, tr("Multimedia Card"), tr("Multimedia Cards"), pair);
    group(hardware.StorageControllers, tr("Storage Controller"), tr("Storage Controllers"), pair);
    group(hardware.Batteries, tr("Battery"), tr("Batteries"), pair);
    AddLabel(text);
}
