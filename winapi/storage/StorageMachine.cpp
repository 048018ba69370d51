#include "winapi/storage/StorageMachine.h"

#ifndef _WIN32

#include "winapi/base/Errors.h"
#include "winapi/machine/Machine.h"
#include "winapi/machine/PathMap.h"
#include "winapi/storage/DemoDrives.h"
#include "winapi/storage/DriveLayout.h"
#include "winapi/storage/EmulatedBackend.h"
#include "winapi/storage/RealDrive.h"
#include "winapi/storage/WinIoCtl.h"

#include "emulator/core/DriveFactory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstring>
#include <optional>

#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcWinapiStorage, "winapi.storage")

namespace winapi::storage {

namespace {

constexpr const char* kDrivesFile = "drives.json";
constexpr const char* kMountStateName = "volumes";
constexpr const char* kPresenceStateName = "pulled";
constexpr const char* kDiskInterfaceGuid = "{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
// Storage miniports commonly report 128 KiB as their largest transfer.
constexpr DWORD kDefaultMaxTransfer = 128 * 1024;

struct BusName {
    const char* name;
    STORAGE_BUS_TYPE type;
};

constexpr BusName kBuses[] = {
    { "scsi", BusTypeScsi },       { "atapi", BusTypeAtapi },   { "ata", BusTypeAta },   { "1394", BusType1394 },
    { "fibre", BusTypeFibre },     { "usb", BusTypeUsb },       { "raid", BusTypeRAID }, { "iscsi", BusTypeiScsi },
    { "sas", BusTypeSas },         { "sata", BusTypeSata },     { "sd", BusTypeSd },     { "mmc", BusTypeMmc },
    { "virtual", BusTypeVirtual }, { "spaces", BusTypeSpaces }, { "nvme", BusTypeNvme }, { "ufs", BusTypeUfs },
};

DWORD BusTypeOf(const QString& bus)
{
    for (const BusName& entry : kBuses)
        if (bus == QLatin1String(entry.name))
            return entry.type;
    return BusTypeUnknown;
}

// SCSI INQUIRY fields are fixed-width and space padded; Windows passes them on as they are.
std::string Padded(const QString& text, int width)
{
    std::string s = text.left(width).toStdString();
    s.resize(static_cast<std::size_t>(width), ' ');
    return s;
}

// Device instance identifiers allow letters, digits and a few marks; the rest become '_'.
QString IdPart(const QString& text)
{
    QString out;
    for (QChar c : text.trimmed().toUpper())
        out += (c.isLetterOrNumber() && c.unicode() < 0x80) || c == QLatin1Char('.') || c == QLatin1Char('-')
            ? c
            : QLatin1Char('_');
    return out;
}

QString ShortHash(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
}

QString NormalizedMountPoint(const QString& mountPoint)
{
    QString mp = mountPoint;
    mp.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!mp.endsWith(QLatin1Char('\\')))
        mp += QLatin1Char('\\');
    if (mp.size() >= 2 && mp[1] == QLatin1Char(':'))
        mp[0] = mp[0].toUpper();
    return mp;
}

bool IsLetterMountPoint(const QString& mp)
{
    return mp.size() == 3 && mp[0].isLetter() && mp[1] == QLatin1Char(':') && mp[2] == QLatin1Char('\\');
}

// Whether the drive's sectors hold a partition table (an MBR or a GPT); nullopt when they
// cannot be read.
std::optional<bool> HoldsPartitionTable(Drive& drive)
{
    if (!drive.backend || drive.real)
        return std::nullopt;
    const DriveLayout::Reader read = [&drive](std::uint64_t offset, std::span<std::uint8_t> buffer) {
        std::lock_guard<std::mutex> guard(drive.commandLock);
        return drive.backend->Read(offset, buffer).status == emu::IoStatus::Ok;
    };
    DriveLayout layout;
    if (!DriveLayout::Decode(read, drive.backend->LogicalSectorSize(), drive.backend->CapacityBytes(), layout))
        return std::nullopt;
    return layout.style != DriveLayout::Style::Raw;
}

std::string NormalizedGuid(const QString& guid)
{
    QString g = guid.trimmed().toLower();
    if (!g.startsWith(QLatin1Char('{')))
        g.prepend(QLatin1Char('{'));
    if (!g.endsWith(QLatin1Char('}')))
        g.append(QLatin1Char('}'));
    return g.toStdString();
}

void FillIdentity(Drive& drive, const RealDrive* real)
{
    const emu::DriveSpec& spec = drive.spec;
    const QJsonObject& raw = spec.raw;
    RealDrive::Identity sysfs;
    if (real)
        sysfs = real->SysfsIdentity();
    auto text = [&](const char* key, const std::optional<QString>& fromSysfs, const QString& fallback) {
        if (raw.contains(QLatin1String(key)) || !real)
            return fallback;
        return fromSysfs.value_or(fallback);
    };
    QString bus = spec.bus;
    if (real && !raw.contains(QLatin1String("bus")))
        bus = sysfs.nvme ? QStringLiteral("nvme") : QStringLiteral("scsi");
    drive.busType = BusTypeOf(bus);
    drive.nvme = bus == QLatin1String("nvme") || spec.personality == emu::Personality::Nvme;
    const QString vendor = text("vendor", sysfs.vendor, spec.vendor);
    const QString model = text("model", sysfs.model, spec.model);
    const QString firmware = text("firmware", sysfs.revision, spec.firmware);
    const QString serial = text("serial", sysfs.serial, spec.serial);
    const bool inquiryStyle = bus == QLatin1String("scsi") || bus == QLatin1String("sas") || bus == QLatin1String("usb")
        || bus == QLatin1String("fibre") || bus == QLatin1String("iscsi") || spec.personality == emu::Personality::Sat;
    if (inquiryStyle) {
        drive.vendorId = Padded(vendor, 8);
        drive.productId = Padded(model, 16);
        drive.productRevision = Padded(firmware, 4);
    } else {
        if (!vendor.isEmpty())
            drive.vendorId = vendor.toStdString();
        drive.productId = model.toStdString();
        drive.productRevision = firmware.toStdString();
    }
    if (!serial.isEmpty())
        drive.serialNumber = serial.toStdString();
    drive.removable = raw.contains(QLatin1String("removable")) || !real ? spec.removable : sysfs.removable;
    const QString srb = raw.value(QLatin1String("srbType")).toString();
    drive.extendedSrb = srb.isEmpty() ? bus != QLatin1String("usb") : srb == QLatin1String("storage");
    drive.maxTransferBytes
        = static_cast<DWORD>(raw.value(QLatin1String("maxTransferBytes")).toInteger(kDefaultMaxTransfer));
    const QJsonObject address = raw.value(QLatin1String("scsiAddress")).toObject();
    drive.scsiPort = static_cast<std::uint8_t>(address.value(QLatin1String("port")).toInt(spec.number));
    drive.scsiPath = static_cast<std::uint8_t>(address.value(QLatin1String("path")).toInt(0));
    drive.scsiTarget = static_cast<std::uint8_t>(address.value(QLatin1String("target")).toInt(0));
    drive.scsiLun = static_cast<std::uint8_t>(address.value(QLatin1String("lun")).toInt(0));

    const QString hash = ShortHash(serial + QString::number(spec.number));
    QString instance = spec.instanceId;
    if (instance.isEmpty()) {
        if (bus == QLatin1String("usb"))
            instance = QStringLiteral("USBSTOR\\DISK&VEN_%1&PROD_%2&REV_%3\\%4&0")
                           .arg(IdPart(vendor), IdPart(model), IdPart(firmware), IdPart(serial));
        else
            instance = QStringLiteral("SCSI\\DISK&VEN_%1&PROD_%2\\4&%3&0&%4")
                           .arg(drive.nvme ? QStringLiteral("NVME") : IdPart(vendor), IdPart(model), hash)
                           .arg(drive.scsiTarget, 6, 10, QLatin1Char('0'));
    }
    drive.instanceId = instance.toStdString();
    QString parent = spec.parentId;
    if (parent.isEmpty())
        parent = bus == QLatin1String("usb")
            ? QStringLiteral("USB\\VID_0000&PID_0000\\%1").arg(IdPart(serial))
            : QStringLiteral("PCI\\VEN_0000&DEV_0000&SUBSYS_00000000&REV_00\\3&%1&0&%2").arg(hash).arg(spec.number);
    drive.parentId = parent.toStdString();
}

struct Slot {
    std::mutex slotLock;
    std::shared_ptr<StorageMachine> machine;
    bool hooked = false;
};

Slot& TheSlot()
{
    // Never destroyed: a drive scanner or probe thread may still open a drive while the
    // program's statics are torn down at exit.
    static Slot* const slot = new Slot;
    return *slot;
}

// A volume's extents as volumes.json keeps them.
QJsonArray ExtentsToJson(const std::vector<VolumeExtent>& extents)
{
    QJsonArray list;
    for (const VolumeExtent& extent : extents)
        list.append(QJsonObject { { "disk", extent.diskNumber },
                                  { "offset", QString::number(extent.offset) },
                                  { "length", QString::number(extent.length) },
                                  { "partition", extent.partitionNumber } });
    return list;
}

std::vector<VolumeExtent> ExtentsFromJson(const QJsonArray& list)
{
    std::vector<VolumeExtent> extents;
    for (const QJsonValue& value : list) {
        const QJsonObject entry = value.toObject();
        extents.push_back({ entry.value(QLatin1String("disk")).toInt(-1),
                            entry.value(QLatin1String("offset")).toString().toULongLong(),
                            entry.value(QLatin1String("length")).toString().toULongLong(),
                            entry.value(QLatin1String("partition")).toInt() });
    }
    return extents;
}

bool SameExtents(const std::vector<VolumeExtent>& a, const std::vector<VolumeExtent>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const VolumeExtent& x, const VolumeExtent& y) {
        return x.diskNumber == y.diskNumber && x.offset == y.offset && x.length == y.length;
    });
}

} // namespace

