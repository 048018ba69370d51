/*
 * Runs diskpart scripts on the machine's drives and keeps the volumes they make usable through
 * drive letters. RunScript feeds lines to a Session, where each command builds on what earlier
 * ones left: a selected disk, a partition table in memory, a formatted volume waiting for its
 * letter. File systems are built by host tools in sparse scratch images, and changed chunks are
 * copied to the drive. A letter shows a plain folder; ReleaseLetter and FlushLetter write that
 * folder back into the partition, and MountFromMedium turns the partition's sectors into a folder
 * again. Two maps, guarded by stateLock and saved as machine state, link letters, volumes and
 * scratch files.
 */
#include "winapi/storage/DiskPart.h"

#include "winapi/base/Errors.h"
#include "winapi/machine/Machine.h"
#include "winapi/machine/PathMap.h"
#include "winapi/storage/DriveLayout.h"
#include "winapi/storage/StorageMachine.h"
#include "winapi/storage/VolumeApi.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace winapi::storage {

namespace {

// The unit for partition alignment, for the areas Clean wipes and for the chunks in which images
// are read, compared and written.
constexpr std::uint64_t kMiB = 1024 * 1024;

// A formatted partition waiting for its letter to be removed: the file system is built
// in the scratch image and the letter shows the folder.
struct PendingVolume {
    int disk = -1;
    std::uint64_t offset = 0;
    QString image;
    QString folder;
    bool ntfs = false;
    bool efi = false;
    // The key into the made map. Several letters may carry the same GUID, and they then share one
    // image and one folder.
    std::string guid;
    // For a volume mounted again from its sectors: its files as they were shown then, so an
    // unchanged volume needs no write.
    QByteArray shownState;
};

// A volume a script made, by its GUID: where it lies and its scratch files (none while
// it is unformatted).
struct MadeVolume {
    int disk = -1;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    QString image;
    QString folder;
    bool formatted = false;
    bool ntfs = false;
    bool efi = false;
};

QString MountPointOf(QChar letter)
{
    return QString(letter) + QStringLiteral(":\\");
}

// Guards both maps and loadedFor. It is not recursive, so code that holds it must not call
// LockState or a DiskPart method that does. DropVolumes takes the machine's own StateLock while
// holding this one, so taking the two in the opposite order elsewhere could deadlock.
std::mutex stateLock;
// Keyed by the upper-case letter. An entry is a copy of the volume's details, not a reference into
// made, so a change to a record there does not reach it.
std::map<QChar, PendingVolume> assigned;
std::map<std::string, MadeVolume> made;
// The storage state the two maps were read for: another (a reloaded machine) reads them
// again from state/diskpart.json, as a later process on the machine does.
std::weak_ptr<StorageMachine> loadedFor;
constexpr const char* kDiskPartStateName = "diskpart";

// A scratch file name no other process on the machine has taken.
QString NewVolumeImage(const QString& folder)
{
    // Id128 gives the UUID as 32 hex digits without braces or hyphens, which keeps the name plain
    // for the host tools that get it as an argument.
    return folder + QStringLiteral("/volume-%1.img").arg(QUuid::createUuid().toString(QUuid::Id128));
}

// What a later process needs to go on where this one stopped: the volumes the scripts
// made, with their scratch files, and the letters that still show a folder. stateLock held.
void SaveState()
{
    // Offsets and lengths are stored as decimal strings, which keep all 64 bits whatever a JSON
    // reader does with large numbers. EnsureLoaded parses them back with toULongLong, so the two
    // must change together.
    QJsonObject volumes;
    for (const auto& [guid, volume] : made)
        volumes.insert(QString::fromStdString(guid),
                       QJsonObject { { "disk", volume.disk },
                                     { "offset", QString::number(volume.offset) },
                                     { "length", QString::number(volume.length) },
                                     { "image", volume.image },
                                     { "folder", volume.folder },
                                     { "formatted", volume.formatted },
                                     { "ntfs", volume.ntfs },
                                     { "efi", volume.efi } });
    // A letter stores just its volume's GUID and the shown state. The other fields of its
    // PendingVolume are filled in again from the volume's record when the state is loaded.
    QJsonObject letters;
    for (const auto& [letter, volume] : assigned)
        letters.insert(QString(letter),
                       QJsonObject { { "guid", QString::fromStdString(volume.guid) },
                                     { "shown", QString::fromLatin1(volume.shownState.toBase64()) } });
    Machine::Current()->WriteState(QLatin1String(kDiskPartStateName),
                                   QJsonObject { { "volumes", volumes }, { "letters", letters } });
}

// Reads the maps for the machine's storage state when they were read for another. Only
// what that state still lists is taken: a volume it no longer has, or a letter it no
// longer mounts there, was changed by something else since. stateLock held.
void EnsureLoaded()
{
    const auto machine = StorageMachine::Current();
    // Comparing the live objects makes this a cheap test on each lock. When the old storage state
    // has been destroyed, lock() gives null, which differs from the current machine and so leads
    // to a fresh read.
    if (loadedFor.lock() == machine)
        return;
    // Set before the read, so that later calls for the same machine return early and keep changes
    // made in memory since.
    loadedFor = machine;
    assigned.clear();
    made.clear();
    const QJsonObject state = Machine::Current()->ReadState(QLatin1String(kDiskPartStateName));
    const QJsonObject volumes = state.value(QLatin1String("volumes")).toObject();
    for (auto it = volumes.begin(); it != volumes.end(); ++it) {
        const std::string guid = it.key().toStdString();
        // A volume that is skipped here is also missing from made, so the letters that refer to it
        // are skipped in the second loop as well.
        if (!machine->FindVolumeByGuid(guid))
            continue;
        const QJsonObject entry = it.value().toObject();
        MadeVolume& volume = made[guid];
        volume.disk = entry.value(QLatin1String("disk")).toInt(-1);
        volume.offset = entry.value(QLatin1String("offset")).toString().toULongLong();
        volume.length = entry.value(QLatin1String("length")).toString().toULongLong();
        volume.image = entry.value(QLatin1String("image")).toString();
        volume.folder = entry.value(QLatin1String("folder")).toString();
        volume.formatted = entry.value(QLatin1String("formatted")).toBool();
        volume.ntfs = entry.value(QLatin1String("ntfs")).toBool();
        volume.efi = entry.value(QLatin1String("efi")).toBool();
    }
    const QJsonObject letters = state.value(QLatin1String("letters")).toObject();
    for (auto it = letters.begin(); it != letters.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const std::string guid = entry.value(QLatin1String("guid")).toString().toStdString();
        const auto record = made.find(guid);
        // A letter is taken up again only if its volume was accepted above and its scratch files
        // are still there. An empty folder means that the files were already moved into the
        // partition and that no letter shows them.
        if (it.key().size() != 1 || record == made.end() || record->second.folder.isEmpty()
            || !QFileInfo::exists(record->second.image))
            continue;
        const QChar letter = it.key().at(0).toUpper();
        // The letter may since have been given to another volume. Comparing the GUID keeps a later
        // write-back from putting this folder's files behind a letter that now means something
        // else.
        const auto mounted = machine->FindVolumeByMountPoint(MountPointOf(letter));
        if (!mounted || mounted->guid != guid)
            continue;
        const MadeVolume& volume = record->second;
        assigned[letter] = PendingVolume {
            volume.disk,  volume.offset,
            volume.image, volume.folder,
            volume.ntfs,  volume.efi,
            guid,         QByteArray::fromBase64(entry.value(QLatin1String("shown")).toString().toLatin1())
        };
    }
}

// The maps, locked and read for the machine in force.
std::unique_lock<std::mutex> LockState()
{
    // The lock is taken before loading because EnsureLoaded fills the maps. Callers must keep the
    // returned guard in a named variable: a discarded one unlocks at the end of the statement.
    std::unique_lock<std::mutex> guard(stateLock);
    EnsureLoaded();
    return guard;
}

// The text form of a GUID kept in its on-disk byte order (the first three fields little-endian).
std::string GuidText(const std::array<std::uint8_t, 16>& b)
{
    // Assembles the first three fields from their lowest byte up. Leading bytes 78 56 34 12 give
    // the number 0x12345678, so the text starts with {12345678; the last eight bytes are taken in
    // the order they are stored.
    const QUuid id(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16
                       | std::uint32_t(b[3]) << 24,
                   std::uint16_t(b[4] | b[5] << 8), std::uint16_t(b[6] | b[7] << 8), b[8], b[9], b[10], b[11], b[12],
                   b[13], b[14], b[15]);
    return id.toString(QUuid::WithBraces).toStdString();
}

// Takes the letters of a made volume away and drops it, as its partition is gone; what the
// letters showed is not written anywhere. stateLock held.
void DropVolume(const std::string& guid)
{
    const auto machine = StorageMachine::Current();
    // More than one letter can show the volume, so the whole map is walked. The erase call returns
    // the next entry, which is why the loop header does not advance the iterator.
    for (auto letter = assigned.begin(); letter != assigned.end();) {
        if (letter->second.guid != guid) {
            ++letter;
            continue;
        }
        machine->RemoveMountPoint(MountPointOf(letter->first));
        PathMap::DetachDriveLetter(letter->first);
        letter = assigned.erase(letter);
    }
    if (const auto found = made.find(guid); found != made.end()) {
        // QDir takes an empty path as the current directory, so without this test a record without
        // scratch files would have that directory removed.
        if (!found->second.folder.isEmpty())
            QDir(found->second.folder).removeRecursively();
        if (!found->second.image.isEmpty())
            QFile::remove(found->second.image);
        made.erase(found);
    }
    machine->RemoveVolume(guid);
}

// Drops the volumes of the disk that overlap [offset, offset + length): those a script
// made, and those the machine listed on partitions that are now gone, with their letters.
void DropVolumes(int disk, std::uint64_t offset, std::uint64_t length)
{
    // Held to the end of the function, across both passes, so no other thread sees the maps with
    // part of the volumes dropped.
    const auto guard = LockState();
    // The GUIDs are collected first because DropVolume erases from made, which must not happen
    // while a loop is walking it. The ranges are half open: a volume from 1 MiB to 101 MiB does
    // not overlap a range that starts at 101 MiB, so neighbouring partitions are left alone.
    std::vector<std::string> gone;
    for (const auto& [guid, volume] : made)
        if (volume.disk == disk && volume.offset < offset + length && offset < volume.offset + volume.length)
            gone.push_back(guid);
    for (const std::string& guid : gone)
        DropVolume(guid);
    SaveState();
    // The second pass looks at what the machine still lists. It finds volumes that no script made,
    // which have no record in made and no scratch files to delete.
    const auto machine = StorageMachine::Current();
    for (const auto& volume : machine->Volumes()) {
        const bool overlaps = std::any_of(volume->extents.begin(), volume->extents.end(), [&](const VolumeExtent& e) {
            return e.diskNumber == disk && e.offset < offset + length && offset < e.offset + e.length;
        });
        if (!overlaps)
            continue;
        QStringList mountPoints;
        {
            // The copy lets the loop below call RemoveMountPoint with this lock released and
            // without walking the volume's own list.
            std::lock_guard<std::mutex> state(machine->StateLock());
            mountPoints = volume->mountPoints;
        }
        for (const QString& mountPoint : mountPoints)
            machine->RemoveMountPoint(mountPoint);
        machine->RemoveVolume(volume->guid);
    }
}

// Thrown with the text that diskpart prints. RunScript catches it and ends the script; WriteBack
// and MountFromMedium catch it and return an error code, so it does not leave the public methods
// that call them.
struct Failure {
    QString text;
};

QString ScratchFolder()
{
    // The folder is created on each call, and mkpath also succeeds when it exists, so callers can
    // build paths in it straight away.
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
    // Tools report their errors on stderr. Merging it into stdout lets the single readAll below
    // pick up the message for the Failure text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        throw Failure { QStringLiteral("Virtual Disk Service error:\n%1 could not be started.").arg(program) };
    if (!input.isEmpty())
        process.write(input);
    // Sends end of file to the tool. One that reads its script from standard input, as sfdisk does
    // here, would otherwise keep waiting for more.
    process.closeWriteChannel();
    process.waitForFinished(120000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw Failure {
            QStringLiteral("Virtual Disk Service error:\n%1").arg(QString::fromLocal8Bit(process.readAll()).trimmed())
        };
}

// GPT partition types diskpart gives by the kind of partition it creates.
constexpr const char* kGptBasicData = "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7";
// Format compares a partition's type with this text to mark the volume as an EFI one, and
// EfiLetterOnDiskOf relies on that mark. The comparison is case-sensitive, so types must be kept
// in capitals.
constexpr const char* kGptEfiSystem = "C12A7328-F81F-11D2-BA4B-00A0C93EC93B";
constexpr const char* kGptReserved = "E3C9E316-0B5C-4DB8-817D-F92DF00215AE";
// The two MBR types that Format sets to fit the file system. It replaces the current type, so a
// "set id" given before "format" on an MBR disk does not last.
constexpr std::uint8_t kMbrIfs = 0x07;
constexpr std::uint8_t kMbrFat32Lba = 0x0C;
// The backup GPT: its array and header in the last sectors.
constexpr std::uint64_t kGptTailSectors = 33;
// The protective MBR, the GPT header and the entry array. With 512-byte sectors, 128 entries of
// 128 bytes take 16384 bytes or 32 sectors, which makes 34 with the two before them.
constexpr std::uint64_t kGptHeadSectors = 34;

// One partition of the table diskpart keeps for the selected disk.
struct Part {
    // Offset and length are in bytes; WriteTable divides them by the drive's sector size. A
    // partition has no number of its own: it is its place in the parts vector plus one.
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    // Both kinds of type are kept side by side, and WriteTable writes the one that fits the disk's
    // current format.
    std::uint8_t mbrType = kMbrIfs;
    QString gptType = QLatin1String(kGptBasicData);
    // Drawn anew for each Part that is created. On GPT it is written to the disk as the
    // partition's GUID and also becomes the volume's GUID, so it must stay the same over later
    // rewrites of the table.
    QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool active = false;
    std::string volumeGuid; // empty for a reserved partition, which has no volume
};

// Writes the image's chunks onto the drive where they differ from it; chunks that are
// zero in both need no write.
void WriteChanged(Drive& drive, std::uint64_t offset, const QString& image);

// One run of a script, with the selections it has made so far. Commands throw Failure when
// something they need has not been selected or made yet, so their order in the script matters.
class Session {
public:
    explicit Session(QString& output)
        : output(output)
    {
    }

    // Matches one line against the known commands and throws for anything else. Patterns are
    // anchored at both ends, so extra words make a command invalid. The letter can be given as
    // "assign letter=e", "assign letter e" or "assign letter=e:", and each reaches Assign as E.
    void Run(const QString& line)
    {
        // Commands are compared in lower case with runs of spaces reduced to one. Format gets the
        // line in its own case instead, because a label's capitals matter.
        const QString command = line.simplified().toLower();
        QRegularExpressionMatch match;
        if (command.isEmpty() || command.startsWith(QLatin1String("rem ")))
            return;
        // Logged before the command runs, so the event list also shows the command that failed.
        Machine::Current()->AppendEvent(QStringLiteral("diskpart"), line);
        if ((match = QRegularExpression(QStringLiteral("^select disk (\\d+)$")).match(command)).hasMatch())
            SelectDisk(match.captured(1).toInt());
        else if ((match = QRegularExpression(QStringLiteral("^select partition (\\d+)$")).match(command)).hasMatch())
            SelectPartition(match.captured(1).toInt());
        else if (command == QLatin1String("clean"))
            Clean();
        else if (command == QLatin1String("convert mbr"))
            Convert(false);
        else if (command == QLatin1String("convert gpt"))
            Convert(true);
        else if ((match = QRegularExpression(QStringLiteral("^create partition (primary|efi|msr)(?: size=(\\d+))?$"))
                              .match(command))
                     .hasMatch())
            CreatePartition(match.captured(1), match.captured(2));
        else if (command.startsWith(QLatin1String("format ")))
            Format(line.simplified());
        else if (command == QLatin1String("automount enable"))
            Say(QStringLiteral("Automatic mounting of new volumes enabled."));
        else if ((match = QRegularExpression(QStringLiteral("^assign letter(?:=| |= )?([a-z]):?$")).match(command))
                     .hasMatch())
            Assign(match.captured(1).at(0).toUpper());
        else if (command == QLatin1String("assign"))
            Assign(NextFreeLetter());
        else if ((match = QRegularExpression(QStringLiteral("^set id=([0-9a-f]{1,2}|[0-9a-f-]{36}) override$"))
                              .match(command))
                     .hasMatch())
            SetId(match.captured(1));
        else if (command == QLatin1String("active"))
            Active();
        else if (command == QLatin1String("exit"))
            exited = true;
        else if (command == QLatin1String("list disk"))
            ListDisks();
        else if (command == QLatin1String("list volume"))
            ListVolumes();
        else if ((match = QRegularExpression(QStringLiteral("^select volume=([a-z])$")).match(command)).hasMatch())
            SelectVolume(match.captured(1).at(0).toUpper());
        else if ((match = QRegularExpression(QStringLiteral("^remove letter=([a-z])$")).match(command)).hasMatch())
            RemoveLetter(match.captured(1).at(0).toUpper());
        else
            throw Failure { QStringLiteral("The arguments specified for this command are not valid.") };
    }

    // Set by "exit" and tested by RunScript before each line, so the lines after it are not run.
    bool exited = false;

private:
    void Say(const QString& text) { output += text + QStringLiteral("\n\n"); }

    // Looks the drive up again for each command instead of keeping a pointer, so a drive that was
    // removed between two commands is reported as no selected disk.
    std::shared_ptr<Drive> Selected() const
    {
        const auto drive = disk < 0 ? nullptr : StorageMachine::Current()->FindDrive(disk);
        if (!drive || !drive->Present())
            throw Failure { QStringLiteral("There is no disk selected.\nPlease select a disk and try again.") };
        return drive;
    }

    // The reference points into parts and is invalid once the vector grows or is cleared. Callers
    // must not keep it across CreatePartition, Convert, Clean or SelectDisk.
    Part& SelectedPart()
    {
        if (current < 0)
            throw Failure { QStringLiteral(
                "There is no partition selected.\nPlease select a partition and try again.") };
        return parts[std::size_t(current)];
    }

    void SelectDisk(int number)
    {
        const auto drive = StorageMachine::Current()->FindDrive(number);
        if (!drive || !drive->Present())
            throw Failure { QStringLiteral("The disk you specified is not valid.\n\nThere is no disk selected.") };
        // Forgets the partitions and the formatted volume of the disk selected before. The new
        // disk's own table is not read, so "select partition" fails until this session has created
        // a partition.
        disk = number;
        parts.clear();
        current = -1;
        formatted.reset();
        Say(QStringLiteral("Disk %1 is now the selected disk.").arg(number));
    }

    // Partitions count from 1 in the layout this session wrote.
    void SelectPartition(int number)
    {
        // Called for its exception alone: it stops the command when no disk is selected.
        Selected();
        if (number < 1 || number > int(parts.size()))
            throw Failure { QStringLiteral("The partition you selected is not valid.\nPlease select a valid "
                                           "partition.\n\nThere is no partition selected.") };
        // Selecting the partition that was just formatted keeps the formatted volume, so "assign"
        // still works after it. Selecting a different one drops it: after "format" on partition 1
        // and "select partition 2", "assign" reports that no volume is selected.
        if (current != number - 1) {
            current = number - 1;
            if (formatted && formatted->offset != parts[std::size_t(current)].offset)
                formatted.reset();
        }
        Say(QStringLiteral("Partition %1 is now the selected partition.").arg(number));
    }

    static void Write(Drive& drive, std::uint64_t offset, const QByteArray& bytes)
    {
        // Taken here, so callers must not hold the drive's commandLock already; the mutex is not
        // recursive. A short transfer counts as a failure, just like an error status.
        std::lock_guard<std::mutex> guard(drive.commandLock);
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
        const emu::IoResult result = drive.backend->Write(offset, { data, std::size_t(bytes.size()) });
        if (result.status != emu::IoStatus::Ok || result.transferred != std::size_t(bytes.size()))
            throw Failure { QStringLiteral("Virtual Disk Service error:\nThe I/O operation failed.") };
    }

    void Clean()
    {
        const auto drive = Selected();
        const std::uint64_t capacity = drive->backend->CapacityBytes();
        // Zeroing the first and the last MiB removes the MBR, the GPT and its backup at the end;
        // what lies between stays on the drive. The areas do not overlap on a small drive: with
        // 1.5 MiB the head takes 1 MiB and the tail the remaining 0.5 MiB.
        const std::uint64_t head = std::min(capacity, kMiB);
        Write(*drive, 0, QByteArray(qsizetype(head), '\0'));
        if (capacity > head) {
            const std::uint64_t tail = std::min(capacity - head, kMiB);
            Write(*drive, capacity - tail, QByteArray(qsizetype(tail), '\0'));
        }
        parts.clear();
        current = -1;
        formatted.reset();
        gpt = false;
        // Done after the wipe, so when a write fails the volumes stay listed. The range is the
        // whole drive, and files that letters still showed are lost, not written back.
        DropVolumes(disk, 0, capacity);
        Say(QStringLiteral("DiskPart succeeded in cleaning the disk."));
    }

    // The whole table, built by sfdisk on a sparse stand-in of the drive's size; its
    // sectors (for GPT also the backup at the end) reach the drive through its write path.
    void WriteTable()
    {
        const auto drive = Selected();
        const std::uint32_t sector = drive->backend->LogicalSectorSize();
        const std::uint64_t capacity = drive->backend->CapacityBytes();
        // The directory and the image in it are deleted when the function is left, also when Tool
        // or Write throws.
        QTemporaryDir scratch(ScratchFolder() + QStringLiteral("/table-XXXXXX"));
        const QString image = scratch.filePath(QStringLiteral("disk.img"));
        QFile file(image);
        // Extending the file with resize leaves a hole, so an image of the full capacity takes up
        // almost no space. It must have that size because sfdisk puts the backup GPT at the end.
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(capacity)))
            throw Failure { QStringLiteral("Virtual Disk Service error:\nThe scratch space is not available.") };
        file.close();
        QString script = gpt ? QStringLiteral("label: gpt\n") : QStringLiteral("label: dos\n");
        // On an image file sfdisk cannot ask a device for its sector size and takes 512. For a
        // 4096-byte drive, a start of 1 MiB is sector 256 instead of 2048, so the script has to
        // name the size.
        if (sector != 512)
            script.prepend(QStringLiteral("sector-size: %1\n").arg(sector));
        // Passes the signature as eight hex digits padded with zeros. MakeVolume derives MBR
        // volume GUIDs from it, so a signature chosen by sfdisk would leave them not matching the
        // disk.
        if (!gpt)
            script += QStringLiteral("label-id: 0x%1\n").arg(mbrSignature, 8, 16, QLatin1Char('0'));
        // The whole list is written out again on each call, in vector order, so partition numbers
        // keep their meaning. With 512-byte sectors, a partition at 1 MiB that is 100 MiB long
        // becomes start=2048, size=204800.
        for (const Part& part : parts) {
            script += QStringLiteral("start=%1, size=%2, ").arg(part.offset / sector).arg(part.length / sector);
            if (gpt)
                script += QStringLiteral("type=%1, uuid=%2\n").arg(part.gptType, part.uuid);
            else
                script += QStringLiteral("type=%1%2\n")
                              .arg(part.mbrType, 0, 16)
                              .arg(part.active ? QStringLiteral(", bootable") : QString());
        }
        Tool(QStringLiteral("sfdisk"),
             { QStringLiteral("--quiet"), QStringLiteral("--no-reread"), QStringLiteral("--no-tell-kernel"), image },
             script.toUtf8());
        if (!file.open(QIODevice::ReadOnly))
            throw Failure { QStringLiteral("Virtual Disk Service error:\nThe scratch space is not available.") };
        // The table of primary partitions fits in sector 0, so nothing else is written for MBR.
        // That sector is replaced as a whole, including the area for boot code.
        if (!gpt) {
            Write(*drive, 0, file.read(sector));
            return;
        }
        Write(*drive, 0, file.read(qint64(kGptHeadSectors * sector)));
        // On a 1 GiB drive with 512-byte sectors the backup takes 33 * 512 = 16896 bytes and
        // starts at 1073724928. The space between the two copies is not touched, so the contents
        // of the partitions survive a rewrite of the table.
        const std::uint64_t tail = capacity - kGptTailSectors * sector;
        file.seek(qint64(tail));
        Write(*drive, tail, file.read(qint64(kGptTailSectors * sector)));
    }

