#include "startup/tasks/FormatDrives.h"

#include "startup/tasks/Release.h"
#include "startup/utils/System.h"

#include "common/Trust/PrivateFolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else
#include "winapi/base/HandleApi.h"
#include "winapi/storage/FileApi.h"
#include "winapi/storage/VolumeApi.h"
#include "winapi/storage/WinIoCtl.h"
#endif

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <vector>

namespace {

constexpr char CommandInterpreter[] = "cmd.exe";
constexpr DWORD VolumeNameChars = MAX_PATH;
constexpr DWORD FileSystemNameChars = MAX_PATH + 1;
constexpr std::size_t ExtentsBufferBytes = 4096;

// A COM string freed with its owner.
class Bstr {
public:
    explicit Bstr(const QString& text)
        : m_text(SysAllocString(reinterpret_cast<const OLECHAR*>(text.toStdWString().c_str())))
    {
        if (!m_text)
            throw std::bad_alloc();
    }
    ~Bstr() { SysFreeString(m_text); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return m_text; }

private:
    BSTR m_text;
};

// The objects of an ASSOCIATORS OF query, handed to each in turn; false when it failed.
bool forEachAssociated(IWbemServices* services, const QString& query,
                       const std::function<void(IWbemClassObject*)>& each)
{
    const Bstr language(QStringLiteral("WQL"));
    const Bstr text(query);
    IEnumWbemClassObject* enumerator = nullptr;
    if (FAILED(services->ExecQuery(language.get(), text.get(), WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                   nullptr, &enumerator))
        || !enumerator) {
        release(enumerator);
        return false;
    }
    for (;;) {
        IWbemClassObject* object = nullptr;
        ULONG returned = 0;
        enumerator->Next(WBEM_INFINITE, 1, &object, &returned);
        if (returned == 0 || !object)
            break;
        each(object);
        release(object);
    }
    release(enumerator);
    return true;
}

QString textProperty(IWbemClassObject* object, const wchar_t* name)
{
    VARIANT value {};
    QString text;
    if (SUCCEEDED(object->Get(name, 0, &value, nullptr, nullptr)) && value.vt == VT_BSTR && value.bstrVal)
        text = QString::fromWCharArray(value.bstrVal);
    VariantClear(&value);
    return text;
}

// The disk numbers that hold a volume with a file system, from the volume calls: a volume
// without a drive letter has no logical disk in WMI but may well hold data.
std::set<DWORD> disksWithFileSystems()
{
    std::set<DWORD> disks;
    WCHAR name[VolumeNameChars] {};
    HANDLE search = FindFirstVolumeW(name, VolumeNameChars);
    if (search == INVALID_HANDLE_VALUE)
        return disks;
    do {
        WCHAR fileSystem[FileSystemNameChars] {};
        if (!GetVolumeInformationW(name, nullptr, 0, nullptr, nullptr, nullptr, fileSystem, FileSystemNameChars)
            || fileSystem[0] == L'\0')
            continue;
        std::wstring device(name);
        if (!device.empty() && device.back() == L'\\')
            device.pop_back();
        HANDLE volume
            = CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (volume == INVALID_HANDLE_VALUE)
            continue;
        std::vector<std::uint64_t> buffer(ExtentsBufferBytes / sizeof(std::uint64_t));
        DWORD returned = 0;
        if (DeviceIoControl(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer.data(),
                            static_cast<DWORD>(ExtentsBufferBytes), &returned, nullptr)) {
            const auto& extents = *reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buffer.data());
            const DWORD count
                = std::min<DWORD>(extents.NumberOfDiskExtents,
                                  static_cast<DWORD>((ExtentsBufferBytes - offsetof(VOLUME_DISK_EXTENTS, Extents))
                                                     / sizeof(DISK_EXTENT)));
            for (DWORD i = 0; i < count; ++i)
                disks.insert(extents.Extents[i].DiskNumber);
        }
        CloseHandle(volume);
    } while (FindNextVolumeW(search, name, VolumeNameChars));
    FindVolumeClose(search);
    return disks;
}

// The number at the end of a device name, from its first digit on.
bool diskNumber(const QString& name, int& number)
{
    if (!name.startsWith(QLatin1String(FormatDrives::DevicePrefix), Qt::CaseInsensitive))
        return false;
    const qsizetype digit = name.indexOf(QRegularExpression(QStringLiteral("[0-9]")));
    if (digit < 0)
        return false;
    const QString digits = name.mid(digit);
    if (!QRegularExpression(QStringLiteral("^[0-9]+$")).match(digits).hasMatch())
        return false;
    bool ok = false;
    number = digits.toInt(&ok, 10);
    return ok;
}

} // namespace

FormatDrives::FormatDrives()
{
    m_skippable = true;
    m_retriable = true;
}

void FormatDrives::start()
{
    m_clock.restart();
    emit started(tr("Formatting additional storage devices..."));
    QStringList disks;
    if (m_live) {
        qDebug() << "Attempting to format extra drives (if any)";
        disks = listDisks();
    }
    if (!disks.isEmpty()) {
        emit update(QString(), disks.join(QStringLiteral(", ")));
        if (!formatDisk(disks, [this] {
                return m_cancelled.load();
            })) {
            if (m_cancelled.load())
                return;
            emit error(tr("Failed to format some/all additional storage devices"),
                       tr("Please either retry the task, or skip to the next task."), isRetriable(), isSkippable(),
                       false);
            return;
        }
    } else {
        qDebug() << "No extra devices were available to format";
        emit update(QString(), tr("No storage devices available to format."));
    }
    waitMinimumDuration();
    if (!m_cancelled.load())
        emit finished();
}