std::shared_ptr<StorageMachine> StorageMachine::Current()
{
    Slot& slot = TheSlot();
    std::unique_lock<std::mutex> guard(slot.slotLock);
    if (!slot.hooked) {
        slot.hooked = true;
        Machine::AddReloadHook([] {
            std::shared_ptr<StorageMachine> old;
            {
                Slot& s = TheSlot();
                std::lock_guard<std::mutex> g(s.slotLock);
                old.swap(s.machine);
            }
            if (old) {
                for (const QString& letter : old->m_attachedLetters)
                    PathMap::DetachDriveLetter(letter[0]);
                for (const QString& letter : old->m_hiddenLetters)
                    PathMap::ShowDriveLetter(letter[0]);
            }
        });
    }
    const QString root = Machine::Current()->Root();
    if (!slot.machine || slot.machine->m_root != root) {
        std::shared_ptr<StorageMachine> machine(new StorageMachine(root));
        machine->Load();
        slot.machine = std::move(machine);
    }
    std::shared_ptr<StorageMachine> current = slot.machine;
    guard.unlock();
    current->SyncPresence();
    return current;
}

StorageMachine::StorageMachine(QString root)
    : m_root(std::move(root))
{
}

void StorageMachine::Load()
{
    const QString path = QDir(m_root).filePath(QLatin1String(kDrivesFile));
    bool freshStick = false;
    if (QDir(m_root) == QDir(Machine::DemoRoot())) {
        if (!QFile::exists(path))
            WriteDemoDrives(m_root);
        else
            freshStick = LayMissingDemoStick(m_root);
    }
    // It names the host's own disks a drive may stand for: only the user's own file.
    const QByteArray content = Machine::ReadOwnFile(path);
    QJsonDocument document;
    if (!content.isEmpty())
        document = QJsonDocument::fromJson(content);
    m_clock = std::make_shared<emu::SimClock>(document.object().value(QLatin1String("speedFactor")).toDouble(1.0));
    m_pacesWaits = document.object().value(QLatin1String("paceWaits")).toBool(false);
    QString error;
    std::vector<emu::DriveSpec> specs = emu::DriveSpec::ListFromJson(document, &error);
    if (!error.isEmpty())
        qCWarning(lcWinapiStorage) << "drives.json:" << error;
    for (emu::DriveSpec& spec : specs) {
        if (spec.number < 0 || spec.number >= kMaxPhysicalDrives || FindDrive(spec.number)) {
            qCWarning(lcWinapiStorage) << "Skipping drive entry with unusable number" << spec.number;
            continue;
        }
        auto drive = std::make_shared<Drive>();
        drive->spec = spec;
        std::shared_ptr<RealDrive> real;
        if (spec.kind == emu::DriveSpec::Kind::Real) {
            const QString device = QDir(m_root).absoluteFilePath(spec.realPath);
            int errorNumber = 0;
            real = spec.realPath.isEmpty() ? nullptr : RealDrive::Open(device, spec.logicalSectorSize, errorNumber);
            if (!real) {
                qCWarning(lcWinapiStorage)
                    << "Real drive" << spec.number << "does not open:" << device << std::strerror(errorNumber);
                continue;
            }
            drive->real = true;
            drive->backend = real;
        } else {
            drive->emulated = emu::DriveFactory::Create(spec, m_root, m_clock, &error);
            if (!drive->emulated) {
                qCWarning(lcWinapiStorage) << "Emulated drive" << spec.number << "not created:" << error;
                continue;
            }
            drive->backend = std::make_shared<EmulatedBackend>(drive->emulated);
        }
        FillIdentity(*drive, real.get());
        std::lock_guard<std::mutex> guard(m_drivesLock);
        m_drives.push_back(std::move(drive));
    }
    if (freshStick)
        ForgetDiskState(DemoStickNumber());
    LoadVolumes();
}

