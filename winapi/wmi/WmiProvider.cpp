/*
 * Finds the rows of a WMI class by trying several sources in a fixed order. A JSON fixture named
 * after the class wins; after it come the TPM provider, the storage classes and last a table that
 * maps class names to functions reading the host tree. CanonicalNamespace prepares the namespace
 * that Rows expects. An unknown class, a source that failed and a class without instances stay
 * distinct: the first two set an error code, the last is a success with no rows.
 */
#include "winapi/wmi/WmiProvider.h"

#ifndef _WIN32

#include "winapi/machine/Machine.h"
#include "winapi/machine/HostTree.h"
#include "winapi/battery/BatteryClass.h"
#include "winapi/battery/BatterySource.h"
#include "winapi/tpm/TpmProvider.h"
#include "winapi/wmi/MemoryClasses.h"
#include "winapi/wmi/PeripheralClasses.h"
#include "winapi/wmi/StorageClasses.h"
#include "winapi/wmi/SystemClasses.h"
#include "winapi/wmi/WbemCli.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <optional>

namespace winapi::wmi {

namespace {

using HostRows = std::function<std::optional<std::vector<WmiRow>>(const HostTree&)>;

// Ties a namespace and class name to the function that produces its rows. That function returns
// nullopt for failure and an empty vector for no instances.
struct HostClass {
    const char* nameSpace;
    const char* name;
    HostRows rows;
};

const std::vector<HostClass>& HostClasses()
{
    // Built once, on the first call, and shared from then on. A class that is missing here and has
    // no other source is reported as WBEM_E_INVALID_CLASS.
    static const std::vector<HostClass> classes {
        { WmiProvider::DefaultNamespace, "Win32_PhysicalMemory", &MemoryClasses::PhysicalMemory },
        { WmiProvider::DefaultNamespace, "Win32_PhysicalMemoryArray", &MemoryClasses::PhysicalMemoryArray },
        { WmiProvider::DefaultNamespace, "Win32_BaseBoard", &MemoryClasses::BaseBoard },
        { WmiProvider::DefaultNamespace, "Win32_OperatingSystem", &MemoryClasses::OperatingSystem },
        { WmiProvider::DefaultNamespace, "Win32_ComputerSystem", &MemoryClasses::ComputerSystem },
        { WmiProvider::DefaultNamespace, "Win32_ComputerSystemProduct", &SystemClasses::ComputerSystemProduct },
        { WmiProvider::DefaultNamespace, "Win32_SystemEnclosure", &SystemClasses::SystemEnclosure },
        { WmiProvider::DefaultNamespace, "Win32_BIOS", &SystemClasses::Bios },
        { WmiProvider::DefaultNamespace, "Win32_Processor", &SystemClasses::Processor },
        { WmiProvider::DefaultNamespace, "Win32_CacheMemory", &SystemClasses::CacheMemory },
        { WmiProvider::DefaultNamespace, "Win32_PortConnector", &SystemClasses::PortConnector },
        { WmiProvider::DefaultNamespace, "Win32_SystemSlot", &SystemClasses::SystemSlot },
        { WmiProvider::DefaultNamespace, "Win32_SoundDevice", &PeripheralClasses::SoundDevice },
        { WmiProvider::DefaultNamespace, "Win32_NetworkAdapter", &PeripheralClasses::NetworkAdapter },
        { WmiProvider::DefaultNamespace, "Win32_CDROMDrive", &PeripheralClasses::CdromDrive },
        { WmiProvider::DefaultNamespace, "Win32_IDEController", &PeripheralClasses::IdeController },
        { WmiProvider::DefaultNamespace, "Win32_SCSIController", &PeripheralClasses::ScsiController },
        { WmiProvider::DefaultNamespace, "Win32_VideoController", &PeripheralClasses::VideoController },
        { WmiProvider::DefaultNamespace, "Win32_Battery", &battery::BatteryClass::Rows },
        // Plug and Play devices and their driver state come from a fixture only: this
        // computer's devices have no Windows driver to report on.
        { WmiProvider::DefaultNamespace, "Win32_PnPEntity",
          [](const HostTree&) {
              // An empty vector, not nullopt: the class is known and has no instances. Returning
              // nullopt would make Rows report WBEM_E_FAILED.
              return std::optional<std::vector<WmiRow>>(std::vector<WmiRow> {});
          } },
    };
    return classes;
}

bool SameNoCase(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// The fixture folder of a namespace: wmi/ for ROOT\CIMV2, wmi/<Namespace/Path>/ else.
QString FixtureFolder(const Machine& machine, const std::string& nameSpace)
{
    const QString folder = machine.WmiFolder();
    if (SameNoCase(QString::fromStdString(nameSpace), WmiProvider::DefaultNamespace))
        return folder;
    // Each backslash becomes a folder level, so ROOT\A\B is looked up in ROOT/A/B below the WMI
    // folder.
    return QDir(folder).filePath(QString::fromStdString(nameSpace).replace(QLatin1Char('\\'), QLatin1Char('/')));
}

// Scans the folder rather than opening a name directly, because WMI class names ignore case while
// the file system may not: a query for win32_bios finds Win32_BIOS.json. Returns an empty string
// when nothing matches or the folder is absent.
QString FixtureFile(const QString& folder, const QString& className)
{
    const QString wanted = className + QStringLiteral(".json");
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return QDir(folder).filePath(name);
    return {};
}

// Accepts either a bare array of row objects or an object with such an array under "rows". An
// empty array is a valid answer with no instances.
WmiProvider::Answer FixtureRows(const QString& path)
{
    WmiProvider::Answer answer;
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(Machine::ReadOwnFile(path), &error);
    QJsonArray rows;
    if (document.isArray())
        rows = document.array();
    else if (document.isObject() && document.object().value(QStringLiteral("rows")).isArray())
        rows = document.object().value(QStringLiteral("rows")).toArray();
    else {
        // Text that does not parse ends up here as well, since it gives a document that is neither
        // array nor object. The query then fails; it does not fall back to another source.
        answer.result = WBEM_E_FAILED;
        return answer;
    }
    for (const QJsonValue& item : rows) {
        if (!item.isObject())
            continue; // a malformed row is no object of the class
        WmiRow row;
        const QJsonObject object = item.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            WmiValue value;
            // A value that cannot be converted is left out of the row, so reading that property
            // later gives WBEM_E_NOT_FOUND while the rest of the row stays usable.
            if (WmiValue::FromJson(it.value(), &value))
                SetProperty(row, it.key().toStdString(), std::move(value));
        }
        answer.rows.push_back(std::move(row));
    }
    return answer;
}

} // namespace

// Reduces the accepted spellings of a namespace to one constant, or to an empty string if it is
// unknown or on another computer. Callers can then compare namespaces exactly.
std::string WmiProvider::CanonicalNamespace(const std::string& path)
{
    QString text = QString::fromStdString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Strips a server prefix. For \\.\ROOT\CIMV2 the next backslash is at index 3, so the server
    // is the one character at index 2 and the namespace starts at index 4. A path with a server
    // but no namespace leaves an empty text, which matches nothing below.
    if (text.startsWith(QStringLiteral("\\\\"))) {
        const int end = text.indexOf(QLatin1Char('\\'), 2);
        const QString server = text.mid(2, end < 0 ? -1 : end - 2);
        if (server != QLatin1String(".") && server.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0)
            return {};
        text = end < 0 ? QString() : text.mid(end + 1);
    }
    // Returns the constant's own spelling, not the caller's, so root\cimv2 and ROOT\CIMV2 give the
    // same result.
    for (const char* known : { DefaultNamespace, TpmNamespace })
        if (SameNoCase(text, known))
            return known;
    return {};
}

// The order of the checks decides which source wins, so moving one changes the answers. Names are
// compared without regard to case throughout.
WmiProvider::Answer WmiProvider::Rows(const std::string& nameSpace, const std::string& className)
{
    // Holding the pointer keeps one Machine alive for the whole lookup, so the fixture folder,
    // root and description all belong to the same machine.
    const std::shared_ptr<const Machine> machine = Machine::Current();
    const QString name = QString::fromStdString(className);
    const QString fixture = FixtureFile(FixtureFolder(*machine, nameSpace), name);
    // Comes before every other source, so a fixture file can replace even the TPM and disk rows.
    if (!fixture.isEmpty())
        return FixtureRows(fixture);
    // Sits ahead of the hardwareSource check, so the TPM rows are served on a fixtures-only
    // machine too.
    if (SameNoCase(QString::fromStdString(nameSpace), TpmNamespace) && SameNoCase(name, tpm::TpmProvider::ClassName))
        return Answer { S_OK, tpm::TpmProvider::Rows() };
    // The disks are the machine's own simulated state, fixtures or not.
    if (SameNoCase(QString::fromStdString(nameSpace), DefaultNamespace))
        if (std::optional<std::vector<WmiRow>> rows = StorageClasses::Rows(className))
            return Answer { S_OK, std::move(*rows) };
    const HostClass* mapped = nullptr;
    for (const HostClass& hostClass : HostClasses())
        if (SameNoCase(QString::fromStdString(nameSpace), hostClass.nameSpace) && SameNoCase(name, hostClass.name))
            mapped = &hostClass;
    Answer answer;
    // Tested before the fixtures-only exit below, so a misspelled class is an error there as well
    // and not an empty result.
    if (!mapped) {
        answer.result = WBEM_E_INVALID_CLASS;
        return answer;
    }
    // batteries.json feeds Win32_Battery as it feeds the battery interface.
    const bool batteryFile = SameNoCase(name, "Win32_Battery")
        && QFile::exists(QDir(machine->Root()).filePath(QLatin1String(battery::BatterySource::FileName)));
    // On a fixtures-only machine a known class without a fixture file answers with no rows, so the
    // real computer's hardware does not show through. Win32_Battery is let past when its battery
    // file exists, because its row function has data to read then.
    if (machine->Description().value(QStringLiteral("hardwareSource")).toString() == QLatin1String("fixtures")
        && !batteryFile)
        return answer;
    std::optional<std::vector<WmiRow>> rows = mapped->rows(HostTree::Current());
    // nullopt means the source could not be read, which must stay different from an empty list.
    if (!rows)
        answer.result = WBEM_E_FAILED;
    else
        answer.rows = std::move(*rows);
    return answer;
}

} // namespace winapi::wmi

#endif