    void Convert(bool toGpt)
    {
        const auto drive = Selected();
        // Converting does not require an empty disk: its volumes are dropped and the new table
        // starts without partitions.
        DropVolumes(disk, 0, drive->backend->CapacityBytes());
        gpt = toGpt;
        parts.clear();
        current = -1;
        // Setting the lowest bit keeps the signature from being 0. It stays fixed until the next
        // conversion because the GUIDs of MBR volumes depend on it; on GPT it is drawn but not
        // used.
        mbrSignature = QRandomGenerator::global()->generate() | 1u;
        WriteTable();
        Say(toGpt ? QStringLiteral("DiskPart successfully converted the selected disk to GPT format.")
                  : QStringLiteral("DiskPart successfully converted the selected disk to MBR format."));
    }

    void CreatePartition(const QString& kind, const QString& sizeText)
    {
        const auto drive = Selected();
        const std::uint32_t sector = drive->backend->LogicalSectorSize();
        const std::uint64_t capacity = drive->backend->CapacityBytes();
        if (kind != QLatin1String("primary") && !gpt)
            throw Failure { QStringLiteral("Virtual Disk Service error:\nThe operation is not supported on a non-GPT "
                                           "disk.") };
        // Partitions start on MiB boundaries and end before the backup GPT.
        std::uint64_t offset = kMiB;
        // Partitions are only appended, so the last one is also the one that ends furthest. Its
        // end is rounded up to a MiB: 101 MiB stays as it is, and one byte more would give 102
        // MiB.
        if (!parts.empty())
            offset = (parts.back().offset + parts.back().length + kMiB - 1) / kMiB * kMiB;
        // Rounds the usable end down to a MiB. On a 1 GiB GPT drive with 512-byte sectors the
        // backup leaves 1073724928 bytes, so the limit is 1023 MiB and a first partition without a
        // size gets 1022 MiB. On MBR the limit would be the full 1024 MiB.
        const std::uint64_t usableEnd = gpt ? capacity - kGptTailSectors * sector : capacity;
        const std::uint64_t limit = usableEnd / kMiB * kMiB;
        std::uint64_t length = 0;
        if (!sizeText.isEmpty()) {
            // The size is given in MiB. A length of 0 is refused, which covers "size=0" and also a
            // number too long for 64 bits, since toULongLong returns 0 for it.
            length = sizeText.toULongLong() * kMiB;
            if (length == 0 || offset + length > limit)
                throw Failure { QStringLiteral(
                    "Virtual Disk Service error:\nThere is not enough usable space for this operation.") };
        } else {
            if (offset >= limit)
                throw Failure { QStringLiteral(
                    "Virtual Disk Service error:\nThere is not enough usable space for this operation.") };
            length = limit - offset;
        }
        Part part;
        part.offset = offset;
        part.length = length;
        if (kind == QLatin1String("efi"))
            part.gptType = QLatin1String(kGptEfiSystem);
        else if (kind == QLatin1String("msr"))
            part.gptType = QLatin1String(kGptReserved);
        // The new range may lie over volumes that the machine listed from an earlier table. They
        // are removed before the new partition takes their place.
        DropVolumes(disk, offset, length);
        parts.push_back(part);
        // The new partition becomes the selected one, and a volume formatted before is no longer
        // the target of "assign".
        current = int(parts.size()) - 1;
        formatted.reset();
        WriteTable();
        // A new partition is a volume without a file system until it is formatted.
        if (kind != QLatin1String("msr")) {
            // Unformatted volumes share this one folder. It goes into the machine's Volume but not
            // into the MadeVolume record, whose folder stays empty, so DropVolume does not delete
            // a folder that other volumes use.
            const QString folder = ScratchFolder() + QStringLiteral("/unformatted");
            QDir().mkpath(folder);
            MakeVolume(parts.back(), QString(), QString(), folder);
        }
        Say(QStringLiteral("DiskPart succeeded in creating the specified partition."));
    }