void StorageMachine::ForgetDiskState(int diskNumber)
{
    const auto machine = Machine::Current();
    if (machine->Root() != m_root)
        return;
    std::set<QString> described;
    if (const auto drive = FindDrive(diskNumber))
        for (const emu::PartitionSpec& partition : drive->spec.partitions)
            if (!partition.volumeGuid.isEmpty())
                described.insert(QString::fromStdString(NormalizedGuid(partition.volumeGuid)));
    QJsonObject saved = machine->ReadState(QLatin1String(kMountStateName));
    for (auto it = saved.begin(); it != saved.end();) {
        const auto extents = ExtentsFromJson(it.value().toObject().value(QLatin1String("extents")).toArray());
        const bool onDisk = std::any_of(extents.begin(), extents.end(), [diskNumber](const VolumeExtent& extent) {
            return extent.diskNumber == diskNumber;
        });
        if (onDisk || described.count(QString::fromStdString(NormalizedGuid(it.key()))) != 0)
            it = saved.erase(it);
        else
            ++it;
    }
    machine->WriteState(QLatin1String(kMountStateName), saved);
    AppendEvent(QStringLiteral("disk %1 laid anew: its volumes are those drives.json describes").arg(diskNumber));
}

void StorageMachine::LoadVolumes()
{
    const QJsonObject saved = Machine::Current()->Root() == m_root
        ? Machine::Current()->ReadState(QLatin1String(kMountStateName))
        : QJsonObject();
    for (const auto& drive : Drives()) {
        int index = 0;
        for (const emu::PartitionSpec& partition : drive->spec.partitions) {
            ++index;
            const std::string guid = partition.volumeGuid.isEmpty()
                ? NormalizedGuid(QStringLiteral("d15c0000-0000-4000-8000-%1")
                                     .arg(drive->Number() * 256 + index, 12, 16, QLatin1Char('0')))
                : NormalizedGuid(partition.volumeGuid);
            std::shared_ptr<Volume> volume = FindVolumeByGuid(guid);
            if (!volume) {
                volume = std::make_shared<Volume>();
                volume->guid = guid;
                volume->described = true;
                std::lock_guard<std::mutex> guard(m_volumesLock);
                m_volumes.push_back(volume);
            }
            volume->extents.push_back({ drive->Number(), partition.offset, partition.length, index });
            if (volume->mountPoints.isEmpty()) {
                for (const QString& letter : partition.letters)
                    volume->mountPoints << NormalizedMountPoint(letter.left(1) + QStringLiteral(":\\"));
                for (const QString& folder : partition.mountFolders)
                    volume->mountPoints << NormalizedMountPoint(folder);
            }
            if (volume->folder.isEmpty()) {
                QString folder = partition.folder;
                if (folder.isEmpty())
                    folder = partition.letters.isEmpty()
                        ? QStringLiteral("volumes/") + QString::fromStdString(guid).mid(1, 36)
                        : QStringLiteral("drives/") + partition.letters.first().left(1).toUpper();
                volume->folder = QDir(m_root).absoluteFilePath(folder);
            }
            if (volume->label.isEmpty())
                volume->label = partition.label;
            if (volume->fileSystem.isEmpty())
                volume->fileSystem = partition.raw.contains(QLatin1String("fileSystem")) ? partition.fileSystem
                                                                                         : QStringLiteral("NTFS");
            if (volume->fileSystem.compare(QLatin1String("RAW"), Qt::CaseInsensitive) == 0)
                volume->fileSystem.clear();
            volume->inUse = volume->inUse || partition.raw.value(QLatin1String("inUse")).toBool(false);
        }
    }
    std::map<std::string, QStringList> describedMountPoints;
    for (const auto& volume : Volumes())
        describedMountPoints[volume->guid] = volume->mountPoints;
    RestoreRunTimeVolumes(saved);
    for (const auto& drive : Drives()) {
        const auto volumes = VolumesOverlapping(drive->Number(), 0, UINT64_MAX);
        if (!volumes.empty())
            drive->tableSeen = HoldsPartitionTable(*drive).value_or(false);
    }
    for (const auto& volume : Volumes()) {
        const QJsonObject state = saved.value(QString::fromStdString(volume->guid)).toObject();
        if (!state.isEmpty()) {
            volume->mountPoints.clear();
            for (const QJsonValue& mp : state.value(QLatin1String("mountPoints")).toArray())
                volume->mountPoints << mp.toString();
            volume->folder = state.value(QLatin1String("folder")).toString(volume->folder);
        }
        QDir().mkpath(volume->folder);
        for (const QString& mp : volume->mountPoints) {
            if (!IsLetterMountPoint(mp))
                continue;
            const QString letterFolder = QDir(m_root).absoluteFilePath(QStringLiteral("drives/") + mp[0]);
            if (QDir(letterFolder) != QDir(volume->folder)) {
                PathMap::AttachDriveLetter(mp[0], volume->folder);
                m_attachedLetters << mp.left(1);
            }
        }
    }
    // The letter of a described volume that went, and that no other volume took, names nothing.
    std::vector<std::string> removed;
    {
        std::lock_guard<std::mutex> guard(m_volumesLock);
        for (const auto& entry : m_removed)
            removed.push_back(entry.first);
    }
    for (const std::string& guid : removed)
        for (const QString& mp : describedMountPoints[guid])
            if (IsLetterMountPoint(mp) && !FindVolumeByMountPoint(mp) && !m_hiddenLetters.contains(mp.left(1))) {
                PathMap::HideDriveLetter(mp[0]);
                m_hiddenLetters << mp.left(1);
            }
}

