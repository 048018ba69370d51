#include "winapi/storage/DiskPart.h"

#include "winapi/machine/Machine.h"
#include "winapi/machine/PathMap.h"
#include "winapi/storage/StorageMachine.h"
#include "winapi/storage/VolumeApi.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

namespace winapi::storage {

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// A formatted partition waiting for its letter to be removed: the file system is built
// in the scratch image and the letter shows the folder.
struct PendingVolume {
    int disk = -1;
    std::uint64_t offset = 0;
    QString image;
    QString folder;
};

std::mutex stateLock;
std::map<QChar, PendingVolume> assigned;
int volumeCounter = 0;

struct Failure {
    QString text;
};

QString ScratchFolder()
{
    const QString folder = Machine::Current()->Folder(QStringLiteral("diskpart"));
    QDir().mkpath(folder);
    return folder;
}

// Runs a host tool, failing with its own words.
void Tool(const QString& program, const QStringList& arguments, const QByteArray& input = {},
          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        throw Failure { QStringLiteral("Virtual Disk Service error:\n%1 could not be started.").arg(program) };
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw Failure {
            QStringLiteral("Virtual Disk Service error:\n%1").arg(QString::fromLocal8Bit(process.readAll()).trimmed())
        };
}

class Session {
public:
    explicit Session(QString& output)
        : output(output)
    {
    }

    void Run(const QString& line)
    {
        const QString command = line.simplified().toLower();
        QRegularExpressionMatch match;
        if (command.isEmpty() || command.startsWith(QLatin1String("rem ")))
            return;
        Machine::Current()->AppendEvent(QStringLiteral("diskpart"), line);
        if ((match = QRegularExpression(QStringLiteral("^select disk (\\d+)$")).match(command)).hasMatch())
            SelectDisk(match.captured(1).toInt());
        else if (command == QLatin1String("clean"))
            Clean();
        else if (command == QLatin1String("convert mbr"))
            ConvertMbr();
        else if ((match = QRegularExpression(QStringLiteral("^create partition primary size=(\\d+)$")).match(command))
                     .hasMatch())
            CreatePartition(match.captured(1).toULongLong());
        else if ((match = QRegularExpression(QStringLiteral("^format quick fs=fat32 label=\"?([^\"]*)\"?$"))
                              .match(line.simplified()))
                     .hasMatch())
            Format(match.captured(1));
        else if (command == QLatin1String("automount enable"))
            Say(QStringLiteral("Automatic mounting of new volumes enabled."));
        else if ((match = QRegularExpression(QStringLiteral("^assign letter=([a-z])$")).match(command)).hasMatch())
            Assign(match.captured(1).at(0).toUpper());
        else if ((match = QRegularExpression(QStringLiteral("^select volume=([a-z])$")).match(command)).hasMatch())
            SelectVolume(match.captured(1).at(0).toUpper());
        else if ((match = QRegularExpression(QStringLiteral("^remove letter=([a-z])$")).match(command)).hasMatch())
            RemoveLetter(match.captured(1).at(0).toUpper());
        else
            throw Failure { QStringLiteral("The arguments specified for this command are not valid.") };
    }

private:
    void Say(const QString& text) { output += text + QStringLiteral("\n\n"); }

    std::shared_ptr<Drive> Selected() const
    {
        const auto drive = disk < 0 ? nullptr : StorageMachine::Current()->FindDrive(disk);
        if (!drive || !drive->Present())
            throw Failure { QStringLiteral("There is no disk selected.\nPlease select a disk and try again.") };
        return drive;
    }

    void SelectDisk(int number)
    {
        const auto drive = StorageMachine::Current()->FindDrive(number);
        if (!drive || !drive->Present())
            throw Failure { QStringLiteral("The disk you specified is not valid.\n\nThere is no disk selected.") };
        disk = number;
        partitionLength = 0;
        Say(QStringLiteral("Disk %1 is now the selected disk.").arg(number));
    }

    static void Write(Drive& drive, std::uint64_t offset, const QByteArray& bytes)
    {
        std::lock_guard<std::mutex> guard(drive.commandLock);
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
        const emu::IoResult result = drive.backend->Write(offset, { data, std::size_t(bytes.size()) });
        if (result.status != emu::IoStatus::Ok || result.transferred != std::size_t(bytes.size()))
            throw Failure { QStringLiteral("Virtual Disk Service error:\nThe I/O operation failed.") };
    }