    // Lists the partition as a volume of the machine, with the GUID path Windows would
    // keep for it: from the partition's GUID on GPT, from the disk signature and the
    // partition's offset on MBR.
    void MakeVolume(Part& part, const QString& fileSystem, const QString& label, const QString& folder)
    {
        // The GUID does not depend on the partition's type or file system, so Format and SetId
        // leave it as it is. On MBR the signature and offset go through MbrPartitionId, and
        // GuidText turns the bytes into text.
        part.volumeGuid = gpt ? (u'{' + part.uuid.toLower() + u'}').toStdString()
                              : GuidText(DriveLayout::MbrPartitionId(mbrSignature, part.offset));
        auto volume = std::make_shared<Volume>();
        volume->guid = part.volumeGuid;
        // The partition number comes from the element's position, so part must be a reference into
        // parts and not a copy. The third element gives 2 + 1 = 3.
        volume->extents.push_back({ disk, part.offset, part.length, int(&part - parts.data()) + 1 });
        volume->folder = folder;
        volume->fileSystem = fileSystem;
        volume->label = label;
        StorageMachine::Current()->AddVolume(volume);
        const auto guard = LockState();
        // Format calls MakeVolume again for the same GUID. The record is then found, not created,
        // and only its place on the disk is set here; Format fills in the scratch files and the
        // flags itself afterwards.
        MadeVolume& record = made[part.volumeGuid];
        record.disk = disk;
        record.offset = part.offset;
        record.length = part.length;
        SaveState();
    }