void StorageMachine::RereadPartitionTable(Drive& drive)
{
    const std::optional<bool> holds = HoldsPartitionTable(drive);
    if (!holds)
        return;
    if (!drive.tableSeen.exchange(*holds) || *holds)
        return;
    // Windows finds no partition on the disk any more, so no volume either.
    for (const auto& volume : VolumesOverlapping(drive.Number(), 0, UINT64_MAX)) {
        QStringList letters;
        {
            std::lock_guard<std::mutex> guard(m_stateLock);
            for (const QString& mp : volume->mountPoints)
                if (IsLetterMountPoint(mp))
                    letters << mp.left(1);
            volume->mountPoints.clear();
        }
        for (const QString& letter : letters) {
            m_attachedLetters.removeAll(letter);
            PathMap::HideDriveLetter(letter[0]);
            if (!m_hiddenLetters.contains(letter))
                m_hiddenLetters << letter;
        }
        RemoveVolume(volume->guid);
    }
    AppendEvent(QStringLiteral("disk %1 holds no partition table: its volumes are gone").arg(drive.Number()));
}

void StorageMachine::RestoreRunTimeVolumes(const QJsonObject& saved)
{
    for (auto it = saved.begin(); it != saved.end(); ++it) {
        const QJsonObject state = it.value().toObject();
        const std::string guid = NormalizedGuid(it.key());
        const std::vector<VolumeExtent> extents = ExtentsFromJson(state.value(QLatin1String("extents")).toArray());
        if (state.value(QLatin1String("removed")).toBool()) {
            // Only while drives.json still describes the volume that went.
            const auto described = FindVolumeByGuid(guid);
            if (!described || !described->described || !SameExtents(described->extents, extents))
                continue;
            std::lock_guard<std::mutex> guard(m_volumesLock);
            std::erase(m_volumes, described);
            m_removed[guid] = extents;
            continue;
        }
        if (extents.empty())
            continue;
        // A volume made at run time, where its disk still has room for it.
        const bool fits = std::all_of(extents.begin(), extents.end(), [&](const VolumeExtent& extent) {
            const auto drive = FindDrive(extent.diskNumber);
            return drive && drive->backend && extent.length > 0
                && extent.offset + extent.length <= drive->backend->CapacityBytes();
        });
        if (!fits)
            continue;
        auto volume = std::make_shared<Volume>();
        volume->guid = guid;
        volume->extents = extents;
        volume->fileSystem = state.value(QLatin1String("fileSystem")).toString();
        volume->label = state.value(QLatin1String("label")).toString();
        volume->folder = state.value(QLatin1String("folder")).toString();
        std::lock_guard<std::mutex> guard(m_volumesLock);
        const auto same = std::find_if(m_volumes.begin(), m_volumes.end(), [&](const auto& v) {
            return v->guid == guid;
        });
        if (same == m_volumes.end())
            m_volumes.push_back(volume);
        else
            *same = volume;
    }
}

