/*
 * Answers queries on disks, partitions and lettered volumes with rows built anew on each call from
 * the storage machine's current state. Partitions decodes the drives' tables first; DiskDrives
 * takes that list to count partitions, and Associators uses it to join drives by disk number and
 * volumes by disk number and start offset. Rows serves a whole class, while ParseAssociators turns
 * query text into the structure that Associators then resolves. Only the compiled query patterns
 * outlive a call.
 */
#include "winapi/wmi/StorageClasses.h"

#ifndef _WIN32

#include "winapi/storage/DriveLayout.h"
#include "winapi/storage/StorageMachine.h"
#include "winapi/storage/WinIoCtl.h"
#include "winapi/wmi/WbemCli.h"

#include <QRegularExpression>
#include <QString>

#include <mutex>

namespace winapi::wmi {

namespace {

using storage::DriveLayout;

constexpr char DiskDriveClass[] = "Win32_DiskDrive";
constexpr char PartitionClass[] = "Win32_DiskPartition";
constexpr char LogicalDiskClass[] = "Win32_LogicalDisk";
constexpr char DriveToPartition[] = "Win32_DiskDriveToDiskPartition";
constexpr char LogicalDiskToPartition[] = "Win32_LogicalDiskToPartition";
// Windows keeps this one out of the partition class: it holds no volume.
constexpr char GptReservedType[] = "{e3c9e316-0b5c-4db8-817d-f92df00215ae}";
constexpr std::uint8_t MbrExtended = 0x05;
constexpr std::uint8_t MbrExtendedLba = 0x0F;
constexpr std::uint32_t DriveRemovable = 2;
constexpr std::uint32_t DriveFixed = 3;

// Ignores case, because WMI class names are case-insensitive.
bool Same(const std::string& a, const char* b)
{
    return QString::fromStdString(a).compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

bool SameText(const std::string& a, const std::string& b)
{
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// WMI gives 64-bit unsigned properties as decimal text.
WmiValue UInt64(std::uint64_t value)
{
    return WmiValue::Text(std::to_string(value));
}

// A GUID's first three fields are stored little-endian, so their bytes are printed in reverse,
// while the last eight go out in order. The result is lower case, which the exact comparisons with
// the type constants depend on. The buffer holds 38 characters and the closing NUL.
std::string GuidText(const std::array<std::uint8_t, 16>& b)
{
    char text[39];
    std::snprintf(text, sizeof text, "{%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x}", b[3],
                  b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

// The table style decides which field counts: the type GUID for GPT, otherwise the one-byte MBR
// type. A type not listed here is still reported, under the Unknown text of its style.
std::string PartitionType(const DriveLayout& layout, const DriveLayout::Entry& entry)
{
    if (layout.style == DriveLayout::Style::Gpt) {
        const std::string type = GuidText(entry.type);
        if (type == "{ebd0a0a2-b9e5-4433-87c0-68b6b72699c7}")
            return "GPT: Basic Data";
        if (type == "{c12a7328-f81f-11d2-ba4b-00a0c93ec93b}")
            return "GPT: System";
        return "GPT: Unknown";
    }
    switch (entry.mbrType) {
    case 0x07:
        return "Installable File System";
    case 0x0B:
    case 0x0C:
        return "Win95 FAT32";
    default:
        return "Unknown";
    }
}

// Keeps the disk number and byte offset as numbers beside the finished row, where the offset is
// only text, so that the joins can compare them directly.
struct Partition {
    int disk = 0;
    int index = 0;
    std::uint64_t offset = 0;
    WmiRow row;
};

// Gives no layout for an absent drive, a drive without its medium, or a table that does not
// decode. The "medium" setting counts as true when it is missing, so only an explicit false marks
// an empty reader.
std::optional<DriveLayout> LayoutOf(storage::Drive& drive)
{
    if (!drive.Present() || !drive.spec.raw.value(QLatin1String("medium")).toBool(true))
        return std::nullopt;
    const DriveLayout::Reader read = [&drive](std::uint64_t offset, std::span<std::uint8_t> buffer) {
        // The guard starts unlocked and is locked only for a backend that cannot take concurrent
        // transfers. It covers a single read, so other holders of the command lock can get in
        // between two reads of the same table.
        std::unique_lock<std::mutex> guard(drive.commandLock, std::defer_lock);
        if (!drive.backend->TakesConcurrentTransfers())
            guard.lock();
        return drive.backend->Read(offset, buffer).status == emu::IoStatus::Ok;
    };
    DriveLayout layout;
    if (!DriveLayout::Decode(read, drive.backend->LogicalSectorSize(), drive.backend->CapacityBytes(), layout))
        return std::nullopt;
    return layout;
}

// Walks the drives in the order given and the entries in table order. A drive with no layout or no
// partition table adds nothing, but it does not stop the others.
std::vector<Partition> Partitions(const std::vector<std::shared_ptr<storage::Drive>>& drives)
{
    std::vector<Partition> partitions;
    for (const auto& drive : drives) {
        const std::optional<DriveLayout> layout = LayoutOf(*drive);
        if (!layout || layout->style == DriveLayout::Style::Raw)
            continue;
        const std::uint32_t blockSize = drive->backend->LogicalSectorSize();
        // Counts only the entries that are kept, so it can differ from the table's own numbers.
        // With MBR entries 1 (type 07h), 2 (extended) and 5 (type 07h), the rows become Partition
        // #0 and Partition #1.
        int index = 0;
        for (const DriveLayout::Entry& entry : layout->entries) {
            // An extended partition is only a container for logical ones, which have entries of
            // their own, so listing it would count the same space twice.
            if (entry.number == 0 || entry.length == 0 || entry.mbrType == MbrExtended
                || entry.mbrType == MbrExtendedLba)
                continue;
            if (layout->style == DriveLayout::Style::Gpt && GuidText(entry.type) == GptReservedType)
                continue;
            Partition partition { drive->Number(), index, entry.offset, {} };
            WmiRow& row = partition.row;
            const std::string id = "Disk #" + std::to_string(drive->Number()) + ", Partition #" + std::to_string(index);
            SetProperty(row, "DeviceID", WmiValue::Text(id));
            SetProperty(row, "Caption", WmiValue::Text(id));
            SetProperty(row, "Name", WmiValue::Text(id));
            SetProperty(row, "DiskIndex", WmiValue::UInt32(static_cast<std::uint32_t>(drive->Number())));
            SetProperty(row, "Index", WmiValue::UInt32(static_cast<std::uint32_t>(index)));
            SetProperty(row, "StartingOffset", UInt64(entry.offset));
            SetProperty(row, "Size", UInt64(entry.length));
            SetProperty(row, "BlockSize", UInt64(blockSize));
            // Whole blocks only: 1048576 bytes at 512 bytes per sector give 2048.
            SetProperty(row, "NumberOfBlocks", UInt64(entry.length / blockSize));
            SetProperty(row, "Type", WmiValue::Text(PartitionType(*layout, entry)));
            SetProperty(row, "Bootable", WmiValue::Bool(entry.bootIndicator));
            SetProperty(row, "BootPartition", WmiValue::Bool(entry.bootIndicator));
            // An MBR has four primary slots, so numbers from 5 up are logical partitions. GPT
            // makes no such distinction, and there each partition counts as primary.
            SetProperty(row, "PrimaryPartition",
                        WmiValue::Bool(entry.number <= 4 || layout->style == DriveLayout::Style::Gpt));
            partitions.push_back(std::move(partition));
            ++index;
        }
    }
    return partitions;
}

// The partition list must come from the same drives, since the count is found by matching disk
// numbers. An absent drive gets no row, whereas a reader without its medium keeps one with a null
// size.
std::vector<WmiRow> DiskDrives(const std::vector<std::shared_ptr<storage::Drive>>& drives,
                               const std::vector<Partition>& partitions)
{
    std::vector<WmiRow> rows;
    for (const auto& drive : drives) {
        if (!drive->Present())
            continue;
        WmiRow row;
        const bool medium = drive->spec.raw.value(QLatin1String("medium")).toBool(true);
        const std::string model = drive->spec.model.toStdString();
        std::uint32_t count = 0;
        for (const Partition& partition : partitions)
            count += partition.disk == drive->Number() ? 1 : 0;
        // Unescaped, the id of drive 0 is \\.\PHYSICALDRIVE0. Queries often double these
        // backslashes, which KeyMatches allows for.
        SetProperty(row, "DeviceID", WmiValue::Text("\\\\.\\PHYSICALDRIVE" + std::to_string(drive->Number())));
        SetProperty(row, "Index", WmiValue::UInt32(static_cast<std::uint32_t>(drive->Number())));
        SetProperty(row, "Caption", WmiValue::Text(model));
        SetProperty(row, "Model", WmiValue::Text(model));
        SetProperty(row, "SerialNumber", WmiValue::Text(drive->spec.serial.toStdString()));
        SetProperty(row, "FirmwareRevision", WmiValue::Text(drive->spec.firmware.toStdString()));
        // Each bus type other than USB, SCSI and SAS ends up as IDE, SATA and NVMe included.
        SetProperty(
            row, "InterfaceType",
            WmiValue::Text(drive->busType == BusTypeUsb
                               ? "USB"
                               : (drive->busType == BusTypeScsi || drive->busType == BusTypeSas ? "SCSI" : "IDE")));
        SetProperty(row, "MediaType", WmiValue::Text(drive->removable ? "Removable Media" : "Fixed hard disk media"));
        SetProperty(row, "PNPDeviceID", WmiValue::Text(drive->instanceId));
        SetProperty(row, "BytesPerSector", WmiValue::UInt32(drive->backend->LogicalSectorSize()));
        // A reader without its medium has no size; the query for sized drives passes it by.
        SetProperty(row, "Size", medium ? UInt64(drive->backend->CapacityBytes()) : WmiValue::Null());
        SetProperty(row, "Partitions", WmiValue::UInt32(count));
        SetProperty(row, "Status", WmiValue::Text("OK"));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Holds the volume next to its row because the row carries no extents, and OnPartition needs them
// to relate the disk to partitions.
struct LogicalDisk {
    std::shared_ptr<storage::Volume> volume;
    WmiRow row;
};

// Makes one row per drive letter, not per volume: a volume with two letters appears twice, and one
// without a letter does not appear.
std::vector<LogicalDisk> LogicalDisks(const storage::StorageMachine& machine)
{
    std::vector<LogicalDisk> disks;
    for (const auto& volume : machine.Volumes()) {
        QStringList letters;
        {
            std::lock_guard<std::mutex> guard(machine.StateLock());
            // Accepts only a drive root of three characters, such as "d:\", and stores it as "D:".
            // Volumes mounted in a folder are passed over.
            for (const QString& mountPoint : volume->mountPoints)
                if (mountPoint.size() == 3 && mountPoint.endsWith(QLatin1String(":\\")))
                    letters << mountPoint.left(2).toUpper();
        }
        // A volume may span several extents, so its size is the sum of their lengths and not a
        // figure from the file system.
        std::uint64_t size = 0;
        for (const auto& extent : volume->extents)
            size += extent.length;
        // The first extent's drive decides whether the volume is removable. A volume without
        // extents, or whose drive is not found, is reported as fixed.
        const auto drive = volume->extents.empty() ? nullptr : machine.FindDrive(volume->extents.front().diskNumber);
        // An empty name and "RAW" both mean that no file system was recognised; file system and
        // size are then null together.
        const bool known = !volume->fileSystem.isEmpty()
            && volume->fileSystem.compare(QLatin1String("RAW"), Qt::CaseInsensitive) != 0;
        for (const QString& letter : letters) {
            WmiRow row;
            SetProperty(row, "DeviceID", WmiValue::Text(letter.toStdString()));
            SetProperty(row, "Caption", WmiValue::Text(letter.toStdString()));
            SetProperty(row, "Name", WmiValue::Text(letter.toStdString()));
            SetProperty(row, "DriveType", WmiValue::UInt32(drive && drive->removable ? DriveRemovable : DriveFixed));
            // Windows reports no file system for a volume it cannot read.
            SetProperty(row, "FileSystem", known ? WmiValue::Text(volume->fileSystem.toStdString()) : WmiValue::Null());
            SetProperty(row, "VolumeName", WmiValue::Text(volume->label.toStdString()));
            SetProperty(row, "Size", known ? UInt64(size) : WmiValue::Null());
            disks.push_back({ volume, std::move(row) });
        }
    }
    return disks;
}

// A missing property and one that is not text both read as an empty string, so callers need no
// null check.
std::string TextOf(const WmiRow& row, const char* property)
{
    const WmiValue* value = FindProperty(row, property);
    return value && value->Type() == VT_BSTR ? value->TextValue() : std::string();
}

// The source object's key as the query gave it, or with its doubled backslashes read
// as the escapes WQL makes of them.
bool KeyMatches(const WmiRow& row, const StorageClasses::AssociatorsQuery& query)
{
    const std::string key = TextOf(row, query.keyProperty.c_str());
    // The plain comparison comes first, so a key written without escapes matches as it stands.
    // Otherwise each doubled backslash is halved, which turns \\\\.\\PHYSICALDRIVE0 into
    // \\.\PHYSICALDRIVE0.
    if (SameText(key, query.keyValue))
        return true;
    return SameText(
        key,
        QString::fromStdString(query.keyValue).replace(QStringLiteral("\\\\"), QStringLiteral("\\")).toStdString());
}

// A volume lies on a partition when one of its extents starts at exactly the same byte of the same
// disk; lengths are not compared. A volume with several extents can therefore belong to several
// partitions.
bool OnPartition(const storage::Volume& volume, const Partition& partition)
{
    for (const auto& extent : volume.extents)
        if (extent.diskNumber == partition.disk && extent.offset == partition.offset)
            return true;
    return false;
}

} // namespace

std::optional<std::vector<WmiRow>> StorageClasses::Rows(const std::string& className)
{
    const bool drives = Same(className, DiskDriveClass);
    const bool partitions = Same(className, PartitionClass);
    const bool logical = Same(className, LogicalDiskClass);
    // No value tells the caller that the class is not handled here, which differs from an empty
    // list for a known class without objects.
    if (!drives && !partitions && !logical)
        return std::nullopt;
    const auto machine = storage::StorageMachine::Current();
    std::vector<WmiRow> rows;
    // Logical disks need no partition tables, so this path returns before any drive is read.
    if (logical) {
        for (LogicalDisk& disk : LogicalDisks(*machine))
            rows.push_back(std::move(disk.row));
        return rows;
    }
    const auto all = machine->Drives();
    // Decoded for the drive class as well, because each drive row reports its number of
    // partitions.
    std::vector<Partition> found = Partitions(all);
    if (drives)
        return DiskDrives(all, found);
    for (Partition& partition : found)
        rows.push_back(std::move(partition.row));
    return rows;
}

// Accepts the whole text or nothing, as the pattern is anchored at both ends. Groups 1 and 2 are
// the class and key name, group 3 or 4 is the value depending on the quote used, and group 5 holds
// all WHERE clauses, which the second pattern then splits.
std::optional<StorageClasses::AssociatorsQuery> StorageClasses::ParseAssociators(const std::string& text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\s*ASSOCIATORS\\s+OF\\s+\\{\\s*(\\w+)\\.(\\w+)\\s*=\\s*(?:'([^']*)'|\"([^\"]*)\")\\s*\\}"
                       "(?:\\s+WHERE((?:\\s+(?:AssocClass|ResultClass)\\s*=\\s*\\w+)+))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression clause(QStringLiteral("(AssocClass|ResultClass)\\s*=\\s*(\\w+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(QString::fromStdString(text));
    if (!match.hasMatch())
        return std::nullopt;
    AssociatorsQuery query;
    query.sourceClass = match.captured(1).toStdString();
    query.keyProperty = match.captured(2).toStdString();
    // A group that took no part has start -1, while an empty value in single quotes has a real
    // position. Testing the start instead of the text keeps the two apart.
    query.keyValue = (match.capturedStart(3) >= 0 ? match.captured(3) : match.captured(4)).toStdString();
    // Without WHERE this group is empty and the loop does not run. The association then stays
    // empty, which Associators answers with WBEM_E_INVALID_CLASS.
    auto clauses = clause.globalMatch(match.captured(5));
    while (clauses.hasNext()) {
        const QRegularExpressionMatch one = clauses.next();
        std::string& field = one.captured(1).compare(QLatin1String("AssocClass"), Qt::CaseInsensitive) == 0
            ? query.associationClass
            : query.resultClass;
        // A clause given twice makes the query malformed; the later one does not replace the
        // earlier.
        if (!field.empty())
            return std::nullopt;
        field = one.captured(2).toStdString();
    }
    return query;
}

// Checks the association against the source class, finds the source object by its key, then
// collects the objects at the other end. A source that exists but has no partners gives S_OK with
// no rows.
StorageClasses::Associated StorageClasses::Associators(const AssociatorsQuery& query)
{
    Associated answer;
    const bool driveToPartition = Same(query.associationClass, DriveToPartition);
    const bool logicalToPartition = Same(query.associationClass, LogicalDiskToPartition);
    const bool fromDrive = Same(query.sourceClass, DiskDriveClass);
    const bool fromPartition = Same(query.sourceClass, PartitionClass);
    const bool fromLogical = Same(query.sourceClass, LogicalDiskClass);
    // Each association accepts only the classes at its two ends. A logical disk asked for its
    // drives through Win32_DiskDriveToDiskPartition is refused here, before any drive is read.
    if (!(driveToPartition && (fromDrive || fromPartition))
        && !(logicalToPartition && (fromLogical || fromPartition))) {
        answer.result = WBEM_E_INVALID_CLASS;
        return answer;
    }
    const auto machine = storage::StorageMachine::Current();
    const auto drives = machine->Drives();
    const std::vector<Partition> partitions = Partitions(drives);

    if (driveToPartition && fromDrive) {
        const std::vector<WmiRow> rows = DiskDrives(drives, partitions);
        // Points into rows, so that vector must stay alive and unchanged while source is in use.
        const WmiRow* source = nullptr;
        for (const WmiRow& row : rows)
            if (KeyMatches(row, query))
                source = &row;
        if (!source) {
            answer.result = WBEM_E_NOT_FOUND;
            return answer;
        }
        // DiskDrives returns plain rows, so the disk number is taken back from the Index property.
        const WmiValue* index = FindProperty(*source, "Index");
        answer.className = PartitionClass;
        for (const Partition& partition : partitions)
            if (index && partition.disk == index->Integer())
                answer.rows.push_back(partition.row);
    } else if (fromPartition) {
        // A partition is an end of both associations, so this lookup serves both, and the
        // association picks the target class afterwards.
        const Partition* source = nullptr;
        for (const Partition& partition : partitions)
            if (KeyMatches(partition.row, query))
                source = &partition;
        if (!source) {
            answer.result = WBEM_E_NOT_FOUND;
            return answer;
        }
        if (driveToPartition) {
            answer.className = DiskDriveClass;
            for (const WmiRow& row : DiskDrives(drives, partitions))
                if (const WmiValue* index = FindProperty(row, "Index"); index && index->Integer() == source->disk)
                    answer.rows.push_back(row);
        } else {
            answer.className = LogicalDiskClass;
            // Yields a row for each letter, so a partition whose volume has two letters returns
            // two logical disks.
            for (const LogicalDisk& disk : LogicalDisks(*machine))
                if (OnPartition(*disk.volume, *source))
                    answer.rows.push_back(disk.row);
        }
    } else {
        // The check at the top leaves only one case here: from a logical disk to its partitions.
        const std::vector<LogicalDisk> disks = LogicalDisks(*machine);
        const LogicalDisk* source = nullptr;
        for (const LogicalDisk& disk : disks)
            if (KeyMatches(disk.row, query))
                source = &disk;
        if (!source) {
            answer.result = WBEM_E_NOT_FOUND;
            return answer;
        }
        answer.className = PartitionClass;
        for (const Partition& partition : partitions)
            if (OnPartition(*source->volume, partition))
                answer.rows.push_back(partition.row);
    }
    // ResultClass only filters the answer: a different class gives S_OK without rows. Since this
    // comes last, a missing source object is still reported as not found.
    if (!query.resultClass.empty() && !SameText(query.resultClass, answer.className))
        answer.rows.clear();
    return answer;
}

} // namespace winapi::wmi

#endif