    // format [quick] fs=ntfs|fat32 [label="..."], in any order.
    void Format(const QString& line)
    {
        // Takes one option with the space before it. Group 1 is "quick", 2 the file system, 3 a
        // quoted label and 4 a bare one. The lookahead makes an option end at a space or at the
        // end of the line, so "quickly" is not taken as "quick".
        const QRegularExpression token(
            QStringLiteral("\\s+(?:(quick)|fs=(ntfs|fat32)|label=(?:\"([^\"]*)\"|(\\S*)))(?=\\s|$)"),
            QRegularExpression::CaseInsensitiveOption);
        QString fileSystem;
        QString label;
        qsizetype at = QStringLiteral("format").size();
        // Each match must start exactly where the last one ended, so an unknown word stops the
        // command instead of being skipped. For format quick fs=fat32 label="My Disk" the loop
        // runs three times and reaches the end of the line.
        while (at < line.size()) {
            const QRegularExpressionMatch match
                = token.match(line, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            if (!match.hasMatch())
                throw Failure { QStringLiteral("The arguments specified for this command are not valid.") };
            if (!match.captured(2).isEmpty())
                fileSystem = match.captured(2).toLower();
            // Tests the position and not the text, because label="" matches with an empty capture
            // while a group that took no part has the start -1. If an option is repeated, the last
            // one counts.
            if (match.capturedStart(3) >= 0)
                label = match.captured(3);
            else if (match.capturedStart(4) >= 0)
                label = match.captured(4);
            at = match.capturedEnd(0);
        }
        if (fileSystem.isEmpty())
            fileSystem = QStringLiteral("ntfs");
        const auto drive = Selected();
        if (current < 0)
            throw Failure { QStringLiteral("There is no volume selected.\nPlease select a volume and try again.") };
        Part& part = SelectedPart();
        const std::uint32_t sector = drive->backend->LogicalSectorSize();
        QString image;
        image = NewVolumeImage(ScratchFolder());
        QFile file(image);
        // Gives the image the partition's full length as a hole, so the tool sees the right size
        // while the file takes up only what the tool writes.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(qint64(part.length)))
            throw Failure { QStringLiteral("Virtual Disk Service error:\nThe scratch space is not available.") };
        file.close();
        if (fileSystem == QLatin1String("fat32")) {
            // Windows keeps FAT labels in capitals.
            QStringList arguments { QStringLiteral("-F"), QStringLiteral("32") };
            // A FAT label has room for 11 characters: "Recovery Tools" becomes "RECOVERY TO". The
            // shortened form is also the one passed to MakeVolume, so the volume list agrees with
            // the file system.
            label = label.left(11).toUpper();
            if (!label.isEmpty())
                arguments << QStringLiteral("-n") << label;
            // The image begins at the partition, so the tool cannot know where that lies on the
            // disk. The count of sectors before it, 2048 for 1 MiB with 512-byte sectors, is
            // passed for the boot sector.
            arguments << QStringLiteral("-S") << QString::number(sector) << QStringLiteral("-h")
                      << QString::number(part.offset / sector) << image;
            Tool(QStringLiteral("mkfs.fat"), arguments);
            if (!gpt)
                part.mbrType = kMbrFat32Lba;
        } else {
            // -Q skips zeroing the volume, which keeps the image sparse, and -F lets mkntfs work
            // on a plain file. -s and -p give the sector size and the partition's start, which it
            // cannot find out from a file.
            QStringList arguments {
                QStringLiteral("-Q"),    QStringLiteral("-F"), QStringLiteral("-s"),
                QString::number(sector), QStringLiteral("-p"), QString::number(part.offset / sector)
            };
            if (!label.isEmpty())
                arguments << QStringLiteral("-L") << label;
            arguments << image;
            Tool(QStringLiteral("mkntfs"), arguments);
            if (!gpt)
                part.mbrType = kMbrIfs;
        }
        // On MBR the type byte has just been set to fit the file system, so the table has to be
        // written again. A GPT type does not change with the format.
        if (!gpt)
            WriteTable();
        // Reached only once the tool has succeeded, so a failed format leaves the partition's
        // contents on the drive as they were.
        WriteChanged(*drive, part.offset, image);
        const bool ntfs = fileSystem == QLatin1String("ntfs");
        const bool efi = gpt && part.gptType == QLatin1String(kGptEfiSystem);
        const QString folder = image + QStringLiteral(".files");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        MakeVolume(part, ntfs ? QStringLiteral("NTFS") : QStringLiteral("FAT32"), label, folder);
        {
            // MakeVolume has released the lock again by now, so it can be taken here. The record
            // already exists; this adds the scratch files and flags that a later letter or process
            // needs.
            const auto guard = LockState();
            MadeVolume& record = made[part.volumeGuid];
            if (!record.image.isEmpty() && record.image != image)
                QFile::remove(record.image);
            record.image = image;
            record.folder = folder;
            record.formatted = true;
            record.ntfs = ntfs;
            record.efi = efi;
            SaveState();
        }
        // The shown state stays empty, so WriteBack does not take its shortcut for unchanged
        // folders and writes this volume each time it is asked to.
        formatted = PendingVolume { disk, part.offset, image, folder, ntfs, efi, part.volumeGuid, {} };
        Say(QStringLiteral("  100 percent completed\n\nDiskPart successfully formatted the volume."));
    }

    // Works on the volume formatted last and not on a mere selection, so "assign" needs a "format"
    // before it in the same script. That volume is kept afterwards, so a second "assign" gives it
    // one more letter.
    void Assign(QChar letter)
    {
        if (!formatted.has_value())
            throw Failure { QStringLiteral("There is no volume selected.\nPlease select a volume and try again.") };
        const auto machine = StorageMachine::Current();
        const auto volume = machine->FindVolumeByGuid(formatted->guid);
        // Bit 0 stands for A, so E is tested with 1 << 4 = 0x10. The mount point is added last, so
        // it is not attempted when the letter is in use or the volume is no longer listed.
        if ((GetLogicalDrives() & (DWORD { 1 } << (letter.unicode() - 'A'))) || !volume
            || machine->AddMountPoint(volume, MountPointOf(letter)) != ERROR_SUCCESS)
            throw Failure { QStringLiteral("Virtual Disk Service error:\nThe drive letter is in use.") };
        const auto guard = LockState();
        assigned[letter] = *formatted;
        SaveState();
        Say(QStringLiteral("DiskPart successfully assigned the drive letter or mount point."));
    }

    // What a bare assign takes: the first letter from C: on that nothing holds.
    static QChar NextFreeLetter()
    {
        const DWORD used = GetLogicalDrives();
        // With C and D in use the mask has bits 2 and 3 set, and the result is E. A and B are not
        // offered even when they are free.
        for (char letter = 'C'; letter <= 'Z'; ++letter)
            if (!(used & (DWORD { 1 } << (letter - 'A'))))
                return QLatin1Char(letter);
        throw Failure { QStringLiteral("Virtual Disk Service error:\nThere are no more drive letters available.") };
    }

    void SetId(const QString& id)
    {
        Part& part = SelectedPart();
        // A GPT type is a GUID of 36 characters and an MBR type one or two hex digits, so the
        // length shows whether the id fits the disk. "set id=27 override" sets type 0x27 on MBR
        // and is refused on GPT.
        if (gpt != (id.size() == 36))
            throw Failure { QStringLiteral("The specified type is not in the correct format.") };
        // Capitals make a typed GUID comparable with the constants above: an EFI type given in
        // lower case is still recognised by a later Format.
        if (gpt)
            part.gptType = id.toUpper();
        else
            part.mbrType = std::uint8_t(id.toUInt(nullptr, 16));
        WriteTable();
        Say(QStringLiteral("DiskPart successfully set the partition ID."));
    }

    void Active()
    {
        if (gpt)
            throw Failure { QStringLiteral("Virtual Disk Service error:\nThe operation is not supported on a GPT "
                                           "disk.") };
        // Fetched before the flags are cleared, so a missing selection throws while the table in
        // memory is still unchanged. Clearing them all first leaves a single active partition.
        Part& chosen = SelectedPart();
        for (Part& part : parts)
            part.active = false;
        chosen.active = true;
        WriteTable();
        Say(QStringLiteral("DiskPart marked the current partition as active."));
    }

    // Sizes as diskpart prints them: the largest unit that keeps four digits.
    static QString SizeText(std::uint64_t bytes)
    {
        const char* units[] = { "B", "KB", "MB", "GB", "TB" };
        std::size_t unit = 0;
        // Moves to the next unit while the number would have five digits or more. 8589934592 bytes
        // is below 10000 MB and prints as "8192 MB", while 500107862016 bytes goes on to "465 GB";
        // the division rounds down.
        while (unit + 1 < std::size(units) && bytes >= 10000 * (std::uint64_t(1) << (10 * unit)))
            ++unit;
        return QStringLiteral("%1 %2").arg(bytes >> (10 * unit)).arg(QLatin1String(units[unit]));
    }

    // Whether the disk's second sector holds a GPT header (UEFI 2.10, 5.3.2: "EFI PART").
    static bool HasGpt(Drive& drive)
    {
        // The header is in sector 1, so its byte offset equals the sector size: 512 on one drive,
        // 4096 on another. A failed or short read counts as no GPT, so the list is still printed.
        const std::uint32_t sector = drive.backend->LogicalSectorSize();
        std::vector<std::uint8_t> header(sector);
        std::lock_guard<std::mutex> guard(drive.commandLock);
        const emu::IoResult result = drive.backend->Read(sector, header);
        return result.status == emu::IoStatus::Ok && result.transferred == header.size()
            && std::memcmp(header.data(), "EFI PART", 8) == 0;
    }

    void ListDisks()
    {
        const auto machine = StorageMachine::Current();
        // Adds up the volumes' extents for each disk number. A disk without volumes gets 0 from
        // the map's operator[] when it is looked up below.
        std::map<int, std::uint64_t> used;
        for (const auto& volume : machine->Volumes())
            for (const VolumeExtent& extent : volume->extents)
                used[extent.diskNumber] += extent.length;
        QString text = QStringLiteral("  Disk ###  Status         Size     Free     Dyn  Gpt\n"
                                      "  --------  -------------  -------  -------  ---  ---\n");
        for (const auto& drive : machine->Drives()) {
            const bool present = drive->Present();
            const std::uint64_t size = present ? drive->backend->CapacityBytes() : 0;
            // The comparison comes first because the values are unsigned: if the volumes add up to
            // more than the drive's size, as they do for a drive without media, the free space is
            // 0 instead of a huge number.
            const std::uint64_t free = size > used[drive->Number()] ? size - used[drive->Number()] : 0;
            text += QStringLiteral("  %1 %2 %3  %4  %5  %6\n")
                        .arg(QStringLiteral("Disk %1").arg(drive->Number()), -9)
                        .arg(present ? QStringLiteral("Online") : QStringLiteral("No Media"), -13)
                        .arg(SizeText(size), 7)
                        .arg(SizeText(free), 7)
                        .arg(QString(), 3)
                        .arg(present && HasGpt(*drive) ? QStringLiteral("*") : QString(), 3);
        }
        Say(text);
    }

    void ListVolumes()
    {
        const auto machine = StorageMachine::Current();
        QString text
            = QStringLiteral("  Volume ###  Ltr  Label        Fs     Type        Size     Status     Info\n"
                             "  ----------  ---  -----------  -----  ----------  -------  ---------  --------\n");
        int number = 0;
        // Held for the whole loop because the volumes' mount points are read in it.
        std::lock_guard<std::mutex> guard(machine->StateLock());
        for (const auto& volume : machine->Volumes()) {
            QString letter;
            // A drive letter's mount point has exactly three characters, such as "E:\". Longer
            // ones, such as folders, are left out, and when a volume has several letters the last
            // one is shown.
            for (const QString& point : volume->mountPoints)
                if (point.size() == 3 && point.endsWith(QLatin1String(":\\")))
                    letter = point.left(1);
            std::uint64_t size = 0;
            for (const VolumeExtent& extent : volume->extents)
                size += extent.length;
            // A partition without a file system Windows recognises shows as RAW.
            const QString fileSystem = volume->fileSystem.isEmpty() ? QStringLiteral("RAW") : volume->fileSystem;
            text += QStringLiteral("  %1  %2  %3  %4  %5  %6  %7\n")
                        .arg(QStringLiteral("Volume %1").arg(number++), -10)
                        .arg(letter, 3)
                        .arg(volume->label.left(11), -11)
                        .arg(fileSystem.left(5), -5)
                        .arg(QStringLiteral("Partition"), -10)
                        .arg(SizeText(size), 7)
                        .arg(QStringLiteral("Healthy"), -9);
        }
        Say(text);
    }

    void SelectVolume(QChar letter)
    {
        // Accepts just letters in the assigned map, so a volume that the machine lists under a
        // letter from elsewhere cannot be selected here.
        const auto guard = LockState();
        if (assigned.count(letter) == 0)
            throw Failure { QStringLiteral("The volume you selected is not valid or does not exist.") };
        volumeLetter = letter;
        Say(QStringLiteral("Volume %1 is the selected volume.").arg(letter));
    }

    void RemoveLetter(QChar letter)
    {
        {
            // The inner block frees the lock before ReleaseLetter, which takes it again; holding
            // it across that call would deadlock. The letter must also be the one chosen with
            // "select volume".
            const auto guard = LockState();
            if (assigned.count(letter) == 0 || volumeLetter != letter)
                throw Failure { QStringLiteral("The volume you selected is not valid or does not exist.") };
        }
        // Writes the folder's files into the partition before the letter goes. On an error the
        // letter stays mounted, and the script ends with the matching message.
        const DWORD error = DiskPart::ReleaseLetter(letter);
        if (error == ERROR_NOT_READY)
            throw Failure { QStringLiteral("Virtual Disk Service error:\nThe device is not ready.") };
        if (error == ERROR_ACCESS_DENIED)
            throw Failure { QStringLiteral("Virtual Disk Service error:\nAccess is denied.") };
        if (error != ERROR_SUCCESS)
            throw Failure { QStringLiteral("Virtual Disk Service error:\nThe I/O operation failed.") };
        Say(QStringLiteral("DiskPart successfully removed the drive letter or mount point."));
    }

    QString& output;
    int disk = -1;
    bool gpt = false;
    std::uint32_t mbrSignature = 0;
    // The table as this session has built it, and the sole source for WriteTable: a partition that
    // is not in here is gone from the disk after the next rewrite.
    std::vector<Part> parts;
    // Index into parts, counted from 0, or -1 for none; scripts and messages count from 1.
    int current = -1;
    // What "assign" will take. Selecting a disk, cleaning, converting, creating a partition or
    // selecting a different partition clears it.
    std::optional<PendingVolume> formatted;
    // Set by "select volume" and checked by "remove letter". It is independent of the selected
    // disk and partition.
    QChar volumeLetter;
};

void WriteChanged(Drive& drive, std::uint64_t offset, const QString& image)
{
    QFile file(image);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure { QStringLiteral("Virtual Disk Service error:\nThe scratch space is not available.") };
    const off_t size = off_t(file.size());
    // Only what the file-system tools wrote: a quick format leaves the rest of the
    // partition as it was, so a large one costs no more than its metadata.
    for (off_t extent = 0; extent < size;) {
        // Finds the next written area from this position. It fails when nothing but a hole is left
        // up to the end of the file, which is the normal way out of the loop.
        const off_t data = ::lseek(file.handle(), extent, SEEK_DATA);
        if (data < 0)
            break;
        off_t end = ::lseek(file.handle(), data, SEEK_HOLE);
        // The end of a file counts as a hole, so a result at or before the data means that the
        // call failed. The rest of the file is then treated as data.
        if (end <= data)
            end = size;
        // Whole chunks from the extent's chunk boundary, as the drive compares them.
        const std::uint64_t first = std::uint64_t(data) / kMiB * kMiB;
        // For data from 1.5 MiB to 2.25 MiB, the chunks at 1 MiB and 2 MiB are compared. The last
        // chunk of an image can be shorter than a MiB, and onDrive takes its size from what was
        // read.
        for (std::uint64_t at = first; at < std::uint64_t(end); at += kMiB) {
            file.seek(qint64(at));
            const QByteArray chunk = file.read(qint64(kMiB));
            QByteArray onDrive(chunk.size(), '\0');
            {
                // The lock covers one read or one write and not the whole copy, so other commands
                // to the drive can run between chunks.
                std::lock_guard<std::mutex> guard(drive.commandLock);
                const emu::IoResult read = drive.backend->Read(
                    offset + at, { reinterpret_cast<std::uint8_t*>(onDrive.data()), std::size_t(onDrive.size()) });
                if (read.status != emu::IoStatus::Ok)
                    throw Failure { QStringLiteral("Virtual Disk Service error:\nThe I/O operation failed.") };
            }
            if (onDrive == chunk)
                continue;
            std::lock_guard<std::mutex> guard(drive.commandLock);
            const emu::IoResult result = drive.backend->Write(
                offset + at, { reinterpret_cast<const std::uint8_t*>(chunk.constData()), std::size_t(chunk.size()) });
            if (result.status != emu::IoStatus::Ok)
                throw Failure { QStringLiteral("Virtual Disk Service error:\nThe I/O operation failed.") };
        }
        // Goes on at the first chunk that has not been compared: an area that ends at 2.25 MiB
        // continues the search at 3 MiB. Without the rounding, the chunk at 2 MiB could be handled
        // twice.
        extent = off_t((std::uint64_t(end) + kMiB - 1) / kMiB * kMiB);
    }
}

} // namespace