std::shared_ptr<Drive> StorageMachine::FindDrive(int number) const
{
    std::lock_guard<std::mutex> guard(m_drivesLock);
    for (const auto& drive : m_drives)
        if (drive->Number() == number)
            return drive;
    return nullptr;
}

std::vector<std::shared_ptr<Drive>> StorageMachine::Drives() const
{
    std::lock_guard<std::mutex> guard(m_drivesLock);
    return m_drives;
}

std::string StorageMachine::InterfacePath(const Drive& drive)
{
    std::string path
        = "\\\\?\\" + QString::fromStdString(drive.instanceId).toLower().toStdString() + "#" + kDiskInterfaceGuid;
    for (std::size_t i = 4; i < path.size(); ++i)
        if (path[i] == '\\')
            path[i] = '#';
    return path;
}

std::shared_ptr<Drive> StorageMachine::FindDriveByInterfacePath(const std::string& path) const
{
    const QString wanted = QString::fromStdString(path);
    for (const auto& drive : Drives())
        if (wanted.compare(QString::fromStdString(InterfacePath(*drive)), Qt::CaseInsensitive) == 0)
            return drive;
    return nullptr;
}

std::vector<std::shared_ptr<Volume>> StorageMachine::Volumes() const
{
    std::lock_guard<std::mutex> guard(m_volumesLock);
    return m_volumes;
}

