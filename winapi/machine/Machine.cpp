#include "winapi/machine/Machine.h"

#include "winapi/machine/DemoTools.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <map>
#include <mutex>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcWinapiMachine, "winapi.machine")

namespace winapi {

namespace {

struct MachineSlot {
    std::mutex machineLock;
    std::shared_ptr<const Machine> machine;
    std::mutex hooksLock;
    std::map<int, std::function<void()>> hooks;
    int nextHook = 1;
};

MachineSlot& Slot()
{
    // Never destroyed: threads still running at exit keep asking for the machine.
    static MachineSlot* const slot = new MachineSlot;
    return *slot;
}

// Appends from several threads and processes land as whole lines.
std::mutex eventsLock;

QJsonObject ReadJsonObject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(lcWinapiMachine) << "Unreadable machine file" << path << error.errorString();
        return {};
    }
    return document.object();
}

bool ContainsIgnoreCase(const QJsonArray& list, const QString& text)
{
    for (const auto& value : list)
        if (value.toString().compare(text, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

Machine::Machine(QString root, QJsonObject description)
    : m_root(std::move(root))
    , m_description(std::move(description))
{
}

std::shared_ptr<const Machine> Machine::Current()
{
    MachineSlot& slot = Slot();
    std::lock_guard<std::mutex> guard(slot.machineLock);
    if (!slot.machine)
        slot.machine = Load();
    return slot.machine;
}

void Machine::Reload()
{
    MachineSlot& slot = Slot();
    {
        std::lock_guard<std::mutex> guard(slot.machineLock);
        slot.machine = Load();
    }
    std::map<int, std::function<void()>> hooks;
    {
        std::lock_guard<std::mutex> guard(slot.hooksLock);
        hooks = slot.hooks;
    }
    for (auto& [id, hook] : hooks)
        hook();
}

int Machine::AddReloadHook(std::function<void()> hook)
{
    MachineSlot& slot = Slot();
    std::lock_guard<std::mutex> guard(slot.hooksLock);
    const int id = slot.nextHook++;
    slot.hooks.emplace(id, std::move(hook));
    return id;
}

void Machine::RemoveReloadHook(int id)
{
    MachineSlot& slot = Slot();
    std::lock_guard<std::mutex> guard(slot.hooksLock);
    slot.hooks.erase(id);
}

QString Machine::DemoRoot()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("winapi-demo-machine-%1").arg(::getuid()));
}

std::shared_ptr<const Machine> Machine::Load()
{
    QString root = qEnvironmentVariable(EnvironmentVariable);
    if (root.isEmpty()) {
        root = DemoRoot();
        if (!QFile::exists(QDir(root).filePath(DescriptionFile)))
            CreateDemo(root);
        // Also for a demo folder made before these tools existed.
        DemoTools::Install(QDir(root).filePath(QStringLiteral("tools")));
    }
    root = QDir(root).absolutePath();
    if (!QDir(root).exists())
        qCWarning(lcWinapiMachine) << "Machine folder does not exist:" << root;
    QJsonObject description = ReadJsonObject(QDir(root).filePath(DescriptionFile));
    return std::shared_ptr<const Machine>(new Machine(root, description));
}

void Machine::CreateDemo(const QString& root)
{
    QDir dir;
    for (const char* sub : { "drives/C", "registry", "tools", "wmi", "efivars", "state" })
        dir.mkpath(QDir(root).filePath(QString::fromLatin1(sub)));

    // A plain desktop with UEFI, Secure Boot on and sleep support; nothing real allowed.
    const QJsonObject description {
        { "name", "demo" }, { "winpe", false },         { "firmware", "uefi" },
        { "s3", true },     { "allow", QJsonArray {} }, { "withheldPrivileges", QJsonArray {} },
    };
    QSaveFile file(QDir(root).filePath(DescriptionFile));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(description).toJson());
        file.commit();
    }
    // efivarfs layout: four attribute bytes, then the value.
    QFile secureBoot(QDir(root).filePath(QStringLiteral("efivars/SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c")));
    if (secureBoot.open(QIODevice::WriteOnly))
        secureBoot.write(QByteArray("\x06\x00\x00\x00\x01", 5));
}

QString Machine::Folder(const QString& relative) const
{
    const QString path = QDir(m_root).filePath(relative);
    QDir().mkpath(path);
    return path;
}

QString Machine::DriveFolder(QChar letter) const
{
    return Folder(QStringLiteral("drives/") + letter.toUpper());
}

QString Machine::Name() const
{
    return m_description.value(QStringLiteral("name")).toString();
}

bool Machine::IsWinPE() const
{
    return m_description.value(QStringLiteral("winpe")).toBool(false);
}

bool Machine::IsUefi() const
{
    return m_description.value(QStringLiteral("firmware"))
               .toString(QStringLiteral("uefi"))
               .compare(QStringLiteral("uefi"), Qt::CaseInsensitive)
        == 0;
}

bool Machine::SupportsS3() const
{
    return m_description.value(QStringLiteral("s3")).toBool(true);
}

bool Machine::AllowsRealAction(const QString& action) const
{
    return ContainsIgnoreCase(m_description.value(QStringLiteral("allow")).toArray(), action);
}

bool Machine::IsPrivilegeWithheld(const QString& privilege) const
{
    return ContainsIgnoreCase(m_description.value(QStringLiteral("withheldPrivileges")).toArray(), privilege);
}

void Machine::AppendEvent(const QString& area, const QString& text) const
{
    QString line = area + QLatin1Char(' ') + text;
    line.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    std::lock_guard<std::mutex> guard(eventsLock);
    QFile file(QDir(m_root).filePath(EventsFile));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qCWarning(lcWinapiMachine) << "Cannot append to" << file.fileName() << file.errorString();
        return;
    }
    file.write((line + QLatin1Char('\n')).toUtf8());
}

QStringList Machine::Events() const
{
    std::lock_guard<std::mutex> guard(eventsLock);
    QFile file(QDir(m_root).filePath(EventsFile));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QJsonObject Machine::ReadState(const QString& name) const
{
    return ReadJsonObject(QDir(StateFolder()).filePath(name + QStringLiteral(".json")));
}

bool Machine::WriteState(const QString& name, const QJsonObject& state) const
{
    QSaveFile file(QDir(StateFolder()).filePath(name + QStringLiteral(".json")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(state).toJson());
    return file.commit();
}

} // namespace winapi