// Returns 0 when the lines ran or "exit" was reached, and 1 at the first failure. The commands
// before a failing line keep their effect, as nothing is rolled back. The output is started
// afresh, so text the caller had in it is lost.
int DiskPart::RunScript(const QString& scriptPath, QString& output)
{
    // A quick format here takes no time; a machine can make each run take as long as on a
    // real disk, for front ends whose progress shows each step.
    const qint64 delayMs
        = std::clamp<qint64>(Machine::Current()->Description().value(QLatin1String(DelayKey)).toInteger(), 0, 60000);
    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    output = QStringLiteral("\nDiskPart\n\n");
    QFile script(scriptPath);
    if (!script.open(QIODevice::ReadOnly | QIODevice::Text)) {
        output += QStringLiteral("The system cannot find the file specified.\n");
        return 1;
    }
    Session session(output);
    const QStringList lines = QString::fromUtf8(script.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // Tested before each line, so the rest of the script is not looked at after "exit", not
        // even for mistakes.
        if (session.exited)
            break;
        try {
            session.Run(line.trimmed());
        } catch (const Failure& failure) {
            output += failure.text + QLatin1Char('\n');
            // The message can span several lines; simplified() joins them into one for the event
            // list.
            Machine::Current()->AppendEvent(QStringLiteral("diskpart"),
                                            QStringLiteral("failed: ") + failure.text.simplified());
            return 1;
        }
    }
    return 0;
}

} // namespace winapi::storage