    static QByteArray Read(Drive& drive, std::uint64_t offset, std::size_t length)
    {
        QByteArray bytes(qsizetype(length), '\0');
        std::lock_guard<std::mutex> guard(drive.commandLock);
        const emu::IoResult result
            = drive.backend->Read(offset, { reinterpret_cast<std::uint8_t*>(bytes.data()), length });
        if (result.status != emu::IoStatus::Ok)
            throw Failure { QStringLiteral("Virtual Disk Service error:\nThe I/O operation failed.") };
        return bytes;
    }

    void Clean()
    {
        const auto drive = Selected();
        const std::uint64_t capacity = drive->backend->CapacityBytes();
        const std::uint64_t head = std::min(capacity, kMiB);
        Write(*drive, 0, QByteArray(qsizetype(head), '\0'));
        if (capacity > head) {
            const std::uint64_t tail = std::min(capacity - head, kMiB);
            Write(*drive, capacity - tail, QByteArray(qsizetype(tail), '\0'));
        }
        partitionLength = 0;
        Say(QStringLiteral("DiskPart succeeded in cleaning the disk."));
    }

    // The partition table of the whole drive, built by sfdisk on a sparse stand-in of
    // the drive's size; only its first sector is written.
    void WriteTable(const QString& script)
    {
        const auto drive = Selected();
        const std::uint32_t sector = drive->backend->LogicalSectorSize();
        QTemporaryDir scratch(ScratchFolder() + QStringLiteral("/table-XXXXXX"));
        const QString image = scratch.filePath(QStringLiteral("disk.img"));
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(drive->backend->CapacityBytes())))
            throw Failure { QStringLiteral("Virtual Disk Service error:\nThe scratch space is not available.") };
        file.close();
        QByteArray input = script.toUtf8();
        if (sector != 512)
            input.prepend(QStringLiteral("sector-size: %1\n").arg(sector).toUtf8());
        Tool(QStringLiteral("sfdisk"),
             { QStringLiteral("--quiet"), QStringLiteral("--no-reread"), QStringLiteral("--no-tell-kernel"), image },
             input);
        if (!file.open(QIODevice::ReadOnly))
            throw Failure { QStringLiteral("Virtual Disk Service error:\nThe scratch space is not available.") };
        Write(*drive, 0, file.read(sector));
    }

    void ConvertMbr()
    {
        WriteTable(QStringLiteral("label: dos\n"));
        Say(QStringLiteral("DiskPart successfully converted the selected disk to MBR format."));
    }

    void CreatePartition(std::uint64_t megabytes)
    {
        const auto drive = Selected();
        const std::uint32_t sector = drive->backend->LogicalSectorSize();
        const std::uint64_t length = megabytes * kMiB;
        if (megabytes == 0 || kMiB + length > drive->backend->CapacityBytes())
            throw Failure { QStringLiteral(
                "Virtual Disk Service error:\nThere is not enough usable space for this operation.") };
        WriteTable(QStringLiteral("label: dos\nstart=%1, size=%2, type=c\n").arg(kMiB / sector).arg(length / sector));
        partitionOffset = kMiB;
        partitionLength = length;
        Say(QStringLiteral("DiskPart succeeded in creating the specified partition."));
    }

    void Format(const QString& label)
    {
        const auto drive = Selected();
        if (partitionLength == 0)
            throw Failure { QStringLiteral("There is no volume selected.\nPlease select a volume and try again.") };
        const std::uint32_t sector = drive->backend->LogicalSectorSize();
        std::lock_guard<std::mutex> guard(stateLock);
        const QString image = ScratchFolder() + QStringLiteral("/volume-%1.img").arg(++volumeCounter);
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(qint64(partitionLength)))
            throw Failure { QStringLiteral("Virtual Disk Service error:\nThe scratch space is not available.") };
        file.close();
        // Windows keeps FAT labels in capitals.
        Tool(QStringLiteral("mkfs.fat"),
             { QStringLiteral("-F"), QStringLiteral("32"), QStringLiteral("-n"), label.left(11).toUpper(),
               QStringLiteral("-S"), QString::number(sector), QStringLiteral("-h"),
               QString::number(partitionOffset / sector), image });
        formatted = PendingVolume { disk, partitionOffset, image, {} };
        Say(QStringLiteral("  100 percent completed\n\nDiskPart successfully formatted the volume."));
    }

    void Assign(QChar letter)
    {
        if (!formatted.has_value())
            throw Failure { QStringLiteral("There is no volume selected.\nPlease select a volume and try again.") };
        if (GetLogicalDrives() & (DWORD { 1 } << (letter.unicode() - 'A')))
            throw Failure { QStringLiteral("Virtual Disk Service error:\nThe drive letter is in use.") };
        std::lock_guard<std::mutex> guard(stateLock);
        PendingVolume volume = *formatted;
        volume.folder = volume.image + QStringLiteral(".files");
        QDir(volume.folder).removeRecursively();
        QDir().mkpath(volume.folder);
        PathMap::AttachDriveLetter(letter, volume.folder);
        assigned[letter] = volume;
        Say(QStringLiteral("DiskPart successfully assigned the drive letter or mount point."));
    }

    void SelectVolume(QChar letter)
    {
        std::lock_guard<std::mutex> guard(stateLock);
        if (assigned.count(letter) == 0)
            throw Failure { QStringLiteral("The volume you selected is not valid or does not exist.") };
        volumeLetter = letter;
        Say(QStringLiteral("Volume %1 is the selected volume.").arg(letter));
    }

    void RemoveLetter(QChar letter)
    {
        std::lock_guard<std::mutex> guard(stateLock);
        const auto found = assigned.find(letter);
        if (found == assigned.end() || volumeLetter != letter)
            throw Failure { QStringLiteral("The volume you selected is not valid or does not exist.") };
        const PendingVolume volume = found->second;
        const auto drive = StorageMachine::Current()->FindDrive(volume.disk);
        if (!drive || !drive->Present())
            throw Failure { QStringLiteral("Virtual Disk Service error:\nThe device is not ready.") };
        // What the letter showed becomes the file system's contents.
        const QStringList entries = QDir(volume.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        if (!entries.isEmpty()) {
            QStringList arguments { QStringLiteral("-s"), QStringLiteral("-Q"), QStringLiteral("-i"), volume.image };
            for (const QString& entry : entries)
                arguments << QDir(volume.folder).filePath(entry);
            arguments << QStringLiteral("::/");
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
            Tool(QStringLiteral("mcopy"), arguments, {}, environment);
        }
        // Chunks that are zero in the image and on the drive need no write.
        QFile file(volume.image);
        if (!file.open(QIODevice::ReadOnly))
            throw Failure { QStringLiteral("Virtual Disk Service error:\nThe scratch space is not available.") };
        const QByteArray zero(qsizetype(kMiB), '\0');
        for (std::uint64_t at = 0; at < std::uint64_t(file.size()); at += kMiB) {
            const QByteArray chunk = file.read(qint64(kMiB));
            if (chunk == zero.left(chunk.size())
                && Read(*drive, volume.offset + at, std::size_t(chunk.size())) == chunk)
                continue;
            Write(*drive, volume.offset + at, chunk);
        }
        file.close();
        PathMap::DetachDriveLetter(letter);
        QDir(volume.folder).removeRecursively();
        QFile::remove(volume.image);
        assigned.erase(found);
        Say(QStringLiteral("DiskPart successfully removed the drive letter or mount point."));
    }

    QString& output;
    int disk = -1;
    std::uint64_t partitionOffset = 0;
    std::uint64_t partitionLength = 0;
    std::optional<PendingVolume> formatted;
    QChar volumeLetter;
};

} // namespace

int DiskPart::RunScript(const QString& scriptPath, QString& output)
{
    output = QStringLiteral("\nDiskPart\n\n");
    QFile script(scriptPath);
    if (!script.open(QIODevice::ReadOnly | QIODevice::Text)) {
        output += QStringLiteral("The system cannot find the file specified.\n");
        return 1;
    }
    Session session(output);
    const QStringList lines = QString::fromUtf8(script.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        try {
            session.Run(line.trimmed());
        } catch (const Failure& failure) {
            output += failure.text + QLatin1Char('\n');
            Machine::Current()->AppendEvent(QStringLiteral("diskpart"),
                                            QStringLiteral("failed: ") + failure.text.simplified());
            return 1;
        }
    }
    return 0;
}

} // namespace winapi::storage
