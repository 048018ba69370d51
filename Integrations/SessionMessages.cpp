/*
 * Writes the XML messages sent to the management console and reads the ones that come back. A
 * Create function lets WriteEnvelope open three nested elements, writes its own body inside them
 * and finishes with EndDocument, so a body has to close whatever it opens itself. On the way in,
 * Envelope checks size, DOCTYPE and depth before a DOM tree is built, and the Read functions built
 * on it turn a refused text into null elements or default values. No state is kept here between
 * calls: hardware facts come from the HardwareInfo singleton, and drives are looked up in the
 * caller's registry, under its lock if it has one.
 */
#include "Integrations/SessionMessages.h"

#include "Device/Standards/ErasureStandard.h"
#include "common/Hardware/HardwareInfo.h"
#include "common/Options.h"
#include "common/Options/OperatingMode.h"
#include "common/Options/OptionNames.h"
#include "common/Utils/Network.h"
#include "common/Utils/String.h"
#include "datastructs/Enumerations.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QLoggingCategory>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

Q_LOGGING_CATEGORY(lcSessionMessages, "integrations.sessionmessages")

namespace SessionMessages {

using Common::DataStructs::StorageDevice;
using Common::DataStructs::UserField;
using Common::DataStructs::WipeProgress;

namespace {

// Keeps an address element from going out empty: when no address is known the loopback address
// stands in for it.
QString OrLoopback(const QString& address)
{
    return address.isEmpty() ? QStringLiteral("127.0.0.1") : address;
}

QString Bool(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Two decimals with a point whatever the system's language, since QString::number uses the C
// locale: 12.5 becomes "12.50".
QString Fixed(double value)
{
    return QString::number(value, 'f', 2);
}

QString Utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// An empty value still writes the element, so a field without data stays present in the document.
// The writer escapes markup characters in the value; the name is taken as it is and has to be a
// valid element name.
void Text(QXmlStreamWriter& writer, const char* name, const QString& value)
{
    writer.writeTextElement(QLatin1String(name), value);
}

// Closes message, envelope and root.
void EndDocument(QXmlStreamWriter& writer)
{
    // These three ends pair with the three elements WriteEnvelope leaves open. An element left
    // open by a body would take one of them, and the nesting of the document would be wrong.
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
}

// Why a received text is not parsed at all, or empty text when it may be.
QString RefusalReason(const QString& text)
{
    // The first test is cheap and spares a huge text the conversion. UTF-8 needs at least one byte
    // per UTF-16 unit, so it refuses nothing the second would accept. The second is still needed:
    // 600,000 euro signs are 600,000 units but 1,800,000 bytes.
    if (text.size() > kMaxDocumentBytes || text.toUtf8().size() > kMaxDocumentBytes)
        return QStringLiteral("larger than 1 MiB");
    // No DOCTYPE, so no entity is ever declared, let alone expanded.
    if (text.contains(QLatin1String("<!DOCTYPE"), Qt::CaseInsensitive))
        return QStringLiteral("it holds a DOCTYPE");
    // A streaming pass measures the nesting before QDomDocument gets to build a tree from it, so a
    // deeply nested text is turned away without the tree.
    QXmlStreamReader reader(text);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // The document element counts as level 1, so a text of exactly kMaxDepth levels passes and
        // one level more is refused. The short circuit raises depth for start elements alone.
        if (token == QXmlStreamReader::StartElement && ++depth > kMaxDepth)
            return QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth);
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    // Malformed XML arrives here too, because atEnd() turns true after a parse error. It is not
    // refused at this point; setContent in Envelope turns it down.
    return {};
}

// The envelope of a received document: the first child node of the document element.
// Null when the text is refused, is no XML, or that node is no element.
QDomElement Envelope(const QString& text)
{
    const QString reason = RefusalReason(text);
    if (!reason.isEmpty()) {
        // The log gets the reason and not the received text.
        qCWarning(lcSessionMessages).noquote() << "Console document refused:" << reason;
        return {};
    }
    QDomDocument document;
    if (!document.setContent(text))
        return {};
    // Position decides here: the tag names of the document element and of the envelope are not
    // compared, and a comment node in front of the envelope gives null. DOM nodes are
    // reference-counted handles, so the element and what lies below it stay usable after the local
    // document is gone.
    return document.documentElement().firstChild().toElement();
}

// Looks at direct children only, compares case-sensitively and takes the first match. A null
// parent has no children and so gives a null element, which lets callers pass the result of
// Envelope on without a test of their own.
QDomElement ChildNamed(const QDomElement& parent, const QString& name)
{
    for (QDomNode node = parent.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        if (!element.isNull() && element.tagName() == name)
            return element;
    }
    return {};
}

// The coarse form of a state, next to the finer one from RenderText: state 10 is "RUNNING" here
// and "Verifying" there. Whatever is not one of the four end states 13 to 16 counts as running.
QString StateText(const WipeProgress& progress)
{
    switch (progress.State) {
    case 13:
    case 14:
        return QStringLiteral("COMPLETED");
    case 15:
        return QStringLiteral("FAILED");
    case 16:
        return QStringLiteral("CANCELED");
    default:
        return QStringLiteral("RUNNING");
    }
}

// The result is more than display text: WriteErasure compares it with "FW based erasure" and "Self
// test" to set its progress flags. A change of either wording has to be made there as well, or the
// flags stay false.
QString RenderText(std::int32_t state)
{
    switch (state) {
    case 2:
        return QStringLiteral("Overwriting");
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
    case 41:
    case 43:
    case 44:
        return QStringLiteral("FW based erasure");
    case 10:
    case 11:
        return QStringLiteral("Verifying");
    case 13:
    case 14:
        return QStringLiteral("Completed");
    case 15:
        return QStringLiteral("Failed");
    case 16:
        return QStringLiteral("Canceled");
    case 18:
    case 24:
    case 28:
    case 29:
    case 30:
    case 31:
        return QStringLiteral("Self test");
    default:
        return QStringLiteral("Idle");
    }
}

// Fills the erasable attribute of the remapped sectors. The numbers are those of
// InterfaceTypeText: 1 is ATA, 2 SCSI, 4 MMC. An ATA drive needs the enhanced secure erase or one
// of the sanitize commands; plain secure erase does not count.
bool Erasable(const StorageDevice& device)
{
    switch (device.CommandSet) {
    case 1:
        return device.SupportsEnhancedSecureErase || device.SupportsSanitizeDeviceBlockErase
            || device.SupportsSanitizeDeviceCryptoScramble || device.SupportsSanitizeDeviceOverwrite;
    case 4:
        return device.SupportsEnhancedSecureErase;
    case 2:
        return device.SupportsScsiFormatUnit;
    default:
        return false;
    }
}

// Empty or unreadable text gives an invalid QDateTime, so callers test isValid() before using it.
// A text without an offset is taken as local time.
QDateTime ReadIsoTime(const std::string& text)
{
    return QDateTime::fromString(Utf8(text), Qt::ISODateWithMs);
}

// Hours go on past a day: a day's wrap would show a wrong duration.
QString ElapsedText(const std::string& start, const QDateTime& now)
{
    const QDateTime begin = ReadIsoTime(start);
    if (!begin.isValid())
        return QStringLiteral("00:00:00");
    // A start that lies after now, as after a clock change, counts as zero and not as a negative
    // duration.
    const qint64 seconds = std::max<qint64>(0, begin.msecsTo(now) / 1000);
    // 93,784 seconds give "26:03:04": 93,784 / 3600 is 26, then 3 minutes and 4 seconds remain.
    // Two is a minimum width, so 100 hours are written in full with three digits.
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Shared by the device list and the progress entries. With a null device the element is still
// written, as not erasable and with a count of 0.
void WriteRemapped(QXmlStreamWriter& writer, const StorageDevice* device)
{
    writer.writeStartElement(QStringLiteral("remapped_sectors"));
    // The attribute has to come before the characters, because the writer accepts attributes only
    // while the start tag is still open.
    writer.writeAttribute(QStringLiteral("erasable"), Bool(device && Erasable(*device)));
    writer.writeCharacters(QString::number(device ? device->PreWipeSmartData.GetReallocatedSectorCount(0) : 0));
    writer.writeEndElement();
}

// One progress entry; device is null when the registry no longer holds the drive, and its
// values are then neutral.
void WriteErasure(QXmlStreamWriter& writer, const SessionProgressEntry& entry, const StorageDevice* device,
                  const QDateTime& now)
{
    const WipeProgress& progress = entry.Progress;
    const QString render = RenderText(progress.State);
    writer.writeStartElement(QStringLiteral("erasure"));
    // -1 tells that the drive of this entry was not found in the registry.
    Text(writer, "device_id", QString::number(device ? device->EntityId : -1));
    Text(writer, "state", StateText(progress));
    Text(writer, "render_state", render);
    Text(writer, "progress", Fixed(progress.OverallPercent));
    // Without Details the entry ends after the four fields above.
    if (entry.Details) {
        // The flags are derived from the rendered text, so the list of firmware and self-test
        // states is kept in one place, RenderText.
        const bool firmware = render == QLatin1String("FW based erasure");
        const bool selfTest = render == QLatin1String("Self test");
        Text(writer, "remaining_time", QString::number(progress.SecondsRemaining));
        Text(writer, "elapsed_time", ElapsedText(progress.OperationStartTime, now));
        const QDateTime start = ReadIsoTime(progress.OperationStartTime);
        Text(writer, "start_time", start.isValid() ? start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString());
        Text(writer, "total_rel_time", QString());
        Text(writer, "hae_in_progress", Bool(false));
        Text(writer, "fmw_erasure_in_progress", Bool(firmware));
        // The percentage of the current step is written just while its flag is true; in other
        // states the element is absent and not zero. The same holds for the self-test below.
        if (firmware)
            Text(writer, "fmw_erasure_progress", Fixed(progress.StepPercent));
        Text(writer, "self_test_in_progress", Bool(selfTest));
        if (selfTest)
            Text(writer, "self_test_progress", Fixed(progress.StepPercent));
        Text(writer, "erasure_standard", Utf8(progress.OperationErasureStandardId));
        Text(writer, "total_errors", QString::number(progress.DeviceErrorCount));
        Text(writer, "locked_with_password", Bool(device && device->SecurityLocked));
        // The reading is in kelvin, and zero or less means there is none. 313.15 gives 40.00
        // celsius and 40 * 1.8 + 32 = 104.00 fahrenheit. Without this test a missing reading would
        // go out as -273.15 degrees.
        const bool measured = progress.CurrentTemperature > 0;
        const double celsius = progress.CurrentTemperature - 273.15;
        // writeEmptyElement leaves the tag open until the next element or text is written, so its
        // attributes have to follow directly.
        writer.writeEmptyElement(QStringLiteral("temperature"));
        writer.writeAttribute(QStringLiteral("celsius"), measured ? Fixed(celsius) : QStringLiteral("0.00"));
        writer.writeAttribute(QStringLiteral("fahrenheit"),
                              measured ? Fixed(celsius * 1.8 + 32) : QStringLiteral("0.00"));
        writer.writeAttribute(QStringLiteral("class"),
                              measured ? Utf8(progress.TemperatureClass) : QStringLiteral("invalid"));
        // Exceptions of other types are left out of the count: types 1, 2, 3 and 3 give 3.
        const auto counted = std::count_if(progress.CurrentExceptions.begin(), progress.CurrentExceptions.end(),
                                           [](const auto& exception) {
                                               return exception.Type == 2 || exception.Type == 3;
                                           });
        writer.writeEmptyElement(QStringLiteral("exceptions"));
        writer.writeAttribute(QStringLiteral("count"), QString::number(counted));
        WriteRemapped(writer, device);
        // Either kind of hidden area sets hpa, by the same rule as in WriteDevice, so a drive is
        // reported alike in both lists.
        Text(writer, "hpa", Bool(device && (device->HpaCurrently || device->AmaxCurrently)));
        Text(writer, "dco", Bool(device && device->DcoCurrently));
        Text(writer, "recovery", Bool(false));
        writer.writeEmptyElement(QStringLiteral("partitions"));
    }
    writer.writeEndElement();
}

// Unlike the fixed words of RenderText these go through the translator, so the console gets them
// in the language loaded here. The context "QObject" and the source text together form the lookup
// key; changing either loses the translation. State 0 and unknown states read "Idle".
QString OverallStatus(std::int32_t state)
{
    switch (state) {
    case 1:
        return QCoreApplication::translate("QObject", "Pending start");
    case 2:
        return QCoreApplication::translate("QObject", "Running");
    case 3:
        return QCoreApplication::translate("QObject", "Succeeded");
    case 4:
        return QCoreApplication::translate("QObject", "Failed");
    default:
        return QCoreApplication::translate("QObject", "Idle");
    }
}

// An unknown number gives empty text, and interface_type is then written as an empty element.
// Erasable and the firmware commands in WriteDevice branch on the same numbers.
QString InterfaceTypeText(std::int32_t commandSet)
{
    switch (commandSet) {
    case 0:
        return QStringLiteral("Undetermined");
    case 1:
        return QStringLiteral("ATA");
    case 2:
        return QStringLiteral("SCSI");
    case 3:
        return QStringLiteral("NVMe");
    case 4:
        return QStringLiteral("MMC");
    case 5:
        return QStringLiteral("FusionIo");
    case 99:
        return QStringLiteral("Other");
    case 100:
        return QStringLiteral("All");
    default:
        return {};
    }
}

// The first word of the TCG version's text; empty for a value without a text.
QString SscName(std::int32_t version)
{
    // The version is the index: 1 to 3 are all "Opal", 6 and 7 both "Pyrite".
    static const char* const names[]
        = { "Undetermined", "Opal", "Opal", "Opal", "Opalite", "Enterprise", "Pyrite", "Pyrite", "Ruby" };
    // 8 is the last index of the nine names, so a name added to the table needs this bound raised
    // as well. The range test comes first, which keeps a negative or newer version from reading
    // outside the table.
    return version >= 0 && version <= 8 ? QString::fromLatin1(names[version]) : QString();
}

// The standards the console may choose from: the choices option's keys, or every
// standard; only those the console has a number for.
std::vector<Common::ErasureStandard> SelectableStandards(const Options& options)
{
    // Stays empty when the option is not set, and FromKeys is then asked for the full set.
    std::vector<std::string> keys;
    if (options.IsSet(Common::OptionNames::ErasureStandardChoices))
        keys = Common::Utils::String::SplitOnChar(options.GetString(Common::OptionNames::ErasureStandardChoices), ',');
    std::vector<Common::ErasureStandard> kept;
    for (const Common::ErasureStandard& standard : Common::ErasureStandard::FromKeys(keys))
        if (standard.GetConsoleId() >= 0)
            kept.push_back(standard);
    return kept;
}

// Writes three flags first and three durations after them, which is why the names are walked
// twice. A test the drive does not list gets "false" and a time of "0".
void WriteSelfTests(QXmlStreamWriter& writer, const StorageDevice& device)
{
    // Returns a pointer into the device's own list, valid as long as the device is. Names are
    // compared without regard to case.
    const auto find = [&device](const char* name) -> const Common::DataStructs::KeyValueEntry* {
        for (const auto& entry : device.SupportedSelfTestsAndTimes)
            if (Common::Utils::String::EqualsIgnoreCase(entry.Key, name))
                return &entry;
        return nullptr;
    };
    const char* const names[] = { "short", "extended", "conveyance" };
    writer.writeStartElement(QStringLiteral("self_tests"));
    // The joined name is a temporary that lives until the end of the statement, long enough for
    // Text to write it: "short" becomes "short_self_test".
    for (const char* name : names)
        Text(writer, (std::string(name) + "_self_test").c_str(), Bool(find(name) != nullptr));
    for (const char* name : names) {
        const auto* entry = find(name);
        Text(writer, (std::string(name) + "_self_test_time").c_str(), entry ? Utf8(entry->Value) : QStringLiteral("0"));
    }
    Text(writer, "self_test_progress", Bool(false));
    writer.writeEndElement();
}

// Writes one drive of the session-start message. The standards are selected once by the caller and
// tested here against this one drive, so drives share the ids and differ in compatibility and
// is_firmware.
void WriteDevice(QXmlStreamWriter& writer, const StorageDevice& device, const Options& options,
                 const std::vector<Common::ErasureStandard>& standards)
{
    writer.writeStartElement(QStringLiteral("device"));
    writer.writeAttribute(QStringLiteral("type"), QStringLiteral("disk"));
    Text(writer, "id", QString::number(device.EntityId));
    Text(writer, "model", Utf8(device.Model));
    Text(writer, "vendor", Utf8(device.Manufacturer));
    Text(writer, "serial", Utf8(device.Serial));
    Text(writer, "blocksize", QString::number(device.LogicalSectorSize));
    Text(writer, "interface_type", InterfaceTypeText(device.CommandSet));
    Text(writer, "capacity", QString::number(device.Size));
    Text(writer, "sectors", QString::number(device.Sectors));
    Text(writer, "locked_with_password", Bool(device.SecurityLocked));
    writer.writeStartElement(QStringLiteral("tcg_storage"));
    // ssc_name is left out when the drive has no TCG features or its version has no name; the two
    // lock flags below are written in any case.
    if (device.SupportsTcgFeatures && !SscName(device.TcgVersion).isEmpty())
        Text(writer, "ssc_name", SscName(device.TcgVersion));
    Text(writer, "locking_enabled", Bool(device.TcgHasUserPassword));
    Text(writer, "locked", Bool(device.TcgLocked));
    writer.writeEndElement();
    WriteRemapped(writer, &device);
    Text(writer, "hpa", Bool(device.HpaCurrently || device.AmaxCurrently));
    Text(writer, "dco", Bool(device.DcoCurrently));
    Text(writer, "recovery", Bool(false));
    writer.writeEmptyElement(QStringLiteral("partitions"));
    // An ATA drive can list both "se" and "ese", a SCSI drive lists "fu", and the other command
    // sets leave the list empty, which is written as an empty element.
    QStringList commands;
    if (device.CommandSet == 1) {
        if (device.SupportsSecureErase)
            commands << QStringLiteral("se");
        if (device.SupportsEnhancedSecureErase)
            commands << QStringLiteral("ese");
    } else if (device.CommandSet == 2) {
        commands << QStringLiteral("fu");
    }
    if (commands.isEmpty()) {
        writer.writeEmptyElement(QStringLiteral("firmware_commands"));
    } else {
        writer.writeStartElement(QStringLiteral("firmware_commands"));
        for (const QString& command : commands)
            Text(writer, "command", command);
        writer.writeEndElement();
    }
    writer.writeStartElement(QStringLiteral("standards"));
    for (const Common::ErasureStandard& standard : standards) {
        writer.writeEmptyElement(QStringLiteral("standard"));
        writer.writeAttribute(QStringLiteral("id"), QString::number(standard.GetConsoleId()));
        // "2" stands for a standard this drive supports under the given options, "4" for one it
        // does not. Unsupported standards stay in the list with that mark and are not dropped.
        writer.writeAttribute(QStringLiteral("compatibility"),
                              standard.IsSupportedBy(device, options) ? QStringLiteral("2") : QStringLiteral("4"));
        writer.writeAttribute(QStringLiteral("is_firmware"), Bool(standard.UsesFirmwareCommand(device)));
    }
    writer.writeEndElement();
    Text(writer, "encryption", Bool(device.SelfEncryptingDrive));
    Text(writer, "power_mode", QStringLiteral("active"));
    Text(writer, "slot", QString());
    // Written only for a drive with more than one namespace where a format, plain or
    // cryptographic, reaches all of them. In other cases the element is missing; it is not sent as
    // false.
    if (device.NamespacesSize > 1 && (device.FormatAppliesToAllNamespaces || device.FormatCryptoAppliesToAllNamespaces))
        Text(writer, "fw_erase_per_namespace", Bool(true));
    if (options.GetBool(Common::OptionNames::EnableJobPerDrive))
        writer.writeEmptyElement(QStringLiteral("custom_fields"));
    WriteSelfTests(writer, device);
    writer.writeEndElement();
}

// Megabytes of all memory sticks; a capacity without "MB" or "MiB" is in gigabytes.
std::int32_t TotalMemory(const std::vector<Common::DataStructs::RamStick>& sticks)
{
    std::int32_t total = 0;
    for (const auto& stick : sticks) {
        const std::int32_t number = Common::Utils::String::ToInt(stick.Capacity, 0, 10);
        const bool megabytes
            = stick.Capacity.find("MB") != std::string::npos || stick.Capacity.find("MiB") != std::string::npos;
        // An 8 GB and a 512 MB stick add 8 * 1024 + 512 = 8704.
        total += megabytes ? number : number * 1024;
    }
    return total;
}

// Two operating modes have a word of their own for the console; any other text is passed on
// unchanged.
QString ProcessMode(const std::string& mode)
{
    const auto known = Common::ParseOperatingMode(mode);
    if (known == Common::OperatingMode::Zkp)
        return QStringLiteral("workflow");
    if (known == Common::OperatingMode::Volume)
        return QStringLiteral("semi");
    return Utf8(mode);
}

// The self-test option's value as the operator writes it ("extended"); empty when unset.
QString SelfTestText(const Options& options, const char* name)
{
    // found and value point into this local store, so it has to live until the function returns.
    const Options::Store store = options.GetStore();
    const auto found = store.find(name);
    if (found == store.end() || found->second.empty())
        return {};
    const boost::any& value = found->second.value();
    // The option can hold the enumeration or plain text. The pointer form of any_cast gives null
    // for the wrong type and does not throw, so the two are tried in turn, and a value of a third
    // type ends as empty text. Only the enumeration's name is lower-cased.
    if (const auto* type = boost::any_cast<Common::DataStructs::SelfTestType>(&value))
        return Utf8(Common::DataStructs::SelfTestTypeToString(static_cast<std::int32_t>(*type))).toLower();
    if (const auto* text = boost::any_cast<std::string>(&value))
        return Utf8(*text);
    return {};
}

// Some elements carry a flag as 1 or 0 where others use the words of Bool. Which form an element
// takes is part of the message format, so the two helpers are not interchangeable.
QString Digit(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// Tells the console who is speaking: the local address, or loopback if there is none, and the
// identifier HardwareInfo gives for this computer.
void WriteSender(QXmlStreamWriter& writer)
{
    writer.writeStartElement(QStringLiteral("sender"));
    Text(writer, "address", OrLoopback(Common::Utils::Network::GetLocalIpAddress()));
    writer.writeStartElement(QStringLiteral("identity"));
    // The product name and the version are written once more towards the end of
    // CreateSessionStartMessage; a change belongs in both places.
    Text(writer, "product", QStringLiteral("Corvane Quillmere"));
    Text(writer, "version", QStringLiteral("1.0.0.0"));
    Text(writer, "revision", QStringLiteral("0"));
    Text(writer, "identifier", Common::Hardware::HardwareInfo::Instance().GetIdentifier());
    writer.writeEndElement();
    writer.writeEndElement();
}

// The address is the console's. Domain, method and action name the request, for example ERASURE,
// GET, status; incoming documents carry a service element too, which ReadRecipientElement picks
// out.
void WriteRecipient(QXmlStreamWriter& writer, const QString& address, const QString& domain, const QString& method,
                    const QString& action)
{
    writer.writeStartElement(QStringLiteral("recipient"));
    Text(writer, "address", OrLoopback(address));
    writer.writeStartElement(QStringLiteral("service"));
    Text(writer, "domain", domain);
    Text(writer, "method", method);
    Text(writer, "action", action);
    writer.writeEndElement();
    writer.writeEndElement();
}

// Returns with root, corvane_message and message still open and the writer placed inside message.
// The caller writes its body there and has to finish with EndDocument.
void WriteEnvelope(QXmlStreamWriter& writer, const QString& address, const QString& domain, const QString& method,
                   const QString& action)
{
    writer.setAutoFormatting(true);
    // A negative indent means tabs, here one for each level.
    writer.setAutoFormattingIndent(-1);
    writer.writeStartDocument(QStringLiteral("1.0"));
    writer.writeStartElement(QStringLiteral("root"));
    // Has to follow the start of root directly: once the next element is started, the attribute
    // would land on that one.
    writer.writeAttribute(QStringLiteral("xmlns"), QString::fromLatin1(kNamespace));
    writer.writeStartElement(QStringLiteral("corvane_message"));
    writer.writeAttribute(QStringLiteral("protocol_version"), QStringLiteral("1"));
    WriteSender(writer);
    WriteRecipient(writer, address, domain, method, action);
    writer.writeStartElement(QStringLiteral("message"));
}

// Null when the document is refused or has no such child. The text is parsed anew on each call, so
// a caller that needs both message and sender through these two functions pays for two parses.
QDomElement ReadMessageElement(const QString& text)
{
    return ChildNamed(Envelope(text), QStringLiteral("message"));
}

QDomElement ReadSenderElement(const QString& text)
{
    return ChildNamed(Envelope(text), QStringLiteral("sender"));
}

namespace {

// Narrower than QChar::isDigit, which also accepts the digits of other scripts.
bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The text of the first element of that name anywhere below parent.
QString TextOfFirst(const QDomElement& parent, const QString& name)
{
    // Searches the whole subtree in document order, unlike ChildNamed, and a missing element and
    // an empty one both come back as empty text.
    if (parent.isNull())
        return {};
    const QDomNodeList found = parent.elementsByTagName(name);
    return found.isEmpty() ? QString() : found.at(0).toElement().text();
}

} // namespace

QString SenderHostAddress(const QString& text)
{
    // Plain index arithmetic: this runs over a whole answer of outside text.
    const char16_t* const chars = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    // The bound keeps the four reads below inside the text. After a failed match the scan goes on
    // one character further, so an address right behind a broken one is still found.
    for (qsizetype at = 0; at + 4 <= size; ++at) {
        if (chars[at] != u'h' || chars[at + 1] != u't' || chars[at + 2] != u't' || chars[at + 3] != u'p')
            continue;
        qsizetype position = at + 4;
        if (position < size && chars[position] == u's')
            ++position;
        if (position + 3 > size || chars[position] != u':' || chars[position + 1] != u'/'
            || chars[position + 2] != u'/')
            continue;
        const qsizetype hostStart = position + 3;
        qsizetype hostEnd = hostStart;
        // Collects digits and dots; how many octets there are and how large they are is not
        // tested.
        while (hostEnd < size && ((chars[hostEnd] >= u'0' && chars[hostEnd] <= u'9') || chars[hostEnd] == u'.'))
            ++hostEnd;
        // At least four characters, and a colon has to follow. The end of the text is tested
        // before the character is read.
        if (hostEnd - hostStart < 4 || hostEnd >= size || chars[hostEnd] != u':')
            continue;
        qsizetype portEnd = hostEnd + 1;
        // Takes at most six digits, one more than a port may have, so a six-digit port is noticed
        // and refused below while an endless run of digits is not walked. For ":8443/" portEnd
        // stops at the slash with four digits.
        while (portEnd < size && portEnd - hostEnd <= 6 && chars[portEnd] >= u'0' && chars[portEnd] <= u'9')
            ++portEnd;
        const qsizetype portDigits = portEnd - hostEnd - 1;
        if (portDigits < 1 || portDigits > 5 || portEnd >= size || chars[portEnd] != u'/')
            continue;
        // From the first digit of the host up to the slash, which is left out together with the
        // scheme.
        return text.mid(hostStart, portEnd - hostStart);
    }
    return {};
}

// The character ranges are spelled out so that letters and digits of other scripts fail, as do the
// slash, the dot and the percent sign.
bool IsSessionId(const QString& text)
{
    // Needed on its own, because all_of is true for a text without characters.
    if (text.isEmpty())
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || IsAsciiDigit(c) || c == QLatin1Char('-');
    });
}

// Whatever is missing or refused keeps the default of SessionStartAnswer, so the result can be
// partly filled. The envelope is parsed once and both parts are read from it.
SessionStartAnswer ReadSessionStartAnswer(const QString& text)
{
    SessionStartAnswer answer;
    const QDomElement envelope = Envelope(text);
    if (envelope.isNull())
        return answer;
    const QDomElement sender = ChildNamed(envelope, QStringLiteral("sender"));
    // The address element may hold more than an address; just the host and port found in it are
    // kept, and empty text if there are none.
    answer.hostAddress = SenderHostAddress(TextOfFirst(sender, QStringLiteral("address")));
    const QDomElement body = ChildNamed(envelope, QStringLiteral("message"));
    if (body.isNull())
        return answer;
    const QString sessionId = TextOfFirst(body, QStringLiteral("session-id")).trimmed();
    // An id of another form is dropped and the rest of the answer still read, so the caller sees
    // an empty sessionId. The warning names its length and not the id itself.
    if (IsSessionId(sessionId))
        answer.sessionId = sessionId;
    else if (!sessionId.isEmpty())
        qCWarning(lcSessionMessages).noquote() << "Session refused: its id (" << sessionId.size()
                                               << "characters) is not of the portal's form of letters, digits and '-'";
    // The list is tested so that an answer without the element leaves the default identifier in
    // place.
    const QDomNodeList identifiers = body.elementsByTagName(QStringLiteral("identifier"));
    if (!identifiers.isEmpty())
        answer.identifier
            = Common::Utils::String::ToInt(identifiers.at(0).toElement().text().trimmed().toStdString(), 0);
    const int frequency = Common::Utils::String::ToInt(
        TextOfFirst(body, QStringLiteral("polling-frequency")).trimmed().toStdString(), 0);
    // A console that gives no usable period would be polled without pause.
    if (frequency >= 1)
        answer.pollingFrequency = frequency;
    return answer;
}

// Returns the service element inside the recipient, not the recipient itself. A recipient without
// a service is passed over and the search goes on to the next one.
QDomElement ReadRecipientElement(const QString& text)
{
    const QDomElement envelope = Envelope(text);
    for (QDomNode node = envelope.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement recipient = node.toElement();
        if (recipient.isNull() || recipient.tagName() != QLatin1String("recipient"))
            continue;
        const QDomElement service = ChildNamed(recipient, QStringLiteral("service"));
        if (!service.isNull())
            return service;
    }
    return {};
}

// The opening message of a session. It describes the drives, the options offered, the preset
// process, the custom fields and a short asset summary in one document, and ends with an empty
// progress block since no table is at hand.
QString CreateSessionStartMessage(const QString& address, const Options& options)
{
    namespace Names = Common::OptionNames;
    // Taken once, so the drive list, the asset summary and the network interfaces describe the
    // same state of the hardware.
    const Common::DataStructs::Hardware hardware = Common::Hardware::HardwareInfo::Instance().GetHardware();
    // The one list serves both the standards of each drive and those under options, so the ids in
    // the two places match.
    const std::vector<Common::ErasureStandard> standards = SelectableStandards(options);
    QString text;
    QXmlStreamWriter writer(&text);
    WriteEnvelope(writer, address, QStringLiteral("IDENTITY"), QStringLiteral("CONTROL"),
                  QStringLiteral("session-start"));

    writer.writeStartElement(QStringLiteral("devices"));
    writer.writeStartElement(QStringLiteral("system"));
    Text(writer, "label", QString());
    Text(writer, "manufacturer", Utf8(hardware.Computer.Manufacturer));
    Text(writer, "model", Utf8(hardware.Computer.Model));
    Text(writer, "serial", Utf8(hardware.Computer.Serial));
    Text(writer, "uuid", Utf8(hardware.Computer.UUID));
    Text(writer, "asset_tag", Utf8(hardware.Computer.AssetTag));
    writer.writeEndElement();
    writer.writeEmptyElement(QStringLiteral("controllers"));
    // Drives that may not be wiped are left out altogether, so the console cannot see them in this
    // message.
    for (const StorageDevice& device : hardware.StorageDevices)
        if (device.AllowWiping)
            WriteDevice(writer, device, options, standards);
    writer.writeEndElement();

    const std::string sessionType = options.GetString(Names::CorvaneSessionType);
    const std::string mode = options.GetString(Names::OperatingMode);
    writer.writeStartElement(QStringLiteral("options"));
    // Remote and combined sessions get three extra capabilities. The workflow flag below has its
    // own rule: any type but "local", an empty one included, together with the Zkp mode. A remote
    // session in that mode therefore carries all four flags, and one without a type just
    // remote_workflow.
    if (Common::Utils::String::EqualsIgnoreCase(sessionType, "remote")
        || Common::Utils::String::EqualsIgnoreCase(sessionType, "combined")) {
        Text(writer, "identify_system", Bool(true));
        Text(writer, "custom_field_remote_update", Bool(true));
        Text(writer, "end_session", Bool(true));
    }
    if (!Common::Utils::String::EqualsIgnoreCase(sessionType, "local")
        && Common::ParseOperatingMode(mode) == Common::OperatingMode::Zkp)
        Text(writer, "remote_workflow", Bool(true));
    writer.writeStartElement(QStringLiteral("standards"));
    for (const Common::ErasureStandard& standard : standards) {
        writer.writeStartElement(QStringLiteral("standard"));
        writer.writeAttribute(QStringLiteral("id"), QString::number(standard.GetConsoleId()));
        // The entries under a drive carry ids alone, so this list is where the console gets the
        // names. These two keys have " Purge" added to theirs.
        const bool purge
            = standard.GetKey() == QLatin1String("ieee_purge") || standard.GetKey() == QLatin1String("nist_purge");
        Text(writer, "name", standard.GetName() + (purge ? QStringLiteral(" Purge") : QString()));
        writer.writeEndElement();
    }
    writer.writeEndElement();
    Text(writer, "mc_validate_remote_certificate", Digit(options.GetBool(Names::CorvaneValidateRemoteCertificate)));
    writer.writeEndElement();

    writer.writeStartElement(QStringLiteral("process"));
    Text(writer, "mode", ProcessMode(mode));
    Text(writer, "standard",
         options.IsSet(Names::ErasureStandard) ? options.GetErasureStandard(Names::ErasureStandard).GetKey()
                                               : QString());
    Text(writer, "verification", QString::number(options.GetInt(Names::ErasureVerificationPercent)));
    Text(writer, "erase_remapped", Digit(options.GetBool(Names::EnsureRemappedErasure)));
    Text(writer, "erase_remapped_mandatory", Digit(options.GetBool(Names::RemappedErasureMandatory)));
    Text(writer, "remove_hidden_areas", QStringLiteral("0"));
    Text(writer, "enforce_ssd", QStringLiteral("0"));
    Text(writer, "enforced_id", QStringLiteral("-1"));
    Text(writer, "enforce_fallback_standard", QStringLiteral("0"));
    Text(writer, "enforce_fallback_from_standard_id", QString());
    Text(writer, "enforce_fallback_to_standard_id", QString());
    Text(writer, "preserve_recovery", QStringLiteral("0"));
    Text(writer, "action_if_not_possible", QStringLiteral("interrupt"));
    // One positive limit is enough, before or after the erasure: limits of 0 and 5 give "1".
    Text(writer, "fail_on_remapped_sectors",
         Digit(options.GetInt(Names::SmartMaxRemap) > 0 || options.GetInt(Names::PostSmartMaxRemap) > 0));
    // Either option turns the self-tests on. The message has room for a single type, so when both
    // are set the one for the test before the erasure is sent.
    const bool selfTest = options.IsSet(Names::PerformSmartTest);
    const bool postSelfTest = options.IsSet(Names::PostPerformSmartTest);
    Text(writer, "execute_self_tests", Digit(selfTest || postSelfTest));
    Text(writer, "type_of_self_tests",
         selfTest           ? SelfTestText(options, Names::PerformSmartTest)
             : postSelfTest ? SelfTestText(options, Names::PostPerformSmartTest)
                            : QString());
    Text(writer, "fail_on_self_tests", QStringLiteral("0"));
    Text(writer, "format_disk_enabled", QStringLiteral("0"));
    Text(writer, "format_disk_type", QStringLiteral("ntfs"));
    writer.writeEndElement();

    // The global fields come first and those per drive after them, in one list. It is written
    // without drive identifiers, so the per-drive fields go out as unfilled choices here.
    std::vector<UserField> fields = options.GetGlobalUserFields();
    for (UserField& field : options.GetPerDeviceUserFields())
        fields.push_back(std::move(field));
    WriteCustomFields(writer, fields, false);

    writer.writeStartElement(QStringLiteral("operator_info"));
    for (const char* name : { "business_name", "business_location", "erasure_person", "erasure_provider" })
        Text(writer, name, QString());
    writer.writeEndElement();
    writer.writeEmptyElement(QStringLiteral("available_locales"));
    Text(writer, "software_version", QStringLiteral("1.0.0.0"));

    writer.writeStartElement(QStringLiteral("small_asset_report"));
    writer.writeStartElement(QStringLiteral("asset"));
    Text(writer, "manufacturer", Utf8(hardware.Computer.Manufacturer));
    Text(writer, "model", Utf8(hardware.Computer.Model));
    writer.writeEndElement();
    writer.writeStartElement(QStringLiteral("cpu"));
    Text(writer, "count", QString::number(hardware.Processors.size()));
    // front() must not be called on an empty list, so a computer without processor data gets a
    // count of 0 and three empty elements.
    const bool cpu = !hardware.Processors.empty();
    Text(writer, "vendor", cpu ? Utf8(hardware.Processors.front().Manufacturer) : QString());
    Text(writer, "model", cpu ? Utf8(hardware.Processors.front().Model) : QString());
    Text(writer, "frequency", cpu ? Utf8(hardware.Processors.front().MaxSpeed) : QString());
    writer.writeEndElement();
    writer.writeStartElement(QStringLiteral("memory"));
    // The type is that of the last stick, while the size below adds up all sticks.
    Text(writer, "type", hardware.RamSticks.empty() ? QString() : Utf8(hardware.RamSticks.back().FormFactor));
    Text(writer, "size", QString::number(TotalMemory(hardware.RamSticks)));
    writer.writeEndElement();
    writer.writeEndElement();

    Text(writer, "image_description", QString());
    for (const char* name : { "system_shutdown", "system_restart" }) {
        writer.writeStartElement(QLatin1String(name));
        Text(writer, "after_erasure", Bool(false));
        Text(writer, "after_successful_erasure", Bool(false));
        writer.writeEndElement();
    }
    Text(writer, "product_name", QStringLiteral("Corvane Quillmere"));
    Text(writer, "product_edition", QStringLiteral("Orvandel Edition"));
    writer.writeEmptyElement(QStringLiteral("switchable_controllers"));
    writer.writeStartElement(QStringLiteral("network_interfaces"));
    for (const Common::DataStructs::Nic& nic : hardware.NICS) {
        writer.writeStartElement(QStringLiteral("network_interface"));
        Text(writer, "id", QString::number(nic.EntityId));
        Text(writer, "model", Utf8(nic.Model));
        Text(writer, "vendor", Utf8(nic.Manufacturer));
        Text(writer, "mac", Utf8(nic.MACAddress));
        Text(writer, "enabled", Bool(true));
        for (const char* name : { "ipv4", "ipv4mask", "ipv6", "ipv6mask", "gateway" })
            Text(writer, name, QString());
        Text(writer, "type", Utf8(nic.Interface));
        writer.writeEndElement();
    }
    writer.writeEndElement();
    // With an empty table this writes the short form: progress 0 and no bar.
    WriteErasureProgress(writer, {}, {});
    EndDocument(writer);
    return text;
}

// Writes the erasures block: one entry for each row of the table and then a summary over all of
// them. The summary is gathered during the loop, so it has to follow the entries.
void WriteErasureProgress(QXmlStreamWriter& writer, const DeviceRegistry& registry, const ProgressTable& progress,
                          const QDateTime& now)
{
    writer.writeStartElement(QStringLiteral("erasures"));
    // The short form has no render_state. Returning here also keeps the starting value of minimum
    // from being written as a progress.
    if (progress.empty()) {
        Text(writer, "total_progress", QStringLiteral("0"));
        Text(writer, "show_progress_bar", Bool(false));
        writer.writeEndElement();
        return;
    }
    // Lies above 100 so that the first entry replaces it. The total is the progress of the drive
    // furthest behind: 100, 75 and 40 give "40.00".
    double minimum = 100.01;
    bool unfinished = false;
    bool failed = false;
    bool canceled = false;
    for (const auto& [key, entry] : progress) {
        device_ptr_t device;
        if (registry.Devices) {
            // The lock is held for the lookup alone and is released before the entry is written;
            // the pointer copied into device is what the code uses after that. Without a Lock in
            // the registry the map is read unguarded, so such a caller has to keep it from
            // changing.
            std::unique_ptr<QReadLocker> guard;
            if (registry.Lock)
                guard = std::make_unique<QReadLocker>(registry.Lock);
            const auto found = registry.Devices->find(key);
            if (found != registry.Devices->end())
                device = found->second;
        }
        const std::int32_t state = entry.Progress.State;
        // A failed or canceled state is noted only once the entry is finished, so an entry falls
        // into one group at most.
        if (!entry.Progress.IsFinished())
            unfinished = true;
        else if (state == 15)
            failed = true;
        else if (state == 16)
            canceled = true;
        // A drive that has left the registry is passed as null, and its entry is still written
        // with neutral values.
        WriteErasure(writer, entry, device ? &device->GetStorageDevice() : nullptr, now);
        minimum = std::min(minimum, entry.Progress.OverallPercent);
    }
    Text(writer, "total_progress", Fixed(minimum));
    // The bar needs both conditions: a drive that failed at 40 percent leaves the total at 40.00
    // but shows no bar once nothing is running.
    Text(writer, "show_progress_bar", Bool(minimum < 100.0 && unfinished));
    // One state speaks for all drives: running comes before failed, failed before canceled, and
    // completed is what remains. With one failed and one completed drive the text is "Operation
    // failed".
    Text(writer, "render_state",
         QStringLiteral("Operation")
             + (unfinished     ? QStringLiteral(" is running")
                    : failed   ? QStringLiteral(" failed")
                    : canceled ? QStringLiteral(" canceled")
                               : QStringLiteral(" completed")));
    writer.writeEndElement();
}

// The time is passed in once, so the timestamp and the elapsed times of all entries refer to the
// same moment.
QString CreateStatusMessage(const QString& address, const DeviceRegistry& registry, const ProgressTable& progress,
                            const WorkflowSnapshot& workflow, const QDateTime& now)
{
    QString text;
    QXmlStreamWriter writer(&text);
    WriteEnvelope(writer, address, QStringLiteral("ERASURE"), QStringLiteral("GET"), QStringLiteral("status"));
    Text(writer, "local_timestamp", QString::number(now.toSecsSinceEpoch()));
    Text(writer, "n_disks_with_unsaved_changes", QStringLiteral("0"));
    writer.writeEmptyElement(QStringLiteral("hotplugservice"));
    WriteErasureProgress(writer, registry, progress, now);
    if (workflow.Valid) {
        writer.writeStartElement(QStringLiteral("workflow"));
        Text(writer, "name", workflow.Name);
        Text(writer, "overall_status", OverallStatus(workflow.State));
        // A workflow without a name gets no id, and one in state 0 no start time, since there is
        // none to show yet.
        if (!workflow.Name.isEmpty()) {
            // The signed 32-bit cast makes an id with all bits set go out as -1. The other places
            // that write a workflow id use the same cast, so the ids compare equal.
            Text(writer, "id", QString::number(static_cast<std::int32_t>(workflow.Id)));
            if (workflow.State != 0)
                Text(writer, "start_time", workflow.StartTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        }
        writer.writeStartElement(QStringLiteral("actions"));
        // The items are grouped by device in the snapshot but written as one flat list. Each
        // action therefore repeats its device and workflow.
        for (const auto& [entity, items] : workflow.ItemsByEntity) {
            for (const WorkflowSnapshot::Item& item : items) {
                writer.writeStartElement(QStringLiteral("action"));
                Text(writer, "device_id", QString::number(entity));
                Text(writer, "workflow_id", QString::number(static_cast<std::int32_t>(workflow.Id)));
                Text(writer, "workflow_name", workflow.Name);
                Text(writer, "action_id", QString::number(item.ItemId));
                Text(writer, "action_name", Utf8(item.Type));
                writer.writeEndElement();
            }
        }
        writer.writeEndElement();
        writer.writeEndElement();
    }
    EndDocument(writer);
    return text;
}

// The status is a word here, true or false, whereas the answers about workflows and erasure starts
// use numbers.
QString CreateShutdownMessage(const QString& address, bool status)
{
    QString text;
    QXmlStreamWriter writer(&text);
    WriteEnvelope(writer, address, QStringLiteral("ERASURE"), QStringLiteral("CONTROL"), QStringLiteral("shutdown"));
    Text(writer, "status", Bool(status));
    EndDocument(writer);
    return text;
}

// Reports what became of a request to run a workflow. The error text and the item it came from are
// added only when there was an error.
QString CreateExecuteWorkflowMessage(const QString& address, const WorkflowSnapshot& workflow)
{
    QString text;
    QXmlStreamWriter writer(&text);
    WriteEnvelope(writer, address, QStringLiteral("ERASURE"), QStringLiteral("CONTROL"),
                  QStringLiteral("execute_workflow"));
    // The order sets which case wins: an error gives 1 even if the workflow has a state, not found
    // gives 2, a state other than 0 gives 3, and 0 remains for none of these.
    const int status = workflow.Error ? 1 : workflow.NotFound ? 2 : workflow.State != 0 ? 3 : 0;
    Text(writer, "id", QString::number(static_cast<std::int32_t>(workflow.Id)));
    Text(writer, "status", QString::number(status));
    if (workflow.Error) {
        Text(writer, "error_message", workflow.ErrorMessage);
        Text(writer, "error_action", workflow.ErrorItem);
    }
    EndDocument(writer);
    return text;
}

// Both numbers are written as the caller gives them; nothing is checked or derived here.
QString CreateErasureStartMessage(const QString& address, int status, int deviceCount)
{
    QString text;
    QXmlStreamWriter writer(&text);
    WriteEnvelope(writer, address, QStringLiteral("ERASURE"), QStringLiteral("CONTROL"), QStringLiteral("start"));
    Text(writer, "status", QString::number(status));
    Text(writer, "device_count", QString::number(deviceCount));
    EndDocument(writer);
    return text;
}

// The action text names the request in the recipient's service element, and the body then gives
// one result for each entity.
QString CreateActionsMessage(const QString& address, const QString& action, const QMap<std::uint64_t, bool>& entityIds)
{
    QString text;
    QXmlStreamWriter writer(&text);
    WriteEnvelope(writer, address, QStringLiteral("ERASURE"), QStringLiteral("CONTROL"), action);
    writer.writeStartElement(QStringLiteral("actions"));
    // A QMap is walked in key order, so the entries come out by ascending entity id.
    for (auto it = entityIds.constBegin(); it != entityIds.constEnd(); ++it) {
        writer.writeStartElement(QStringLiteral("action"));
        Text(writer, "entity_id", QString::number(it.key()));
        Text(writer, "status", it.value() ? QStringLiteral("1") : QStringLiteral("0"));
        writer.writeEndElement();
    }
    writer.writeEndElement();
    EndDocument(writer);
    return text;
}

// Writes the fields for the session start and for both kinds of field message. driveIdentifiers
// controls two things together: the drive_id attribute and whether the choices of per-drive fields
// are marked as selected.
void WriteCustomFields(QXmlStreamWriter& writer, const std::vector<UserField>& fields, bool driveIdentifiers)
{
    writer.writeStartElement(QStringLiteral("custom_fields"));
    writer.writeAttribute(QStringLiteral("key"), QStringLiteral("custom_field"));
    writer.writeAttribute(QStringLiteral("type"), QStringLiteral("array"));
    for (const UserField& field : fields) {
        writer.writeStartElement(QStringLiteral("custom_field"));
        if (driveIdentifiers && field.PerDevice)
            writer.writeAttribute(QStringLiteral("drive_id"), QString::number(field.EntityId));
        writer.writeAttribute(QStringLiteral("hint"), Utf8(field.PatternHint));
        writer.writeAttribute(QStringLiteral("mandatory"), Bool(field.Required));
        writer.writeAttribute(QStringLiteral("per_drive"), Bool(field.PerDevice));
        // Lock and pattern apply to typed text, so a field with choices goes out without these two
        // attributes.
        if (field.IsTextField) {
            writer.writeAttribute(QStringLiteral("locked"), Bool(field.Locked));
            writer.writeAttribute(QStringLiteral("pattern"), Utf8(field.ValidationPattern));
        }
        // IsTextField is looked at first, so IsMultiSelect has no effect on a text field.
        writer.writeAttribute(QStringLiteral("type"),
                              field.IsTextField         ? QStringLiteral("input")
                                  : field.IsMultiSelect ? QStringLiteral("multidropdown")
                                                        : QStringLiteral("dropdown"));
        // The number is what identifies the field on the way back: ReadCustomFields takes the
        // digits behind the last underscore.
        Text(writer, "name", QStringLiteral("custom_field_%1").arg(field.Index));
        Text(writer, "title", Utf8(field.Name));
        if (field.IsTextField) {
            Text(writer, "value", Utf8(field.Value));
        } else {
            // For a single choice the whole value is one entry, even if it holds a semicolon. For
            // a multiple choice it is split and empty parts are dropped: "red;;blue" selects red
            // and blue.
            QStringList selected { Utf8(field.Value) };
            if (field.IsMultiSelect)
                selected = Utf8(field.Value).split(QLatin1Char(';'), Qt::SkipEmptyParts);
            // The options of a per-drive field are listed in any case, but without a drive_id a
            // mark could not be tied to a drive, so it is left off then. Global fields are marked
            // in both modes.
            const bool mark = driveIdentifiers || !field.PerDevice;
            writer.writeStartElement(QStringLiteral("values"));
            writer.writeAttribute(QStringLiteral("key"), QStringLiteral("value"));
            writer.writeAttribute(QStringLiteral("type"), QStringLiteral("array"));
            for (const std::string& option : field.PromptOptions) {
                writer.writeStartElement(QStringLiteral("value"));
                // A selection counts only where it equals an option exactly; a stored value that
                // is no longer among the options marks nothing.
                if (mark && selected.contains(Utf8(option)))
                    writer.writeAttribute(QStringLiteral("selected"), Bool(true));
                writer.writeCharacters(Utf8(option));
                writer.writeEndElement();
            }
            writer.writeEndElement();
        }
        writer.writeEndElement();
    }
    writer.writeEndElement();
}

// An answer uses CONTROL and includes drive identifiers; a message that is no answer uses SET and
// leaves them out.
QString CreateCustomFieldsMessage(const QString& address, const std::vector<UserField>& fields, bool answer)
{
    QString text;
    QXmlStreamWriter writer(&text);
    WriteEnvelope(writer, address, QStringLiteral("PROCESS"),
                  answer ? QStringLiteral("CONTROL") : QStringLiteral("SET"), QStringLiteral("custom_fields"));
    WriteCustomFields(writer, fields, answer);
    EndDocument(writer);
    return text;
}

// Reads one field sent by the console. An element that breaks a rule gives a default-constructed
// UserField and no partly filled one, so the caller has to tell that apart from a real field; a
// real one has an Index from 1 to 999 and a name.
UserField ReadCustomFields(const QDomElement& element)
{
    // Bounds of what a console may send: a field the editor can show.
    constexpr qsizetype maxValueLength = 4096;
    constexpr std::size_t maxOptions = 256;
    constexpr int maxIndex = 999;

    UserField field;
    // An attribute that is absent reads as empty text and so counts as false.
    const auto isTrue = [&element](const char* name) {
        return element.attribute(QLatin1String(name)).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    };
    // A text that is no number becomes 0, which the last check refuses for a per-device field.
    if (element.hasAttribute(QStringLiteral("device_id")))
        field.EntityId = element.attribute(QStringLiteral("device_id")).toInt();
    field.PatternHint = element.attribute(QStringLiteral("hint")).toStdString();
    field.Required = isTrue("mandatory");
    field.PerDevice = isTrue("per_device");
    field.Locked = isTrue("locked");
    field.ValidationPattern = element.attribute(QStringLiteral("pattern")).toStdString();
    // Without a type attribute the defaults of UserField stay. The dropdown test ignores case and
    // also covers "multidropdown", which the prefix then marks as a multiple choice; any other
    // type has to be exactly "input".
    if (element.hasAttribute(QStringLiteral("type"))) {
        const QString type = element.attribute(QStringLiteral("type"));
        if (type.contains(QLatin1String("dropdown"), Qt::CaseInsensitive)) {
            field.IsTextField = false;
            field.IsMultiSelect = type.startsWith(QLatin1String("multi"), Qt::CaseInsensitive);
        } else if (type != QLatin1String("input")) {
            return {};
        }
    }
    bool tooLong = false;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString name = child.tagName();
        if (name == QLatin1String("name")) {
            const QString text = child.text();
            // "custom_field_12" gives 12. A name without an underscore, or with nothing numeric
            // behind the last one, gives 0 and is refused by the range check at the end.
            const qsizetype underscore = text.lastIndexOf(QLatin1Char('_'));
            field.Index = underscore > 0 ? text.mid(underscore + 1).toInt() : 0;
        } else if (name == QLatin1String("title")) {
            field.Name = child.text().toStdString();
        } else if (name == QLatin1String("value")) {
            field.Value = child.text().toStdString();
        } else if (name == QLatin1String("values")) {
            for (QDomElement option = child.firstChildElement(); !option.isNull();
                 option = option.nextSiblingElement()) {
                const QString text = option.text();
                field.PromptOptions.push_back(text.toStdString());
                if (option.attribute(QStringLiteral("selected")).compare(QLatin1String("true"), Qt::CaseInsensitive)
                    != 0)
                    continue;
                // Selections of a multiple choice are joined with semicolons, the form
                // WriteCustomFields splits again: red and blue become "red;blue". For a single
                // choice the last selected option replaces an earlier one.
                if (field.IsMultiSelect && !field.Value.empty())
                    field.Value.append(1, ';').append(text.toStdString());
                else
                    field.Value = text.toStdString();
                // Tested for each selected option, because a later selection can replace an
                // overlong one, and the check of the final value would then miss it.
                tooLong = tooLong || text.size() > maxValueLength;
            }
        }
    }
    // A field that is not per device belongs to the computer, whatever device_id the console sent.
    if (!field.PerDevice)
        field.EntityId = Common::Hardware::HardwareInfo::Instance().GetComputer().EntityId;
    // Measured after decoding, so the limit counts UTF-16 units and not UTF-8 bytes. It covers a
    // plain text value as well as the joined selections.
    tooLong = tooLong || QString::fromStdString(field.Value).size() > maxValueLength;
    // One broken rule discards the whole field. The limits themselves are allowed: index 999, 256
    // options and 4096 units pass. A field with choices needs at least one option, and a
    // per-device field an entity id of 1 or more.
    if (field.Index < 1 || field.Index > maxIndex || field.Name.empty() || tooLong
        || (!field.IsTextField && field.PromptOptions.empty()) || field.PromptOptions.size() > maxOptions
        || (field.PerDevice && field.EntityId < 1))
        return {};
    return field;
}

} // namespace SessionMessages