namespace winapi::storage {

namespace {

// The folder's entries with their sizes and modification times, in a fixed order.
QByteArray FolderState(const QString& folder)
{
    // Describes each entry by relative path, size, time and whether it is a link, without reading
    // file contents. A folder has the size -1, so it differs from an empty file of the same name.
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        entries << QStringLiteral("%1\t%2\t%3\t%4")
                       .arg(QDir(folder).relativeFilePath(info.filePath()))
                       .arg(info.isDir() ? -1 : info.size())
                       .arg(info.lastModified().toMSecsSinceEpoch())
                       .arg(info.isSymLink());
    }
    // The directory iterator promises no order. Without sorting, an unchanged folder could give a
    // different text and be written back for nothing.
    entries.sort();
    // Never empty, so that a volume with no files is told from one never shown.
    return (QStringLiteral("state\n") + entries.join(QLatin1Char('\n'))).toUtf8();
}

// Copies the partition's bytes from the drive into a sparse image; chunks of zeros stay
// holes.
void ReadPartition(Drive& drive, std::uint64_t offset, std::uint64_t length, const QString& image)
{
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(qint64(length)))
        throw Failure { QStringLiteral("Virtual Disk Service error:\nThe scratch space is not available.") };
    QByteArray chunk;
    for (std::uint64_t at = 0; at < length; at += kMiB) {
        // The last chunk is cut to what is left: for 2.5 MiB the chunks are 1, 1 and 0.5 MiB, so
        // nothing beyond the partition is read.
        chunk.resize(qsizetype(std::min(kMiB, length - at)));
        {
            std::lock_guard<std::mutex> guard(drive.commandLock);
            const emu::IoResult read = drive.backend->Read(
                offset + at, { reinterpret_cast<std::uint8_t*>(chunk.data()), std::size_t(chunk.size()) });
            if (read.status != emu::IoStatus::Ok || read.transferred != std::size_t(chunk.size()))
                throw Failure { QStringLiteral("Virtual Disk Service error:\nThe I/O operation failed.") };
        }
        // If the first byte is zero and each byte equals the one after it, the whole chunk is
        // zero. Comparing the buffer with itself shifted by one byte tests that without a second
        // buffer.
        if (chunk.front() == '\0' && std::memcmp(chunk.constData(), chunk.constData() + 1, chunk.size() - 1) == 0)
            continue;
        if (!file.seek(qint64(at)) || file.write(chunk) != chunk.size())
            throw Failure { QStringLiteral("Virtual Disk Service error:\nThe scratch space is not available.") };
    }
}