std::shared_ptr<Volume> StorageMachine::FindVolumeByGuid(const std::string& guid) const
{
    const std::string wanted = NormalizedGuid(QString::fromStdString(guid));
    for (const auto& volume : Volumes())
        if (volume->guid == wanted)
            return volume;
    return nullptr;
}

void StorageMachine::AddVolume(const std::shared_ptr<Volume>& volume)
{
    volume->guid = NormalizedGuid(QString::fromStdString(volume->guid));
    if (const auto old = FindVolumeByGuid(volume->guid)) {
        std::lock_guard<std::mutex> guard(m_stateLock);
        volume->mountPoints = old->mountPoints;
    }
    {
        std::lock_guard<std::mutex> guard(m_volumesLock);
        const auto same = std::find_if(m_volumes.begin(), m_volumes.end(), [&](const auto& v) {
            return v->guid == volume->guid;
        });
        if (same == m_volumes.end())
            m_volumes.push_back(volume);
        else
            *same = volume;
        m_removed.erase(volume->guid);
    }
    SaveMountState();
    AppendEvent(QStringLiteral("volume %1").arg(QString::fromStdString(volume->Name())));
}

void StorageMachine::RemoveVolume(const std::string& guid)
{
    const auto volume = FindVolumeByGuid(guid);
    if (!volume)
        return;
    {
        std::lock_guard<std::mutex> guard(m_volumesLock);
        std::erase(m_volumes, volume);
        if (volume->described)
            m_removed[volume->guid] = volume->extents;
    }
    SaveMountState();
    AppendEvent(QStringLiteral("volume removed %1").arg(QString::fromStdString(volume->Name())));
}

std::shared_ptr<Volume> StorageMachine::FindVolumeByMountPoint(const QString& mountPoint) const
{
    const QString wanted = NormalizedMountPoint(mountPoint);
    const auto volumes = Volumes();
    std::lock_guard<std::mutex> guard(m_stateLock);
    for (const auto& volume : volumes)
        for (const QString& mp : volume->mountPoints)
            if (mp.compare(wanted, Qt::CaseInsensitive) == 0)
                return volume;
    return nullptr;
}

