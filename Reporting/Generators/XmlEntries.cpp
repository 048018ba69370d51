/*
 * Writes the named leaves and containers of a report through an XmlTreeWriter and hands out the
 * numbers that reports share. The writing functions keep no state; the numbers live in one
 * process-wide record behind a mutex. NumberDevices has to list a device before DeviceNumber looks
 * it up, since a lookup of an unlisted device stores 0 and that value then stays.
 */
#include "Reporting/Generators/XmlEntries.h"

#include <limits>
#include <map>
#include <mutex>

Q_LOGGING_CATEGORY(lcXmlReport, "reporting.xml")

namespace Reporting::Generators {

namespace {

struct Numbering {
    std::mutex lock;
    std::uint32_t nextEntryId = 1;
    std::map<std::string, std::uint32_t> operationEntryIds;
    std::map<std::string, int> devices;
    int nextDevice = 1;
};

Numbering& SharedNumbering()
{
    // A local static is built once even when several threads arrive together, so the mutex inside
    // it exists before its first use.
    static Numbering numbering;
    return numbering;
}

} // namespace

void StartEntries(XmlTreeWriter& writer, const QString& name)
{
    writer.StartElement(QStringLiteral("entries"));
    writer.Attribute(QStringLiteral("name"), name);
}

void AddEntry(XmlTreeWriter& writer, const QString& name, std::uint64_t value)
{
    // -1 cast to unsigned is 18446744073709551615, above 9223372036854775807, so it ends here.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        qCWarning(lcXmlReport).noquote() << "XML element" << name << "value" << value << "is over limit";
        return;
    }
    writer.StartElement(QStringLiteral("entry"));
    writer.Attribute(QStringLiteral("name"), name);
    writer.Attribute(QStringLiteral("type"), QStringLiteral("uint"));
    writer.Text(QString::number(value));
    writer.EndElement();
}

void AddTextEntry(XmlTreeWriter& writer, const QString& name, const QString& value)
{
    if (value.isEmpty())
        return;
    writer.StartElement(QStringLiteral("entry"));
    writer.Attribute(QStringLiteral("name"), name);
    writer.Attribute(QStringLiteral("type"), QStringLiteral("string"));
    writer.Text(value);
    writer.EndElement();
}

void AddTextEntry(XmlTreeWriter& writer, const QString& name, const std::string& value)
{
    AddTextEntry(writer, name, QString::fromStdString(value));
}

void AddTypedEntry(XmlTreeWriter& writer, const QString& name, const QString& type, const QString& value)
{
    writer.StartElement(QStringLiteral("entry"));
    writer.Attribute(QStringLiteral("name"), name);
    writer.Attribute(QStringLiteral("type"), type);
    if (!value.isEmpty())
        writer.Text(value);
    writer.EndElement();
}

void AddPciIds(XmlTreeWriter& writer, const std::string& pciId)
{
    // "8086:15F3" gives 0x8086 and 0x15f3; parts after the second are ignored.
    const QStringList parts = QString::fromStdString(pciId).split(QLatin1Char(':'));
    if (parts.size() < 2)
        return;
    AddTextEntry(writer, QStringLiteral("vendor_id"), QStringLiteral("0x") + parts[0].toLower());
    AddTextEntry(writer, QStringLiteral("model_id"), QStringLiteral("0x") + parts[1].toLower());
}

std::uint32_t NextEntryId()
{
    auto& numbering = SharedNumbering();
    const std::lock_guard guard(numbering.lock);
    return numbering.nextEntryId++;
}

std::uint32_t EntryIdOf(const std::string& operationUuid)
{
    // Handled before the lock below is taken, because NextEntryId locks the same non-recursive
    // mutex.
    if (operationUuid.empty())
        return NextEntryId();
    auto& numbering = SharedNumbering();
    const std::lock_guard guard(numbering.lock);
    // emplace keeps an existing id, so the counter moves on just for a new uuid: A, B, A give 1,
    // 2, 1 in a fresh process.
    const auto [entry, added] = numbering.operationEntryIds.emplace(operationUuid, numbering.nextEntryId);
    if (added)
        ++numbering.nextEntryId;
    return entry->second;
}

void NumberDevices(const std::vector<std::string>& deviceUuids)
{
    auto& numbering = SharedNumbering();
    const std::lock_guard guard(numbering.lock);
    for (const auto& uuid : deviceUuids) {
        // A device already entered keeps its number, and the counter advances without gaps.
        if (numbering.devices.emplace(uuid, numbering.nextDevice).second)
            ++numbering.nextDevice;
    }
}

int DeviceNumber(const std::string& deviceUuid)
{
    auto& numbering = SharedNumbering();
    const std::lock_guard guard(numbering.lock);
    return numbering.devices.emplace(deviceUuid, 0).first->second;
}

} // namespace Reporting::Generators