QStringList FormatDrives::listDisks() const
{
    QStringList disks;
    IWbemLocator* locator = nullptr;
    IWbemServices* services = nullptr;
    bool comInitialised = false;
    const HRESULT connected = Utils::System::connectWmi(&locator, &services, &comInitialised);
    if (SUCCEEDED(connected)) {
        IEnumWbemClassObject* drives = nullptr;
        if (SUCCEEDED(Utils::System::wmiQuery(services, &drives, QStringLiteral("DeviceID"),
                                              QStringLiteral("Win32_DiskDrive WHERE Size != 0")))
            && drives) {
            std::optional<std::set<DWORD>> holdingData;
            for (;;) {
                IWbemClassObject* drive = nullptr;
                ULONG returned = 0;
                drives->Next(WBEM_INFINITE, 1, &drive, &returned);
                if (returned == 0 || !drive)
                    break;
                const QString device = textProperty(drive, L"DeviceID");
                release(drive);
                int partitions = 0;
                int fileSystems = 0;
                forEachAssociated(services,
                                  QStringLiteral("ASSOCIATORS OF {Win32_DiskDrive.DeviceID='%1'} WHERE "
                                                 "AssocClass=Win32_DiskDriveToDiskPartition")
                                      .arg(device),
                                  [&](IWbemClassObject* partition) {
                                      ++partitions;
                                      forEachAssociated(
                                          services,
                                          QStringLiteral("ASSOCIATORS OF {Win32_DiskPartition.DeviceID='%1'} WHERE "
                                                         "AssocClass=Win32_LogicalDiskToPartition")
                                              .arg(textProperty(partition, L"DeviceID")),
                                          [&](IWbemClassObject* logicalDisk) {
                                              if (!textProperty(logicalDisk, L"FileSystem").isEmpty())
                                                  ++fileSystems;
                                          });
                                  });
                if (partitions == 0 || fileSystems > 0)
                    continue;
                // Only lettered volumes are logical disks: any file system on the disk keeps it.
                if (!holdingData)
                    holdingData = disksWithFileSystems();
                int number = -1;
                if (diskNumber(device, number) && holdingData->count(static_cast<DWORD>(number))) {
                    qDebug() << device << "holds a volume with a file system and is not formatted";
                    continue;
                }
                qDebug() << QStringLiteral("%1 needs to be formatted").arg(device);
                disks << device;
            }
        }
        release(drives);
    }
    // A failure in connectWmi's own COM set-up was undone there.
    release(services);
    release(locator);
    if (comInitialised)
        CoUninitialize();
    return disks;
}

QString FormatDrives::diskPartScript(int number)
{
    return QStringList { QStringLiteral("select disk %1").arg(number),
                         QStringLiteral("clean"),
                         QStringLiteral("create partition primary"),
                         QStringLiteral("format fs=ntfs label=\"Drive %1\" quick").arg(number + 1),
                         QStringLiteral("assign"),
                         QStringLiteral("exit") }
        .join(QLatin1Char('\n'));
}

bool FormatDrives::formatDisk(const QStringList& disks, const std::function<bool()>& cancelled) const
{
    bool result = true;
    const Common::Trust::PrivateFolder folder(QDir::tempPath(), QLatin1String(Utils::System::RunFolderPrefix));
    for (const QString& name : disks) {
        int number = -1;
        if (!diskNumber(name, number)) {
            qDebug() << "invalid device name" << name;
            result = false;
            continue;
        }
        qDebug() << "Attempting to format" << name << "to NTFS";
        const QString scriptPath = folder.FilePath(QLatin1String(ScriptName));
        if (!folder.WriteFile(QLatin1String(ScriptName), diskPartScript(number).toUtf8())) {
            qDebug() << "Failed to create temporary format script file:" << scriptPath;
            return false;
        }

        std::unique_ptr<QProcess> process(Utils::System::execProcess(
            QLatin1String(CommandInterpreter),
            { QStringLiteral("/C"), QLatin1String(DiskPartProgram), QStringLiteral("/s"), scriptPath }, true));
        bool ran = true;
        while (!process->waitForFinished(PollMs)) {
            if (process->state() == QProcess::NotRunning) {
                // Never started: there is no run to wait for.
                ran = false;
                break;
            }
            if (cancelled && cancelled()) {
                process->kill();
                process->waitForFinished(KillWaitMs);
                QFile::remove(scriptPath);
                return false;
            }
        }
        if (!ran || process->error() == QProcess::FailedToStart) {
            qDebug() << "Device formatting script could not be started:" << process->errorString();
            result = false;
        } else {
            const int exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
            const QString output = QString::fromLocal8Bit(process->readAllStandardOutput());
            const QString errors = QString::fromLocal8Bit(process->readAllStandardError());
            if (exitCode != 0) {
                qDebug() << QStringLiteral("Device formatting script failed with exit code: %1").arg(exitCode);
                if (!errors.isEmpty())
                    qDebug() << "Error:" << errors;
                if (!output.isEmpty())
                    qDebug() << "Output:" << output;
                result = false;
            } else {
                qDebug() << "Device has been formatted";
                if (!output.isEmpty())
                    qDebug() << "Output:" << output;
            }
        }
        QFile::remove(scriptPath);
        process.reset();
    }
    return result;
}