std::vector<std::shared_ptr<Volume>> StorageMachine::VolumesOverlapping(int diskNumber, std::uint64_t offset,
                                                                        std::uint64_t length) const
{
    std::vector<std::shared_ptr<Volume>> hits;
    for (const auto& volume : Volumes())
        for (const VolumeExtent& extent : volume->extents)
            if (extent.diskNumber == diskNumber && offset < extent.offset + extent.length
                && extent.offset < offset + length) {
                hits.push_back(volume);
                break;
            }
    return hits;
}

bool StorageMachine::IsWriteProtected(const Volume& volume) const
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    return !volume.fileSystem.isEmpty() && !volume.lockOwner && !volume.dismountOwner;
}

DWORD StorageMachine::AddMountPoint(const std::shared_ptr<Volume>& volume, const QString& mountPoint)
{
    const QString mp = NormalizedMountPoint(mountPoint);
    if (FindVolumeByMountPoint(mp))
        return ERROR_DIR_NOT_EMPTY;
    if (IsLetterMountPoint(mp)) {
        const QChar letter = mp[0];
        const QDir letterFolder(QDir(m_root).absoluteFilePath(QStringLiteral("drives/") + letter));
        const bool folderInUse = letterFolder.exists() && QDir(volume->folder) != letterFolder
            && !letterFolder.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        if (folderInUse || !PathMap::AttachedDriveLetter(letter).isEmpty())
            return ERROR_DIR_NOT_EMPTY;
        if (letterFolder != QDir(volume->folder)) {
            PathMap::AttachDriveLetter(letter, volume->folder);
            m_attachedLetters << QString(letter);
        }
        if (m_hiddenLetters.removeAll(QString(letter)))
            PathMap::ShowDriveLetter(letter);
    } else {
        QString folder = mp;
        folder.chop(1);
        const QString native = PathMap::NativePath(folder);
        const QFileInfo info(native);
        if (native.isEmpty() || !info.isDir())
            return ERROR_PATH_NOT_FOUND;
        if (!QDir(native).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            return ERROR_DIR_NOT_EMPTY;
        // The folder becomes a window onto the volume's files, as a mounted folder is.
        if (!QDir().rmdir(native) || !QFile::link(volume->folder, native))
            return ERROR_ACCESS_DENIED;
    }
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        volume->mountPoints << mp;
    }
    SaveMountState();
    AppendEvent(QStringLiteral("mount %1 %2").arg(mp, QString::fromStdString(volume->Name())));
    return ERROR_SUCCESS;
}

DWORD StorageMachine::RemoveMountPoint(const QString& mountPoint)
{
    const QString mp = NormalizedMountPoint(mountPoint);
    const std::shared_ptr<Volume> volume = FindVolumeByMountPoint(mp);
    if (!volume)
        return ERROR_INVALID_PARAMETER;
    if (IsLetterMountPoint(mp)) {
        const QChar letter = mp[0];
        if (m_attachedLetters.removeAll(QString(letter)))
            PathMap::DetachDriveLetter(letter);
        const QDir letterFolder(QDir(m_root).absoluteFilePath(QStringLiteral("drives/") + letter));
        if (letterFolder == QDir(volume->folder)) {
            // The files stay with the volume, not with the letter that showed them.
            const QString moved = QDir(m_root).absoluteFilePath(QStringLiteral("volumes/")
                                                                + QString::fromStdString(volume->guid).mid(1, 36));
            QDir().mkpath(QFileInfo(moved).absolutePath());
            // An empty folder left there by an earlier process does not keep the letter's.
            QDir().rmdir(moved);
            if (QDir().rename(volume->folder, moved))
                volume->folder = moved;
        }
    } else {
        QString folder = mp;
        folder.chop(1);
        const QString native = PathMap::NativePath(folder);
        if (QFileInfo(native).isSymLink()) {
            QFile::remove(native);
            QDir().mkpath(native);
        }
    }
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        for (qsizetype i = volume->mountPoints.size() - 1; i >= 0; --i)
            if (volume->mountPoints[i].compare(mp, Qt::CaseInsensitive) == 0)
                volume->mountPoints.removeAt(i);
    }
    SaveMountState();
    AppendEvent(QStringLiteral("unmount %1 %2").arg(mp, QString::fromStdString(volume->Name())));
    return ERROR_SUCCESS;
}

