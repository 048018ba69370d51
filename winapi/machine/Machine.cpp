#include "winapi/machine/Machine.h"

#include "winapi/machine/DemoRestoreImage.h"
#include "winapi/machine/DemoTools.h"
#include "winapi/machine/DemoWinPe.h"
#include "winapi/registry/HiveFile.h"
#include "winapi/wlan/DemoWlan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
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

QString ErrorText(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// The machine file opened for reading when it is this user's own regular file that no one
// else may write: its state says what the stand-in reports and does. -1, and why,
// otherwise; a missing file is -1 with no why.
int OpenOwnMachineFile(const QString& path, QString& why)
{
    int fd = -1;
    do
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno != ENOENT)
            why = errno == ELOOP ? QStringLiteral("it is a link") : ErrorText(errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        why = ErrorText(errno);
    else if (!S_ISREG(info.st_mode))
        why = QStringLiteral("it is not a regular file");
    else if (info.st_uid != ::geteuid())
        why = QStringLiteral("it belongs to user %1").arg(info.st_uid);
    else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        why = QStringLiteral("other users can write to it (mode %1)").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    if (!why.isEmpty()) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

struct PassedOverLines {
    std::mutex lock;
    std::set<QString> said;
    QStringList inOrder;
    std::function<void(const QString&)> sink;
};

PassedOverLines& PassedOverList()
{
    // Never destroyed: a thread may still read a machine file at exit.
    static PassedOverLines* const lines = new PassedOverLines;
    return *lines;
}

// A machine file passed over is said in the log and, once for each file and reason, on
// standard error (or where the program asked): the log alone left a planted file's refusal
// looking like a device fault.
void SayPassedOver(const QString& path, const QString& why)
{
    const QString line = QStringLiteral("Machine file %1 not used: %2").arg(path, why);
    qCWarning(lcWinapiMachine).noquote() << line;
    PassedOverLines& lines = PassedOverList();
    std::lock_guard<std::mutex> guard(lines.lock);
    if (!lines.said.insert(line).second)
        return;
    lines.inOrder.append(line);
    if (lines.sink) {
        lines.sink(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// The empty folders of refused machines that are still in use. The machine in force is
// never destroyed, so its folder goes when the process ends.
struct RefusedFolders {
    std::mutex lock;
    std::set<std::string> paths;
};

RefusedFolders& RefusedFolderList()
{
    static RefusedFolders* const folders = new RefusedFolders;
    return *folders;
}

void RemoveRefusedFolders()
{
    RefusedFolders& folders = RefusedFolderList();
    std::lock_guard<std::mutex> guard(folders.lock);
    for (const std::string& path : folders.paths) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    folders.paths.clear();
}

void KeepRefusedFolder(const QString& path)
{
    static const bool registered = std::atexit(RemoveRefusedFolders) == 0;
    if (!registered)
        qCWarning(lcWinapiMachine) << "The refused machine's folder" << path << "stays after the process";
    RefusedFolders& folders = RefusedFolderList();
    std::lock_guard<std::mutex> guard(folders.lock);
    folders.paths.insert(QFile::encodeName(path).toStdString());
}

void ForgetRefusedFolder(const QString& path)
{
    RefusedFolders& folders = RefusedFolderList();
    std::lock_guard<std::mutex> guard(folders.lock);
    folders.paths.erase(QFile::encodeName(path).toStdString());
}

QJsonObject ReadJsonObject(const QString& path)
{
    const QByteArray content = Machine::ReadOwnFile(path);
    if (content.isEmpty())
        return {};
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(lcWinapiMachine) << "Unreadable machine file" << path << error.errorString();
        return {};
    }
    return document.object();
}

// Options the demo machine's operator would have written: XML, JSON and PDF reports,
// saved on the demo stick (E:), so that a first demo erasure keeps its report; every drive
// but that stick chosen at start, so that the erasure does not take the stick the reports
// go to unless the operator ticks it; and the folder of the images a restore offers.
QByteArray DemoOptions()
{
    return QByteArray("# The demo machine's options.\n"
                      "report-file-types=xjp\n"
                      "report-directory=E:\\reports\n"
                      "disk=\\\\.\\PhysicalDrive0,\\\\.\\PhysicalDrive1,\\\\.\\PhysicalDrive2,"
                      "\\\\.\\PhysicalDrive4,\\\\.\\PhysicalDrive5,\\\\.\\PhysicalDrive6,"
                      "\\\\.\\PhysicalDrive7\n"
                      "tov-images-path=")
        + DemoRestoreImage::ImagesPath + '\n';
}

constexpr const char* kDemoComputerSerial = "DEMO0000PC0000";

// What the demo computer's firmware tables tell of it (the names of Linux's
// /sys/class/dmi/id files): a maker, a model and serial numbers, so that its reports are
// named by the computer's serial.
QJsonObject DemoFirmwareTables()
{
    return QJsonObject {
        { "sys_vendor", "Demo" },
        { "product_name", "Demo Desktop" },
        { "product_serial", kDemoComputerSerial },
        { "chassis_vendor", "Demo" },
        { "chassis_type", "3" },
        { "chassis_serial", kDemoComputerSerial },
    };
}

// Why a folder may not hold a machine; empty when it may. A machine's folder says which
// drives are listed, which tools run and which certificates are trusted: another user who
// owns it or may write into it would choose them.
QString UnsafeFolderReason(const QString& path, bool followLink)
{
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if ((followLink ? ::stat(native.constData(), &info) : ::lstat(native.constData(), &info)) != 0)
        return QStringLiteral("%1 cannot be examined (%2)").arg(path, ErrorText(errno));
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("%1 is a symbolic link").arg(path);
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder").arg(path);
    if (info.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to user %2, not to this user (%3)")
            .arg(path)
            .arg(info.st_uid)
            .arg(::geteuid());
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("other users can write to %1 (mode %2)")
            .arg(path)
            .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return {};
}

// The folder and every folder inside it (a link to one followed, each folder once): its
// areas read their state from them and write into them, and a tool, a certificate or a
// drive list someone else may put there would be taken as the machine's own.
QString UnsafeMachineReason(const QString& root, bool followRootLink)
{
    QString reason = UnsafeFolderReason(root, followRootLink);
    std::set<std::pair<dev_t, ino_t>> seen;
    std::vector<QString> pending { root };
    while (reason.isEmpty() && !pending.empty()) {
        const QString folder = pending.back();
        pending.pop_back();
        struct stat info {};
        if (::stat(QFile::encodeName(folder).constData(), &info) != 0
            || !seen.insert({ info.st_dev, info.st_ino }).second)
            continue;
        const QFileInfoList inside
            = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo& entry : inside) {
            reason = UnsafeFolderReason(entry.filePath(), true);
            if (!reason.isEmpty())
                break;
            pending.push_back(entry.filePath());
        }
    }
    return reason;
}

// The demo computer's Windows boot folder, which the builder's boot media copy: the EFI
// and BIOS boot managers with a language folder, the DVD stores, fonts and resources. The
// files are small stand-ins of ours, named as Windows names them; nothing starts them.
constexpr const char* demoBootFiles[] = {
    "EFI/bootmgr.efi",           "EFI/bootmgfw.efi",           "EFI/memtest.efi",
    "EFI/en-US/bootmgr.efi.mui", "EFI/en-US/bootmgfw.efi.mui", "DVD/EFI/BCD",
    "DVD/EFI/boot.sdi",          "DVD/EFI/en-US/efisys.bin",   "PCAT/bootmgr",
    "PCAT/memtest.exe",          "PCAT/en-US/bootmgr.exe.mui", "DVD/PCAT/BCD",
    "DVD/PCAT/boot.sdi",         "DVD/PCAT/etfsboot.com",      "Fonts/wgl4_boot.ttf",
    "Resources/bootres.dll",
};

void InstallDemoBootFolder(const QString& root)
{
    const QDir boot(QDir(root).filePath(QStringLiteral("drives/C/Windows/Boot")));
    const bool made = boot.exists();
    for (const char* name : demoBootFiles) {
        const QString path = boot.filePath(QString::fromLatin1(name));
        // The DVD stores are hives, as a build's bcdedit edits them; a machine made when
        // they were text gets them anew.
        const bool store = QFileInfo(path).fileName() == QLatin1String("BCD");
        if (made) {
            QFile old(path);
            if (!store || !old.open(QIODevice::ReadOnly) || old.read(4) == "regf")
                continue;
        }
        QDir().mkpath(QFileInfo(path).path());
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(store ? HiveFile::EmptyHive() : QByteArray("demo machine boot file ") + name + '\n');
            file.commit();
        }
    }
}

// A demo machine made before its computer had firmware tables gets them; nothing else of
// its description changes.
void AddDemoFirmwareTables(const QString& root)
{
    const QString path = QDir(root).filePath(QLatin1String(Machine::DescriptionFile));
    QJsonObject description = ReadJsonObject(path);
    if (description.isEmpty() || description.contains(QLatin1String(Machine::FirmwareTablesKey)))
        return;
    description.insert(QLatin1String(Machine::FirmwareTablesKey), DemoFirmwareTables());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(description).toJson());
        file.commit();
    }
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

Machine::~Machine()
{
    if (!m_problem.isEmpty()) {
        QDir(m_root).removeRecursively();
        ForgetRefusedFolder(m_root);
    }
}

std::shared_ptr<const Machine> Machine::Load()
{
    const QString named = qEnvironmentVariable(EnvironmentVariable);
    if (named.isEmpty()) {
        const QString root = DemoRoot();
        // Ours alone from the start; one that is already there is examined first.
        if (::mkdir(QFile::encodeName(root).constData(), 0700) != 0 && errno != EEXIST)
            return Refused(
                QStringLiteral("The demo machine folder %1 cannot be made: %2.").arg(root, ErrorText(errno)));
        const QString reason = UnsafeMachineReason(root, false);
        if (!reason.isEmpty())
            return Refused(QStringLiteral("The demo machine folder %1 is not used: %2. Remove it (the demo machine "
                                          "is made again in its place), or set WINAPI_MACHINE to a machine folder "
                                          "of your own.")
                               .arg(root, reason));
        if (!QFile::exists(QDir(root).filePath(DescriptionFile)))
            CreateDemo(root);
        else
            AddDemoFirmwareTables(root);
        // Also for a demo folder made before these files existed.
        DemoTools::Install(QDir(root).filePath(QStringLiteral("tools")));
        InstallDemoBootFolder(root);
        DemoWinPe::Install(root);
        DemoRestoreImage::Install(root);
        wlan::DemoWlan::Install(root);
        const QString options = QDir(root).filePath(QLatin1String(DemoOptionsFile));
        if (!QFileInfo::exists(options)) {
            QSaveFile file(options);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(DemoOptions());
                file.commit();
            }
        }
        return std::shared_ptr<const Machine>(new Machine(root, ReadJsonObject(QDir(root).filePath(DescriptionFile))));
    }

    const QString root = QDir(named).absolutePath();
    if (!QFileInfo::exists(root))
        return Refused(QStringLiteral("The machine folder %1 named by %2 does not exist. Make it, or point %2 at a "
                                      "machine folder that does (unset, the demo machine is used).")
                           .arg(root, QLatin1String(EnvironmentVariable)));
    const QString reason = UnsafeMachineReason(root, true);
    if (!reason.isEmpty())
        return Refused(QStringLiteral("The machine folder %1 named by %2 is not used: %3. Make it yours and writable "
                                      "by you alone (chown, chmod go-w), or name another.")
                           .arg(root, QLatin1String(EnvironmentVariable), reason));
    return std::shared_ptr<const Machine>(new Machine(root, ReadJsonObject(QDir(root).filePath(DescriptionFile))));
}

std::shared_ptr<const Machine> Machine::Refused(const QString& problem)
{
    qCCritical(lcWinapiMachine).noquote() << problem;
    // An empty machine of our own: no drives, tools or certificates, and nothing the areas
    // write lands in the refused folder.
    QByteArray empty = QFile::encodeName(QDir(QDir::tempPath()).filePath(QStringLiteral("winapi-refused-XXXXXX")));
    const char* made = ::mkdtemp(empty.data());
    if (made)
        KeepRefusedFolder(QFile::decodeName(made));
    std::shared_ptr<Machine> machine(
        new Machine(made ? QFile::decodeName(made) : QStringLiteral("/nonexistent/winapi-refused"), QJsonObject()));
    machine->m_problem = problem;
    return machine;
}

void Machine::CreateDemo(const QString& root)
{
    QDir dir;
    for (const char* sub : { "drives/C", "registry", "tools", "wmi", "efivars", "state" })
        dir.mkpath(QDir(root).filePath(QString::fromLatin1(sub)));

    // A plain desktop with UEFI, Secure Boot on and sleep support; nothing real allowed.
    const QJsonObject description {
        { "name", "demo" },
        { "winpe", false },
        { "firmware", "uefi" },
        { "s3", true },
        { "allow", QJsonArray {} },
        { "withheldPrivileges", QJsonArray {} },
        { FirmwareTablesKey, DemoFirmwareTables() },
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
    // A refused machine without its empty folder makes none elsewhere.
    if (m_problem.isEmpty() || QFileInfo::exists(m_root))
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
    return QString::fromUtf8(ReadOwnFile(QDir(m_root).filePath(EventsFile)))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray Machine::ReadOwnFile(const QString& path)
{
    QString why;
    const int fd = OpenOwnMachineFile(path, why);
    if (fd < 0) {
        if (!why.isEmpty())
            SayPassedOver(path, why);
        return {};
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        SayPassedOver(path, file.errorString());
        return {};
    }
    return file.readAll();
}

bool Machine::IsSafeTool(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    QString why;
    if (!S_ISREG(info.st_mode))
        why = QStringLiteral("it is not a regular file");
    else if (info.st_uid != ::geteuid() && info.st_uid != 0)
        why = QStringLiteral("it belongs to user %1").arg(info.st_uid);
    else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        why = QStringLiteral("other users can write to it (mode %1)").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    if (why.isEmpty())
        return true;
    SayPassedOver(path, why);
    return false;
}

void Machine::SetPassedOverSink(std::function<void(const QString&)> sink)
{
    PassedOverLines& lines = PassedOverList();
    std::lock_guard<std::mutex> guard(lines.lock);
    lines.sink = std::move(sink);
}

QStringList Machine::PassedOver()
{
    PassedOverLines& lines = PassedOverList();
    std::lock_guard<std::mutex> guard(lines.lock);
    return lines.inOrder;
}

bool Machine::IsOwnFile(const QString& path)
{
    QString why;
    const int fd = OpenOwnMachineFile(path, why);
    if (fd < 0) {
        if (!why.isEmpty())
            SayPassedOver(path, why);
        return false;
    }
    ::close(fd);
    return true;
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