// Shows the files of the file system in image in folder: wimlib reads NTFS without a
// mount, mtools reads FAT32.
void ExtractFiles(bool ntfs, const QString& image, const QString& folder)
{
    // Starts from an empty folder, so files left from an earlier attempt do not show up as files
    // of the volume.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    if (ntfs) {
        // Goes through a temporary WIM file: "capture" reads the file system in the image and
        // "apply" unpacks it into the folder. The temporary directory goes away on return or on an
        // exception.
        QTemporaryDir scratch(ScratchFolder() + QStringLiteral("/read-XXXXXX"));
        const QString wim = scratch.filePath(QStringLiteral("volume.wim"));
        Tool(QStringLiteral("wimlib-imagex"), { QStringLiteral("capture"), image, wim, QStringLiteral("--no-acls") });
        Tool(QStringLiteral("wimlib-imagex"), { QStringLiteral("apply"), wim, QStringLiteral("1"), folder });
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Turns off the checks mtools makes on a disk's geometry, which could reject an image that
    // holds a single partition.
    environment.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
    QProcess list;
    list.setProcessEnvironment(environment);
    list.start(QStringLiteral("mdir"), { QStringLiteral("-b"), QStringLiteral("-i"), image, QStringLiteral("::/") });
    if (!list.waitForFinished(120000) || list.exitStatus() != QProcess::NormalExit || list.exitCode() != 0)
        throw Failure { QStringLiteral("Virtual Disk Service error:\n%1")
                            .arg(QString::fromLocal8Bit(list.readAllStandardError()).trimmed()) };
    if (list.readAllStandardOutput().trimmed().isEmpty())
        return;
    // -s takes in subfolders, -n overwrites without asking, as nobody could answer, and -m keeps
    // the files' modification times.
    Tool(QStringLiteral("mcopy"),
         { QStringLiteral("-s"), QStringLiteral("-n"), QStringLiteral("-m"), QStringLiteral("-i"), image,
           QStringLiteral("::/*"), folder + QLatin1Char('/') },
         {}, environment);
}

// Writes what the letter's folder shows into the partition's file system (mcopy for
// FAT32, wimlib's NTFS mode for NTFS), then the changed chunks onto the drive. An error
// code, 0 when done. stateLock held.
DWORD WriteBack(const PendingVolume& volume)
{
    const auto machine = StorageMachine::Current();
    const auto drive = machine->FindDrive(volume.disk);
    if (!drive || !drive->Present())
        return ERROR_NOT_READY;
    // Its files are written into the file system, which needs the volume to itself.
    if (const auto listed = machine->FindVolumeByGuid(volume.guid); listed && listed->inUse)
        return ERROR_ACCESS_DENIED;
    // Applies to volumes mounted from the medium, since those have a shown state. If nothing in
    // the folder changed, neither the image nor the drive is touched.
    if (!volume.shownState.isEmpty() && FolderState(volume.folder) == volume.shownState)
        return ERROR_SUCCESS;
    try {
        // Top-level names, hidden ones included. An empty folder skips the tools, but the image is
        // still compared with the drive below.
        const QStringList entries
            = QDir(volume.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        if (!entries.isEmpty() && volume.ntfs) {
            // Captured with wimlib and applied in its NTFS mode: no mount, no root. A link
            // into the folder itself is a link within the volume, and is stored so (wimlib's
            // fix-up), not as a path of this computer's scratch folder.
            QTemporaryDir scratch(ScratchFolder() + QStringLiteral("/capture-XXXXXX"));
            // The image file is the target of the "apply" step, not a folder, and that is what
            // selects wimlib's NTFS mode.
            const QString wim = scratch.filePath(QStringLiteral("folder.wim"));
            Tool(QStringLiteral("wimlib-imagex"),
                 { QStringLiteral("capture"), volume.folder, wim, QStringLiteral("--no-acls") });
            Tool(QStringLiteral("wimlib-imagex"), { QStringLiteral("apply"), wim, QStringLiteral("1"), volume.image });
        } else if (!entries.isEmpty()) {
            // Files an earlier flush wrote are replaced, folders merged.
            QStringList arguments { QStringLiteral("-s"), QStringLiteral("-Q"), QStringLiteral("-D"),
                                    QStringLiteral("o"),  QStringLiteral("-i"), volume.image };
            // Naming the top-level entries is enough, since -s makes mcopy go down into the
            // folders.
            for (const QString& entry : entries)
                arguments << QDir(volume.folder).filePath(entry);
            arguments << QStringLiteral("::/");
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
            Tool(QStringLiteral("mcopy"), arguments, {}, environment);
        }
        // Runs after the tools have succeeded, so a failure in one of them leaves the drive itself
        // unchanged.
        WriteChanged(*drive, volume.offset, volume.image);
    } catch (const Failure& failure) {
        Machine::Current()->AppendEvent(QStringLiteral("diskpart"),
                                        QStringLiteral("write-back failed: ") + failure.text.simplified());
        return ERROR_IO_DEVICE;
    }
    return ERROR_SUCCESS;
}

} // namespace

