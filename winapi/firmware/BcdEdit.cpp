#include "winapi/firmware/BcdEdit.h"

#include "winapi/firmware/BcdStore.h"
#include "winapi/firmware/Utf16.h"
#include "winapi/machine/Machine.h"
#include "winapi/machine/PathMap.h"
#include "winapi/registry/HiveFile.h"
#include "winapi/registry/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <mutex>
#include <optional>

namespace winapi::firmware {

namespace {

// Object types and well-known identifiers of the boot configuration data.
constexpr std::uint32_t kGlobalSettingsType = 0x10100000;
constexpr std::uint32_t kOsLoaderType = 0x10200003;
constexpr std::uint32_t kDeviceOptionsType = 0x30000000;
constexpr const char* kGlobalSettingsId = "{7ea2e1ac-2e61-4728-aaa3-896d9d0a9f0e}";

constexpr const char* kDone = "The operation completed successfully.\n";
constexpr const char* kBadParameter = "The parameter is incorrect.\nRun \"bcdedit /?\" for command line assistance.\n";
constexpr const char* kNoEntry = "An error occurred while attempting to reference the specified entry.\n"
                                 "The system cannot find the file specified.\n";
constexpr const char* kBadData = "The element data type specified is not recognized, or does not apply to the "
                                 "specified entry.\n";
constexpr const char* kStoreFailure = "The boot configuration data store could not be opened.\n"
                                      "The system cannot find the file specified.\n";
constexpr const char* kCurrentStateName = "bcd";

enum class Kind { Text, Device, Object, List, Integer, Boolean, Choice };

struct Element {
    const char* name;
    const char* id; // the element's key under Elements
    Kind kind;
    QStringList choices = {};
};

// Kept in element order, the order /enum lists them in.
const Element kElements[] = {
    { "device", "11000001", Kind::Device },
    { "path", "12000002", Kind::Text },
    { "description", "12000004", Kind::Text },
    { "locale", "12000005", Kind::Text },
    { "highestmode", "16000054", Kind::Boolean },
    { "osdevice", "21000001", Kind::Device },
    { "systemroot", "22000002", Kind::Text },
    { "default", "23000003", Kind::Object },
    { "displayorder", "24000001", Kind::List },
    { "timeout", "25000004", Kind::Integer },
    { "nx", "25000020", Kind::Choice, { "OptIn", "OptOut", "AlwaysOff", "AlwaysOn" } },
    { "detecthal", "26000010", Kind::Boolean },
    { "winpe", "26000022", Kind::Boolean },
    { "ramdisksdidevice", "31000003", Kind::Device },
    { "ramdisksdipath", "32000004", Kind::Text },
};

const Element* ElementNamed(const QString& name)
{
    for (const Element& element : kElements)
        if (name.compare(QLatin1String(element.name), Qt::CaseInsensitive) == 0)
            return &element;
    return nullptr;
}

const Element* ElementWithId(const QString& id)
{
    for (const Element& element : kElements)
        if (id.compare(QLatin1String(element.id), Qt::CaseInsensitive) == 0)
            return &element;
    return nullptr;
}

struct Failure {
    QString text;
};

QString FromUtf16(const QByteArray& bytes)
{
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    while (text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}

bool IsGuid(const QString& text)
{
    static const QRegularExpression guid(
        QStringLiteral("^\\{[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\}$"));
    return guid.match(text).hasMatch();
}

std::mutex storeLock;

// One store, opened for one command.
class Store {
public:
    Store(QString path, bool system)
        : m_hive(path, true)
        , m_system(system)
    {
        if (!m_hive.IsOpen())
            throw Failure { QString::fromLatin1(kStoreFailure) };
        m_objects = m_hive.Child(m_hive.Root(), QStringLiteral("Objects"));
        if (!m_objects)
            m_objects = m_hive.AddChild(m_hive.Root(), QStringLiteral("Objects"));
        if (!m_objects)
            throw Failure { QString::fromLatin1(kStoreFailure) };
    }

    void Commit()
    {
        if (!m_hive.Commit())
            throw Failure { QStringLiteral("The boot configuration data store could not be written.\n") };
    }

    std::size_t Object(const QString& guid) const { return m_hive.Child(m_objects, guid); }

    QStringList ObjectIds() const { return m_hive.ChildNames(m_objects); }

    std::uint32_t Type(std::size_t object) const
    {
        const auto value = m_hive.GetValue(m_hive.Child(object, QStringLiteral("Description")), QStringLiteral("Type"));
        if (!value || value->data.size() < 4)
            return 0;
        const auto* b = reinterpret_cast<const std::uint8_t*>(value->data.constData());
        return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
    }

    std::size_t Create(const QString& guid, std::uint32_t type)
    {
        const std::size_t object = m_hive.AddChild(m_objects, guid);
        const std::size_t description = object ? m_hive.AddChild(object, QStringLiteral("Description")) : 0;
        QByteArray dword(4, '\0');
        for (int i = 0; i < 4; ++i)
            dword[i] = char(type >> (8 * i));
        if (!description || !m_hive.SetValue(description, { QStringLiteral("Type"), REG_DWORD, dword })
            || !m_hive.AddChild(object, QStringLiteral("Elements")))
            throw Failure { QStringLiteral("The boot configuration data store could not be written.\n") };
        return object;
    }

    // Element values: text (REG_SZ), or a list of identifiers (REG_MULTI_SZ).
    QStringList Get(std::size_t object, const QString& id) const
    {
        const std::size_t node = m_hive.Child(m_hive.Child(object, QStringLiteral("Elements")), id);
        const auto value = node ? m_hive.GetValue(node, QStringLiteral("Element")) : std::nullopt;
        if (!value)
            return {};
        const QString text = FromUtf16(value->data);
        return value->type == REG_MULTI_SZ ? text.split(QChar(0), Qt::SkipEmptyParts) : QStringList { text };
    }

    QStringList ElementIds(std::size_t object) const
    {
        QStringList ids = m_hive.ChildNames(m_hive.Child(object, QStringLiteral("Elements")));
        std::sort(ids.begin(), ids.end(), [](const QString& a, const QString& b) {
            return a.toUInt(nullptr, 16) < b.toUInt(nullptr, 16);
        });
        return ids;
    }

    void Set(std::size_t object, const Element& element, const QStringList& values)
    {
        std::size_t elements = m_hive.Child(object, QStringLiteral("Elements"));
        if (!elements)
            elements = m_hive.AddChild(object, QStringLiteral("Elements"));
        std::size_t node = m_hive.Child(elements, QLatin1String(element.id));
        if (!node)
            node = m_hive.AddChild(elements, QLatin1String(element.id));
        const bool list = element.kind == Kind::List;
        QByteArray data;
        if (list) {
            for (const QString& value : values)
                data += Utf16(value);
            data.append(2, '\0');
        } else {
            data = Utf16(values.value(0));
        }
        if (!node || !m_hive.SetValue(node, { QStringLiteral("Element"), list ? REG_MULTI_SZ : REG_SZ, data }))
            throw Failure { QStringLiteral("The boot configuration data store could not be written.\n") };
    }

    // The GUID an identifier names in this store.
    QString Resolve(const QString& identifier)
    {
        const QString lower = identifier.toLower();
        if (lower == QLatin1String("{bootmgr}"))
            return QString::fromLatin1(BcdStore::BootManagerId);
        if (lower == QLatin1String("{globalsettings}")) {
            // Windows' stores always hold the global settings; one made here gets them on first use.
            if (!Object(QLatin1String(kGlobalSettingsId)))
                Create(QLatin1String(kGlobalSettingsId), kGlobalSettingsType);
            return QString::fromLatin1(kGlobalSettingsId);
        }
        if (lower == QLatin1String("{default}")) {
            const QString guid
                = Get(Object(QLatin1String(BcdStore::BootManagerId)), QLatin1String(BcdStore::DefaultObjectElement))
                      .value(0);
            if (guid.isEmpty())
                throw Failure { QString::fromLatin1(kNoEntry) };
            return guid;
        }
        if (lower == QLatin1String("{current}")) {
            const QString guid = m_system ? Current() : QString();
            if (guid.isEmpty())
                throw Failure { QString::fromLatin1(kNoEntry) };
            return guid;
        }
        if (!IsGuid(identifier))
            throw Failure { QStringLiteral("The specified entry identifier is not valid.\n") + kBadParameter };
        if (!Object(lower))
            throw Failure { QString::fromLatin1(kNoEntry) };
        return lower;
    }

    // What /enum shows for a GUID: its well-known name where it has one.
    QString Shown(const QString& guid) const
    {
        if (guid == QLatin1String(BcdStore::BootManagerId))
            return QStringLiteral("{bootmgr}");
        if (guid == QLatin1String(kGlobalSettingsId))
            return QStringLiteral("{globalsettings}");
        if (m_system && guid == Current())
            return QStringLiteral("{current}");
        if (guid
            == Get(Object(QLatin1String(BcdStore::BootManagerId)), QLatin1String(BcdStore::DefaultObjectElement))
                   .value(0))
            return QStringLiteral("{default}");
        return guid;
    }

    // The entry this machine started from: the boot manager's default when the machine
    // first looked, remembered since.
    QString Current() const
    {
        const auto machine = Machine::Current();
        QString guid = machine->ReadState(QLatin1String(kCurrentStateName)).value(QLatin1String("current")).toString();
        if (guid.isEmpty()) {
            guid = Get(Object(QLatin1String(BcdStore::BootManagerId)), QLatin1String(BcdStore::DefaultObjectElement))
                       .value(0);
            if (!guid.isEmpty())
                machine->WriteState(QLatin1String(kCurrentStateName), QJsonObject { { "current", guid } });
        }
        return guid;
    }

    bool IsSystem() const { return m_system; }

private:
    HiveFile m_hive;
    bool m_system;
    std::size_t m_objects = 0;
};

QString Canonical(Store& store, const Element& element, const QStringList& values)
{
    const QString value = values.value(0);
    if (values.isEmpty() || (element.kind != Kind::List && values.size() != 1))
        throw Failure { QString::fromLatin1(kBadParameter) };
    switch (element.kind) {
    case Kind::Text:
        return value;
    case Kind::Device: {
        static const QRegularExpression device(
            QStringLiteral("^(partition=[A-Za-z]:|ramdisk=\\[[A-Za-z]:\\][^,]+,\\{[0-9a-fA-F-]{36}\\}|boot|locate)$"),
            QRegularExpression::CaseInsensitiveOption);
        if (!device.match(value).hasMatch())
            throw Failure { QStringLiteral("The device data is not valid as specified.\n") + kBadParameter };
        return value;
    }
    case Kind::Object:
        return store.Resolve(value);
    case Kind::Integer: {
        bool ok = false;
        const qulonglong number = value.toULongLong(&ok);
        if (!ok)
            throw Failure { QStringLiteral("The integer data is not valid as specified.\n") + kBadParameter };
        return QString::number(number);
    }
    case Kind::Boolean: {
        const QString lower = value.toLower();
        if (lower == QLatin1String("yes") || lower == QLatin1String("on") || lower == QLatin1String("true")
            || lower == QLatin1String("1"))
            return QStringLiteral("Yes");
        if (lower == QLatin1String("no") || lower == QLatin1String("off") || lower == QLatin1String("false")
            || lower == QLatin1String("0"))
            return QStringLiteral("No");
        throw Failure { QStringLiteral("The boolean data is not valid as specified.\n") + kBadParameter };
    }
    case Kind::Choice:
        for (const QString& choice : element.choices)
            if (choice.compare(value, Qt::CaseInsensitive) == 0)
                return choice;
        throw Failure { QStringLiteral("The integer data is not valid as specified.\n") + kBadParameter };
    case Kind::List:
        break;
    }
    return value;
}

void SetElement(Store& store, const QString& identifier, const QString& name, const QStringList& values)
{
    const Element* element = ElementNamed(name);
    if (!element)
        throw Failure { QString::fromLatin1(kBadData) + kBadParameter };
    const QString guid = store.Resolve(identifier);
    QStringList stored;
    if (element->kind == Kind::List) {
        if (values.isEmpty())
            throw Failure { QString::fromLatin1(kBadParameter) };
        for (const QString& value : values)
            stored << store.Resolve(value);
    } else {
        stored << Canonical(store, *element, values);
    }
    store.Set(store.Object(guid), *element, stored);
    store.Commit();
}

QString Header(std::uint32_t type)
{
    switch (type) {
    case BcdStore::BootManagerType:
        return QStringLiteral("Windows Boot Manager");
    case kOsLoaderType:
        return QStringLiteral("Windows Boot Loader");
    case kDeviceOptionsType:
        return QStringLiteral("Device options");
    case kGlobalSettingsType:
        return QStringLiteral("Global Settings");
    default:
        return QStringLiteral("Application");
    }
}

QString Line(const QString& name, const QString& value)
{
    return name.leftJustified(24) + value + QLatin1Char('\n');
}

QString Enumerate(Store& store, bool all)
{
    QString out;
    if (store.IsSystem()) {
        // The firmware's own manager, as the system report has always shown it.
        const auto machine = Machine::Current();
        const bool uefi = machine->AllowsRealAction(QStringLiteral("efivars"))
            ? QDir(QStringLiteral("/sys/firmware/efi")).exists()
            : machine->IsUefi();
        out += QStringLiteral("\nFirmware Boot Manager\n---------------------\n");
        out += Line(QStringLiteral("identifier"), QStringLiteral("{fwbootmgr}"));
        out += Line(QStringLiteral("firmware"), uefi ? QStringLiteral("UEFI") : QStringLiteral("BIOS"));
    }
    const QString manager = QString::fromLatin1(BcdStore::BootManagerId);
    QStringList ids { manager };
    if (all) {
        for (const QString& id : store.ObjectIds())
            if (id != manager)
                ids << id;
    } else {
        for (const QString& id : store.Get(store.Object(manager), QStringLiteral("24000001")))
            if (!ids.contains(id))
                ids << id;
        const QString fallback
            = store.Get(store.Object(manager), QLatin1String(BcdStore::DefaultObjectElement)).value(0);
        if (!fallback.isEmpty() && !ids.contains(fallback))
            ids << fallback;
    }
    for (const QString& id : ids) {
        const std::size_t object = store.Object(id);
        if (!object)
            continue;
        const QString header = Header(store.Type(object));
        out += QLatin1Char('\n') + header + QLatin1Char('\n') + QString(header.size(), QLatin1Char('-'))
            + QLatin1Char('\n');
        out += Line(QStringLiteral("identifier"), store.Shown(id));
        for (const QString& elementId : store.ElementIds(object)) {
            const Element* element = ElementWithId(elementId);
            const QString name = element ? QLatin1String(element->name) : elementId;
            const QStringList values = store.Get(object, elementId);
            const bool objects = element && (element->kind == Kind::Object || element->kind == Kind::List);
            for (qsizetype i = 0; i < values.size(); ++i)
                out += Line(i == 0 ? name : QString(), objects ? store.Shown(values.at(i)) : values.at(i));
        }
    }
    return out;
}

// Copies a store file whole through a temporary name, so no half-copied store is left.
bool CopyStore(const QString& from, const QString& to)
{
    const QString temporary = to + QStringLiteral(".tmp");
    QFile::remove(temporary);
    if (!QFile::copy(from, temporary))
        return false;
    QFile::remove(to);
    return QFile::rename(temporary, to);
}

QString NativeOf(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) ? path : PathMap::NativePath(path);
}

// The injected answer for these arguments, if the machine asks for one.
std::optional<std::pair<int, QString>> InjectedFault(const QStringList& arguments)
{
    const QByteArray faults = Machine::ReadOwnFile(
        QDir(Machine::Current()->Folder(QStringLiteral("firmware"))).filePath(QLatin1String(BcdEdit::FaultsFile)));
    for (const QJsonValue& entry : QJsonDocument::fromJson(faults.left(64 * 1024)).array()) {
        const QJsonObject fault = entry.toObject();
        const QJsonArray wanted = fault.value(QLatin1String("arguments")).toArray();
        if (wanted.size() > arguments.size())
            continue;
        bool matches = true;
        for (qsizetype i = 0; i < wanted.size() && matches; ++i)
            matches = wanted.at(i).toString() == QLatin1String("*")
                || wanted.at(i).toString().compare(arguments.at(i), Qt::CaseInsensitive) == 0;
        if (matches)
            return std::make_pair(fault.value(QLatin1String("exitCode")).toInt(1),
                                  fault.value(QLatin1String("output"))
                                      .toString(QStringLiteral("The request is not "
                                                               "supported.\n")));
    }
    return std::nullopt;
}

QString RunCommand(const QStringList& all)
{
    QStringList arguments = all;
    QString storePath;
    bool system = true;
    if (arguments.size() >= 2 && arguments.first().compare(QLatin1String("/store"), Qt::CaseInsensitive) == 0) {
        storePath = NativeOf(arguments.at(1));
        system = false;
        arguments = arguments.mid(2);
        if (storePath.isEmpty() || !QFileInfo(storePath).isFile())
            throw Failure { QString::fromLatin1(kStoreFailure) };
    } else {
        storePath = BcdEdit::SystemStore();
        if (storePath.isEmpty())
            throw Failure { QString::fromLatin1(kStoreFailure) };
    }
    if (arguments.isEmpty())
        arguments << QStringLiteral("/enum");
    const QString command = arguments.first().toLower();
    const QStringList rest = arguments.mid(1);

    if (command == QLatin1String("/export") || command == QLatin1String("/import")) {
        if (rest.size() != 1)
            throw Failure { QString::fromLatin1(kBadParameter) };
        const QString file = NativeOf(rest.first());
        if (command == QLatin1String("/export")) {
            if (file.isEmpty() || !QFileInfo(QFileInfo(file).absolutePath()).isDir() || !CopyStore(storePath, file))
                throw Failure { QStringLiteral("The store export operation has failed.\n"
                                               "The system cannot find the path specified.\n") };
        } else {
            if (file.isEmpty() || !QFileInfo(file).isFile() || !HiveFile(file, false).IsOpen()
                || !CopyStore(file, storePath))
                throw Failure { QStringLiteral("The store import operation has failed.\n"
                                               "The system cannot find the file specified.\n") };
        }
        return QString::fromLatin1(kDone);
    }

    Store store(storePath, system);
    if (command == QLatin1String("/create")) {
        QStringList options = rest;
        QString guid = QUuid::createUuid().toString(QUuid::WithBraces);
        if (!options.isEmpty() && IsGuid(options.first())) {
            guid = options.takeFirst().toLower();
            if (store.Object(guid))
                throw Failure { QStringLiteral("The specified entry already exists.\n") };
        }
        std::optional<std::uint32_t> type;
        QString description;
        for (qsizetype i = 0; i < options.size(); ++i) {
            const QString option = options.at(i).toLower();
            if (option == QLatin1String("/d") && i + 1 < options.size())
                description = options.at(++i);
            else if (option == QLatin1String("/application") && i + 1 < options.size()
                     && options.at(i + 1).compare(QLatin1String("osloader"), Qt::CaseInsensitive) == 0) {
                type = kOsLoaderType;
                ++i;
            } else if (option == QLatin1String("/device"))
                type = kDeviceOptionsType;
            else
                throw Failure { QString::fromLatin1(kBadParameter) };
        }
        if (!type || description.isEmpty())
            throw Failure { QString::fromLatin1(kBadParameter) };
        const std::size_t object = store.Create(guid, *type);
        store.Set(object, *ElementNamed(QStringLiteral("description")), { description });
        store.Commit();
        return QStringLiteral("The entry %1 was successfully created.\n").arg(guid);
    }
    if (command == QLatin1String("/set")) {
        if (rest.size() >= 3 && rest.first().startsWith(QLatin1Char('{')))
            SetElement(store, rest.at(0), rest.at(1), rest.mid(2));
        else if (rest.size() >= 2)
            SetElement(store, QStringLiteral("{current}"), rest.at(0), rest.mid(1));
        else
            throw Failure { QString::fromLatin1(kBadParameter) };
        return QString::fromLatin1(kDone);
    }
    if (command == QLatin1String("/timeout") && rest.size() == 1) {
        SetElement(store, QStringLiteral("{bootmgr}"), QStringLiteral("timeout"), rest);
        return QString::fromLatin1(kDone);
    }
    if (command == QLatin1String("/default") && rest.size() == 1) {
        SetElement(store, QStringLiteral("{bootmgr}"), QStringLiteral("default"), rest);
        return QString::fromLatin1(kDone);
    }
    if (command == QLatin1String("/enum") && rest.size() <= 1) {
        const QString which = rest.value(0, QStringLiteral("active")).toLower();
        if (which != QLatin1String("all") && which != QLatin1String("active"))
            throw Failure { QString::fromLatin1(kBadParameter) };
        return Enumerate(store, which == QLatin1String("all"));
    }
    throw Failure { QString::fromLatin1(kBadParameter) };
}

} // namespace

QString BcdEdit::SystemStore()
{
    const QString path = QDir(Machine::Current()->Folder(QStringLiteral("firmware"))).filePath(QStringLiteral("BCD"));
    if (QFileInfo(path).isFile())
        return path;
    // A new machine's store: the boot manager and the Windows it runs.
    const bool uefi = Machine::Current()->IsUefi();
    if (!BcdStore::WriteDefault(path,
                                uefi ? QStringLiteral("\\Windows\\system32\\winload.efi")
                                     : QStringLiteral("\\Windows\\system32\\winload.exe"),
                                QStringLiteral("Windows 10")))
        return {};
    // Its one loader is the Windows this machine started.
    HiveFile hive(path, false);
    const auto current
        = hive.GetValue(hive.Find({ QStringLiteral("Objects"), QString::fromLatin1(BcdStore::BootManagerId),
                                    QStringLiteral("Elements"), QString::fromLatin1(BcdStore::DefaultObjectElement) }),
                        QStringLiteral("Element"));
    if (current)
        Machine::Current()->WriteState(QLatin1String(kCurrentStateName),
                                       QJsonObject { { "current", FromUtf16(current->data) } });
    return path;
}

int BcdEdit::Run(const QStringList& arguments, QString& output)
{
    Machine::Current()->AppendEvent(QStringLiteral("bcdedit"), arguments.join(QLatin1Char(' ')));
    if (const auto fault = InjectedFault(arguments)) {
        output = fault->second;
        return fault->first;
    }
    std::lock_guard<std::mutex> guard(storeLock);
    try {
        output = RunCommand(arguments);
        return 0;
    } catch (const Failure& failure) {
        output = failure.text;
        return 1;
    }
}

} // namespace winapi::firmware
