/*
 * Builds the XML form of an erasure report, and of an issue report, from finished report data.
 * ToXml sorts the operations by kind, numbers the devices and then writes description, erasures
 * and verifications, hardware, an optional reimaging part and user data in a fixed order through
 * one XmlTreeWriter. Elements are opened and closed by matching calls, so a missing or extra end
 * would shift all that follows. Integrity data is added once the text is complete. The writers are
 * const and keep their state in the XmlTreeWriter, but entry ids and device numbers are
 * process-wide.
 */
#include "Reporting/Generators/XmlGenerator.h"

#include "Integrations/CorvaneManagementConsole.h"
#include "Reporting/Generators/XmlEntries.h"
#include "Reporting/Generators/XmlSignature.h"
#include "common/Constants.h"
#include "common/Utils/File.h"
#include "common/Utils/String.h"
#include "common/Utils/Time.h"
#include "datastructs/Enumerations.h"
#include "datastructs/InterfaceType.h"
#include "datastructs/InventoryTexts.h"
#include "datastructs/WorkflowBlob.h"

#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>
#include <cmath>
#include <map>

namespace Reporting::Generators {

namespace {

using namespace Common::DataStructs;
namespace Str = Common::Utils::String;

// These numbers are the values of Operation::Type and also the index into the names in
// OperationTypeName, so the two must be changed together.
constexpr std::int32_t WipeType = 1;
constexpr std::int32_t VerifyType = 2;
constexpr std::int32_t InventoryType = 3;
constexpr std::int32_t HardwareTestType = 4;
constexpr std::int32_t SelfTestType = 5;
constexpr std::int32_t ReimageType = 6;

// Compared with StorageDevice::CommandSet to decide which attributes, log pages and namespace
// fields a drive gets.
constexpr std::int32_t Ata = 1;
constexpr std::int32_t Scsi = 2;
constexpr std::int32_t Nvme = 3;

// A tick is 100 nanoseconds, so ten million make one second.
constexpr std::int64_t TicksPerSecond = 10'000'000;

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// A type outside 0 to 7 gives an empty text instead of reading past the table. 7, Capture, has a
// name but no section in the report, so ToXml logs it.
const char* OperationTypeName(std::int32_t type)
{
    static constexpr const char* names[]
        = { "Undefined", "Wipe", "Verify", "Hardware Inventory", "Hardware Test", "Self Test", "Reimage", "Capture" };
    return type >= 0 && type < 8 ? names[type] : "";
}

// Result 2 is success and 3 a cancellation; whatever else arrives, an unknown value included, is
// reported as failed rather than passed over.
QString ResultState(std::int32_t result)
{
    if (result == 2)
        return QStringLiteral("Successful");
    return result == 3 ? QStringLiteral("cancelled") : QStringLiteral("failed");
}

// The word becomes the name of the container around a finding in WriteFindings. A type outside 0
// to 3 gives a null string.
QString FindingName(std::int32_t type)
{
    static constexpr const char* names[] = { "unknown", "information", "exception", "failure" };
    return type >= 0 && type < 4 ? QString::fromLatin1(names[type]) : QString();
}

// The word goes into the step names of StepTypeText. TcgFeatureClasses makes the same split for a
// drive's features, so a new version belongs in both.
QString TcgWord(std::int32_t tcgVersion)
{
    switch (tcgVersion) {
    case 1:
    case 2:
    case 3:
        return QStringLiteral("opal");
    case 4:
        return QStringLiteral("opalite");
    case 5:
        return QStringLiteral("enterprise");
    case 6:
    case 7:
        return QStringLiteral("pyrite");
    case 8:
        return QStringLiteral("ruby");
    default:
        return {};
    }
}

// The class words of a drive's TCG features; an Opalite drive also speaks Opal.
QStringList TcgFeatureClasses(std::int32_t tcgVersion)
{
    switch (tcgVersion) {
    case 4:
        return { QStringLiteral("opalite"), QStringLiteral("opal") };
    case 5:
        return { QStringLiteral("enterprise") };
    case 6:
    case 7:
        return { QStringLiteral("pyrite") };
    case 8:
        return { QStringLiteral("ruby") };
    // Versions 1 to 3 end here, and so does a number without a case of its own; WriteDisk asks
    // just for versions above 0.
    default:
        return { QStringLiteral("opal") };
    }
}

bool IsAction(const ActionDetails& step, std::initializer_list<ActionType> types)
{
    // The step's action is compared as an unsigned number, so each enumerator is cast first.
    return std::any_of(types.begin(), types.end(), [&](ActionType t) {
        return step.ActionType == static_cast<std::uint32_t>(t);
    });
}

std::int64_t Seconds(std::int64_t ticks)
{
    // The fraction of a second is cut off: 19,999,999 ticks give 1.
    return ticks / TicksPerSecond;
}

// Looks up the attribute with id 5, the reallocated sector count of SMART, and reads its raw text
// as a number. A drive that does not list it counts as 0, the same as a drive with no remapped
// sectors.
std::uint64_t RemappedCount(const Smart& smart)
{
    const auto it
        = std::find_if(smart.SmartAttributes.begin(), smart.SmartAttributes.end(), [](const SmartAttribute& a) {
              return a.ID == "5";
          });
    if (it == smart.SmartAttributes.end())
        return 0;
    return Str::ToULongLong(Str::Trim(it->RawValue, " \t,"), 0);
}

// The text is read as signed and then cast, so "-1" becomes a value above the limit of AddEntry,
// and the entry is left out instead of showing a false number.
std::uint64_t SignedNumber(const std::string& text)
{
    return static_cast<std::uint64_t>(Str::ToLongLong(text, 0));
}

// States what the operation did to the accessible region. A null operation, as in the list of
// installed disks, gives Exists, and so does one with neither a verification nor a wipe. The
// verification is looked at first, so an operation holding both is judged as a verification.
QString DeviceStatus(const XmlGenerator::OperationPtr& operation)
{
    if (operation && operation->VerifyOperation)
        return operation->Result == 2 ? QStringLiteral("Verified") : QStringLiteral("Verification failed");
    if (operation && operation->WipeOperation)
        return operation->Result == 2 ? QStringLiteral("Erased") : QStringLiteral("Not erased");
    return QStringLiteral("Exists");
}

} // namespace

// Names a step of an erasure by its state number. States 10 and 11 both read as data verification,
// and states 32 and 37 insert the word for the drive's TCG version. A state without a case gives a
// null string, which AddTextEntry then leaves out, so the step is written without a type.
QString StepTypeText(std::uint32_t state, std::int32_t tcgVersion)
{
    switch (state) {
    case 2:
        return QStringLiteral("overwriting");
    case 3:
        return QStringLiteral("enhanced secure erase");
    case 4:
        return QStringLiteral("sanitize step (sanitize block erase)");
    case 5:
        return QStringLiteral("sanitize step (sanitize crypto erase)");
    case 6:
        return QStringLiteral("sanitize step (sanitize overwrite)");
    case 10:
    case 11:
        return QStringLiteral("verify data");
    case 32:
        return QStringLiteral("sanitize step (tcg %1 psid revert)").arg(TcgWord(tcgVersion));
    case 35:
        return QStringLiteral("format unit");
    case 36:
        return QStringLiteral("format nvme (crypto erase)");
    case 37:
        return QStringLiteral("sanitize step (tcg %1 crypto erase)").arg(TcgWord(tcgVersion));
    case 38:
        return QStringLiteral("sanitize step (tcg block erase)");
    case 39:
        return QStringLiteral("sanitize step (tcg overwrite data erase)");
    case 40:
        return QStringLiteral("sanitize step (tcg unmap)");
    case 41:
        return QStringLiteral("sanitize step (tcg reset write pointers)");
    case 43:
        return QStringLiteral("format nvme (user data erase)");
    case 44:
        return QStringLiteral("secure erase");
    case 45:
        return QStringLiteral("reset master boot record");
    case 53:
        return QStringLiteral("ensure remapped sector erasure");
    default:
        return {};
    }
}

// Gives the state of the region hidden by HPA or AMAX. What the operation itself recorded wins
// over the two flags, which count just when there is no wipe and no verification.
QString HpaRegionStatus(const XmlGenerator::OperationPtr& operation, bool hpaPresent, bool amaxPresent)
{
    if (operation && operation->WipeOperation) {
        const auto& wipe = *operation->WipeOperation;
        if (!wipe.HPAFound && !wipe.AMAXFound)
            return QStringLiteral("Doesn't exist");
        // Removal alone is not enough: with HPAFound and HPARemoved set, Result 2 gives Erased but
        // Result 3 gives Not erased.
        return (wipe.HPARemoved || wipe.AMAXRemoved) && operation->Result == 2 ? QStringLiteral("Erased")
                                                                               : QStringLiteral("Not erased");
    }
    if (operation && operation->VerifyOperation) {
        const auto& verify = *operation->VerifyOperation;
        return verify.HPAFound || verify.AMAXFound ? QStringLiteral("Exists") : QStringLiteral("Doesn't exist");
    }
    return hpaPresent || amaxPresent ? QStringLiteral("Exists") : QStringLiteral("Doesn't exist");
}

// Asks the same sources in the same order as HpaRegionStatus: a wipe's findings, then a
// verification's, then the drive's flags. Locked is an extra state that the other region does not
// have.
QString DcoRegionStatus(const XmlGenerator::OperationPtr& operation, bool dcoPresent, bool dcoLocked)
{
    if (operation && operation->WipeOperation) {
        const auto& wipe = *operation->WipeOperation;
        if (!wipe.DCOFound)
            return QStringLiteral("Doesn't exist");
        // Tested before the removal, so a lock that was found and stayed is reported as Locked
        // whatever the operation's result.
        if (wipe.DCOLockFound && !wipe.DCOLockRemoved)
            return QStringLiteral("Locked");
        return wipe.DCORemoved && operation->Result == 2 ? QStringLiteral("Erased") : QStringLiteral("Not erased");
    }
    if (operation && operation->VerifyOperation) {
        const auto& verify = *operation->VerifyOperation;
        if (!verify.DCOFound)
            return QStringLiteral("Doesn't exist");
        return verify.DCOLockFound ? QStringLiteral("Locked") : QStringLiteral("Exists");
    }
    // The lock comes before presence, so a locked drive reads Locked even when dcoPresent is
    // false.
    if (dcoLocked)
        return QStringLiteral("Locked");
    return dcoPresent ? QStringLiteral("Exists") : QStringLiteral("Doesn't exist");
}

// Writes one feature text such as "tcg opal crypto erase", and nothing when the drive lacks it, so
// callers can pass each capability flag without testing it first.
void AddTcgFeature(XmlTreeWriter& writer, const QString& classWord, const QString& methodWords, bool supported)
{
    if (supported)
        AddTextEntry(writer, QStringLiteral("feature"), QStringLiteral("tcg %1 %2").arg(classWord, methodWords));
}

// The clock flag picks the clock_source word in the description, and the zone is passed to both
// time formatters below.
XmlGenerator::XmlGenerator(bool clockFromConsole, const QTimeZone& reportTimeZone)
    : clockFromConsole(clockFromConsole)
    , reportTimeZone(reportTimeZone)
{
}

QString XmlGenerator::IsoTime(const std::string& iso) const
{
    return Text(Common::Utils::Time::FormatIsoTimestamp(iso, reportTimeZone));
}

// Takes whole seconds, so the tick values of a step go through Seconds first.
QString XmlGenerator::EpochTime(std::int64_t seconds) const
{
    return Text(Common::Utils::Time::FormatEpochTimestamp(seconds, reportTimeZone));
}

// Packs the finished XML with its file name and target. The work is in ToXml, which keeps nothing
// in the generator, so the same report can be made again; operations with a uuid keep their ids
// through EntryIdOf.
FileInfo XmlGenerator::Create(const Report& report)
{
    const QString fileName = GetFileName(report);
    const std::string content = ToXml(report);
    return FileInfo(GetTarget(report), content, fileName, QStringLiteral("xml"), {});
}

// Writes the head shared by the erasure report and the issue report: document id, product, date
// and clock. The caller supplies product id and date, since the two reports derive them
// differently.
void XmlGenerator::WriteDescription(XmlTreeWriter& writer, const Report& report, std::uint64_t productId,
                                    const QString& date) const
{
    writer.StartElement(QStringLiteral("description"));
    // Lower case gives the id one spelling however the report stored its uuid.
    writer.TextElement(QStringLiteral("document_id"), Text(Str::ToLower(report.Uuid)));
    writer.StartElement(QStringLiteral("document_log"));
    writer.StartElement(QStringLiteral("log_entry"));
    writer.StartElement(QStringLiteral("author"));
    writer.StartElement(QStringLiteral("product_name"));
    writer.Attribute(QStringLiteral("id"), QString::number(productId));
    writer.Attribute(QStringLiteral("name"), Text(report.ProductName));
    writer.Text(Text(report.ProductName));
    writer.EndElement();
    writer.TextElement(QStringLiteral("product_version"), Text(report.ProductVersion));
    writer.TextElement(QStringLiteral("product_revision"), {});
    writer.EndElement(); // author
    writer.TextElement(QStringLiteral("date"), date);
    // States which clock the times rest on: "mc" when clockFromConsole is set, otherwise "bios".
    writer.TextElement(QStringLiteral("clock_source"),
                       clockFromConsole ? QStringLiteral("mc") : QStringLiteral("bios"));
    writer.EndElement(); // log_entry
    writer.EndElement(); // document_log
    writer.EndElement(); // description
}

// Makes the whole document in two passes. The first sorts the operations into lists and picks the
// date and the workflow job. The second writes the sections and needs those lists complete,
// because the product id and the presence of the reimaging part depend on them.
std::string XmlGenerator::ToXml(const Report& report) const
{
    std::vector<OperationPtr> erasures, verifications, hardwareTests, reimages;
    QString date;
    bool dated = false;
    // Borrowed from a shared pointer in the report, which outlives its use here. It stays null
    // when no job has entity information or a workflow.
    const Job* workflowJob = nullptr;
    for (const auto& job : report.Jobs) {
        if (!job)
            continue;
        // The first matching job wins; later jobs with a workflow do not replace it.
        if (!workflowJob && (!job->EntityInformation.empty() || job->Workflow))
            workflowJob = job.get();
        for (const auto& operation : job->Operations) {
            if (!operation)
                continue;
            // The report date is the start of the first non-null operation, even one that no
            // section shows. The flag, not an empty date, marks it as taken, so an operation whose
            // time formats to nothing still settles it.
            if (!dated) {
                date = IsoTime(operation->StartTime);
                dated = true;
            }
            // An operation is listed only when its type and its payload agree, since the writers
            // dereference the payload without a test. A Wipe without WipeOperation is therefore
            // dropped silently, and so is an inventory; the last branch logs types outside the six
            // known ones, such as 7.
            const auto type = operation->Type;
            if (type == WipeType && operation->WipeOperation)
                erasures.push_back(operation);
            else if (type == VerifyType && operation->VerifyOperation)
                verifications.push_back(operation);
            else if ((type == HardwareTestType || type == SelfTestType)
                     && (operation->HardwareTestOperation || operation->SelfTest))
                hardwareTests.push_back(operation);
            else if (type == ReimageType && operation->ReimagingOperation)
                reimages.push_back(operation);
            else if (type != InventoryType && type != WipeType && type != VerifyType && type != HardwareTestType
                     && type != SelfTestType && type != ReimageType)
                qCDebug(lcXmlReport).noquote()
                    << tr("Operation type [%1] does not match any valid categories").arg(OperationTypeName(type));
        }
    }

    // Erasure outranks verification, and both outrank the rest: one erasure beside five
    // verifications gives the wipe product. A report with just reimaging or an inventory falls to
    // the hardware test product.
    const std::int32_t productType = !erasures.empty() ? WipeType
        : !verifications.empty()                       ? VerifyType
                                                       : HardwareTestType;
    const std::uint64_t productId = CorvaneManagementConsole::ProductIdForOperationType(productType);

    std::vector<std::string> devices;
    for (const auto& device : report.Hardware.StorageDevices)
        devices.push_back(device.UUID);
    // Comes before the first WriteDisk, which asks for the numbers. Drives are numbered in the
    // order of the report, and those that an earlier report of this process numbered keep theirs.
    NumberDevices(devices);

    XmlTreeWriter writer;
    writer.StartElement(QStringLiteral("root"));
    writer.StartElement(QStringLiteral("report"));
    writer.StartElement(QStringLiteral("corvane_data"));
    WriteDescription(writer, report, productId, date);

    // Written even when both lists are empty, so a hardware-only report has this section with an
    // empty container. Verifications share the container with the erasures and follow them.
    writer.StartElement(QStringLiteral("corvane_erasure_report"));
    StartEntries(writer, QStringLiteral("erasures"));
    for (const auto& operation : erasures)
        WriteErasure(writer, report.Hardware, operation);
    for (const auto& operation : verifications)
        WriteVerification(writer, report.Hardware, operation);
    writer.EndElement();
    writer.EndElement();

    writer.StartElement(QStringLiteral("corvane_hardware_report"));
    // Without a workflow job the system part gets an empty list and a null workflow, which
    // WriteComputer takes as nothing to write.
    WriteSystem(writer, report.Hardware, hardwareTests,
                workflowJob ? workflowJob->EntityInformation : std::vector<KeyValueEntry>(),
                workflowJob ? workflowJob->Workflow : nullptr);
    writer.EndElement();

    // The section appears just when something was reimaged, and it holds the first reimaging
    // operation; further ones are not written.
    if (!reimages.empty()) {
        // The start-up program adds its own entry beside this one and signs again.
        writer.StartElement(QStringLiteral("corvane_reimage_report"));
        StartEntries(writer, QStringLiteral("reimages"));
        WriteReimage(writer, reimages.front());
        writer.EndElement();
        writer.EndElement();
    }

    writer.EndElement(); // corvane_data
    // user_data stands beside corvane_data, not inside it, so the end above has to come first.
    writer.StartElement(QStringLiteral("user_data"));
    WriteUserData(writer, report);
    writer.EndElement();
    writer.EndElement(); // report
    writer.EndElement(); // root

    return AddIntegrity(QString::fromUtf8(writer.Document().ToDocument())).toStdString();
}

// Builds a document with the same head but an issue section that holds a comment and the bundle.
// It always uses the product id for wipes, since the report's operations are not looked at here.
FileInfo XmlGenerator::ToIssueReportXml(const Report& report, const std::string& bundlePath,
                                        const QString& comment) const
{
    XmlTreeWriter writer;
    writer.StartElement(QStringLiteral("root"));
    writer.StartElement(QStringLiteral("report"));
    writer.StartElement(QStringLiteral("corvane_data"));
    WriteDescription(writer, report, CorvaneManagementConsole::ProductIdForOperationType(WipeType), IsoTime({}));
    writer.StartElement(QStringLiteral("corvane_issue_report"));
    StartEntries(writer, QStringLiteral("issues"));
    // An empty comment is replaced by a translated standard line with the product name, as
    // AddTextEntry would otherwise leave the entry out.
    AddTextEntry(
        writer, QStringLiteral("comment"),
        comment.isEmpty()
            ? tr("Issue Report for %1").arg(QString::fromLatin1(Common::ProductName.data(), Common::ProductName.size()))
            : comment);
    // An unreadable bundle reads as empty and is sent as no data at all.
    const std::string bundle = Common::Utils::File::TryReadFile(bundlePath);
    // An empty bundle is not sealed, but the binary-data entry is still written around the empty
    // text.
    const std::string sealed = bundle.empty() ? std::string() : SealIssueBundle(bundle);
    writer.StartElement(QStringLiteral("entry"));
    writer.Attribute(QStringLiteral("name"), QStringLiteral("binary-data"));
    writer.Attribute(QStringLiteral("type"), QStringLiteral("binary"));
    // The sealed data passes through QString as UTF-8, so it has to be text and not raw bytes.
    writer.Text(Text(sealed));
    writer.EndElement();
    writer.EndElement(); // issues
    writer.EndElement(); // corvane_issue_report
    writer.EndElement(); // corvane_data
    writer.EndElement(); // report
    writer.EndElement(); // root
    const std::string content = AddIntegrity(QString::fromUtf8(writer.Document().ToDocument())).toStdString();
    return FileInfo(GetTarget(report), content, GetFileName(report), QStringLiteral("xml"), {});
}

// Writes the findings twice: first each one in a container named after its type, then a flat list
// of the same ids under "messages". With no findings the outer container stays empty and the flat
// list is left out.
void XmlGenerator::WriteFindings(XmlTreeWriter& writer, const QString& name, const Operation& operation) const
{
    StartEntries(writer, name);
    for (const auto& finding : operation.Exceptions) {
        StartEntries(writer, FindingName(finding.Type));
        AddEntry(writer, QStringLiteral("message_id"), static_cast<std::uint64_t>(finding.Id));
        AddTextEntry(writer, QStringLiteral("message"), finding.Message);
        AddTextEntry(writer, QStringLiteral("info"), finding.Information);
        // A count of zero is left out rather than written as 0.
        if (finding.Sectors != 0)
            AddEntry(writer, QStringLiteral("n_sectors"), finding.Sectors);
        writer.EndElement();
    }
    if (!operation.Exceptions.empty()) {
        StartEntries(writer, QStringLiteral("messages"));
        for (const auto& finding : operation.Exceptions)
            AddEntry(writer, QStringLiteral("message_id"), static_cast<std::uint64_t>(finding.Id));
        writer.EndElement();
    }
    writer.EndElement();
}

// Writes one numbered step, for erasures and verifications alike. inVerification changes three
// things: the type is a fixed word, write errors are not added, and pattern and sector details are
// not held back for certain actions.
void XmlGenerator::WriteStep(XmlTreeWriter& writer, int number, const ActionDetails& step, const StorageDevice& device,
                             bool inVerification) const
{
    // For these three actions the pattern, the sector count and the percentage are left out; the
    // processed container is still written with its type.
    const bool noSurface = !inVerification
        && IsAction(step, { ActionType::FirmwareErase, ActionType::ZeroFirstSector, ActionType::PsidRevert });
    StartEntries(writer, QStringLiteral("step"));
    AddEntry(writer, QStringLiteral("number"), static_cast<std::uint64_t>(number));
    AddTextEntry(writer, QStringLiteral("type"),
                 inVerification ? QStringLiteral("verify_data") : StepTypeText(step.State, device.TcgVersion));
    if (!noSurface)
        AddTextEntry(writer, QStringLiteral("pattern"), step.Pattern);
    // Read errors 2 and write errors 3 give 5 in an erasure and 2 in a verification.
    AddEntry(writer, QStringLiteral("errors"), inVerification ? step.ReadErrors : step.ReadErrors + step.WriteErrors);
    // Success and cancellation have their own words; every other error code becomes failed.
    const QString state = step.Error == ErrorCode::Success ? QStringLiteral("completed")
        : step.Error == ErrorCode::Canceled                ? QStringLiteral("cancelled")
                                                           : QStringLiteral("failed");
    AddTextEntry(writer, QStringLiteral("state"), state);
    // Both ends are cut to whole seconds before subtracting, so the elapsed time equals the
    // difference of the two times shown. Ticks 19,999,999 and 20,000,000 show as seconds 1 and 2
    // and one elapsed second, not zero.
    const std::int64_t start = Seconds(step.StartTime);
    const std::int64_t end = Seconds(step.EndTime);
    AddTextEntry(writer, QStringLiteral("elapsed_time"), Common::Utils::Time::DurationToHms(end - start));
    AddTextEntry(writer, QStringLiteral("start_time"), EpochTime(start));
    AddTextEntry(writer, QStringLiteral("end_time"), EpochTime(end));
    StartEntries(writer, QStringLiteral("processed"));
    // Everything but a partial verification is described as covering the entire surface, the steps
    // without sector data included.
    AddTextEntry(writer, QStringLiteral("type"),
                 IsAction(step, { ActionType::PartialVerify }) ? QStringLiteral("blocks")
                                                               : QStringLiteral("entire_surface"));
    if (!noSurface) {
        AddEntry(writer, QStringLiteral("n_sectors"), step.SectorsProcessed);
        // Guards the division: a drive with 0 sectors gets no percentage. The conversion to double
        // avoids integer division, which would give 0 for an unfinished step, and floor drops the
        // fraction: 999 of 1000 sectors give 99.
        if (device.Sectors != 0)
            AddEntry(writer, QStringLiteral("percentage"),
                     static_cast<std::uint64_t>(std::floor(static_cast<double>(step.SectorsProcessed)
                                                           / static_cast<double>(device.Sectors) * 100.0)));
    }
    writer.EndElement();
    writer.EndElement();
}

// Writes one erasure: id and target disk, counters, state, findings, times, the standard, the
// rounds and the steps. The operation must carry a WipeOperation, which ToXml has checked; the
// drive is looked up by uuid in the report's own hardware.
void XmlGenerator::WriteErasure(XmlTreeWriter& writer, const Hardware& hardware, const OperationPtr& operation) const
{
    const auto& wipe = *operation->WipeOperation;
    const StorageDevice device = hardware.FindStorageDevice(wipe.StorageDeviceUUID);
    StartEntries(writer, QStringLiteral("erasure"));
    // The id is tied to the operation's uuid, so writing the report again gives the same
    // erasure_id.
    AddEntry(writer, QStringLiteral("erasure_id"), EntryIdOf(operation->UUID));
    AddTextEntry(writer, QStringLiteral("timestamp"), IsoTime(operation->StartTime));
    // Written as a target, the disk leaves out its SMART, self-test and workflow parts; the
    // operation is passed so that the region states describe its outcome.
    WriteDisk(writer, device, QStringLiteral("target"), {}, operation);
    AddEntry(writer, QStringLiteral("processed_sectors"), wipe.SectorsOverwritten);
    AddEntry(writer, QStringLiteral("unprocessed_sectors"), wipe.SectorsNotOverwritten);
    // Dirty sectors have their own entry and are not part of the total: read 2, write 1 and dirty
    // 4 give a total of 3 and mismatch_errors 4.
    AddEntry(writer, QStringLiteral("total_errors"), wipe.ReadErrors + wipe.WriteErrors);
    AddEntry(writer, QStringLiteral("read_errors"), wipe.ReadErrors);
    AddEntry(writer, QStringLiteral("mismatch_errors"), wipe.DirtySectors);
    AddTextEntry(writer, QStringLiteral("state"), ResultState(operation->Result));
    WriteFindings(writer, QStringLiteral("erasure_details"), *operation);
    // The two ISO times are parsed for the duration, since the entries below them are texts
    // already formatted for the report's zone.
    const auto start = Common::Utils::Time::ParseIsoDateTime(operation->StartTime);
    const auto end = Common::Utils::Time::ParseIsoDateTime(operation->EndTime);
    AddTextEntry(writer, QStringLiteral("elapsed_time"), Common::Utils::Time::DurationToHms(end - start));
    AddTextEntry(writer, QStringLiteral("start_time"), IsoTime(operation->StartTime));
    AddTextEntry(writer, QStringLiteral("end_time"), IsoTime(operation->EndTime));

    // For these two standards the name is followed by the level's text when the level is above 1;
    // a level of 0 or 1 leaves the plain name. Each standard reads its own level field, so a NIST
    // name with just an IEEE level set stays plain.
    QString standard = Text(wipe.PatternName);
    if (Str::EqualsIgnoreCase(wipe.PatternName, "NIST 800-88") && wipe.NistWipeLevel > 1)
        standard += QLatin1Char(' ') + Text(ClassificationLevelToString(wipe.NistWipeLevel));
    else if (Str::EqualsIgnoreCase(wipe.PatternName, "IEEE 2883-2022") && wipe.IeeeErasureLevel > 1)
        standard += QLatin1Char(' ') + Text(ClassificationLevelToString(wipe.IeeeErasureLevel));
    AddTextEntry(writer, QStringLiteral("erasure_standard_name"), standard);

    // Sum of the passes that the drive's firmware carried out. OverwritePasses counts these too,
    // so they are subtracted below to get the overwriting rounds.
    const std::uint32_t firmware = static_cast<std::uint32_t>(wipe.EnhancedSecureErasePasses)
        + static_cast<std::uint32_t>(wipe.SanitizeDeviceCryptoErasePasses)
        + static_cast<std::uint32_t>(wipe.SanitizeDeviceBlockErasePasses)
        + static_cast<std::uint32_t>(wipe.SanitizeDeviceOverwritePasses)
        + static_cast<std::uint32_t>(wipe.TcgFirmwarePasses) + static_cast<std::uint32_t>(wipe.FormatUnitPasses);
    // Signed arithmetic keeps a negative difference visible to the max below: 3 passes with 1 by
    // firmware give 2 overwriting rounds, while 1 pass with 2 by firmware gives -1 and is reported
    // as 0.
    const std::int64_t overwrite = static_cast<std::int64_t>(wipe.OverwritePasses) - firmware;
    // Firmware passes above the overwrite passes must not wrap to a huge round count.
    AddEntry(writer, QStringLiteral("overwriting_rounds"),
             static_cast<std::uint64_t>(std::max<std::int64_t>(0, overwrite)));
    AddEntry(writer, QStringLiteral("firmware_rounds"), firmware);
    AddEntry(writer, QStringLiteral("total_erasure_rounds"), static_cast<std::uint64_t>(wipe.OverwritePasses));

    StartEntries(writer, QStringLiteral("steps"));
    int number = 0;
    for (const auto& step : operation->Steps) {
        // Left out ahead of the wider test below, whatever IsOverwriteAction says of it.
        if (IsAction(step, { ActionType::OverwritePreFirmware }))
            continue;
        // Kept are overwrites, verifications, first-sector zeroing and PSID reverts; other
        // recorded actions are passed over.
        if (!step.IsOverwriteAction() && !step.IsVerifyAction()
            && !IsAction(step, { ActionType::ZeroFirstSector, ActionType::PsidRevert }))
            continue;
        // The number rises just for steps that are written, so skipped steps leave no gaps.
        WriteStep(writer, ++number, step, device, false);
    }
    writer.EndElement();
    writer.EndElement();
}

// Counterpart of WriteErasure for a verification; it needs VerifyOperation to be set, as ToXml
// ensures. Here the disk comes after the counters, times and excluded ranges instead of near the
// top, so merging the two functions would change the document.
void XmlGenerator::WriteVerification(XmlTreeWriter& writer, const Hardware& hardware,
                                     const OperationPtr& operation) const
{
    const auto& verify = *operation->VerifyOperation;
    const StorageDevice device = hardware.FindStorageDevice(verify.StorageDeviceUUID);
    StartEntries(writer, QStringLiteral("verification"));
    // Drawn from the same sequence as the erasure ids, so an erasure and a verification with
    // different uuids do not share a number.
    AddEntry(writer, QStringLiteral("id"), EntryIdOf(operation->UUID));
    AddTextEntry(writer, QStringLiteral("timestamp"), IsoTime(operation->StartTime));
    AddEntry(writer, QStringLiteral("processed_sectors"), verify.SectorsVerified);
    // Never wrap below zero.
    AddEntry(writer, QStringLiteral("unprocessed_sectors"),
             verify.TotalSectors > verify.SectorsVerified ? verify.TotalSectors - verify.SectorsVerified : 0);
    AddEntry(writer, QStringLiteral("total_errors"), verify.ReadErrors);
    AddTextEntry(writer, QStringLiteral("state"), ResultState(operation->Result));
    const auto start = Common::Utils::Time::ParseIsoDateTime(operation->StartTime);
    const auto end = Common::Utils::Time::ParseIsoDateTime(operation->EndTime);
    AddTextEntry(writer, QStringLiteral("elapsed_time"), Common::Utils::Time::DurationToHms(end - start));
    AddTextEntry(writer, QStringLiteral("start_time"), IsoTime(operation->StartTime));
    AddTextEntry(writer, QStringLiteral("end_time"), IsoTime(operation->EndTime));
    AddTextEntry(writer, QStringLiteral("standard_name"), verify.Method);

    // Sector numbers are inclusive at both ends. 100 sectors skipped at the beginning give 0 to
    // 99; 50 skipped at the end of 1000 give 950 to 999.
    StartEntries(writer, QStringLiteral("excluded_verification_ranges"));
    // Counted per written range, so a sole range at the end gets id 1.
    std::uint64_t rangeId = 0;
    if (verify.SectorsSkippedAtBeginning >= 1) {
        StartEntries(writer, QStringLiteral("excluded_verification_range"));
        AddEntry(writer, QStringLiteral("range_id"), ++rangeId);
        AddEntry(writer, QStringLiteral("start_sector"), 0);
        AddEntry(writer, QStringLiteral("end_sector"),
                 static_cast<std::uint64_t>(verify.SectorsSkippedAtBeginning) - 1);
        writer.EndElement();
    }
    if (verify.SectorsSkippedAtEnd > 0) {
        StartEntries(writer, QStringLiteral("excluded_verification_range"));
        AddEntry(writer, QStringLiteral("range_id"), ++rangeId);
        AddEntry(writer, QStringLiteral("start_sector"),
                 verify.TotalSectors - static_cast<std::uint64_t>(verify.SectorsSkippedAtEnd));
        AddEntry(writer, QStringLiteral("end_sector"), verify.TotalSectors - 1);
        writer.EndElement();
    }
    writer.EndElement();

    WriteDisk(writer, device, QStringLiteral("target"), {}, operation);
    WriteFindings(writer, QStringLiteral("verification_details"), *operation);
    StartEntries(writer, QStringLiteral("steps"));
    int number = 0;
    for (const auto& step : operation->Steps) {
        // Other steps of the operation are passed over without using up a number.
        if (IsAction(step, { ActionType::FullVerify, ActionType::PartialVerify }))
            WriteStep(writer, ++number, step, device, true);
    }
    writer.EndElement();
    writer.EndElement();
}

// Writes one drive in two roles: as "disk" in the hardware inventory and as "target" inside an
// erasure or verification. The role decides the name of the id and whether SMART, self-test and
// workflow data follow. A null operation, as the inventory passes, makes the regions show the
// drive's recorded state.
void XmlGenerator::WriteDisk(XmlTreeWriter& writer, const StorageDevice& device, const QString& name,
                             const std::vector<OperationPtr>& selfTests, const OperationPtr& operation) const
{
    const bool nvme = device.CommandSet == Nvme;
    const bool isDisk = name == QStringLiteral("disk");

    // Data taken after the wipe is preferred as the more recent; data from before it is the
    // fallback, and null means that neither was collected.
    const Smart* source = device.PostWipeSmartData.HasData() ? &device.PostWipeSmartData
        : device.PreWipeSmartData.HasData()                  ? &device.PreWipeSmartData
                                                             : nullptr;
    // A health text containing "pass" in any letter case counts as good, and another text as bad;
    // N/A is kept for a drive without SMART data.
    const QString health = !source                               ? QStringLiteral("N/A")
        : Str::ContainsIgnoreCase(source->OverallHealth, "pass") ? QStringLiteral("good")
                                                                 : QStringLiteral("bad");
    // With both readings, say 3 before and 5 after, the entries show 3 and 5. With one reading the
    // same number goes into both, so no growth is claimed that was not measured.
    std::uint64_t remappedBefore = 0;
    std::uint64_t remappedAfter = 0;
    if (device.PostWipeSmartData.HasData()) {
        remappedAfter = RemappedCount(device.PostWipeSmartData);
        remappedBefore = device.PreWipeSmartData.HasData() ? RemappedCount(device.PreWipeSmartData) : remappedAfter;
    } else if (device.PreWipeSmartData.HasData()) {
        remappedBefore = remappedAfter = RemappedCount(device.PreWipeSmartData);
    }

    StartEntries(writer, name);
    AddEntry(writer, isDisk ? QStringLiteral("id") : QStringLiteral("target_id"),
             static_cast<std::uint64_t>(DeviceNumber(device.UUID)));
    // A negative entity id stays negative through the 64-bit step and then lands above the limit
    // of AddEntry, which leaves it out with a warning.
    AddEntry(writer, QStringLiteral("internal_id"),
             static_cast<std::uint64_t>(static_cast<std::int64_t>(device.EntityId)));
    AddTextEntry(writer, QStringLiteral("type"), QStringLiteral("disk"));
    AddTextEntry(writer, QStringLiteral("model"), device.Model);
    AddTextEntry(writer, QStringLiteral("vendor"), device.Manufacturer);
    AddTextEntry(writer, QStringLiteral("serial"), device.Serial);
    AddTextEntry(writer, QStringLiteral("firmware_revision"), device.Firmware);
    AddTextEntry(writer, QStringLiteral("interface_type"), InterfaceTypeToString(device.Transport));
    AddTextEntry(writer, QStringLiteral("wwnid"), device.WWID);
    if (nvme)
        AddTextEntry(writer, QStringLiteral("oui"), device.OUI24);
    AddEntry(writer, QStringLiteral("blocksize"), device.PhysicalSectorSize);
    if (device.SelfEncryptingDrive)
        AddTextEntry(writer, QStringLiteral("sed"), QStringLiteral("Self-encrypting drive"));
    // These details are written as a block for a drive with TCG features. The tcg_locked entry
    // appears just for a locked drive, while the other flags are written in both states.
    if (device.SupportsTcgFeatures) {
        AddTextEntry(writer, QStringLiteral("tcg_storage"),
                     QStringLiteral("TCG %1 SSC-compliant drive").arg(Text(TcgVersionToString(device.TcgVersion))));
        AddTextEntry(writer, QStringLiteral("tcg_locking"),
                     device.TcgLockingEnabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
        if (device.TcgLocked)
            AddTextEntry(writer, QStringLiteral("tcg_locked"), QStringLiteral("Locked"));
        AddTextEntry(writer, QStringLiteral("tcg_shadow_mbr_supported"),
                     Str::BoolToString(device.TcgShadowMbrSupported));
        AddTextEntry(writer, QStringLiteral("tcg_shadow_mbr_enabled"), Str::BoolToString(device.TcgShadowMbrEnabled));
        AddTextEntry(writer, QStringLiteral("tcg_shadow_mbr_active"), Str::BoolToString(device.TcgMbrShadowingActive));
        AddTextEntry(writer, QStringLiteral("tcg_block_sid_authentication_supported"),
                     Str::BoolToString(device.TcgSidAuthenticationBlockSupported));
        AddTextEntry(writer, QStringLiteral("tcg_block_sid_authentication_enabled"),
                     Str::BoolToString(device.TcgSidAuthenticationBlockActive));
    }
    AddEntry(writer, QStringLiteral("capacity"), device.Size);
    AddEntry(writer, QStringLiteral("sectors"), device.Sectors);
    // The counts come from SMART attribute 5, which NVMe health data does not have, so they are
    // left out there instead of being shown as 0.
    if (!nvme) {
        AddEntry(writer, QStringLiteral("remapped_sectors"), remappedBefore);
        AddEntry(writer, QStringLiteral("remapped_sectors_after_erasure"), remappedAfter);
    }
    AddTextEntry(writer, QStringLiteral("health"), health);
    if (nvme) {
        AddEntry(writer, QStringLiteral("namespaces_size"), device.NamespacesSize);
        // An active protection is shown even when the drive does not claim to support it. A type
        // other than 1 to 3 reads as Disabled.
        if (device.SupportsNamespaceWriteProtection || device.WriteProtectionType != 0) {
            const QString protection = device.WriteProtectionType == 1 ? QStringLiteral("Enabled")
                : device.WriteProtectionType == 2                      ? QStringLiteral("Enabled until power cycle")
                : device.WriteProtectionType == 3                      ? QStringLiteral("Permanent")
                                                                       : QStringLiteral("Disabled");
            AddTextEntry(writer, QStringLiteral("write_protection"), protection);
        }
    }

    // The first region is the part the host can address. Its status follows the operation, and an
    // NVMe drive adds the identity of its namespace.
    StartEntries(writer, QStringLiteral("region"));
    AddTextEntry(writer, QStringLiteral("type"), QStringLiteral("accessible"));
    if (nvme) {
        AddEntry(writer, QStringLiteral("namespace_id"), device.NamespaceId);
        if (device.NamespaceCapacityBlocks != 0)
            AddEntry(writer, QStringLiteral("namespace_capacity_blocks"), device.NamespaceCapacityBlocks);
        AddTextEntry(writer, QStringLiteral("namespace_eui"), device.EUI64);
        AddTextEntry(writer, QStringLiteral("namespace_nguid"), device.NamespaceNguid);
        AddTextEntry(writer, QStringLiteral("namespace_uuid"), device.NamespaceUuid);
    }
    AddTextEntry(writer, QStringLiteral("status"), DeviceStatus(operation));
    // The cast makes the multiplication 64 bits wide: 4096 bytes times 1,048,576 sectors is
    // already 2 to the power of 32.
    AddEntry(writer, QStringLiteral("capacity"), static_cast<std::uint64_t>(device.LogicalSectorSize) * device.Sectors);
    AddEntry(writer, QStringLiteral("sectors"), device.Sectors);
    writer.EndElement();

    // NVMe drives get no hpa or dco region. For others the hidden sizes are gaps between sector
    // counts: with 900 sectors visible, SectorsHPA 950 and SectorsDCO 1000, hpa is 50 and dco 50.
    // With DCO alone the gap starts at the visible sectors, so dco is 100.
    if (!nvme) {
        std::uint64_t hpa = 0, dco = 0, amax = 0;
        if (device.AmaxCurrently) {
            amax = device.SectorsAMAX - device.Sectors;
        } else if (device.HpaCurrently) {
            hpa = device.SectorsHPA - device.Sectors;
            dco = device.DcoCurrently ? device.SectorsDCO - device.SectorsHPA : 0;
        } else if (device.DcoCurrently) {
            dco = device.SectorsDCO - device.Sectors;
        }
        const QString hpaStatus = HpaRegionStatus(operation, device.HpaCurrently, device.AmaxCurrently);
        StartEntries(writer, QStringLiteral("region"));
        AddTextEntry(writer, QStringLiteral("type"), QStringLiteral("hpa"));
        AddTextEntry(writer, QStringLiteral("status"), hpaStatus);
        // The sizes follow the status text, so a region reported as absent has none.
        if (hpaStatus != QStringLiteral("Doesn't exist")) {
            // The branches above set at most one of the two, so the larger is the one in use; AMAX
            // shares the hpa region in the document.
            const std::uint64_t hidden = std::max(hpa, amax);
            AddEntry(writer, QStringLiteral("capacity"), hidden * device.LogicalSectorSize);
            AddEntry(writer, QStringLiteral("sectors"), hidden);
        }
        writer.EndElement();
        StartEntries(writer, QStringLiteral("region"));
        AddTextEntry(writer, QStringLiteral("type"), QStringLiteral("dco"));
        AddTextEntry(writer, QStringLiteral("status"),
                     DcoRegionStatus(operation, device.DcoCurrently, device.DcoLockCurrently));
        // Unlike in the hpa region, the drive's flag decides here and not the status, so this
        // region can have a status without sizes.
        if (device.DcoCurrently) {
            AddEntry(writer, QStringLiteral("capacity"), dco * device.LogicalSectorSize);
            AddEntry(writer, QStringLiteral("sectors"), dco);
        }
        writer.EndElement();
    }

    StartEntries(writer, QStringLiteral("features"));
    // Adds one text per supported capability, which keeps the list below to one line each; the
    // order of the calls is the order in the document.
    const auto feature = [&writer](bool supported, const char* text) {
        if (supported)
            AddTextEntry(writer, QStringLiteral("feature"), QString::fromLatin1(text));
    };
    feature(device.SupportsSecureErase, "secure erase");
    feature(device.SupportsEnhancedSecureErase, "enhanced secure erase");
    feature(device.SupportsScsiFormatUnit, "format unit");
    // The general entry appears if either kind of format is supported, followed by the specific
    // ones, so a drive with just crypto erase lists "format nvme" and "format crypto erase".
    feature(device.SupportsNvmeFormatUserDataErase || device.SupportsNvmeFormatCryptoErase, "format nvme");
    feature(device.SupportsNvmeFormatUserDataErase, "format user data erase");
    feature(device.SupportsNvmeFormatCryptoErase, "format crypto erase");
    feature(device.SupportsSanitizeDeviceBlockErase, "sanitize block erase");
    feature(device.SupportsSanitizeDeviceCryptoScramble, "sanitize crypto erase");
    feature(device.SupportsSanitizeDeviceOverwrite, "sanitize overwrite");
    feature(device.SupportsWriteSame, "write same");
    feature(device.SupportsNamespaceWriteProtection, "namespace write protection");
    feature(device.SupportsNamespacePermanentWriteProtection, "namespace permanent write protection");
    feature(device.SupportsNamespaceWriteProtectionUntilPowerCycle, "namespace write protection until power cycle");
    if (device.TcgVersion > 0) {
        // A drive with two class words lists each capability once per word: version 4 with crypto
        // erase gives "tcg opalite crypto erase" and "tcg opal crypto erase".
        for (const QString& word : TcgFeatureClasses(device.TcgVersion)) {
            AddTcgFeature(writer, word, QStringLiteral("block erase"), device.SupportsTcgBlockErase);
            AddTcgFeature(writer, word, QStringLiteral("crypto erase"), device.SupportsTcgCryptoErase);
            AddTcgFeature(writer, word, QStringLiteral("overwrite erase"), device.SupportsTcgOverwrite);
        }
    }
    feature(device.ZoneType != 0, "zoned storage device");
    feature(device.PreWipeSmartData.HasData() || device.PostWipeSmartData.HasData(), "smart");
    // The drive's own test names are matched without regard to case against four known kinds. The
    // word from this list is written, so "Short" becomes "short smart self-test", and unknown
    // names are left out.
    for (const auto& test : device.SupportedSelfTestsAndTimes) {
        for (const char* kind : { "short", "extended", "conveyance", "selective" }) {
            if (Str::EqualsIgnoreCase(test.Key, kind))
                AddTextEntry(writer, QStringLiteral("feature"),
                             QStringLiteral("%1 smart self-test").arg(QLatin1String(kind)));
        }
    }
    writer.EndElement();

    // Just the inventory entry carries these parts, so a drive's logs are not repeated in each
    // operation on it.
    if (isDisk) {
        WriteSmartAndLogs(writer, device, selfTests);
        // The drive's entity information is written together with its workflow or not at all. The
        // first false means drive level, where the workflow's items are always listed.
        if (device.Workflow) {
            WriteEntityInfos(writer, device.EntityInformation);
            WriteWorkflow(writer, device.Workflow, false, false);
        }
    }
    writer.EndElement();
}

// Writes four kinds of data in a fixed order: attributes, the self-test run, log pages and the
// life estimate. Their outer containers are opened and closed even when there is nothing to put in
// them, so a reader finds the same structure for every drive.
void XmlGenerator::WriteSmartAndLogs(XmlTreeWriter& writer, const StorageDevice& device,
                                     const std::vector<OperationPtr>& selfTests) const
{
    const bool nvme = device.CommandSet == Nvme;
    const Smart* source = device.PostWipeSmartData.HasData() ? &device.PostWipeSmartData
        : device.PreWipeSmartData.HasData()                  ? &device.PreWipeSmartData
                                                             : nullptr;

    StartEntries(writer, QStringLiteral("smart_attributes"));
    // This list is for ATA attributes with their id, worst value and threshold; an NVMe drive's
    // values go into a log page further down.
    if (device.CommandSet == Ata && source) {
        for (const auto& attribute : source->SmartAttributes) {
            StartEntries(writer, QStringLiteral("smart_attribute"));
            AddEntry(writer, QStringLiteral("id"), SignedNumber(attribute.ID));
            AddTextEntry(writer, QStringLiteral("name"), attribute.Name);
            AddTextEntry(writer, QStringLiteral("raw_value"), attribute.RawValue);
            AddEntry(writer, QStringLiteral("normalized_value"), SignedNumber(attribute.Value));
            AddEntry(writer, QStringLiteral("worst_value"), SignedNumber(attribute.Worst));
            AddEntry(writer, QStringLiteral("threshold"), SignedNumber(attribute.Threshold));
            AddEntry(writer, QStringLiteral("flag"), attribute.GetFlagBits());
            AddTextEntry(writer, QStringLiteral("type"), attribute.Type);
            AddTextEntry(writer, QStringLiteral("updated"), attribute.Updated);
            writer.EndElement();
        }
    }
    writer.EndElement();

    StartEntries(writer, QStringLiteral("self_tests"));
    // Takes the first self-test operation for this drive; further ones for the same drive are not
    // shown. The type check passes over plain hardware tests, which share the list.
    const auto test = std::find_if(selfTests.begin(), selfTests.end(), [&device](const OperationPtr& operation) {
        return operation && operation->Type == SelfTestType && operation->SelfTest
            && operation->SelfTest->StorageDeviceUUID == device.UUID;
    });
    if (test != selfTests.end()) {
        const auto& operation = **test;
        // The self-test's own result is used, not the operation's; the value 7, not supported, is
        // told apart here.
        const std::int32_t result = operation.SelfTest->Result;
        StartEntries(writer, QStringLiteral("self_test"));
        // Success and an unsupported test get fixed messages, while cancelled and failed tests
        // show the recorded failure reason, which is left out when empty.
        if (result == 2) {
            AddTextEntry(writer, QStringLiteral("result"), QStringLiteral("Successful"));
            AddTextEntry(writer, QStringLiteral("message"), QStringLiteral("Self-test completed without error."));
        } else if (result == 3) {
            AddTextEntry(writer, QStringLiteral("result"), QStringLiteral("Canceled"));
            AddTextEntry(writer, QStringLiteral("message"), operation.FailureReason);
        } else if (result == 7) {
            AddTextEntry(writer, QStringLiteral("result"), QStringLiteral("Not Supported"));
            AddTextEntry(writer, QStringLiteral("message"),
                         QStringLiteral("Self-test operations are not supported on this device."));
        } else {
            AddTextEntry(writer, QStringLiteral("result"), QStringLiteral("Failed"));
            AddTextEntry(writer, QStringLiteral("message"), operation.FailureReason);
        }
        AddTextEntry(writer, QStringLiteral("type"), Str::ToLower(SelfTestTypeToString(operation.SelfTest->TestType)));
        // An operation that also holds a wipe gets no times here, because its start and end belong
        // to the operation as a whole.
        if (!operation.WipeOperation) {
            const auto start = Common::Utils::Time::ParseIsoDateTime(operation.StartTime);
            const auto end = Common::Utils::Time::ParseIsoDateTime(operation.EndTime);
            AddTextEntry(writer, QStringLiteral("elapsed_time"), Common::Utils::Time::DurationToHms(end - start));
            AddTextEntry(writer, QStringLiteral("start_time"), IsoTime(operation.StartTime));
            AddTextEntry(writer, QStringLiteral("end_time"), IsoTime(operation.EndTime));
        }
        writer.EndElement();
    }
    writer.EndElement();

    StartEntries(writer, QStringLiteral("log_pages"));
    if (source && !source->SelfTestLogs.empty()) {
        StartEntries(writer, QStringLiteral("log_page"));
        // The page number depends on the command set; a drive of another set gets the page without
        // a number.
        if (device.CommandSet == Ata || nvme)
            AddEntry(writer, QStringLiteral("page_id"), 6);
        else if (device.CommandSet == Scsi)
            AddEntry(writer, QStringLiteral("page_id"), 16);
        AddTextEntry(writer, QStringLiteral("name"), QStringLiteral("Self-test history"));
        StartEntries(writer, QStringLiteral("self_tests"));
        // At most the first three log entries are shown, in stored order; with two, both are.
        const std::size_t shown = std::min<std::size_t>(3, source->SelfTestLogs.size());
        for (std::size_t i = 0; i < shown; ++i) {
            const auto& entry = source->SelfTestLogs[i];
            StartEntries(writer, QStringLiteral("self_test"));
            AddEntry(writer, QStringLiteral("id"), i + 1);
            AddTextEntry(writer, QStringLiteral("name"), entry.Name);
            AddTextEntry(writer, QStringLiteral("value"), entry.Result);
            // Details differ by command set: ATA and NVMe have their own fields, and other drives
            // stop at name and value. LifeTimeHours and AddressOfFirstFailure serve both, under
            // different entry names.
            if (device.CommandSet == Ata) {
                AddEntry(writer, QStringLiteral("remaining_percent"),
                         static_cast<std::uint64_t>(static_cast<std::int64_t>(entry.RemainingPercent)));
                AddEntry(writer, QStringLiteral("life_time_hours"), entry.LifeTimeHours);
                AddEntry(writer, QStringLiteral("address_of_first_failure"), entry.AddressOfFirstFailure);
            } else if (nvme) {
                AddEntry(writer, QStringLiteral("segment_number"), entry.NvmeSegmentNumber);
                AddTextEntry(writer, QStringLiteral("valid_diagnostic_information"), entry.NvmeValidDiagnosticInfo);
                AddEntry(writer, QStringLiteral("power_on_hours"), entry.LifeTimeHours);
                AddEntry(writer, QStringLiteral("namespace_identifier"), entry.NvmeNamespaceId);
                AddEntry(writer, QStringLiteral("failing_lba"), entry.AddressOfFirstFailure);
                AddEntry(writer, QStringLiteral("status_code_type"), entry.NvmeStatusCodeType);
                AddEntry(writer, QStringLiteral("status_code"), entry.NvmeStatusCode);
            }
            writer.EndElement();
        }
        writer.EndElement();
        writer.EndElement();
        if (nvme) {
            StartEntries(writer, QStringLiteral("log_page"));
            AddEntry(writer, QStringLiteral("page_id"), 2);
            AddTextEntry(writer, QStringLiteral("name"), QStringLiteral("SMART / Health Information"));
            // Parameters are numbered by position from 1, not by the attribute's own ID, which the
            // ATA list uses.
            std::uint64_t id = 0;
            for (const auto& attribute : source->SmartAttributes) {
                StartEntries(writer, QStringLiteral("log_parameter"));
                AddEntry(writer, QStringLiteral("id"), ++id);
                AddTextEntry(writer, QStringLiteral("name"), attribute.Name);
                AddTextEntry(writer, QStringLiteral("value"), attribute.RawValue);
                writer.EndElement();
            }
            writer.EndElement();
        }
    }
    writer.EndElement();

    StartEntries(writer, QStringLiteral("estimated_life_remaining"));
    // A negative number leaves the container empty, while an estimate of 0 days is a real value
    // and is written.
    if (device.EstimatedLifeRemaining >= 0) {
        AddEntry(writer, QStringLiteral("days"), static_cast<std::uint64_t>(device.EstimatedLifeRemaining));
        AddTextEntry(writer, QStringLiteral("reason"), device.EstimatedLifeRemainingReason);
    }
    writer.EndElement();
}

namespace {

// The same id as "usb_ports" in the table below; WriteUsbPorts uses it to find the port details,
// so both must change together.
constexpr std::int32_t UsbPortTest = 6001;
// The dot belongs to the prefix, so what follows it in a key starts directly with the test's name.
const QString DiagnosePrefix = QStringLiteral("hardwareTests.");

// Pairs a test id with the container name the test gets in the document.
struct TestName {
    std::int32_t id;
    const char* name;
};

// The portal reads the tests in this order.
constexpr TestName HardwareTestNames[] = {
    { 2001, "battery" },           { 9001, "cpu" },        { 9002, "memory" },
    { 2002, "battery_discharge" }, { 3001, "display" },    { 3003, "display_external" },
    { 4001, "keyboard" },          { 5001, "microphone" }, { 1002, "network_adapter" },
    { 4050, "pointing_device" },   { 5010, "speaker" },    { 5020, "headphone_jack" },
    { 6001, "usb_ports" },         { 4040, "webcam" },     { 1001, "wifi_adapter" },
    { 1004, "wifi_scan" },         { 1003, "bluetooth" },  { 4010, "trackpad" },
    { 4030, "touchbar" },
};

// Shortens the call for the many texts that hold an amount: besides sizes, the processor's speeds
// and voltage and the memory speed go through it.
std::uint64_t Size(const std::string& text)
{
    return Str::ParseSizeText(text);
}

// A negative entity id is cast to a value over the limit and so left out, with the warning.
void AddListIds(XmlTreeWriter& writer, std::uint64_t position, std::int32_t entityId)
{
    AddEntry(writer, QStringLiteral("id"), position);
    AddEntry(writer, QStringLiteral("internal_id"), static_cast<std::uint64_t>(static_cast<std::int64_t>(entityId)));
}

// Makes the same calculation from ISO times that WriteErasure does in place, for reimaging and
// hardware tests.
QString Elapsed(const Operation& operation)
{
    const auto start = Common::Utils::Time::ParseIsoDateTime(operation.StartTime);
    const auto end = Common::Utils::Time::ParseIsoDateTime(operation.EndTime);
    return Text(Common::Utils::Time::DurationToHms(end - start));
}

// The value goes through AddTypedEntry, so a parameter with an empty value still shows its type,
// while an empty key is left out.
void AddPlainParameter(XmlTreeWriter& writer, const KeyValueEntry& parameter)
{
    StartEntries(writer, QStringLiteral("param"));
    AddTextEntry(writer, QStringLiteral("key"), parameter.Key);
    AddTypedEntry(writer, QStringLiteral("value"), Text(parameter.Type), Text(parameter.Value));
    writer.EndElement();
}

// Writes a workflow item's parameters. Items other than Diagnose list them as stored; a Diagnose
// item holds its test settings under dotted keys, which are turned back into one nested group per
// test.
void WriteParameters(XmlTreeWriter& writer, const WorkflowBlob& blob)
{
    StartEntries(writer, QStringLiteral("params"));
    if (!Str::EqualsIgnoreCase(blob.Type, "Diagnose")) {
        for (const auto& parameter : blob.Parameters)
            AddPlainParameter(writer, parameter);
        writer.EndElement();
        return;
    }
    // The Diagnose item records its settings per test; they are regrouped by test name,
    // groups in byte order of their names.
    std::map<QByteArray, std::vector<KeyValueEntry>> groups;
    // Traced with two keys: "hardwareTests.cpu.time" goes to the group "cpu" under the key "time",
    // and "hardwareTests.name" with the value "memory" makes an empty group "memory".
    for (const auto& parameter : blob.Parameters) {
        const QString key = Text(parameter.Key);
        // Parameters outside the prefix are written at once, so they come before the groups
        // whatever their place in the list. defaultAction is recognised in any letter case, but
        // the prefix has to match exactly.
        if (Str::EqualsIgnoreCase(parameter.Key, "defaultAction") || !key.startsWith(DiagnosePrefix)) {
            AddPlainParameter(writer, parameter);
            continue;
        }
        const QString rest = key.mid(DiagnosePrefix.size());
        if (rest.compare(QStringLiteral("name"), Qt::CaseInsensitive) == 0) {
            // Indexing creates the group when it is new and leaves existing settings alone, so a
            // test named without settings still appears.
            groups[QByteArray::fromStdString(parameter.Value)];
            continue;
        }
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        if (dot < 0) {
            groups[rest.toUtf8()];
            continue;
        }
        // Split at the first dot: "cpu.limits.max" becomes the key "limits.max" in the group
        // "cpu".
        groups[rest.left(dot).toUtf8()].emplace_back(rest.mid(dot + 1).toStdString(), parameter.Value, parameter.Type);
    }
    // Each group becomes a param that holds a further params container in place of a value.
    for (const auto& [name, settings] : groups) {
        StartEntries(writer, QStringLiteral("param"));
        AddTextEntry(writer, QStringLiteral("key"), QString::fromUtf8(name));
        StartEntries(writer, QStringLiteral("params"));
        for (const auto& setting : settings)
            AddPlainParameter(writer, setting);
        writer.EndElement();
        writer.EndElement();
    }
    writer.EndElement();
}

} // namespace

// Writes the content of the hardware section in a fixed order, with the computer first and the
// device lists last. The hardware tests are handed on to the disks for self-test results and to
// the device lists for port and test results.
void XmlGenerator::WriteSystem(XmlTreeWriter& writer, const Hardware& hardware,
                               const std::vector<OperationPtr>& hardwareTests,
                               const std::vector<KeyValueEntry>& entityInfos,
                               const std::shared_ptr<Workflow>& workflow) const
{
    WriteComputer(writer, hardware, entityInfos, workflow);

    const Bios& bios = hardware.BIOS;
    StartEntries(writer, QStringLiteral("bios"));
    // The record holds one BIOS, so its position is fixed at 1, as for the computer and the
    // motherboard.
    AddListIds(writer, 1, bios.EntityId);
    AddTextEntry(writer, QStringLiteral("vendor"), bios.Manufacturer);
    AddTextEntry(writer, QStringLiteral("version"), bios.Version);
    AddTextEntry(writer, QStringLiteral("date"), bios.Date);
    AddEntry(writer, QStringLiteral("rom_size"), Size(bios.ROMSize));
    StartEntries(writer, QStringLiteral("features"));
    for (const auto& feature : bios.Features)
        AddTextEntry(writer, QStringLiteral("feature"), feature);
    // The container is not left empty: a BIOS without recorded features gets the single entry
    // Unknown.
    if (bios.Features.empty())
        AddTextEntry(writer, QStringLiteral("feature"), QStringLiteral("Unknown"));
    writer.EndElement();
    writer.EndElement();

    StartEntries(writer, QStringLiteral("processors"));
    // Summed in a loop of its own, since both totals stand ahead of the processors in the
    // document.
    std::uint32_t totalCores = 0;
    for (const auto& processor : hardware.Processors)
        totalCores += static_cast<std::uint32_t>(processor.Cores);
    AddEntry(writer, QStringLiteral("total_cores"), totalCores);
    AddEntry(writer, QStringLiteral("total_cpus"), hardware.Processors.size());
    // Taken from the machine this program runs on, not from the hardware record, unlike the
    // entries around it.
    AddTextEntry(writer, QStringLiteral("architecture"), QSysInfo::currentCpuArchitecture());
    std::uint64_t position = 0;
    for (const auto& processor : hardware.Processors) {
        StartEntries(writer, QStringLiteral("processor"));
        AddListIds(writer, ++position, processor.EntityId);
        AddTextEntry(writer, QStringLiteral("model"), processor.Model);
        AddTextEntry(writer, QStringLiteral("vendor"), processor.Manufacturer);
        AddTextEntry(writer, QStringLiteral("serial"), processor.Serial);
        AddTextEntry(writer, QStringLiteral("asset_tag"), processor.AssetTag);
        AddEntry(writer, QStringLiteral("nominal_frequency"), Size(processor.Speed));
        AddEntry(writer, QStringLiteral("max_frequency"), Size(processor.MaxSpeed));
        AddEntry(writer, QStringLiteral("cores"), processor.Cores);
        AddEntry(writer, QStringLiteral("threads"), processor.Threads);
        // Derived, not read from the record: 8 threads on 4 cores count as hyperthreading, 4 on 4
        // do not.
        AddTextEntry(writer, QStringLiteral("hyperthreading"), Str::BoolToString(processor.Threads > processor.Cores));
        StartEntries(writer, QStringLiteral("caches"));
        // The pointers avoid copying the three texts and stay valid because processor refers into
        // the hardware record.
        const std::pair<const std::string*, const char*> caches[] = { { &processor.L1Cache, "Level 1 Cache" },
                                                                      { &processor.L2Cache, "Level 2 Cache" },
                                                                      { &processor.L3Cache, "Level 3 Cache" } };
        for (const auto& [size, type] : caches) {
            // A level without a recorded size is left out rather than written as 0.
            if (size->empty())
                continue;
            StartEntries(writer, QStringLiteral("cache"));
            AddTextEntry(writer, QStringLiteral("type"), QString::fromLatin1(type));
            AddEntry(writer, QStringLiteral("size"), Size(*size));
            writer.EndElement();
        }
        writer.EndElement();
        AddEntry(writer, QStringLiteral("voltage"), Size(processor.Voltage));
        AddTextEntry(writer, QStringLiteral("external_clock"), processor.ExternalClock);
        writer.EndElement();
    }
    writer.EndElement();

    const Motherboard& board = hardware.Motherboard;
    StartEntries(writer, QStringLiteral("motherboard"));
    AddListIds(writer, 1, board.EntityId);
    AddTextEntry(writer, QStringLiteral("vendor"), board.Manufacturer);
    AddTextEntry(writer, QStringLiteral("product_name"), board.Model);
    AddTextEntry(writer, QStringLiteral("version"), board.Version);
    AddTextEntry(writer, QStringLiteral("serial_number"), board.Serial);
    writer.EndElement();

    WriteMemory(writer, hardware);

    // 0 means nobody looked and 1 that there is none: neither may claim a TPM.
    StartEntries(writer, QStringLiteral("tpm_devices"));
    if (hardware.Computer.TPM > 1) {
        StartEntries(writer, QStringLiteral("tpm_device"));
        AddEntry(writer, QStringLiteral("id"), 1);
        // The value is at least 2 here: 2 is version 1.2, and whatever is higher is written as
        // 2.0.
        AddTextEntry(writer, QStringLiteral("version"),
                     hardware.Computer.TPM == 2 ? QStringLiteral("1.2") : QStringLiteral("2.0"));
        writer.EndElement();
    }
    writer.EndElement();

    StartEntries(writer, QStringLiteral("disks"));
    // The null operation makes each disk show its recorded state, and the name "disk" turns on the
    // SMART and workflow parts.
    for (const auto& device : hardware.StorageDevices)
        WriteDisk(writer, device, QStringLiteral("disk"), hardwareTests, nullptr);
    writer.EndElement();

    WriteDeviceLists(writer, hardware, hardwareTests);
}

// Writes the system container. Entity information and workflow are handed down from ToXml, which
// takes both from one job.
void XmlGenerator::WriteComputer(XmlTreeWriter& writer, const Hardware& hardware,
                                 const std::vector<KeyValueEntry>& entityInfos,
                                 const std::shared_ptr<Workflow>& workflow) const
{
    const Computer& computer = hardware.Computer;
    StartEntries(writer, QStringLiteral("system"));
    AddListIds(writer, 1, computer.EntityId);
    AddTextEntry(writer, QStringLiteral("manufacturer"), computer.Manufacturer);
    AddTextEntry(writer, QStringLiteral("model"), computer.Model);
    AddTextEntry(writer, QStringLiteral("serial"), computer.Serial);
    AddTextEntry(writer, QStringLiteral("uuid"), Str::ToLower(computer.UUID));
    AddTextEntry(writer, QStringLiteral("chassis_type"), computer.ChassisType);
    AddTextEntry(writer, QStringLiteral("asset_tag"), computer.AssetTag);
    AddTextEntry(writer, QStringLiteral("sku_number"), computer.SKU);
    AddTextEntry(writer, QStringLiteral("bios_mode"), BiosModeToString(hardware.BIOS.Mode));
    // 1 is disabled, 2 and 3 both count as enabled, and other values, 0 included, are reported as
    // unsupported.
    const std::int32_t policy = hardware.BIOS.SecurityPolicy;
    AddTextEntry(writer, QStringLiteral("secure_boot_state"),
                 policy == 1                      ? QStringLiteral("disabled")
                     : policy == 2 || policy == 3 ? QStringLiteral("enabled")
                                                  : QStringLiteral("unsupported"));
    // Opened and closed at once: the container is part of the layout but gets no content here.
    StartEntries(writer, QStringLiteral("boot_parameters"));
    writer.EndElement();
    StartEntries(writer, QStringLiteral("autopilot"));
    AddTextEntry(writer, QStringLiteral("enrollment_status"), EnrollmentStatusToString(computer.MDM));
    AddTextEntry(writer, QStringLiteral("enrollment_query_timestamp"), IsoTime(computer.MDMTimestamp));
    writer.EndElement();
    if (workflow) {
        WriteEntityInfos(writer, entityInfos);
        // Passing true for systemLevel lets the workflow decide by ReportBlobsAtSystemLevel
        // whether its items are listed here.
        WriteWorkflow(writer, workflow, true, false);
    }
    writer.EndElement();
}

// Writes the memory totals, the installed sticks, one entry per empty slot and then the slot
// counts. Empty slots carry no id, so the ids count just the sticks.
void XmlGenerator::WriteMemory(XmlTreeWriter& writer, const Hardware& hardware) const
{
    StartEntries(writer, QStringLiteral("memory"));
    // One total is computed and written under both names.
    const std::uint64_t total = Size(hardware.GetMemorySizeText());
    AddEntry(writer, QStringLiteral("total_memory"), total);
    AddEntry(writer, QStringLiteral("physical_memory"), total);
    std::uint64_t position = 0;
    for (const auto& stick : hardware.RamSticks) {
        StartEntries(writer, QStringLiteral("memory_bank"));
        AddListIds(writer, ++position, stick.EntityId);
        AddTextEntry(writer, QStringLiteral("vendor"), stick.Manufacturer);
        AddTextEntry(writer, QStringLiteral("serial"), stick.Serial);
        AddTextEntry(writer, QStringLiteral("part_number"), stick.PartNumber);
        AddTextEntry(writer, QStringLiteral("type"), stick.Type);
        AddTextEntry(writer, QStringLiteral("type_detail"), stick.TypeDetail);
        AddTextEntry(writer, QStringLiteral("form_factor"), stick.FormFactor);
        AddEntry(writer, QStringLiteral("capacity"), Size(stick.Capacity));
        AddEntry(writer, QStringLiteral("hz"), Size(stick.Speed));
        writer.EndElement();
    }
    const std::uint64_t slotCount = hardware.Motherboard.TotalRamSlots;
    // Both counts are cut to 32 bits and the difference is read as signed: 4 slots and 2 sticks
    // give 2, while 0 slots and 2 sticks give -2, for which the loop below does not run.
    const auto free = static_cast<std::int32_t>(static_cast<std::uint32_t>(slotCount)
                                                - static_cast<std::uint32_t>(hardware.RamSticks.size()));
    // Empty slots take the form factor of the last stick, and DIMM when no stick is installed.
    const QString formFactor
        = hardware.RamSticks.empty() ? QStringLiteral("DIMM") : Text(hardware.RamSticks.back().FormFactor);
    for (std::int32_t i = 0; i < free; ++i) {
        StartEntries(writer, QStringLiteral("memory_bank"));
        AddTextEntry(writer, QStringLiteral("type"), QStringLiteral("Empty slot"));
        AddTextEntry(writer, QStringLiteral("form_factor"), formFactor);
        writer.EndElement();
    }
    // With a slot count of 0 both entries are left out. With more sticks than slots total_slots is
    // written, but the negative free count, say -1, is cast above the limit and dropped by
    // AddEntry.
    if (slotCount != 0) {
        AddEntry(writer, QStringLiteral("total_slots"), slotCount);
        AddEntry(writer, QStringLiteral("free_slots"), static_cast<std::uint64_t>(static_cast<std::int64_t>(free)));
    }
    writer.EndElement();
}

// Writes the remaining device lists in a fixed order and ends with the results of the hardware
// tests. Apart from the batteries, each device list is written even when it is empty.
void XmlGenerator::WriteDeviceLists(XmlTreeWriter& writer, const Hardware& hardware,
                                    const std::vector<OperationPtr>& hardwareTests) const
{
    // Shared by the lists that follow and set back to 0 before each, so ids start at 1 in every
    // one of them.
    std::uint64_t position = 0;
    StartEntries(writer, QStringLiteral("optical_drives"));
    for (const auto& drive : hardware.OpticalDrives) {
        StartEntries(writer, QStringLiteral("optical_drive"));
        AddListIds(writer, ++position, drive.EntityId);
        AddTextEntry(writer, QStringLiteral("vendor"), drive.Manufacturer);
        AddTextEntry(writer, QStringLiteral("model"), drive.Model);
        writer.EndElement();
    }
    writer.EndElement();

    position = 0;
    StartEntries(writer, QStringLiteral("network_interfaces"));
    for (const auto& nic : hardware.NICS) {
        StartEntries(writer, QStringLiteral("network_interface"));
        AddListIds(writer, ++position, nic.EntityId);
        AddTextEntry(writer, QStringLiteral("vendor"), nic.Manufacturer);
        AddTextEntry(writer, QStringLiteral("model"), nic.Model);
        AddTextEntry(writer, QStringLiteral("model_description"), nic.Description);
        AddTextEntry(writer, QStringLiteral("type"), nic.Interface);
        AddTextEntry(writer, QStringLiteral("mac"), nic.MACAddress);
        AddPciIds(writer, nic.PciId);
        writer.EndElement();
    }
    writer.EndElement();

    position = 0;
    StartEntries(writer, QStringLiteral("storage_controllers"));
    for (const auto& controller : hardware.StorageControllers) {
        StartEntries(writer, QStringLiteral("storage_controller"));
        AddListIds(writer, ++position, controller.EntityId);
        AddTextEntry(writer, QStringLiteral("vendor"), controller.Manufacturer);
        AddTextEntry(writer, QStringLiteral("model"), controller.Model);
        AddTextEntry(writer, QStringLiteral("model_description"), controller.Description);
        AddTextEntry(writer, QStringLiteral("driver"), controller.DriverName);
        AddPciIds(writer, controller.PciId);
        writer.EndElement();
    }
    writer.EndElement();

    position = 0;
    StartEntries(writer, QStringLiteral("video_cards"));
    for (const auto& adapter : hardware.DisplayAdapters) {
        StartEntries(writer, QStringLiteral("video_card"));
        AddListIds(writer, ++position, adapter.EntityId);
        AddTextEntry(writer, QStringLiteral("vendor"), adapter.Manufacturer);
        AddTextEntry(writer, QStringLiteral("model"), adapter.Model);
        AddEntry(writer, QStringLiteral("video_memory"), Size(adapter.VideoMemory));
        AddTextEntry(writer, QStringLiteral("memory_type"), adapter.MemoryType);
        AddPciIds(writer, adapter.PciId);
        writer.EndElement();
    }
    writer.EndElement();

    position = 0;
    StartEntries(writer, QStringLiteral("sound_cards"));
    for (const auto& card : hardware.MultimediaCards) {
        StartEntries(writer, QStringLiteral("sound_card"));
        AddListIds(writer, ++position, card.EntityId);
        AddTextEntry(writer, QStringLiteral("vendor"), card.Manufacturer);
        AddTextEntry(writer, QStringLiteral("model"), card.Model);
        AddPciIds(writer, card.PciId);
        writer.EndElement();
    }
    writer.EndElement();

    // A machine without batteries gets no container at all, which sets this list apart from the
    // others.
    if (!hardware.Batteries.empty()) {
        position = 0;
        StartEntries(writer, QStringLiteral("batteries"));
        for (const auto& battery : hardware.Batteries) {
            StartEntries(writer, QStringLiteral("battery"));
            AddListIds(writer, ++position, battery.EntityId);
            AddTextEntry(writer, QStringLiteral("vendor"), battery.Manufacturer);
            AddTextEntry(writer, QStringLiteral("model"), battery.Model);
            AddTextEntry(writer, QStringLiteral("serial"), battery.Serial);
            AddTextEntry(writer, QStringLiteral("manufacture_date"), battery.ManufactureDate);
            AddTextEntry(writer, QStringLiteral("type"), battery.Type);
            // The battery figures go out as the numbers they are in the record, unlike the amounts
            // elsewhere that are texts and need Size.
            AddEntry(writer, QStringLiteral("level"), battery.Capacity);
            AddEntry(writer, QStringLiteral("charge_full"), battery.FullCapacity);
            AddEntry(writer, QStringLiteral("charge_full_design"), battery.DesignCapacity);
            AddEntry(writer, QStringLiteral("voltage_min_design"), battery.VoltageMinDesign);
            AddEntry(writer, QStringLiteral("voltage_max_design"), battery.VoltageMaxDesign);
            AddEntry(writer, QStringLiteral("voltage_now"), battery.VoltageNow);
            AddEntry(writer, QStringLiteral("cycle_count"), battery.CycleCount);
            writer.EndElement();
        }
        writer.EndElement();
    }

    StartEntries(writer, QStringLiteral("ports"));
    writer.EndElement();

    // The ports come from the details of the USB port test, not from the hardware record, so
    // without that test the container stays empty.
    WriteUsbPorts(writer, hardwareTests);

    position = 0;
    StartEntries(writer, QStringLiteral("displays"));
    for (const auto& display : hardware.Displays) {
        StartEntries(writer, QStringLiteral("display"));
        AddListIds(writer, ++position, display.EntityId);
        AddTextEntry(writer, QStringLiteral("vendor"), display.Manufacturer);
        AddTextEntry(writer, QStringLiteral("model"), display.Model);
        AddTextEntry(writer, QStringLiteral("year"), display.Year);
        AddTextEntry(writer, QStringLiteral("resolution"), display.Resolution);
        AddTextEntry(writer, QStringLiteral("refresh_rate"), display.RefreshRate);
        AddTextEntry(writer, QStringLiteral("size"), display.Size);
        AddTextEntry(writer, QStringLiteral("built_in"), Str::BoolToString(display.BuiltIn));
        writer.EndElement();
    }
    writer.EndElement();

    // Writes a list whose items have just ids and a description. The include test comes before
    // counting, so ids have no gaps: with an external keyboard ahead of a built-in one, the
    // built-in one gets id 1. It keeps a count of its own and leaves position untouched.
    const auto descriptions
        = [&writer](const QString& list, const QString& item, const QString& leaf, const auto& records, auto include) {
              std::uint64_t count = 0;
              StartEntries(writer, list);
              for (const auto& record : records) {
                  if (!include(record))
                      continue;
                  StartEntries(writer, item);
                  AddListIds(writer, ++count, record.EntityId);
                  AddTextEntry(writer, leaf, record.Description);
                  writer.EndElement();
              }
              writer.EndElement();
          };
    // Built-in keyboards and pointing devices are listed by kind; the external ones go to
    // usb_devices below, so each appears once.
    const auto builtIn = [](const Peripheral& p) {
        return p.BuiltIn;
    };
    // The auto parameter lets it accept whatever record type a list holds.
    const auto all = [](const auto&) {
        return true;
    };
    const QString description = QStringLiteral("description");
    const QString productName = QStringLiteral("product_name");
    descriptions(QStringLiteral("trackpads"), QStringLiteral("trackpad"), description, hardware.PointingDevices,
                 builtIn);
    descriptions(QStringLiteral("keyboards"), QStringLiteral("keyboard"), description, hardware.Keyboards, builtIn);
    descriptions(QStringLiteral("touchbars"), QStringLiteral("touchbar"), description, hardware.TouchBars, all);

    // External keyboards first, then external pointing devices, numbered together.
    position = 0;
    StartEntries(writer, QStringLiteral("usb_devices"));
    // Both lists have the same type, which lets one loop over pointers walk them in this order.
    for (const auto* list : { &hardware.Keyboards, &hardware.PointingDevices }) {
        for (const auto& device : *list) {
            if (device.BuiltIn)
                continue;
            StartEntries(writer, QStringLiteral("usb_device"));
            AddListIds(writer, ++position, device.EntityId);
            AddTextEntry(writer, productName, device.Description);
            writer.EndElement();
        }
    }
    writer.EndElement();

    descriptions(QStringLiteral("webcameras"), QStringLiteral("webcam"), productName, hardware.Webcams, all);
    descriptions(QStringLiteral("microphones"), QStringLiteral("microphone"), productName, hardware.Microphones, all);
    descriptions(QStringLiteral("speakers"), QStringLiteral("speaker"), productName, hardware.Speakers, all);

    // Each hardware test operation gets a container of its own; the self-tests in the list belong
    // to the disks and are skipped.
    for (const auto& operation : hardwareTests) {
        if (operation && operation->Type == HardwareTestType && operation->HardwareTestOperation)
            WriteHardwareTests(writer, operation);
    }
}

// Describes the ports seen by the USB port test: one usb_port per detail record, then a count per
// USB version. Self-tests and operations without a result for that test are skipped.
void XmlGenerator::WriteUsbPorts(XmlTreeWriter& writer, const std::vector<OperationPtr>& hardwareTests) const
{
    StartEntries(writer, QStringLiteral("usb_ports"));
    for (const auto& operation : hardwareTests) {
        if (!operation || operation->Type != HardwareTestType || !operation->HardwareTestOperation
            || !operation->HardwareTestOperation->HasResult(UsbPortTest))
            continue;
        const TestResultInfo result = operation->HardwareTestOperation->GetResult(UsbPortTest);
        // One counter per major version, with index 0 for version 1. They are declared inside the
        // loop, so each operation counts for itself.
        std::uint64_t versions[4] = {};
        for (const auto& port : result.Details) {
            // A record with a start_time is not treated as a port and so is not counted.
            if (port.count("start_time"))
                continue;
            StartEntries(writer, QStringLiteral("usb_port"));
            const auto speed = port.find("speed");
            // Without a recorded speed the port has no speed entry, but the 0 still stands in as
            // the average read speed of an attached device below.
            const std::uint64_t portSpeed = speed == port.end() ? 0 : Str::ToULongLong(speed->second, 0);
            if (speed != port.end())
                AddEntry(writer, QStringLiteral("speed"), portSpeed);
            if (const auto type = port.find("type"); type != port.end()) {
                QString version = Text(type->second);
                if (version.startsWith(QStringLiteral("USB ")))
                    version = version.mid(4);
                // "USB 3" has become "3" by now, counts in versions[2] and is written as 3.0. Text
                // other than 2, 3 or 4 is set to 1, which also keeps the index within 0 to 3.
                if (version != QStringLiteral("2") && version != QStringLiteral("3") && version != QStringLiteral("4"))
                    version = QStringLiteral("1");
                ++versions[version.toInt() - 1];
                AddTextEntry(writer, QStringLiteral("type"), version + QStringLiteral(".0"));
            }
            // A recorded vendor is what makes an attached device appear. The product is appended
            // when there is one; a product without a vendor is not shown.
            if (const auto vendor = port.find("vendor"); vendor != port.end()) {
                QString name = Text(vendor->second);
                if (const auto product = port.find("product"); product != port.end())
                    name += QLatin1Char(' ') + Text(product->second);
                StartEntries(writer, QStringLiteral("usb_device"));
                AddTextEntry(writer, QStringLiteral("type"), name);
                AddEntry(writer, QStringLiteral("average_read_speed"), portSpeed);
                writer.EndElement();
            }
            writer.EndElement();
        }
        StartEntries(writer, QStringLiteral("count"));
        for (int v = 0; v < 4; ++v) {
            // Versions that no port had are left out rather than written as 0.
            if (versions[v] == 0)
                continue;
            StartEntries(writer, QStringLiteral("usb_specification"));
            AddTextEntry(writer, QStringLiteral("version"), QStringLiteral("%1.0").arg(v + 1));
            AddEntry(writer, QStringLiteral("count"), versions[v]);
            writer.EndElement();
        }
        writer.EndElement();
    }
    writer.EndElement();
}

// The table drives the order, so the order in which the results were recorded has no influence;
// tests without a result add nothing.
void XmlGenerator::WriteHardwareTests(XmlTreeWriter& writer, const OperationPtr& operation) const
{
    StartEntries(writer, QStringLiteral("hardware_tests"));
    for (const auto& test : HardwareTestNames)
        WriteTestResult(writer, *operation->HardwareTestOperation, QString::fromLatin1(test.name), test.id);
    AddTextEntry(writer, QStringLiteral("elapsed_time"), Elapsed(*operation));
    writer.EndElement();
}

// Writes one test in a container that bears its name. A test without a result, or with result 3,
// leaves no trace in the document.
void XmlGenerator::WriteTestResult(XmlTreeWriter& writer, const HardwareTestOperation& tests, const QString& name,
                                   std::int32_t id) const
{
    if (!tests.HasResult(id))
        return;
    const TestResultInfo result = tests.GetResult(id);
    if (result.Result == 3)
        return;
    // Static, so the pattern is built once and shared by later calls.
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    StartEntries(writer, name);
    AddEntry(writer, QStringLiteral("hardware_id"), static_cast<std::uint64_t>(id));
    // Indexed by the result. The empty word at 3 just fills its place, since that result has
    // returned above.
    static constexpr const char* statuses[] = { "successful", "failed", "skipped", "", "not supported" };
    // A result outside the table gives no status entry, while the rest of the test is still
    // written.
    if (result.Result >= 0 && result.Result < 5)
        AddTextEntry(writer, QStringLiteral("status"), QString::fromLatin1(statuses[result.Result]));
    if (!result.Details.empty()) {
        // Just the last detail record is used, and its keys become the entry names.
        for (const auto& [key, value] : result.Details.back()) {
            const QString text = Text(value);
            // Digits alone make a uint: "120" does, while "-5", "1.5" and an empty text are
            // strings. AddTypedEntry writes the empty one too.
            AddTypedEntry(writer, Text(key),
                          digits.match(text).hasMatch() ? QStringLiteral("uint") : QStringLiteral("string"), text);
        }
    }
    if (!result.Notes.empty()) {
        // Notes with an empty text are skipped, so the container can end up empty; the others read
        // as context, colon, note.
        StartEntries(writer, QStringLiteral("comments"));
        for (const auto& note : result.Notes) {
            if (!note.Note.empty())
                AddTextEntry(writer, QStringLiteral("comment"), Text(note.Context + ": " + note.Note));
        }
        writer.EndElement();
    }
    writer.EndElement();
}

// Writes the reimaging operation, which must carry a ReimagingOperation. AddTypedEntry serves the
// fields that have to be present even without a value, such as the product key and the Windows
// version.
void XmlGenerator::WriteReimage(XmlTreeWriter& writer, const OperationPtr& operation) const
{
    // The type word for the typed entries below, not a text of the report.
    const QString text = QStringLiteral("string");
    StartEntries(writer, QStringLiteral("reimage"));
    // The start-up program fills the product key data in its own entry.
    StartEntries(writer, QStringLiteral("dpk"));
    AddTypedEntry(writer, QStringLiteral("coa_type"), text, {});
    AddTypedEntry(writer, QStringLiteral("product_key_id"), text, {});
    AddTypedEntry(writer, QStringLiteral("product_key"), text, {});
    writer.EndElement();
    StartEntries(writer, QStringLiteral("image"));
    AddTypedEntry(writer, QStringLiteral("image_name"), text, Text(operation->ReimagingOperation->ImageName));
    AddTypedEntry(writer, QStringLiteral("windows_edition"), text, {});
    AddTypedEntry(writer, QStringLiteral("windows_version"), text, {});
    writer.EndElement();
    // Cancellation is not told apart here, unlike in ResultState: Result 3 gives Failed.
    AddTextEntry(writer, QStringLiteral("state"),
                 operation->Result == 2 ? QStringLiteral("Successful") : QStringLiteral("Failed"));
    AddTextEntry(writer, QStringLiteral("start_time"), IsoTime(operation->StartTime));
    AddTextEntry(writer, QStringLiteral("end_time"), IsoTime(operation->EndTime));
    AddTextEntry(writer, QStringLiteral("elapsed_time"), Elapsed(*operation));
    StartEntries(writer, QStringLiteral("reimage_details"));
    for (const auto& finding : operation->Exceptions) {
        // Just failures, type 3, are written out with their message, while the messages list below
        // holds the ids of all findings.
        if (finding.Type != 3)
            continue;
        StartEntries(writer, QStringLiteral("failure"));
        AddEntry(writer, QStringLiteral("message_id"), static_cast<std::uint64_t>(finding.Id));
        AddTextEntry(writer, QStringLiteral("message"), finding.Message);
        writer.EndElement();
    }
    if (!operation->Exceptions.empty()) {
        StartEntries(writer, QStringLiteral("messages"));
        for (const auto& finding : operation->Exceptions)
            AddEntry(writer, QStringLiteral("message_id"), static_cast<std::uint64_t>(finding.Id));
        writer.EndElement();
    }
    writer.EndElement();
    writer.EndElement();
}

// Splits the user fields into general ones and ones per drive. Fields of the computer are general,
// and when the report has a single job, so are all of that job's fields.
void XmlGenerator::WriteUserData(XmlTreeWriter& writer, const Report& report) const
{
    // The report's own copy of the computer record: the live inventory may be refreshed on
    // another thread while this report is written.
    const std::int32_t computerId = report.Hardware.Computer.EntityId;
    // Null entries are not counted, so one job beside a null entry still counts as a single job.
    std::size_t jobs = 0;
    for (const auto& job : report.Jobs)
        jobs += job ? 1 : 0;
    std::vector<UserField> general;
    // Ascending entity ids, so two runs give the same document.
    std::map<std::int32_t, std::vector<UserField>> perDrive;
    for (const auto& job : report.Jobs) {
        if (!job)
            continue;
        for (const auto& field : job->UserFields) {
            if (field.EntityId == computerId || jobs == 1)
                general.push_back(field);
            else
                perDrive[field.EntityId].push_back(field);
        }
    }
    // unique removes just equal neighbours, so equal fields have to be sorted together first; a
    // field entered alike in two jobs then comes out once.
    std::stable_sort(general.begin(), general.end());
    general.erase(std::unique(general.begin(), general.end()), general.end());

    StartEntries(writer, QStringLiteral("fields"));
    // The field's name becomes the name of the entry, and a field without a value is left out.
    for (const auto& field : general)
        AddTextEntry(writer, Text(field.Name), field.Value);
    writer.EndElement();
    // Without fields per drive the second container is not written at all.
    if (perDrive.empty())
        return;
    StartEntries(writer, QStringLiteral("per_drive_fields"));
    for (const auto& [entityId, fields] : perDrive) {
        // The entity id is part of the name, for example "disk_7". These fields keep the order of
        // the jobs and are not merged when equal.
        StartEntries(writer, QStringLiteral("disk_%1").arg(entityId));
        for (const auto& field : fields)
            AddTextEntry(writer, Text(field.Name), field.Value);
        writer.EndElement();
    }
    writer.EndElement();
}

// Writes a workflow and, through its blobs, the workflows inside it. At the top level it opens its
// own container with id, result and times; nested, it adds name, version and blobs straight into
// the blob of its parent. A null workflow ends the recursion.
void XmlGenerator::WriteWorkflow(XmlTreeWriter& writer, const std::shared_ptr<Workflow>& workflow, bool systemLevel,
                                 bool nested) const
{
    if (!workflow)
        return;
    if (!nested) {
        StartEntries(writer, QStringLiteral("workflow"));
        AddEntry(writer, QStringLiteral("id"), static_cast<std::uint64_t>(static_cast<std::int64_t>(workflow->Id)));
    }
    AddTextEntry(writer, QStringLiteral("name"), workflow->Name);
    AddTextEntry(writer, QStringLiteral("version"), workflow->Version);
    if (!nested) {
        AddTextEntry(writer, QStringLiteral("result"), workflow->Result);
        AddTextEntry(writer, QStringLiteral("start_time"), IsoTime(workflow->StartTime));
        AddTextEntry(writer, QStringLiteral("end_time"), IsoTime(workflow->EndTime));
    }
    // At system level each workflow, nested ones included, is asked for its own flag; at drive
    // level the blobs are always listed.
    if (!systemLevel || workflow->ReportBlobsAtSystemLevel) {
        StartEntries(writer, QStringLiteral("blobs"));
        for (const auto& blob : workflow->Blobs) {
            if (!blob)
                continue;
            StartEntries(writer, QStringLiteral("blob"));
            AddEntry(writer, QStringLiteral("item_id"),
                     static_cast<std::uint64_t>(static_cast<std::int64_t>(blob->ItemId)));
            AddTextEntry(writer, QStringLiteral("type"), blob->Type);
            AddTextEntry(writer, QStringLiteral("result"), blob->Result);
            if (!blob->Parameters.empty())
                WriteParameters(writer, *blob);
            // systemLevel is passed on unchanged, so the rule above holds at every depth. A blob
            // without a sub-workflow passes null and adds nothing.
            WriteWorkflow(writer, blob->SubWorkflow, systemLevel, true);
            writer.EndElement();
        }
        writer.EndElement();
    }
    if (!nested)
        writer.EndElement();
}

// Writes key and value pairs with the type stored beside each value. An empty list leaves out the
// container as a whole, while a pair with an empty value is kept.
void XmlGenerator::WriteEntityInfos(XmlTreeWriter& writer, const std::vector<KeyValueEntry>& entries) const
{
    if (entries.empty())
        return;
    StartEntries(writer, QStringLiteral("entity_infos"));
    for (const auto& entry : entries) {
        StartEntries(writer, QStringLiteral("entity_info"));
        AddTextEntry(writer, QStringLiteral("key"), entry.Key);
        AddTypedEntry(writer, QStringLiteral("value"), Text(entry.Type), Text(entry.Value));
        writer.EndElement();
    }
    writer.EndElement();
}

} // namespace Reporting::Generators