void StorageMachine::SaveMountState() const
{
    QJsonObject state;
    {
        std::map<std::string, std::vector<VolumeExtent>> removed;
        {
            std::lock_guard<std::mutex> guard(m_volumesLock);
            removed = m_removed;
        }
        for (const auto& [guid, extents] : removed)
            state.insert(QString::fromStdString(guid),
                         QJsonObject { { "removed", true }, { "extents", ExtentsToJson(extents) } });
        const auto volumes = Volumes();
        std::lock_guard<std::mutex> guard(m_stateLock);
        for (const auto& volume : volumes) {
            QJsonObject entry { { "mountPoints", QJsonArray::fromStringList(volume->mountPoints) },
                                { "folder", volume->folder } };
            if (!volume->described) {
                entry.insert("extents", ExtentsToJson(volume->extents));
                entry.insert("fileSystem", volume->fileSystem);
                entry.insert("label", volume->label);
            }
            state.insert(QString::fromStdString(volume->guid), entry);
        }
    }
    const auto machine = Machine::Current();
    if (machine->Root() == m_root)
        machine->WriteState(QLatin1String(kMountStateName), state);
}

void StorageMachine::AppendEvent(const QString& text) const
{
    const auto machine = Machine::Current();
    if (machine->Root() == m_root)
        machine->AppendEvent(QStringLiteral("storage"), text);
}

bool StorageMachine::SetDrivePresent(int number, bool present)
{
    const std::shared_ptr<Drive> drive = FindDrive(number);
    if (!drive)
        return false;
    {
        std::lock_guard<std::mutex> guard(m_presenceLock);
        SyncPresenceLocked();
        ApplyPresence(*drive, present);
        if (present)
            m_pulled.erase(number);
        else
            m_pulled.insert(number);
        const auto machine = Machine::Current();
        if (machine->Root() == m_root) {
            QJsonArray pulled;
            for (int n : m_pulled)
                pulled.append(n);
            if (!machine->WriteState(QLatin1String(kPresenceStateName), QJsonObject { { "pulled", pulled } }))
                qCWarning(lcWinapiStorage) << "The pulled drives were not written to" << PresencePath();
        }
    }
    AppendEvent(QStringLiteral("%1 PhysicalDrive%2")
                    .arg(present ? QStringLiteral("insert") : QStringLiteral("remove"))
                    .arg(number));
    return true;
}

void StorageMachine::ApplyPresence(Drive& drive, bool present)
{
    if (drive.emulated) {
        if (present)
            drive.emulated->Reinsert();
        else
            drive.emulated->Remove();
    }
    drive.pulled = !present;
}

QString StorageMachine::PresencePath() const
{
    return QDir(m_root).filePath(QStringLiteral("state/%1.json").arg(QLatin1String(kPresenceStateName)));
}

void StorageMachine::SyncPresence()
{
    std::lock_guard<std::mutex> guard(m_presenceLock);
    SyncPresenceLocked();
}

void StorageMachine::SyncPresenceLocked()
{
    // A stat per call: the file is read again only once it was replaced or changed.
    FileStamp stamp;
    struct stat info {};
    if (::stat(QFile::encodeName(PresencePath()).constData(), &info) == 0)
        stamp = { static_cast<std::uint64_t>(info.st_ino), static_cast<std::int64_t>(info.st_size),
                  static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                  static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec };
    if (stamp == m_presenceStamp)
        return;
    m_presenceStamp = stamp;
    std::set<int> pulled;
    for (const QJsonValue& number : QJsonDocument::fromJson(Machine::ReadOwnFile(PresencePath()))["pulled"].toArray())
        pulled.insert(number.toInt(-1));
    // Only what changed since the last look: a drive the emulator removed by itself stays so.
    for (const auto& drive : Drives()) {
        const bool was = m_pulled.count(drive->Number()) > 0;
        const bool is = pulled.count(drive->Number()) > 0;
        if (was != is)
            ApplyPresence(*drive, !is);
    }
    m_pulled = std::move(pulled);
}

bool StorageMachine::AttachDrive(std::shared_ptr<Drive> drive)
{
    if (!drive || !drive->backend || drive->Number() < 0 || drive->Number() >= kMaxPhysicalDrives)
        return false;
    const int number = drive->Number();
    {
        std::lock_guard<std::mutex> guard(m_drivesLock);
        for (const auto& existing : m_drives)
            if (existing->Number() == number)
                return false;
        m_drives.push_back(std::move(drive));
    }
    AppendEvent(QStringLiteral("insert PhysicalDrive%1").arg(number));
    return true;
}

} // namespace winapi::storage

#endif