DWORD DiskPart::ReleaseLetter(QChar letter)
{
    // The lock is held until the end, so no other thread can assign or flush the letter while its
    // files are being written.
    const auto guard = LockState();
    const auto found = assigned.find(letter.toUpper());
    if (found == assigned.end())
        return ERROR_FILE_NOT_FOUND;
    // A copy, because the entry is erased below while its GUID and paths are still needed.
    const PendingVolume volume = found->second;
    // Comes before anything is taken away. If it fails, the letter, folder and image all stay, and
    // the caller can try again without losing files.
    if (const DWORD error = WriteBack(volume); error != ERROR_SUCCESS)
        return error;
    const auto machine = StorageMachine::Current();
    const QChar released = found->first;
    machine->RemoveMountPoint(MountPointOf(released));
    PathMap::DetachDriveLetter(released);
    assigned.erase(found);
    // The files now live in the partition; the scratch copy goes with the last letter.
    const bool shownElsewhere = std::any_of(assigned.begin(), assigned.end(), [&](const auto& other) {
        return other.second.guid == volume.guid;
    });
    // If another letter still shows the volume, the folder and image must stay, as that letter's
    // entry points to the same paths.
    if (!shownElsewhere) {
        QDir(volume.folder).removeRecursively();
        QFile::remove(volume.image);
        if (const auto record = made.find(volume.guid); record != made.end()) {
            // An empty folder on a formatted record means that the files are in the partition
            // alone. KeepsFilesOnMedium tests for this, and MountFromMedium requires it before it
            // reads them back.
            record->second.image.clear();
            record->second.folder.clear();
        }
    }
    SaveState();
    return ERROR_SUCCESS;
}

// Writes the files back like ReleaseLetter but keeps the letter and its folder in use. The result
// is logged even on failure: a flush of E that worked is recorded as "flush E: 0".
DWORD DiskPart::FlushLetter(QChar letter)
{
    const auto guard = LockState();
    const auto found = assigned.find(letter.toUpper());
    if (found == assigned.end())
        return ERROR_FILE_NOT_FOUND;
    const DWORD error = WriteBack(found->second);
    Machine::Current()->AppendEvent(QStringLiteral("diskpart"),
                                    QStringLiteral("flush %1: %2").arg(found->first).arg(error));
    return error;
}

// True for a volume that was formatted and whose letters have since been released. It is false for
// an unknown GUID, an unformatted volume and one whose folder still exists.
bool DiskPart::KeepsFilesOnMedium(const std::string& guid)
{
    const auto guard = LockState();
    const auto found = made.find(guid);
    return found != made.end() && found->second.formatted && found->second.folder.isEmpty();
}

DWORD DiskPart::MountFromMedium(QChar letter, const std::string& guid)
{
    letter = letter.toUpper();
    // Held through the read and the host tools, so other calls that need the maps wait until the
    // mount is done.
    const auto guard = LockState();
    const auto found = made.find(guid);
    if (found == made.end() || !found->second.formatted || !found->second.folder.isEmpty())
        return ERROR_INVALID_PARAMETER;
    MadeVolume& record = found->second;
    const auto machine = StorageMachine::Current();
    const auto listed = machine->FindVolumeByGuid(guid);
    const auto drive = machine->FindDrive(record.disk);
    if (!listed || !drive || !drive->Present())
        return ERROR_NOT_READY;
    const QString image = NewVolumeImage(ScratchFolder());
    const QString folder = image + QStringLiteral(".files");
    // Removes both scratch files on the failure paths. The record is not changed until the mount
    // has succeeded, so after a failure it still says that the files are on the medium.
    const auto discard = [&] {
        QDir(folder).removeRecursively();
        QFile::remove(image);
    };
    try {
        // Reading and extracting have separate try blocks because they mean different things to
        // the caller: a failed read is ERROR_IO_DEVICE, while an image without a usable file
        // system is ERROR_UNRECOGNIZED_VOLUME.
        ReadPartition(*drive, record.offset, record.length, image);
    } catch (const Failure& failure) {
        Machine::Current()->AppendEvent(QStringLiteral("diskpart"),
                                        QStringLiteral("mount %1: read failed: ").arg(letter)
                                            + failure.text.simplified());
        discard();
        return ERROR_IO_DEVICE;
    }
    try {
        ExtractFiles(record.ntfs, image, folder);
    } catch (const Failure& failure) {
        // As Windows finds a RAW volume there.
        Machine::Current()->AppendEvent(QStringLiteral("diskpart"),
                                        QStringLiteral("mount %1: no file system: ").arg(letter)
                                            + failure.text.simplified());
        discard();
        return ERROR_UNRECOGNIZED_VOLUME;
    }
    // A new object with the same GUID, extents, file system and label as the listed one, but
    // pointing at the extracted folder. It is added to the machine before it gets its mount point.
    auto volume = std::make_shared<Volume>();
    volume->guid = listed->guid;
    volume->extents = listed->extents;
    volume->fileSystem = listed->fileSystem;
    volume->label = listed->label;
    volume->folder = folder;
    machine->AddVolume(volume);
    if (const DWORD error = machine->AddMountPoint(volume, MountPointOf(letter)); error != ERROR_SUCCESS) {
        discard();
        return error;
    }
    // With the folder set, KeepsFilesOnMedium turns false and a second MountFromMedium for this
    // GUID is refused until the letter is released.
    record.image = image;
    record.folder = folder;
    // The folder's state is recorded right after extraction. WriteBack compares against it later,
    // so a volume that was merely read costs no write.
    assigned[letter] = PendingVolume { record.disk, record.offset, image,        folder,
                                       record.ntfs, record.efi,    listed->guid, FolderState(folder) };
    SaveState();
    Machine::Current()->AppendEvent(QStringLiteral("diskpart"),
                                    QStringLiteral("mount %1: from the medium").arg(letter));
    return ERROR_SUCCESS;
}

// Gives the disk number, or -1 when no script volume holds the letter. Lower-case letters work
// too, as the map's keys are capitals.
int DiskPart::DiskOfLetter(QChar letter)
{
    const auto guard = LockState();
    const auto found = assigned.find(letter.toUpper());
    return found == assigned.end() ? -1 : found->second.disk;
}

bool DiskPart::HoldsLetter(QChar letter)
{
    const auto guard = LockState();
    return assigned.count(letter.toUpper()) != 0;
}

// Looks for an EFI volume on the same disk as the given letter. The map is ordered by letter, so
// with several the lowest one is returned, and it can be the given letter itself. A null QChar
// means that the letter is not held here or that its disk shows no EFI volume.
QChar DiskPart::EfiLetterOnDiskOf(QChar letter)
{
    const auto guard = LockState();
    const auto found = assigned.find(letter.toUpper());
    if (found == assigned.end())
        return {};
    for (const auto& [other, volume] : assigned)
        if (volume.efi && volume.disk == found->second.disk)
            return other;
    return {};
}

} // namespace winapi::storage
